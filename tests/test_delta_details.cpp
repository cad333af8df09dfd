// Details of the difference report that a small slip in the walk would
// change: which heading lines a group keeps, the comparison of lines of
// different lengths, the date and time line, and the title's dates.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "kds_db.h"
#include "kdsprint.h"
#include "support/delta_fixture.h"

using kdstest::delta_changes;
using kdstest::Image;
using kdstest::image_doc;
using kdstest::line_of;

namespace {

std::string example_doc() {
  return kdstest::read_file(KDS_SOURCE_DIR "/examples/example.kds.json");
}

using DeltaDetails = kdstest::NumberedTexts; // every label tells its text

// A change in the example image, and the lines of B the report must hold:
// the pending headings (ItemCode, instance) and the changed line.
struct GroupCase {
  const char *what;
  kdstest::Record change;
  std::vector<std::pair<uint16_t, uint16_t>> headings;
  std::pair<uint16_t, uint16_t> changed;
};

void run_group_cases(const std::vector<GroupCase> &cases) {
  std::string doc = example_doc();
  Image a(doc);
  for (const GroupCase &c : cases) {
    SCOPED_TRACE(c.what);
    Image b(doc);
    kdstest::write_record(b.p, c.change);
    std::string expected;
    for (auto [code, instance] : c.headings) expected += line_of(b.p, code, instance);
    if (!expected.empty()) expected = "\r\n" + expected;
    expected += line_of(b.p, c.changed.first, c.changed.second);
    EXPECT_NE(line_of(a.p, c.changed.first, c.changed.second),
              line_of(b.p, c.changed.first, c.changed.second));
    EXPECT_EQ(delta_changes(a.p, b.p), expected);
  }
}

TEST_F(DeltaDetails, HeadingGroupsAroundTheSeries262To267And297To302) {
  run_group_cases({
      // 262 and 263 are headings, 264 is none: 265 starts a new group, so
      // the port rows of 267 come under 265 and 266 alone.
      {"a port row of 267", {405, 0, 0xFFFF, {7}}, {{265, 0}, {266, 0}}, {267, 100}},
      // The main list runs 297, 298, 300, 301, 302, 299: 300 follows a
      // heading (299) and so starts no group, and 301 is no heading, so the
      // rows of 302 have no pending headings.
      {"a row of 302", {409, 0, 0xFFFF, {65, 66}}, {}, {302, 0}},
      // 299 starts a group after 302; a changed heading line comes alone.
      {"the heading line 299", {270, 0xFFFF, 0xFFFF, {1}}, {}, {299, 0}},
  });
}

TEST_F(DeltaDetails, AHeadingOfTwoInstancesKeepsItsFirstInstance) {
  // Instance 1 of a heading whose ItemCode - 1 is no heading continues the
  // group that instance 0 started.
  run_group_cases({
      {"49 over the rows of 50", {78, 0, 0xFFFF, {7}}, {{49, 0}, {49, 1}}, {50, 0}},
      {"51 over the rows of 52", {4, 0, 0xFFFF, {7}}, {{51, 0}, {51, 1}}, {52, 0}},
      {"139 over the rows of 140", {19, 0, 0, {7}}, {{139, 0}, {139, 1}}, {140, 0}},
      {"154 over the rows of 155", {454, 0, 0, {7}}, {{154, 0}, {154, 1}}, {155, 0}},
      {"229 over the rows of 230", {262, 0, 0xFFFF, {7}}, {{229, 0}, {229, 1}}, {230, 0}},
      {"327 over the line of 328", {516, 0xFFFF, 0xFFFF, {7}}, {{327, 0}, {327, 1}}, {328, 0}},
  });
  // 17 and 18 over the listed entries of 19 (keyed tables 83 and 238): the
  // name of entry 1 changes.
  std::string doc = example_doc();
  std::string changed = doc;
  size_t at = changed.find("83, 65, 76, 69, 83, 255");
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, 18, "83, 65, 76, 69, 90");
  Image a(doc), b(changed);
  EXPECT_EQ(delta_changes(a.p, b.p), "\r\n" + line_of(b.p, 17, 0) + line_of(b.p, 17, 1) +
                                         line_of(b.p, 18) + line_of(b.p, 19, 0));
}

