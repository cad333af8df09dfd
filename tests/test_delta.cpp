// The difference print: the title, the comparison of the two walks, the
// pending headings and the catch-up by instance number.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "jobs/delta.h"
#include "kdsprint.h"
#include "output/output.h"
#include "support/delta_fixture.h"

using namespace kds;
using kdstest::entries;
using kdstest::entry;
using kdstest::HEADINGS_OF_8;
using kdstest::Image;
using kdstest::image_doc;
using kdstest::LINE_120;
using kdstest::LINE_END_HEADING;

namespace {

// Every text empty but the title (labels are blanks and code paths bare menu
// numbers), with images named as files that do not exist: no date and time.
const char *NAME_A = "/nonexistent/a.json";
const char *NAME_B = "/nonexistent/b.json";
const std::string TITLE = "\r\nDiff /nonexistent/a.json (--.--.---- --:--) /nonexistent/b.json "
                          "(--.--.---- --:--)\r\n\r\n";

// The report after the title.
std::string changes(const Image &a, const Image &b) {
  kdstest::DeltaReport report = kdstest::delta_report(a.p, b.p, 0, NAME_A, NAME_B);
  EXPECT_EQ(report.title, TITLE);
  return report.body;
}

std::string changes(const std::string &tables_a, const std::string &tables_b) {
  return changes(Image(image_doc(tables_a)), Image(image_doc(tables_b)));
}

using Delta = kdstest::DeltaTitleTexts;

} // namespace

TEST_F(Delta, IdenticalImagesGiveTheTitleOnly) {
  std::string tables = "\"72\": [" + entry(3, 5) + "]"; // counters, printed by ItemCode 8
  EXPECT_EQ(changes(tables, tables), "");
}

TEST_F(Delta, ChangedRowsComeUnderTheirHeadingsOnce) {
  std::string a = "\"72\": [" + entry(3, 5) + ", " + entry(5, 7) + "]";
  std::string b = "\"72\": [" + entry(3, 6) + ", " + entry(5, 9) + "]";
  EXPECT_EQ(changes(a, b), "\r\n" + HEADINGS_OF_8 + "04   6\r\n" + "06   9\r\n");
}

TEST_F(Delta, AChangedHeadingLineComesAlone) {
  // Feature flag 2 gives ItemCodes 119 and 120 (both headings) their labels
  // and lets ItemCode 121 list the line ports of slot 0, where a board with
  // numbered ports keeps both walks on the same instances.
  std::string common = entries("424", {0}, 15);
  std::string ports = "\"logical_ports\": [{\"slot\": 0, \"port\": 0, \"subport\": 0, "
                      "\"words\": [1, 40]}]";
  Image a(image_doc(common, ports));
  Image b(image_doc(common + ", " + kdstest::feature_flags(1), ports));
  // 119: T558[6] T458[20] and its line end; 120: _6 P458^423. The changed
  // headings come alone; the row of 121 that follows them brings its pending
  // headings along once more.
  EXPECT_EQ(changes(a, b),
            LINE_END_HEADING + LINE_120 + "\r\n" + LINE_END_HEADING + LINE_120 + "0001  \r\n\r\n");
}

TEST_F(Delta, RowsOnlyBPrintsAreEmittedRowsOnlyAPrintsAreNot) {
  // ItemCode 36 lists the assigned entries of table 124.
  auto assigned = [](std::initializer_list<int> at) { return entries("124", at, 0); };
  // The headings of ItemCode 36: 34 (T557[7] T448[21]) and 35 (_7 P448[21]).
  std::string headings =
      std::string(28, ' ') + "\r\n" + "       1418" + std::string(17, ' ') + "\r\n\r\n";
  EXPECT_EQ(changes(assigned({5}), assigned({3, 5})),
            "\r\n" + headings + std::string(8, ' ') + "01\r\n");
  EXPECT_EQ(changes(assigned({3, 5}), assigned({5})), "");
}

