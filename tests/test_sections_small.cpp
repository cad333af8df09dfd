/*
** Tests of the sparse lists (ItemCodes 19 and 22), the paired rows, the
** short sections 326, 332 and 336, and the device count of ItemCode 77.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "output/output.h"
#include "sections/sections.h"
#include "support/fixture.h"

using namespace kdstest;

namespace {

// Both helpers return exactly n bytes, so the expected rows below have fixed widths and a row cut
// one byte short or padded one byte long fails.
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string dashes(size_t n) { return std::string(n, '-'); }

class SmallSections : public ::testing::Test {
protected:
  // Each test starts on the numbered texts; the expected rows of 326, 332 and 336 assume that a
  // text shows as "t" followed by its id.
  void SetUp() override { use_numbered_texts(); }
};

/* ---- ItemCode 19 ---------------------------------------------------------- */

/* A keyed entry of table 83 (digits from byte 6) or 238 (name from byte 6). */
std::string keyed(int key, const std::string &from_byte6, int result) {
  // Bytes 0 and 1 carry the key low byte first, bytes 2 to 5 are fixed, and the caller's bytes
  // start at byte 6; key 299 gives [43, 1, 253, 255, 0, 0, ...] because 299 % 256 = 43 and 299 /
  // 256 = 1.
  return "{\"key\": " + std::to_string(key) + ", \"bytes\": [" + std::to_string(key % 256) + ", " +
         std::to_string(key / 256) + ", 253, 255, 0, 0, " + from_byte6 +
         "], \"result\": " + std::to_string(result) + "}";
}

TEST_F(SmallSections, ListedEntriesOnlyThePresentOnes) {
  Image img(image_doc("\"83\": [" + keyed(5, "18, 52, 255", 2) + ", " + keyed(250, "159", 1) +
                      ", " + keyed(7, "255", 1) + "], \"238\": [" + keyed(5, "65, 66, 255", 8) +
                      ", " + keyed(250, "67, 255", 7) + ", " + keyed(7, "68, 255", 7) + "]"));
  // The entries are listed in key order 5, 250, 7, but the rows below come out as 5 then 250, and
  // entry 7 gives no row.
  start(img);
  // A row is the number in three digits and a blank (4 columns), the name padded to 17 columns,
  // then the digits padded to 39 columns, 60 in all; the section closes with an empty line.
  std::vector<std::string> rows = section_rows(19);
  /* Entry 7 has a name but no digits (byte 6 of table 83 is 0xFF). */
  EXPECT_EQ(rows, (std::vector<std::string>{"005 AB" + blanks(15) + "1234" + blanks(35) + "\r\n",
                                            "250 C" + blanks(16) + "9" + blanks(38) + "\r\n",
                                            "\r\n\r\n"}));
  // After the whole section the counter stands at 300, one past the last key the series reaches.
  EXPECT_EQ(kds::listed_entry_number, 300);
}

TEST_F(SmallSections, ListedEntryEndsTheSeriesAtLimitMinusOne) {
  Image img(
      image_doc("\"83\": [" + keyed(299, "18", 1) + "], \"238\": [" + keyed(299, "65", 7) + "]"));
  start(img);
  // The item is entered with its cursor at 0, so each call prints the next present entry and moves
  // the counter past it.
  at_item(19, 0);
  kds::print_next_listed_entry();
  EXPECT_EQ(line().substr(0, 5), "299 A");
  // Printing the last entry, 299, does not end the series yet: the cursor stays at 0.
  EXPECT_EQ(kds::list_cursor.current, 0);
  clear();
  // With no entry left, the call prints nothing and sets the cursor to 299, which ends the series.
  kds::print_next_listed_entry();
  EXPECT_EQ(line(), "");
  EXPECT_EQ(kds::list_cursor.current, 299);
}

TEST_F(SmallSections, ListedEntryWithoutANameGivesNoRow) {
  /* Entry 5: table 238 writes its number and a blank but no name; entry 6:
  ** no entry in table 238 at all. The row of entry 9 starts clean. */
  Image img(image_doc("\"83\": [" + keyed(5, "18", 1) + ", " + keyed(6, "18", 1) + ", " +
                      keyed(9, "52", 1) + "], \"238\": [" + keyed(5, "255", 7) + ", " +
                      keyed(9, "90, 255", 7) + "]"));
  start(img);
  at_item(19, 0);
  // The '>' shows that the skipped entries 5 and 6 leave nothing on the line before entry 9's row.
  kds::put_char('>');
  kds::print_next_listed_entry();
  EXPECT_EQ(line(), ">009 Z" + blanks(16) + "34" + blanks(37));
  // Entries 6 to 8 are passed over in the same call, and the counter ends one past the printed
  // entry 9.
  EXPECT_EQ(kds::listed_entry_number, 10);
  EXPECT_EQ(kds::list_cursor.current, 0);
}