TEST_F(DeltaDetails, ALineThatOnlyGrowsOrShrinksAtItsEndIsEmitted) {
  // Feature flag 3 gives ItemCode 121 sixteen instances: without it the row
  // of the first port is the last instance and carries the series' closing
  // empty line, so B's line is A's line with one more line end.
  std::string ports = "\"logical_ports\": [{\"slot\": 0, \"port\": 0, \"subport\": 0, \"words\": "
                      "[1, 40]}, {\"slot\": 0, \"port\": 1, \"subport\": 0, \"words\": [1, 41]}]";
  std::string board = kdstest::entries("424", {0}, 15) + ", ";
  Image sixteen(image_doc(board + kdstest::feature_flags(1, 1), ports));
  Image one(image_doc(board + kdstest::feature_flags(1), ports));
  std::string row_a = line_of(sixteen.p, 121), row_b = line_of(one.p, 121);
  ASSERT_EQ(row_b, row_a + "\r\n");
  std::string headings = "\r\n" + line_of(one.p, 119) + line_of(one.p, 120);
  EXPECT_EQ(delta_changes(sixteen.p, one.p).substr(0, headings.size() + row_b.size()),
            headings + row_b);
  headings = "\r\n" + line_of(sixteen.p, 119) + line_of(sixteen.p, 120);
  EXPECT_EQ(delta_changes(one.p, sixteen.p).substr(0, headings.size() + row_a.size()),
            headings + row_a);

  // A value that grows by a digit: "04   5" and "04   55".
  Image five(image_doc(kdstest::entries("72", {3}, 5)));
  Image fifty_five(image_doc(kdstest::entries("72", {3}, 55)));
  std::string group = "\r\n" + line_of(fifty_five.p, 6) + line_of(fifty_five.p, 7);
  EXPECT_EQ(delta_changes(five.p, fifty_five.p), group + line_of(fifty_five.p, 8, 3));
  group = "\r\n" + line_of(five.p, 6) + line_of(five.p, 7);
  EXPECT_EQ(delta_changes(fifty_five.p, five.p), group + line_of(five.p, 8, 3));
}

// The opening line of a report (ItemCode 0 with the report's first line end).
std::string first_line(kds_image *image) {
  set_db_ptr(image);
  kds::set_up_job(0);
  kds::print_first_item();
  return kdstest::line();
}

TEST_F(DeltaDetails, AChangedDateOrTimeLineIsEmitted) {
  std::string date = "\"11\": [{\"at\": [], \"words\": [14, 3, 24]}]";
  std::string time = "\"15\": [{\"at\": [], \"words\": [0, 9, 30, 0]}]";
  Image a(image_doc(date + ", " + time));
  Image later(image_doc(date + ", \"15\": [{\"at\": [], \"words\": [0, 9, 31, 0]}]"));
  Image next_day(image_doc("\"11\": [{\"at\": [], \"words\": [15, 3, 24]}], " + time));
  EXPECT_EQ(delta_changes(a.p, later.p), first_line(later.p));
  EXPECT_EQ(delta_changes(a.p, next_day.p), first_line(next_day.p));
  EXPECT_NE(first_line(a.p), first_line(later.p));
}

// --- The title's dates -------------------------------------------------------

const char *TITLE_CATALOG = R"json({"format": "kds-texts", "version": 1, "base": "empty",
  "languages": {"brd": {"co_titel_delta": "%s|%s|%s|%s|%s|%s"}}})json";

std::string title_of(void *a, void *b, const std::string &name_a, const char *name_b) {
  std::string report = kdstest::delta_text(a, b, 0, name_a.c_str(), name_b);
  size_t end = report.find("\r\n", 2);
  return report.substr(2, end - 2);
}

// A file whose modification time is the given local time.
std::string file_at(const char *name, int year, int month, int day, int hour, int minute) {
  std::string path = kdstest::temp_path(name);
  std::FILE *f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  struct utimbuf times = {std::mktime(&t), std::mktime(&t)};
  EXPECT_EQ(utime(path.c_str(), &times), 0);
  return path;
}

std::string date_time(time_t when) {
  struct tm t;
#if defined(_WIN32)
  localtime_s(&t, &when);
#else
  localtime_r(&when, &t);
#endif
  char text[64];
  std::snprintf(text, sizeof text, "%d.%02d.%d|%d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                t.tm_hour, t.tm_min);
  return text;
}

TEST(DeltaTitleDates, MonthsAndMinutesHaveTwoDigitsDaysAndHoursNot) {
  kdstest::use_catalog(TITLE_CATALOG);
  Image image(image_doc(""));
  std::string a = file_at("march.kds.json", 2026, 3, 5, 9, 7);
  std::string b = file_at("november.kds.json", 2025, 11, 24, 23, 59);
  EXPECT_EQ(title_of(image.p, image.p, a, b.c_str()),
            a + "|5.03.2026|9:07|" + b + "|24.11.2025|23:59");
  std::remove(a.c_str());
  std::remove(b.c_str());
  kdstest::use_builtin_texts();
}

TEST(DeltaTitleDates, NoSecondNameNamesTheFirstTwiceWithTheCurrentTime) {
  kdstest::use_catalog(TITLE_CATALOG);
  Image image(image_doc(""));
  std::string a = file_at("saved.kds.json", 2024, 3, 14, 9, 30);
  time_t before = std::time(nullptr);
  std::string title = title_of(image.p, image.p, a, nullptr);
  time_t after = std::time(nullptr);
  std::string head = a + "|14.03.2024|9:30|" + a + "|";
  ASSERT_EQ(title.substr(0, head.size()), head);
  std::string now = title.substr(head.size());
  EXPECT_TRUE(now == date_time(before) || now == date_time(after))
      << now << " is not the current date and time " << date_time(before);
  std::remove(a.c_str());
  kdstest::use_builtin_texts();
}

} // namespace
