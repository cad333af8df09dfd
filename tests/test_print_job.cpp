// The print lists, the walk over their instances and the full print job.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "kdsprint.h"
#include "output/output.h"
#include "support/delta_fixture.h"

using namespace kds;
using kdstest::Image;
using kdstest::image_doc;

namespace {

int count_lines(const std::string &report) {
  int n = 0;
  for (size_t k = 0; k + 1 < report.size(); k++)
    if (report[k] == '\r' && report[k + 1] == '\n') n++;
  return n;
}

} // namespace

TEST(Instances, LimitsAndStartValues) {
  Image img(image_doc("", "\"country_code\": 49"));
  kdstest::start(img);
  struct Case {
    uint16_t code, limit, current;
  } cases[] = {
      {169, 1, 49},    {170, 1, 49}, // single instance numbered by the country code
      {100, 601, 100}, {343, 601, 100}, {292, 6, 2}, {22, 1000, 0}, {369, 514, 0},
      {17, 2, 0},      {326, 3, 0},     {54, 50, 0}, {19, 300, 0},  {1, 1, 0},
      {121, 1, 0},     {196, 1, 0},     {199, 1, 0}, // feature flag 3 not set
      {262, 1, 0},     {263, 1, 0},     {264, 1, 0}, // one empty line each
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(select_item(c.code)) << c.code;
    EXPECT_EQ(list_cursor.limit, c.limit) << c.code;
    EXPECT_EQ(list_cursor.current, c.current) << c.code;
  }
}

/* ItemCodes 169 and 170 start at the country code, all of its byte: codes
** of 128 and above are not cut to seven bits nor taken as negative. */
TEST(Instances, ItemCodes169And170StartAtTheWholeCountryCode) {
  for (int country : {0, 1, 49, 127, 128, 200, 255}) {
    Image img(image_doc("", "\"country_code\": " + std::to_string(country)));
    kdstest::start(img);
    for (uint16_t code : {169, 170}) {
      ASSERT_TRUE(select_item(code)) << code;
      EXPECT_EQ(list_cursor.current, country)
          << "ItemCode " << code << ", country code " << country;
      EXPECT_EQ(list_cursor.limit, 1) << code;
      EXPECT_EQ(next_item(), 1);
      EXPECT_NE(current_item_code(), code) << "one instance only";
    }
  }
}

TEST(Instances, FeatureFlag3Gives16Instances) {
  Image img(image_doc("\"577\": [{\"at\": [3], \"words\": [1]}]"));
  kdstest::start(img);
  for (uint16_t code : {121, 196, 199}) {
    ASSERT_TRUE(select_item(code));
    EXPECT_EQ(list_cursor.limit, 16) << code;
  }
  EXPECT_EQ(get_feature_flag(3), 1);
  EXPECT_EQ(get_feature_flag(2), 0);
}

TEST(Instances, ListedEntryNumberRestartsWithItem19) {
  Image img(image_doc(""));
  kdstest::start(img);
  listed_entry_number = 123;
  ASSERT_TRUE(select_item(19));
  EXPECT_EQ(listed_entry_number, 0);
}

TEST(NextItem, StepsInstancesThenEntriesAndStopsAtTheEnd) {
  Image img(image_doc(""));
  kdstest::start(img, 1);
  ASSERT_TRUE(select_item(8)); // 8 instances
  list_cursor.current = 6;
  EXPECT_EQ(next_item(), 1);
  EXPECT_EQ(list_cursor.current, 7);
  EXPECT_EQ(next_item(), 1);
  EXPECT_EQ(current_item_code(), 9);
  // A printer that moved current beyond limit - 1 ends its series too.
  ASSERT_TRUE(select_item(36));
  list_cursor.current = 40;
  EXPECT_EQ(next_item(), 1);
  EXPECT_EQ(current_item_code(), 43);
  // The last instance of the last entry: 0, and the cursor stays.
  ASSERT_TRUE(select_item(374));
  EXPECT_EQ(next_item(), 0);
  EXPECT_EQ(current_item_code(), 374);
  EXPECT_EQ(list_cursor.current, 0);
}

// The lines of the short report of an image without any table: every
// instance ends with one line end; END_LINE items add one at once, series add
// one after their last instance (8, 11: 8 rows and the closing empty line),
// the searching sections collapse (19: one empty row and its closing line; 22,
// 36: no closing line); ItemCode 0 has its line, the extra line end and the
// final one. 225 lines, the opening empty line among them.
TEST(PrintJob, ShortReportOfAnEmptyImageHasTheLinesOfItsItems) {
  kdstest::use_numbered_texts();
  Image img(image_doc(""));
  std::string report = kdstest::report_of(img, 1);
  kdstest::use_builtin_texts();
  EXPECT_EQ(report.substr(0, 2), "\r\n");
  EXPECT_EQ(count_lines(report), 225);
  // ItemCode 374 has no label: its line is empty, after the blank line that
  // closes ItemCode 372's table.
  EXPECT_EQ(report.substr(report.size() - 6), "\r\n\r\n\r\n");
}