/* ---- ItemCode 22 ---------------------------------------------------------- */

TEST_F(SmallSections, NumberedEntries) {
  // from is where the search for the next present entry begins; current_after is the cursor after
  // the call: the printed entry's number, or 1000 when nothing was found.
  struct Case {
    const char *what;
    const char *tables;
    uint16_t from;
    std::string expected;
    uint16_t current_after;
  } cases[] = {
      {"entry 7: its number right-aligned, 18 blanks, its digits",
       R"("373": [{"at": [2], "words": [255]}, {"at": [7], "words": [18, 52]}])", 0,
       "  7" + blanks(18) + "1234", 7},
      {"entry 999", R"("373": [{"at": [999], "words": [159]}])", 500, "999" + blanks(18) + "9",
       999},
      {"at most 11 words whatever the read result",
       R"("373": [{"at": [0], "result": 1, "words": [18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18]}])",
       0, "  0" + blanks(18) + "1212121212121212121212", 0},
      {"a failed read is an absent entry", R"("373": [{"at": [3], "words": [18], "result": 512}])",
       0, "", 1000},
      {"no entry present", "", 0, "", 1000},
  };
  for (const Case &c : cases) {
    Image img(image_doc(c.tables));
    start(img);
    // Case one starts at 0 and passes over entry 2, whose only word is 255, before printing entry
    // 7.
    at_item(22, c.from);
    kds::print_next_numbered_entry();
    EXPECT_EQ(line(), c.expected) << c.what;
    EXPECT_EQ(kds::list_cursor.current, c.current_after) << c.what;
  }
}

/* ---- Paired rows ---------------------------------------------------------- */

TEST_F(SmallSections, PairedRows) {
  // Row r of codes 54 and 66 shows entries 2r+1 and 2r+2, read at indices 2r and 2r+1; row 49 thus
  // gives entries 99 and 100 from indices 98 and 99.
  struct Case {
    const char *what;
    uint16_t code, current;
    const char *tables;
    std::string expected;
  } cases[] = {
      {"54, row 0: entries 1 and 2; an empty value is 25 dashes", 54, 0,
       R"("5": [{"at": [0], "words": [18]}])",
       "1     12" + dashes(23) + blanks(5) + "2     " + dashes(25) + blanks(5)},
      {"54, row 49: entries 99 and 100", 54, 49, R"("5": [{"at": [99], "words": [52]}])",
       "99    " + dashes(25) + blanks(5) + "100   34" + dashes(23) + blanks(5)},
      {"60, row 2: table 246 at (2, 4) and (2, 5)", 60, 2,
       R"("246": [{"at": [2, 4], "words": [18]}, {"at": [2, 5], "words": [52]}, {"at": [4, 2], "words": [86]}])",
       "5     12" + dashes(23) + blanks(5) + "6     34" + dashes(23) + blanks(5)},
      {"76: table 247, column 4", 76, 0, R"("247": [{"at": [4, 1], "words": [119]}])",
       "1     " + dashes(25) + blanks(5) + "2     77" + dashes(23) + blanks(5)},
      {"66, row 24: entries 49 and 50 of table 6", 66, 24, R"("6": [{"at": [48], "words": [18]}])",
       "49    12" + dashes(23) + blanks(5) + "50    " + dashes(25) + blanks(5)},
  };
  for (const Case &c : cases) {
    Image img(image_doc(c.tables));
    start(img);
    at_item(c.code, c.current);
    // Each half is 36 columns: the entry number padded to 6, the value padded with dashes to 25,
    // then 5 blanks.
    kds::print_paired_row();
    EXPECT_EQ(line(), c.expected) << c.what;
    // The width holds whether or not a value was found, since an absent value still fills its 25
    // columns with dashes.
    EXPECT_EQ(line().size(), 72u) << c.what;
  }
}

/* ---- 326, 332, 336 -------------------------------------------------------- */

TEST_F(SmallSections, ChoiceRowsReadTable515InTheirOrder) {
  // Index 0 and index 2 are printed under texts 1423 and 1424, index 1 under text 1435.
  Image img(image_doc(R"("515": [{"at": [0], "words": [31, 0]}, {"at": [1], "words": [18, 63]},
                                 {"at": [2], "words": [171, 205]}])"));
  start(img);
  // Each row is a text, 15 blanks and the value of one index; only the last row adds the blank
  // line that closes the section.
  EXPECT_EQ(section_rows(326), (std::vector<std::string>{"t1423" + blanks(15) + "123\r\n",
                                                         "t1435" + blanks(15) + "1\r\n",
                                                         "t1424" + blanks(15) + "ABC\r\n\r\n"}));
}

