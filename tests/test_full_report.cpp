/*
** The full report of the example image (examples/example.kds.json): every
** kind of section shows its rows. The rows below were worked out by hand
** from the image and the row layouts; each check looks for a run of whole
** lines, so a section's closing empty line is part of it.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kdsprint.h"
#include "sections/sections.h"
#include "support/fixture.h"

using namespace kdstest;

namespace {

// Runs of spaces and dashes are written as counts, so each expected row shows its column widths as
// numbers rather than as long literals.
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string dashes(size_t n) { return std::string(n, '-'); }

// Splits the report at each "\r\n" and keeps the text between them. Two line ends in a row give an
// empty string, which is how a section's closing empty line appears in the runs below. An empty
// report gives no lines and passes the end check, because from and size are both 0.
std::vector<std::string> split_lines(const std::string &report) {
  std::vector<std::string> lines;
  size_t from = 0;
  // Each pass takes the text before the next line end and moves from past its two bytes: for
  // "a\r\nb\r\n" it pushes "a" (from becomes 3), then "b" (from becomes 6, the size).
  for (size_t at; (at = report.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(report.substr(from, at - from));
  // Text after the last "\r\n" is not returned. This check is non-fatal, so the lines found so far
  // still come back and every section check still runs.
  EXPECT_EQ(from, report.size()) << "the report ends with a line end";
  return lines;
}

// Plain search for run as consecutive whole lines, starting at each index k. The bound k +
// run.size() <= lines.size() keeps lines[k + j] in range, so a 2-line run in 5 lines tries k = 0
// to 3. An empty run matches at k = 0.
bool contains_run(const std::vector<std::string> &lines, const std::vector<std::string> &run) {
  for (size_t k = 0; k + run.size() <= lines.size(); k++) {
    size_t j = 0;
    while (j < run.size() && lines[k + j] == run[j]) j++;
    if (j == run.size()) return true;
  }
  return false;
}

// One expected run of lines with the message printed when it is not found; each message starts
// with the number of the section it checks.
struct SectionCheck {
  const char *what;
  std::vector<std::string> run;
};

// The image is read and its report is built once for the whole suite in SetUpTestSuite, and every
// TEST_F below shares them. That is why they are static pointers.
class FullReport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Called before the image and report are made, so the whole report is built with it in effect.
    use_numbered_texts();
    // KDS_SOURCE_DIR is joined to the path as adjacent string literals, so the example is found
    // from the source tree whatever the working directory is.
    image = new Image(read_file(KDS_SOURCE_DIR "/examples/example.kds.json"));
    report = new std::string(report_of(*image));
  }
  // Frees both objects once all tests of the suite have run, the report first and then the image
  // it came from.
  static void TearDownTestSuite() {
    delete report;
    delete image;
  }
  static Image *image;
  static std::string *report;
};

// Null until SetUpTestSuite runs; the tests only use them after that.
Image *FullReport::image = nullptr;
std::string *FullReport::report = nullptr;

TEST_F(FullReport, NumberedTables) {
  // Each test splits the shared report itself, so tests do not depend on one another's order.
  const std::vector<std::string> lines = split_lines(*report);
  const SectionCheck checks[] = {
      {"8: counters of table 72",
       {"01   120", "02   45", "03   7", "04   ", "05   ", "06   ", "07   ", "08   ", ""}},
      {"166: dash-filled columns inside padded ones",
       {"01   LINE---" + blanks(12) + "DAY---" + blanks(13) + "NIGHT-" + blanks(13)}},
      {"158: a padded first column, then 24 dashes for an empty one",
       {"01  RECEPTION" + blanks(16) + "ATTENDANT", "02  " + dashes(24) + "NIGHT SERVICE",
        "03  " + dashes(24) + dashes(24)}},
      {"249: ten dash-filled columns",
       {"01   123-- 45--- " +
        [] {
          // Builds columns 2 to 9, eight groups of "----- ". After "123-- " and "45--- " this
          // gives ten columns of six characters each.
          std::string s;
          for (int c = 2; c < 10; c++) s += "----- ";
          return s;
        }()}},
      {"103: destinations and dash marks",
       {"01" + blanks(8) + "206    " + "------ " + "#9     " + "*      ", "02" + blanks(8) +
                                                                              [] {
                                                                                // Row 02 has no destinations, so all four of its
                                                                                // seven-character columns are "------ ".
                                                                                std::string s;
                                                                                for (int c = 0;
                                                                                     c < 4; c++)
                                                                                  s += "------ ";
                                                                                return s;
                                                                              }()}},
      {"143: one row numbered 1", {"1" + blanks(11) + "99", ""}},
      {"302: asterisks in every row",
       {" 1  0800" + blanks(36) + "******  t619", " 2  " + blanks(40) + "******  ",
        " 3  " + blanks(40) + "******  ", " 4  " + blanks(40) + "******  ",
        " 5  " + blanks(40) + "******  ", " 6  " + blanks(40) + "******  ", ""}},
      {"350: L6 row numbers",
       {"1     ROOM 101" + blanks(9) + "101" + blanks(38), "2     " + blanks(17) + blanks(41)}},
      {"358: L8 row numbers up to 254",
       {"1       03  04  " + blanks(14 * 4), "2       " + blanks(16 * 4)}},
      {"358: the last row", {"254     " + blanks(16 * 4), ""}},
      {"369: L6 row numbers up to 514",
       {"1     HOTLINE" + blanks(23) + " 5", "2     " + blanks(30)}},
      {"369: the last rows", {"513   " + blanks(30), "514   " + blanks(30)}},
      {"372", {"01" + blanks(8) + blanks(20) + "0044" + blanks(16) + blanks(20)}},
  };
  // EXPECT_TRUE is non-fatal, so every section is checked and each missing run is reported under
  // its own message.
  for (const SectionCheck &c : checks) EXPECT_TRUE(contains_run(lines, c.run)) << c.what;
}

TEST_F(FullReport, PortAndBoardSections) {
  const std::vector<std::string> lines = split_lines(*report);
  // The first two ports have values. The twelve ports added below have none, so each of those rows
  // is its number followed by 2+8+12+8+6 = 36 blanks.
  std::vector<std::string> port_rows_100 = {
      "0101  " + blanks(8) + "201   " + blanks(6) + blanks(8) + "------" + blanks(6),
      "0102  " + blanks(8) + "202   " + blanks(6) + blanks(8) + "203   " + blanks(6),
  };
  // The numbers must be in report order, because contains_run only matches consecutive lines.
  for (const char *number : {"0103", "0104", "0105", "0106", "0201", "0202", "0203", "0204", "0301",
                             "0302", "0401", "0402"})
    port_rows_100.push_back(number + blanks(2 + 8 + 12 + 8 + 6));
  port_rows_100.push_back(""); /* the search ends at limit - 1: the closing line */
  port_rows_100.push_back("");
  const SectionCheck checks[] = {
      {"100: every numbered port of slots 1 to 4, in order", port_rows_100},
      {"193: the ports of the line-port boards (slots 2 and 4)",
       {"0201  t654" + blanks(16) + "t723", "0202  t655" + blanks(16) + "t640",
        "0203  " + blanks(20), "0204  " + blanks(20), "0401  " + blanks(20), "0402  " + blanks(20),
        "", ""}},
      {"196: the port indices of slot 0; the search jumps past the limit",
       {"0001  t617", "0002  t616", ""}},
      {"178: physical ports of slots 1 and 5",
       {"0101" + blanks(7) + "t640" + blanks(15), "0102" + blanks(7) + "t641" + blanks(15),
        "0103" + blanks(26), "0104" + blanks(26), "0501" + blanks(7) + "t644" + blanks(15),
        "0502" + blanks(26), "", ""}},
      {"180: the one physical port of BoardType 3",
       {"0301" + blanks(7) + "t641" + blanks(15), "", ""}},
      {"182: call numbers of the ports that have an entry",
       {"0101  -------", "0102  -------", "0103  -------", "0104  206   ", "0501  213   ",
        "0502  214   ", "", ""}},
      {"292: the boards of slots 2 to 5",
       {" 2        t1277", " 3        t1278", " 4        t1276", " 5        t1285", ""}},
  };
  for (const SectionCheck &c : checks) EXPECT_TRUE(contains_run(lines, c.run)) << c.what;
}