TEST_F(Delta, NullFileNameBNamesAAgainWithTheCurrentTime) {
  Image a(image_doc(""));
  std::string report = kdstest::delta_text(a.p, a.p, 0, NAME_A, nullptr);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      report, m,
      std::regex("^\r\nDiff /nonexistent/a\\.json \\(--\\.--\\.---- --:--\\) /nonexistent/a\\.json "
                 "\\((\\d{1,2})\\.(\\d{2})\\.(\\d{4}) (\\d{1,2}):(\\d{2})\\)\r\n\r\n$")))
      << report;
}

TEST_F(Delta, NullNamesAndUnwritableReportsReturn0) {
  Image a(image_doc(""));
  int files_before = kdstest::open_files();
  std::string path = kdstest::temp_path("delta-null.txt");
  EXPECT_EQ(PrintDeltaKDS(0, a.p, a.p, NAME_A, NAME_B, nullptr), 0);
  EXPECT_EQ(PrintDeltaKDS(0, a.p, a.p, nullptr, NAME_B, path.c_str()), 0);
  EXPECT_EQ(kdstest::read_file(path), "") << "nothing is written";
  EXPECT_EQ(PrintDeltaKDS(0, a.p, a.p, NAME_A, NAME_B, "/nonexistent-dir/delta.txt"), 0);
  EXPECT_EQ(PrintDeltaKDS(0, a.p, a.p, NAME_A, NAME_B, "/dev/full"), 0);
  EXPECT_EQ(kdstest::open_files(), files_before);
}

TEST(DeltaHeadings, AGroupKeepsItsFirstTenHeadings) {
  PendingHeadings pending{};
  pending.next_code = NO_HEADING_CODE;
  uint8_t line[LINE_CAPACITY] = {'h'};
  // ItemCode 17 (heading, 2 instances) after 16 (no heading) starts a group;
  // the group goes on through instance 1 and then by ItemCode - 1 alone.
  note_heading(&pending, 17, 0, line, 1);
  for (int k = 0; k < 11; k++) note_heading(&pending, 18, (uint16_t)(k + 1), line, 1);
  EXPECT_EQ(pending.count, 10);
  EXPECT_EQ(pending.next_code, 19);
  note_heading(&pending, 19, 0, line, 1); // not a heading: no change
  EXPECT_EQ(pending.count, 10);
  note_heading(&pending, 20, 0, line, 1); // 19 is no heading: a new group
  EXPECT_EQ(pending.count, 1);
  EXPECT_EQ(pending.next_code, 21);
}

TEST(DeltaTitle, TemplatesFromOutsideAreNeverFormatStrings) {
  const char *strings[6] = {"A", "dA", "tA", "B", "dB", "tB"};
  struct Case {
    const char *title;
    std::string expected;
  } cases[] = {
      {"%s %s %s|%s %s %s", "A dA tA|B dB tB"},
      {"%s%s%s%s%s%s%s%s!", "AdAtABdBtB!"},    // a seventh "%s" and later: nothing
      {"100%% %n %d %x %", "100% %n %d %x %"}, // only %s and %% are replaced
      {"", ""},
  };
  for (const Case &c : cases) {
    std::string path = kdstest::temp_path("title.txt");
    ASSERT_TRUE(open_report(path.c_str()));
    write_delta_title((const uint8_t *)c.title, strings);
    ASSERT_TRUE(close_report());
    EXPECT_EQ(kdstest::read_file(path), c.expected) << c.title;
    std::remove(path.c_str());
  }
  // A long title is written whole.
  std::string long_title(600, 'x');
  long_title += "%s";
  std::string path = kdstest::temp_path("title-long.txt");
  ASSERT_TRUE(open_report(path.c_str()));
  write_delta_title((const uint8_t *)long_title.c_str(), strings);
  ASSERT_TRUE(close_report());
  EXPECT_EQ(kdstest::read_file(path), std::string(600, 'x') + "A");
  std::remove(path.c_str());
}
