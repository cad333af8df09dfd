/*
** Tests of the column rules and the numbered tables: every row is composed
** from an image and compared byte for byte.
*/
#include <gtest/gtest.h>

#include <string>

#include "jobs/jobs.h"
#include "output/output.h"
#include "sections/sections.h"
#include "support/fixture.h"
#include "values/values.h"

using namespace kdstest;

namespace {

// Builders for the expected lines, so each case states its column widths as counts rather than as
// literal runs of blanks or dashes.
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string dashes(size_t n) { return std::string(n, '-'); }

/* A text of one character per word, as the word-text tables hold it. */
std::string text_words(const std::string &s) {
  // Turns each byte into its decimal code, joined by ", ", so "AB" becomes "65, 66" and can be
  // spliced into a "words" array; the unsigned char keeps bytes above 127 from turning negative.
  std::string out;
  for (unsigned char ch : s) out += (out.empty() ? "" : ", ") + std::to_string(ch);
  return out;
}

/* ---- pad_column and dash_fill ------------------------------------------ */

struct ColumnCase {
  const char *what;
  // Chooses dash_fill instead of pad_column for the case.
  bool dashes;
  // The column width and the count of characters already written; the expected fill is width minus
  // n when that is positive, so width 5 and n 2 give 3 blanks, and nothing is written once n
  // reaches the width.
  uint8_t width, n;
  const char *expected;
};

TEST(ColumnRules, FillTheColumnAfterTheValue) {
  const ColumnCase cases[] = {
      {"blanks up to the width", false, 5, 2, "   "},
      {"an empty value: the whole width", false, 4, 0, "    "},
      {"a value as wide as the column", false, 3, 3, ""},
      {"a value wider than the column", false, 3, 7, ""},
      {"dashes up to the width", true, 7, 3, "----"},
      {"dashes for an empty value", true, 5, 0, "-----"},
      {"no dashes after a full column", true, 5, 5, ""},
      {"no dashes after a wider value", true, 5, 9, ""},
  };
  for (const ColumnCase &c : cases) {
    // Empties the output line so line() holds only what this one call writes.
    clear();
    if (c.dashes)
      kds::dash_fill(c.width, c.n);
    else
      kds::pad_column(c.width, c.n);
    EXPECT_EQ(line(), c.expected) << c.what;
  }
}

/* ---- print_numbered_row ------------------------------------------------ */

struct RowCase {
  const char *what;
  // The ItemCode and the current instance the row is printed for; the row number shown is current
  // plus one, so instance 0 prints as 01.
  uint16_t code;
  uint16_t current;
  // A fragment of table entries handed to image_doc; an empty string leaves the image with none of
  // them.
  std::string tables;
  std::string expected;
};

// Builds a fresh image from the case's tables, points the cursor at the item and instance, prints
// one row and returns what it wrote, which holds no line end.
std::string row_of(const RowCase &c) {
  Image img(image_doc(c.tables));
  start(img);
  at_item(c.code, c.current);
  kds::print_numbered_row();
  return line();
}

// In the first case table 309 holds ABC: 3 characters and 4 dashes fill the dash column of 7, then
// 12 blanks bring it to 19; each empty column after it is 6 dashes and 13 blanks, again 19.
TEST(NumberedRows, ColumnRules) {
  const RowCase cases[] = {
      {"166: a dash-filled column of 7 inside a column of 19", 166, 0,
       R"("309": [{"at": [0], "words": [65, 66, 67]}])",
       "01   ABC----" + blanks(12) + dashes(6) + blanks(13) + dashes(6) + blanks(13)},
      {"166: a value wider than its dash column still gets blanks to 19", 166, 0,
       R"("310": [{"at": [0], "words": [65, 66, 67, 68, 69, 70, 71, 72]}])",
       "01   " + dashes(7) + blanks(12) + "ABCDEFGH" + blanks(11) + dashes(6) + blanks(13)},
      {"128: table 103 empty gives 19 dashes and a blank", 128, 0, "",
       "01   " + blanks(20) + dashes(19) + " "},
      {"128: a value of table 103 is padded to 20", 128, 1,
       R"("103": [{"at": [1], "words": [88, 89]}])", "02   " + blanks(20) + "XY" + blanks(18)},
      {"158: an empty first column is 24 dashes with no blank after them", 158, 0,
       R"("108": [{"at": [0], "words": [65, 66]}])", "01  " + dashes(24) + "AB"},
      {"158: a value in the first column is padded to 25", 158, 0,
       R"("110": [{"at": [0], "words": [78, 65, 77, 69]}], "108": [{"at": [0], "words": [65]}])",
       "01  NAME" + blanks(21) + "A"},
      {"158: table 108 empty gives 24 dashes", 158, 9, R"("110": [{"at": [9], "words": [78]}])",
       "10  N" + blanks(24) + dashes(24)},
      {"249: ten columns of 5 characters and a blank", 249, 0,
       R"("96": [{"at": [0, 0], "words": [18]}, {"at": [0, 9], "words": [52, 86]}])",
       "01   12--- " +
           [] {
             // The eight middle columns of ItemCode 249, indices 1 to 8, which table 96 leaves
             // empty; only [0, 0] and [0, 9] carry words.
             std::string s;
             for (int c = 1; c < 9; c++) s += "----- ";
             return s;
           }() +
           "3456- "},
      {"103: an empty value is 6 dashes and a blank, a short one is padded to 7", 103, 0,
       R"("120": [{"at": [0, 1], "words": [65534]}])",
       "01" + blanks(8) + "------ " + "#9" + blanks(5) + "------ " + "------ "},
      {"350: a value longer than its column pushes the next one right", 350, 0,
       R"("349": [{"at": [0], "words": [)" + text_words("ABCDEFGHIJKLMNOPQRST") +
           R"(]}], "350": [{"at": [0], "words": [1, 2]}])",
       "1     ABCDEFGHIJKLMNOPQRST12" + blanks(39)},
      {"289: the instance is the second index of table 212", 289, 1,
       R"("212": [{"at": [2, 1], "words": [65]}, {"at": [3, 1], "words": [66]},
                  {"at": [1, 2], "words": [67]}])",
       "02  A" + blanks(19) + "B"},
  };
  for (const RowCase &c : cases) EXPECT_EQ(row_of(c), c.expected) << c.what;
}