TEST_F(FullReport, EntryTables) {
  const std::vector<std::string> lines = split_lines(*report);
  const SectionCheck checks[] = {
      {"16: call number and a call number", {"201    204   ", "202    ", "203    "}},
      {"83: a dash-filled digit string",
       {"201    0171--------" + blanks(8), "202    " + dashes(12) + blanks(8)}},
      {"106: three two-digit columns",
       {"201    " + blanks(9) + " 1" + blanks(9) + blanks(9) + " 2" + blanks(9) + blanks(9) +
        " 3"}},
      {"107: the upper entries from 56",
       {"301    " + blanks(9) + " 4" + blanks(9) + blanks(20) + blanks(9),
        "302    " + blanks(9 + 11 + 9 + 11 + 9)}},
      {"334: text 557 before the call number",
       {"t557 201      9", "t557 202     10", "t557 203    "}},
      {"36: the assigned entries only", {"201    t700 01", "202    t700 02", "206    t700 04", ""}},
      {"84: upper entries", {"301    0172--------", "302    ------------"}},
      {"94: eight columns after the call number",
       {"301    203    204    " +
        [] {
          // Six "------ " groups for columns 2 to 7. With 203 and 204 before them, the row has the
          // eight columns.
          std::string s;
          for (int c = 2; c < 8; c++) s += "------ ";
          return s;
        }()}},
      {"97", {"301    t698" + blanks(16) + "LOBBY" + blanks(12)}},
  };
  for (const SectionCheck &c : checks) EXPECT_TRUE(contains_run(lines, c.run)) << c.what;
}