// The lines of the full report of an image without any table: the
// instances of each entry, a line end at once for the END_LINE items and
// ItemCodes 0 and 324, the extra line ends, the line ends inside the labels of
// 49 and 51 (first line) and 177, 179 and 181; the searching sections collapse
// to one line (ports and physical ports stop at limit - 1 and close their
// section; 19 likewise; 22, 36, 196 and 292 run past it). 4013 lines.
TEST(PrintJob, FullReportOfAnEmptyImageHasTheLinesOfItsItems) {
  Image img(image_doc(""));
  std::string report = kdstest::report_of(img, 0);
  EXPECT_EQ(report.substr(0, 2), "\r\n");
  EXPECT_EQ(count_lines(report), 4013);
  EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
  for (size_t k = 0; k + 1 < report.size(); k++) {
    if (report[k] == '\r') { EXPECT_EQ(report[k + 1], '\n'); }
  }
}

TEST(PrintJob, FailuresReturn0AndLeaveNothingOpen) {
  Image img(image_doc(""));
  int files_before = kdstest::open_files();
  EXPECT_EQ(PrintKDS(0, img.p, nullptr), 0);
  EXPECT_EQ(PrintKDS(0, img.p, "/nonexistent-dir/report.txt"), 0);
  EXPECT_EQ(PrintKDS(0, img.p, "/dev/full"), 0); // a write error is not a success
  EXPECT_EQ(kdstest::open_files(), files_before);
  // A null image selects no image: every read fails, the report is still written.
  std::string path = kdstest::temp_path("null-image.txt");
  EXPECT_EQ(PrintKDS(0, nullptr, path.c_str()), 1);
  EXPECT_EQ(kdstest::read_file(path).substr(0, 2), "\r\n");
  std::remove(path.c_str());
}

/* Mode 1 is the short report; every other mode is the full report. */
TEST(Modes, EveryModeButOneIsTheFullReport) {
  kdstest::use_builtin_texts();
  Image img(kdstest::read_file(KDS_SOURCE_DIR "/examples/example.kds.json"));
  const std::string full = kdstest::report_of(img, 0);
  const std::string short_report = kdstest::report_of(img, 1);
  ASSERT_NE(full, short_report);
  ASSERT_LT(short_report.size(), full.size());
  for (int32_t mode : {2, 3, -1, 255, 256, 257, INT32_MAX, INT32_MIN})
    EXPECT_EQ(kdstest::report_of(img, mode), full) << "mode " << mode;

  /* The difference report against an empty image: mode 2 compares as many
  ** lines as mode 0. */
  Image empty(kdstest::image_doc(""));
  auto delta = [&](int32_t mode) { return kdstest::delta_text(empty.p, img.p, mode, "a", "b"); };
  const std::string delta_full = delta(0);
  EXPECT_NE(delta_full, delta(1));
  for (int32_t mode : {2, -1, INT32_MIN}) EXPECT_EQ(delta(mode), delta_full) << "mode " << mode;
}

namespace {

int refuse_for_memory(void *, const uint8_t *, size_t) { return ENOMEM; }
int refuse_for_space(void *, const uint8_t *, size_t) { return ENOSPC; }

} // namespace

/* The reason of a failure as the job sets it, from the report stream's errno
** value: out of memory is its own code, any other failure a write error. */
TEST(PrintJob, TheReasonOfAFailureFollowsTheDestinationsError) {
  Image img(image_doc(""));
  struct Case {
    ReportWriter writer;
    int32_t code;
    int os_error;
  } cases[] = {{refuse_for_memory, KDS_ERROR_MEMORY, 0},
               {refuse_for_space, KDS_ERROR_WRITE, ENOSPC}};
  for (const Case &c : cases) {
    EXPECT_EQ(print_report(KDS_REPORT_FULL, img.p, ReportOutput{nullptr, c.writer, nullptr}), 0);
    EXPECT_EQ(KDSLastError(), c.code);
    EXPECT_EQ(KDSLastOSError(), c.os_error);
    EXPECT_EQ(print_delta(KDS_REPORT_SHORT, img.p, img.p, "a", "b",
                          ReportOutput{nullptr, c.writer, nullptr}),
              0);
    EXPECT_EQ(KDSLastError(), c.code);
  }
}

namespace {

struct Heard {
  std::string bytes;
  std::vector<uint16_t> items;
  int ended = 0;
};

} // namespace

/* The observer of the full print hears every item as composed, in report
** order: their bytes are the report, and the walk's end comes once. */
TEST(PrintJob, TheObserverHearsEveryItemOfTheReport) {
  kdstest::use_builtin_texts();
  Image img(kdstest::read_file(KDS_SOURCE_DIR "/examples/example.kds.json"));
  for (int32_t mode : {KDS_REPORT_FULL, KDS_REPORT_SHORT}) {
    Heard heard;
    Observer o = {};
    o.context = &heard;
    o.item = [](void *context, const ComposedItem *item) {
      Heard &h = *static_cast<Heard *>(context);
      h.bytes.append(reinterpret_cast<const char *>(item->bytes), item->length);
      h.items.push_back(item->item);
    };
    o.walk_ended = [](void *context) { static_cast<Heard *>(context)->ended++; };
    std::string report;
    EXPECT_EQ(print_report(mode, img.p,
                           ReportOutput{nullptr,
                                        [](void *context, const uint8_t *bytes, size_t n) {
                                          static_cast<std::string *>(context)->append(
                                              reinterpret_cast<const char *>(bytes), n);
                                          return 0;
                                        },
                                        &report},
                           &o),
              1);
    EXPECT_EQ(heard.bytes, report);
    EXPECT_EQ(report, kdstest::report_of(img, mode));
    ASSERT_FALSE(heard.items.empty());
    EXPECT_EQ(heard.items.front(), 0);
    EXPECT_EQ(heard.items.back(), 374);
    EXPECT_EQ(heard.ended, 1);
  }
}