// Row 514 comes from current 513 and 254 from 253: the cases fix how many digits and trailing
// blanks each ItemCode's row number takes.
TEST(NumberedRows, RowNumbers) {
  const RowCase cases[] = {
      {"369, row 514: three digits and three blanks", 369, 513, "", "514   " + blanks(30)},
      {"369, row 1: one digit and five blanks", 369, 0, R"("355": [{"at": [0], "words": [65]}])",
       "1     A" + blanks(29)},
      {"358, row 254: three digits and five blanks", 358, 253,
       R"("344": [{"at": [253, 0], "words": [65535]}, {"at": [253, 1], "words": [4]}])",
       "254     -   05  " + blanks(14 * 4)},
      {"143: a single row numbered with the digit 1", 143, 0,
       R"("392": [{"at": [0], "words": [18]}])", "1" + blanks(11) + "12"},
      {"373: one row without a number", 373, 0,
       R"("442": [{"at": [], "words": [1]}], "443": [{"at": [], "words": [1]}])", ""},
      {"302, row 3: a blank for the tens digit, asterisks in every row", 302, 2, "",
       " 3  " + blanks(40) + "******  "},
      {"302: the asterisks follow a padded value", 302, 0,
       R"("409": [{"at": [0], "words": [18, 52]}])", " 1  1234" + blanks(36) + "******  "},
      {"8, row 3: a leading zero", 8, 2, R"("72": [{"at": [2], "words": [1234]}])", "03   1234"},
      {"155: the units digit and six padded columns", 155, 5, "", "6" + blanks(17) + blanks(6 * 9)},
  };
  for (const RowCase &c : cases) EXPECT_EQ(row_of(c), c.expected) << c.what;
}

// print_numbered_row leaves advancing the cursor and ending the line to its caller; instance 4
// still prints as row 05.
TEST(NumberedRows, DoNotMoveTheCursorOrEndTheLine) {
  Image img(image_doc(R"("375": [{"at": [4], "words": [1]}])"));
  start(img);
  at_item(26, 4);
  kds::print_numbered_row();
  EXPECT_EQ(kds::list_cursor.current, 4);
  EXPECT_EQ(line().substr(0, 5), "05   ");
  EXPECT_EQ(line().find('\r'), std::string::npos);
}

// ItemCode 100 has no numbered layout, so even with table 424 filled the row is empty.
TEST(NumberedRows, AnItemWithoutANumberedLayoutWritesNothing) {
  Image img(image_doc(R"("424": [{"at": [1], "words": [9]}])"));
  start(img);
  at_item(100, 100); /* a port section */
  kds::print_numbered_row();
  EXPECT_EQ(line(), "");
}

/* The whole table through the dispatcher: one row per instance, a blank line
** after the last. */
TEST(NumberedRows, ATableClosesWithAnEmptyLine) {
  Image img(image_doc(R"("72": [{"at": [0], "words": [5]}, {"at": [7], "words": [12]}])"));
  start(img);
  // select_item must succeed before print_item and next_item walk the item; the loop stops once
  // next_item fails or lands on another ItemCode.
  ASSERT_TRUE(kds::select_item(8));
  std::string rows;
  do {
    kds::print_item();
    rows += line();
  } while (kds::next_item() && kds::current_item_code() == 8);
  // Table 72 has words only at instances 0 and 7, yet rows 02 to 07 are still written with an
  // empty value; only the last row carries the extra line end.
  EXPECT_EQ(rows,
            "01   5\r\n02   \r\n03   \r\n04   \r\n05   \r\n06   \r\n07   \r\n08   12\r\n\r\n");
}

} // namespace