TEST_F(FullReport, SparseListsPairedRowsAndSmallSections) {
  const std::vector<std::string> lines = split_lines(*report);
  const SectionCheck checks[] = {
      {"19: the named entries, then the closing line",
       {"001 SALES" + blanks(12) + "0201234567" + blanks(29),
        "002 SERVICE" + blanks(10) + "0207654321" + blanks(29),
        "010 HEAD OFFICE" + blanks(6) + "01611234" + blanks(31), "", ""}},
      {"22: the present entries of table 373",
       {"  0" + blanks(18) + "00441234567890", "  3" + blanks(18) + "112", ""}},
      {"54: two entries to a row",
       {"1     0800123456" + dashes(15) + blanks(5) + "2     0800654321" + dashes(15) + blanks(5),
        "3     999" + dashes(22) + blanks(5) + "4     " + dashes(25) + blanks(5)}},
      {"54: the last row",
       {"99    " + dashes(25) + blanks(5) + "100   " + dashes(25) + blanks(5), ""}},
      {"56: table 246, column 0",
       {"1     100" + dashes(22) + blanks(5) + "2     " + dashes(25) + blanks(5)}},
      {"326: table 515 at 1, 0, 2",
       {"t1423" + blanks(15) + "123", "t1435" + blanks(15) + "1", "t1424" + blanks(15) + "ABC",
        ""}},
      {"332",
       {"t1437" + blanks(8) + " 1" + blanks(5) + "t1438",
        "t1437" + blanks(8) + " 2" + blanks(5) + "t904",
        "t1437" + blanks(8) + " 3" + blanks(5) + "t1436", ""}},
      {"336: first rows", {"t1230   1: 5551234", "t1230   2: 5554321", "t1230   3: "}},
      {"336: the last row", {"t1230 100: ", ""}},
  };
  for (const SectionCheck &c : checks) EXPECT_TRUE(contains_run(lines, c.run)) << c.what;
}

TEST_F(FullReport, UsedDevices) {
  // count_used_devices takes no argument, so the shared image's p is passed to set_db_ptr before
  // the count is taken.
  set_db_ptr(image->p);
  /* Devices 0, 2 and 12 are in use; 20 is on the exclusion list. */
  EXPECT_EQ(kds::count_used_devices(), 3);
}

} // namespace