TEST_F(SmallSections, NamedNumberRows) {
  // Table 512 is read once without indices; each of its three words makes one row.
  Image img(image_doc(R"("512": [{"at": [], "words": [1, 2, 3]}])"));
  start(img);
  // A row is text 1437, 8 blanks, the word right-aligned in two columns, 5 blanks and a text that
  // differs per row.
  EXPECT_EQ(section_rows(332),
            (std::vector<std::string>{"t1437" + blanks(8) + " 1" + blanks(5) + "t1438\r\n",
                                      "t1437" + blanks(8) + " 2" + blanks(5) + "t904\r\n",
                                      "t1437" + blanks(8) + " 3" + blanks(5) + "t1436\r\n\r\n"}));
}

// Row k shows k + 1 right-aligned in three columns after text 1230 and the value of table 514 at
// index k; index 9 has no entry, so row 10 ends after ": ".
TEST_F(SmallSections, CountedRows) {
  Image img(image_doc(R"("514": [{"at": [0], "words": [18]}, {"at": [99], "words": [52]}])"));
  start(img);
  struct Case {
    uint16_t current;
    std::string expected;
  } cases[] = {
      {0, "t1230   1: 12"},
      {9, "t1230  10: "},
      {99, "t1230 100: 34"},
  };
  for (const Case &c : cases) {
    at_item(336, c.current);
    kds::print_counted_row();
    EXPECT_EQ(line(), c.expected) << "row " << c.current + 1;
  }
}

/* ---- ItemCode 77 ---------------------------------------------------------- */

TEST_F(SmallSections, UsedDevices) {
  // Table 132 names excluded devices by their word; devices are looked up through tables 156 and
  // 157 and the device types. Device 0 is counted once although two of its records are set.
  Image img(image_doc(
      R"("132": [{"at": [0], "words": [1]}, {"at": [1], "words": [65535]}, {"at": [2], "words": [4], "result": 256}],
         "156": [{"at": [0, 0], "words": [5]}, {"at": [0, 1], "words": [5]}, {"at": [1, 0], "words": [5]},
                 {"at": [2, 7], "words": [0]}, {"at": [3, 0], "words": [1], "result": 256},
                 {"at": [4, 3], "words": [2]}, {"at": [5, 0], "words": [1]}, {"at": [6, 0], "words": [1]},
                 {"at": [7, 8], "words": [1]}, {"at": [39, 0], "words": [1]}],
         "157": [{"at": [1, 1], "words": [1]}, {"at": [2, 7], "words": [1]}, {"at": [3, 0], "words": [0]}])",
      R"("device_types": {"0": 1, "1": 1, "2": 1, "3": 1, "4": 1, "5": 255, "7": 1, "39": 1})"));
  start(img);
  /* 0 (table 156), 2 (table 157) and 4 (its exclusion read failed) are in
  ** use; 1 is excluded, 3's record was not read, 5 and 6 have no device
  ** type, 7's record is beyond the eighth, 39 is never looked at. */
  EXPECT_EQ(kds::count_used_devices(), 3);
}

/* Table 132 holds four exclusions, indices 0 to 3; index 4 is not one. */
TEST_F(SmallSections, UsedDevicesFourExclusions) {
  std::string in_use, types;
  // Eight devices, 0 to 7, each with a set record (d, 0) and device type 1, so that with no
  // exclusion all 8 are counted.
  for (int d = 0; d < 8; d++) {
    in_use +=
        std::string(d ? ", " : "") + "{\"at\": [" + std::to_string(d) + ", 0], \"words\": [1]}";
    types += std::string(d ? ", " : "") + "\"" + std::to_string(d) + "\": 1";
  }
  // The words name the devices to exclude: indices 0 to 3 holding 1 to 4 leave 4 of the 8 devices.
  // A device named twice is excluded once, and a word at index 4 excludes nothing.
  struct Case {
    const char *what;
    std::string exclusions;
    int count;
  } cases[] = {
      {"none", "", 8},
      {"index 0", R"({"at": [0], "words": [1]})", 7},
      {"index 3", R"({"at": [3], "words": [6]})", 7},
      {"indices 0 to 3",
       R"({"at": [0], "words": [1]}, {"at": [1], "words": [2]}, {"at": [2], "words": [3]},
                            {"at": [3], "words": [4]})",
       4},
      {"index 4 is not an exclusion", R"({"at": [4], "words": [5]})", 8},
      {"the same device twice", R"({"at": [1], "words": [7]}, {"at": [3], "words": [7]})", 7},
  };
  for (const Case &c : cases) {
    // Each case builds a fresh image from its own table 132 and the shared device records and
    // types.
    Image img(image_doc(R"("132": [)" + c.exclusions + R"(], "156": [)" + in_use + "]",
                        R"("device_types": {)" + types + "}"));
    start(img);
    EXPECT_EQ(kds::count_used_devices(), c.count) << c.what;
  }
}

} // namespace
