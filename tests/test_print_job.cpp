// The print lists, the walk over their instances and the full print job.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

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

// Lines per item of the short list on an image without any table: every
// instance ends with one line end; END_LINE items add one at once, series add
// one after their last instance, the searching sections collapse.
TEST(PrintJob, ShortReportOfAnEmptyImageHasTheLinesOfItsItems) {
  struct Item {
    uint16_t code;
    int lines;
  } items[] =
      {
          {0, 3},                     // its line, the extra line end, the final line end
          {6, 1},   {7, 2},   {8, 9}, // 8 rows and the closing empty line
          {9, 1},   {10, 2},  {11, 9},  {12, 1},   {17, 2},
          {18, 2},  {19, 2}, // no listed entry: one empty row, current at limit - 1, closing line
          {20, 1},  {21, 2},  {22, 1}, // no numbered entry: current at limit, no closing line
          {23, 2},  {27, 2},  {28, 1},  {29, 2},   {30, 41},
          {34, 1},  {35, 2},  {36, 1}, // no assigned entry: current at limit, no closing line
          {43, 1},  {44, 2},  {45, 41}, {141, 1},  {142, 2},
          {147, 2}, {156, 1}, {157, 2}, {158, 11}, {234, 1},
          {337, 1}, {370, 1}, {371, 2}, {372, 65}, {374, 1},
      };
  ASSERT_EQ(sizeof items / sizeof items[0], (size_t)SHORT_LIST_COUNT);
  int expected = 1; // the opening empty line
  for (int k = 0; k < SHORT_LIST_COUNT; k++) {
    EXPECT_EQ(items[k].code, short_list[k]);
    expected += items[k].lines;
  }
  kdstest::use_numbered_texts();
  Image img(image_doc(""));
  std::string report = kdstest::report_of(img, 1);
  kdstest::use_builtin_texts();
  EXPECT_EQ(report.substr(0, 2), "\r\n");
  EXPECT_EQ(count_lines(report), expected);
  // ItemCode 374 has no label: its line is empty, after the blank line that
  // closes ItemCode 372's table.
  EXPECT_EQ(report.substr(report.size() - 6), "\r\n\r\n\r\n");
}

// Lines per entry of the main list, in list order, for an image without any
// table: the instances of each entry, a line end at once for the END_LINE
// items and ItemCodes 0 and 324, the extra line ends, the line ends inside
// the labels of 49 and 51 (first line) and 177, 179 and 181; the searching
// sections collapse to one line (ports and physical ports stop at limit - 1
// and close their section; 19 likewise; 22, 36, 196 and 292 run past it).
TEST(PrintJob, FullReportOfAnEmptyImageHasTheLinesOfItsItems) {
  const int lines_per_entry[MAIN_LIST_COUNT] = {
      3,  1,   1,   1,  1,   2,  1,   2,  9,   1,  2,   9,  1,  2,   1, 2,   41, 2,  2,  2,  1,
      2,  1,   2,   1,  2,   9,  2,   1,  2,   41, 1,   2,  41, 1,   2, 1,   1,  2,  41, 1,  2,
      41, 1,   2,   41, 1,   2,  41,  5,  41,  5,  41,  2,  51, 2,   6, 2,   6,  2,  6,  2,  6,
      2,  6,   2,   26, 2,   6,  2,   6,  2,   6,  2,   6,  2,  6,   1, 1,   2,  2,  1,  2,  41,
      21, 1,   1,   1,  1,   1,  1,   2,  2,   2,  21,  1,  2,  21,  1, 2,   2,  1,  2,  71, 1,
      2,  40,  21,  1,  2,   71, 1,   71, 2,   40, 21,  1,  2,  2,   1, 1,   1,  2,  1,  2,  2,
      1,  2,   9,   1,  2,   9,  1,   1,  1,   2,  1,   2,  9,  4,   5, 1,   2,  2,  1,  2,  41,
      2,  1,   2,   2,  1,   1,  7,   4,  7,   1,  2,   11, 1,  1,   1, 2,   2,  1,  2,  9,  2,
      9,  1,   2,   1,  2,   5,  1,   2,  17,  3,  2,   3,  2,  3,   2, 1,   1,  10, 1,  11, 1,
      2,  9,   2,   1,  2,   2,  1,   1,  1,   1,  1,   1,  2,  1,   1, 1,   1,  1,  1,  1,  1,
      1,  1,   1,   1,  1,   1,  1,   1,  1,   1,  1,   2,  1,  1,   2, 1,   1,  1,  2,  4,  6,
      1,  1,   1,   1,  1,   1,  1,   1,  1,   2,  2,   2,  2,  1,   2, 1,   2,  2,  2,  9,  2,
      9,  1,   2,   1,  2,   5,  1,   2,  5,   2,  41,  1,  1,  1,   1, 2,   2,  1,  2,  5,  1,
      2,  5,   1,   2,  5,   1,  2,   5,  1,   1,  1,   1,  1,  2,   2, 1,   2,  5,  1,  2,  1,
      1,  1,   1,   2,  7,   2,  2,   2,  1,   1,  2,   2,  4,  4,   2, 4,   2,  2,  4,  2,  41,
      2,  101, 1,   1,  1,   2,  1,   2,  2,   1,  2,   1,  1,  1,   2, 255, 4,  8,  4,  8,  2,
      41, 4,   255, 4,  255, 4,  255, 4,  255, 4,  255, 1,  1,  514, 1, 2,   65, 1,  1,
  };
  int expected = 1; // the opening empty line
  for (int lines : lines_per_entry) expected += lines;
  Image img(image_doc(""));
  std::string report = kdstest::report_of(img, 0);
  EXPECT_EQ(report.substr(0, 2), "\r\n");
  EXPECT_EQ(count_lines(report), expected);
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
