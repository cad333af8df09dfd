/*
** Tests of the entry tables: the rows of print_entry_row with their column
** kinds, the upper entries, and the walk over the assigned entries.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "output/output.h"
#include "sections/sections.h"
#include "support/fixture.h"
#include "values/values.h"

using namespace kdstest;

namespace {

// Builds a run of n spaces, so each expected row below can be read column by column as text plus
// padding.
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string dashes(size_t n) { return std::string(n, '-'); }

// Every test here runs with numbered texts, so text N prints as tN, which is why the expected rows
// contain t557, t660 and t700.
class EntryTables : public ::testing::Test {
protected:
  void SetUp() override { use_numbered_texts(); }
};

// One row printer call: `printer` is `print_entry_row` or `print_upper_entry_row`, `code` and
// `current` are the ItemCode and cursor entry set with `at_item`, `tables` is the JSON of the
// image's table entries, and `expected` is the whole printed line.
struct RowCase {
  const char *what;
  void (*printer)();
  uint16_t code, current;
  const char *tables;
  std::string expected;
};

TEST_F(EntryTables, Rows) {
  // Call numbers from table 56 print as two hex digits: 86 prints 56, 35 prints 23 and 17 prints
  // 11, each padded to seven characters.
  const RowCase cases[] = {
      {"107, row 0: every value of entry 56", kds::print_entry_row, 107, 0,
       R"("56": [{"at": [56], "words": [86, 1]}, {"at": [0], "words": [17]}],
          "119": [{"at": [56], "words": [4]}], "117": [{"at": [0], "words": [4]}],
          "118": [{"at": [56], "words": [10]}])",
       "5601  "
       " " +
           blanks(9) + " 5" + blanks(9) + blanks(9) + blanks(11) + blanks(9) + "11"},
      {"106, row 0: the same columns at entry 0", kds::print_entry_row, 106, 0,
       R"("56": [{"at": [0], "words": [17]}], "117": [{"at": [0], "words": [4]}])",
       "11    "
       " " +
           blanks(9) + blanks(11) + blanks(9) + " 5" + blanks(9) + blanks(9)},
      {"83, table 60 empty: 12 dashes and 8 blanks", kds::print_entry_row, 83, 3,
       R"("56": [{"at": [3], "words": [35]}])", "23     " + dashes(12) + blanks(8)},
      {"83, a value dash-filled to 12", kds::print_entry_row, 83, 3,
       R"("56": [{"at": [3], "words": [35]}], "60": [{"at": [3], "words": [18, 63]}])",
       "23     123" + dashes(9) + blanks(8)},
      {"30: table 171, then 55 padded to 17, then 162", kds::print_entry_row, 30, 2,
       R"("56": [{"at": [2], "words": [35]}], "171": [{"at": [2], "words": [7]}],
          "55": [{"at": [2], "words": [66, 67]}], "162": [{"at": [2], "words": [68, 69]}])",
       "23     "
       "t1515" +
           blanks(15) + "BC" + blanks(15) + "t659" + blanks(16)},
      {"an empty call number: six blanks and one", kds::print_entry_row, 52, 39, "", blanks(7)},
      {"334: text 557 and a blank before the call number", kds::print_entry_row, 334, 1,
       R"("56": [{"at": [1], "words": [66]}], "513": [{"at": [1], "words": [8]}])",
       "t557 42     "
       "  9"},
      {"33: blanks inside the row and padded columns", kds::print_entry_row, 33, 0,
       R"("56": [{"at": [0], "words": [1]}], "105": [{"at": [0], "words": [0]}])",
       "01     t660" + blanks(16) + blanks(20) + blanks(4) + blanks(16)},
      {"115, row 19: entry 75", kds::print_entry_row, 115, 19,
       R"("56": [{"at": [75], "words": [117]}], "307": [{"at": [19], "words": [0]}])",
       "75     " + blanks(19)},
      {"94: eight columns of seven characters after the call number", kds::print_upper_entry_row,
       94, 0,
       R"("56": [{"at": [56], "words": [86]}, {"at": [3], "words": [52]}],
          "121": [{"at": [56, 0], "words": [3]}, {"at": [56, 2], "words": [65535]}])",
       "56     "
       "34     "
       "------ "
       "------ " +
           [] {
             // Adds the dash columns 3 to 7 at seven characters each, so with the two already
             // written the row has eight such columns.
             std::string s;
             for (int c = 3; c < 8; c++) s += "------ ";
             return s;
           }()},
      {"84: upper entry 57, a dash-filled column", kds::print_upper_entry_row, 84, 1,
       R"("56": [{"at": [57], "words": [87]}], "60": [{"at": [57], "words": [18]}])",
       "57     12----------"},
      {"97: column 8 of table 121 is a text", kds::print_upper_entry_row, 97, 0,
       R"("121": [{"at": [56, 8], "words": [2]}], "55": [{"at": [56], "words": [65]}])",
       blanks(7) + "t700" + blanks(16) + "A" + blanks(16)},
  };
  // Each case gets a fresh image and a fresh start, so no table or cursor state carries over from
  // the case before.
  for (const RowCase &c : cases) {
    Image img(image_doc(c.tables));
    start(img);
    at_item(c.code, c.current);
    c.printer();
    EXPECT_EQ(line(), c.expected) << c.what;
    // Printing a row must leave the cursor where `at_item` put it, because the item walk goes on
    // from that entry.
    EXPECT_EQ(kds::list_cursor.current, c.current) << c.what << ": the cursor stays";
  }
}

// Prints single column kinds by number: kind 0 is the call number and kind 3 is a text padded to
// 20.
TEST_F(EntryTables, ColumnKindsOnTheirOwn) {
  Image img(image_doc(R"("56": [{"at": [4], "words": [52]}], "50": [{"at": [4], "words": [1]}])"));
  start(img);
  at_item(33, 4);
  kds::print_entry_column(0);
  // Word 52 of table 56 at entry 4 prints as 34, its two hex digits, followed by five blanks.
  EXPECT_EQ(line(), "34     ");
  // Empties the line, so the next column is compared on its own.
  clear();
  kds::print_entry_column(3);
  EXPECT_EQ(line(), "    t616" + blanks(12));
  clear();
  // Unknown kinds print nothing, so after both calls the line is still empty.
  kds::print_entry_column(4); /* no such kind */
  kds::print_entry_column(200);
  EXPECT_EQ(line(), "");
}

/* ItemCode 36 moves the cursor over unassigned entries. */
std::vector<std::string> assigned_rows(const char *tables, uint16_t *current_after) {
  // Collects one printed line per item while ItemCode 36 stays current, and reports the cursor
  // after the last print through `current_after`.
  Image img(image_doc(tables));
  start(img);
  std::vector<std::string> rows;
  // Must succeed, because the do loop prints once before it checks anything.
  EXPECT_TRUE(kds::select_item(36));
  do {
    kds::print_item();
    rows.push_back(line());
    *current_after = kds::list_cursor.current;
  } while (kds::next_item() && kds::current_item_code() == 36);
  return rows;
}

TEST_F(EntryTables, AssignedEntriesOnly) {
  uint16_t current = 0;
  std::vector<std::string> rows = assigned_rows(
      R"("56": [{"at": [3], "words": [51]}, {"at": [17], "words": [23]}],
         "124": [{"at": [3], "words": [0]}, {"at": [17], "words": [9]}, {"at": [5], "words": [65535]},
                 {"at": [8], "words": [4], "result": 256}])",
      &current);
  // Entries 3 and 17 each give a row, with value 0 printing 01 and 9 printing 10. Entries 5 and 8
  // give no row, and the final empty line closes the section.
  EXPECT_EQ(rows, (std::vector<std::string>{"33     t700 01\r\n", "17     t700 10\r\n", "\r\n"}));
  EXPECT_EQ(current, 40); /* the last call found nothing and stays at the limit */
}

TEST_F(EntryTables, AnAssignedLastEntryClosesTheSection) {
  uint16_t current = 0;
  std::vector<std::string> rows =
      assigned_rows(R"("124": [{"at": [39], "words": [258]}])", &current);
  // With entry 39 assigned, its row and the closing empty line come out as one printed line, and
  // the walk ends there with the cursor at 39.
  EXPECT_EQ(rows, (std::vector<std::string>{blanks(7) + "t700 03\r\n\r\n"}));
  EXPECT_EQ(current, 39);
}

} // namespace
