/*
** Numbers and amounts: the decimal writers, the slot and port number, the
** counters of tables 72 and 250, the amount field and the print_field rules
** that print small numbers.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "output/output.h"
#include "platform/db.h"
#include "support/fixture.h"
#include "values/values.h"

using namespace kdstest;
using kds::NO_INDEX;

namespace {

// Forwards the cases to run_field_cases; each case gives a label, the tables, the TableId and two
// indices for print_field, then the expected line and the expected result.
void run_cases(const std::vector<FieldCase> &cases) { run_field_cases(cases); }

/* One entry without indices holding `value` in word 0, read result 3 so that
** a rule returning the read result is told apart from one returning 1 or 2. */
std::string value_of(int table, int value) {
  // value_of(94, 9) gives "94": [{"at": [], "words": [9], "result": 3}], a fragment that other
  // cases join to further tables with a comma.
  return "\"" + std::to_string(table) + "\": [{\"at\": [], \"words\": [" + std::to_string(value) +
         "], \"result\": 3}]";
}

struct Numbers : ::testing::Test {
  // Each test starts from numbered texts and an image without tables; tests that need tables start
  // their own image after this.
  void SetUp() override {
    use_numbered_texts();
    // Static, so the empty image is built once and stays alive for every test of the fixture.
    static Image empty(image_doc(""));
    start(empty);
  }
};

TEST_F(Numbers, PutNumber3) {
  // align 1 pads on the right and 0 on the left, while 2 prints only blanks of the width, as the
  // case 5, 3, 2 giving three blanks shows.
  struct Case {
    uint8_t value, width, align;
    std::string printed;
  } cases[] = {
      {5, 3, 1, "5  "},    {100, 3, 0, "100"}, {0, 3, 1, "0  "},   {5, 3, 2, "   "},
      {42, 5, 0, "   42"}, {255, 3, 1, "255"}, {10, 4, 1, "10  "}, {0, 3, 0, "  0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.printed);
    // Clears the line so that line() holds only this case's output.
    clear();
    kds::put_number3(c.value, c.width, c.align);
    EXPECT_EQ(line(), c.printed);
  }
}

TEST_F(Numbers, PutNumber) {
  // Only the value modulo 10 to the power of digits is printed, with at most 5 digits. So 1000
  // with 3 digits prints 0, 1005 prints 5, and 65535 with 2 prints 35 right-aligned in width 5.
  // align 3 prints blanks only.
  struct Case {
    uint16_t value;
    uint8_t width, align, digits;
    std::string printed;
  } cases[] = {
      {123, 40, 1, 3, "123" + blanks(37)},
      {1000, 40, 1, 3, "0" + blanks(39)}, /* the last 3 digits only */
      {65535, 5, 1, 9, "65535"},          /* more than 5 digits count as 5 */
      {65535, 5, 0, 2, "   35"},
      {7, 5, 3, 5, blanks(5)},
      {1005, 6, 0, 3, "     5"},
      {212, 5, 1, 5, "212  "},
      {7, 4, 1, 0, "0   "}, /* no digits: the value modulo 1, shown as one digit */
      {65535, 3, 0, 0, "  0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.printed);
    clear();
    kds::put_number(c.value, c.width, c.align, c.digits);
    EXPECT_EQ(line(), c.printed);
  }
}

TEST_F(Numbers, FormatDecimalAndFindByte) {
  struct Case {
    uint32_t value;
    const char *digits;
  } cases[] = {{0, "0"}, {7, "7"}, {1000, "1000"}, {65536, "65536"}, {4294967295u, "4294967295"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.digits);
    uint8_t dst[kds::DECIMAL_BUFFER];
    // The digits are followed by the byte 255, so find_byte's position of it is the digit count: 5
    // for 65536 and 10 for the largest 32-bit value.
    kds::format_decimal(c.value, dst, 255);
    uint8_t n = kds::find_byte(dst, 255);
    ASSERT_EQ(n, std::string(c.digits).size());
    EXPECT_EQ(std::string((const char *)dst, n), c.digits);
    clear();
    // put_decimal prints the same digits and returns how many it printed.
    EXPECT_EQ(kds::put_decimal(c.value), n);
    EXPECT_EQ(line(), c.digits);
  }
  // The first 11 bytes are digits and any rest is zero, so no byte is 255 and find_byte must
  // return the buffer size itself.
  const uint8_t no_end[kds::DECIMAL_BUFFER] = {'1', '2', '3', '4', '5', '6',
                                               '7', '8', '9', '0', '1'};
  EXPECT_EQ(kds::find_byte(no_end, 255), kds::DECIMAL_BUFFER);
}

/* Port entry 9 of table 425: slot 2, a = 5, b = 1; the board of slot 2. */
std::string port_with_board(int board_type, int b = 1) {
  // port_with_board(3) gives "425": [{"at": [9], "words": [2, 5, 1]}], "424": [{"at": [2],
  // "words": [3]}], so the board entry sits at the slot held in word 0.
  return R"("425": [{"at": [9], "words": [2, 5, )" + std::to_string(b) +
         R"(]}], "424": [{"at": [2], "words": [)" + std::to_string(board_type) + "]}]";
}

TEST_F(Numbers, SlotPort) {
  // The expected numbers fit slot times 100, plus 1, plus an offset set by the board type. Boards
  // 1 and 144 add 2a, plus 1 when b = 1; boards 3 and 226 add b; board 7 adds a. So board 1 gives
  // 200 + 10 + 1 + 1 = 212.
  struct Case {
    const char *what;
    std::string tables;
    uint16_t slot_port;
  } cases[] = {
      {"board 1: a twice plus b", port_with_board(1), 212},
      {"board 144", port_with_board(144), 212},
      {"board 1, b = 0", port_with_board(1, 0), 211},
      {"board 1, b = 2: only b = 1 adds one", port_with_board(1, 2), 211},
      {"board 3: b", port_with_board(3), 202},
      {"board 226", port_with_board(226), 202},
      {"board 7: a", port_with_board(7), 206},
      {"no board entry", R"("425": [{"at": [9], "words": [2, 5, 1]}])", 0xFFFF},
      {"empty port entry",
       R"("425": [{"at": [9], "words": [65535, 5, 1]}], "424": [{"at": [255], "words": [1]}])",
       0xFFFF},
      {"no port entry", "", 0xFFFF},
      {"failed port read",
       R"("425": [{"at": [9], "words": [2, 5, 1], "result": 256}], "424": [{"at": [2], "words": [1]}])",
       0xFFFF},
  };
  // A missing port entry, a slot of 65535, a missing board or a port read returning 256 each give
  // 0xFFFF. The empty-port case gives 0xFFFF even with a board entry at 255.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts its own image, so no table carries over from the previous case.
    Image img(image_doc(c.tables));
    start(img);
    EXPECT_EQ(kds::get_slot_port(9), c.slot_port);
  }
}

TEST_F(Numbers, SlotPortFields) {
  // Word 9 names port entry 9. 317 prints its number 212 as four digits with result 4, and 411
  // without port tables prints ---- with 0. 656 at index 4 prints the index plus one (5), then the
  // port, and keeps the read result 3. 0xFFFF prints -, and a missing port prints 65535.
  run_cases({
      {"317", port_with_board(1) + ", " + value_of(317, 9), 317, NO_INDEX, NO_INDEX, "0212", 4},
      {"411: none", value_of(411, 9), 411, NO_INDEX, NO_INDEX, "----", 0},
      {"656: numbered", port_with_board(3) + R"(, "656": [{"at": [4], "words": [9], "result": 3}])",
       656, 4, NO_INDEX, "t1230" + blanks(5) + "5  " + blanks(3) + "202  ", 3},
      {"656: none", R"("656": [{"at": [0], "words": [65535], "result": 3}])", 656, 0, NO_INDEX,
       "t1230" + blanks(5) + "1  " + blanks(3) + "-", 3},
      {"656: not found", R"("656": [{"at": [0], "words": [9], "result": 3}])", 656, 0, NO_INDEX,
       "t1230" + blanks(5) + "1  " + blanks(3) + "65535", 3},
  });
}

TEST_F(Numbers, SmallNumberRules) {
  // Each result tells whether a rule returns the printed width or the read result 3. 94 prints
  // value + 1 in two columns (9 gives 10) and returns 2, while 376 prints 05 and returns 3. 405
  // keeps the low 8 bits of value + 1, so 0xFF + 1 = 0x100 prints 0. 353 prints 1 as -, like none.
  run_cases({
      {"94: 9", value_of(94, 9), 94, NO_INDEX, NO_INDEX, "10", 2},
      {"94: 0", value_of(94, 0), 94, NO_INDEX, NO_INDEX, " 1", 2},
      {"94: none", value_of(94, 0xFFFF), 94, NO_INDEX, NO_INDEX, "", 0},
      {"405: low 8 bits of value + 1", value_of(405, 0x00FF), 405, NO_INDEX, NO_INDEX, " 0", 2},
      {"376: 5", value_of(376, 5), 376, NO_INDEX, NO_INDEX, "05", 3},
      {"394: no none test", value_of(394, 0xFFFF), 394, NO_INDEX, NO_INDEX, "55", 3},
      {"344: none", value_of(344, 0xFFFF), 344, NO_INDEX, NO_INDEX, "-", 1},
      {"345: 0", value_of(345, 0), 345, NO_INDEX, NO_INDEX, "01", 2},
      {"346: none", value_of(346, 0xFFFF), 346, NO_INDEX, NO_INDEX, "-", 1},
      {"418: 7", value_of(418, 7), 418, NO_INDEX, NO_INDEX, "07", 2},
      {"229: none", value_of(229, 0xFFFF), 229, NO_INDEX, NO_INDEX, "-", 3},
      {"230: 0", value_of(230, 0), 230, NO_INDEX, NO_INDEX, "1", 3},
      {"461: 9", value_of(461, 9), 461, NO_INDEX, NO_INDEX, "0", 3},
      {"347: none", value_of(347, 0xFFFF), 347, NO_INDEX, NO_INDEX, "-", 1},
      {"348: 12", value_of(348, 12), 348, NO_INDEX, NO_INDEX, "2", 1},
      {"353: 1", value_of(353, 1), 353, NO_INDEX, NO_INDEX, "-", 1},
      {"353: 5", value_of(353, 5), 353, NO_INDEX, NO_INDEX, "5", 1},
      {"353: none", value_of(353, 0xFFFF), 353, NO_INDEX, NO_INDEX, "-", 1},
  });
}

TEST_F(Numbers, WiderNumberRules) {
  // 352 prints two words as two digits each (9 and 30 give 0930) unless the first is none. 144
  // prints the low byte, 0x34 = 52. 513 prints value + 1 in three columns but returns its digit
  // count, so 999 gives 1000, prints 100 and returns 4.
  run_cases({
      {"352: none", R"("352": [{"at": [], "words": [65535, 3]}])", 352, NO_INDEX, NO_INDEX, "-", 1},
      {"352: two pairs", R"("352": [{"at": [], "words": [9, 30]}])", 352, NO_INDEX, NO_INDEX,
       "0930", 4},
      {"395: 930", value_of(395, 930), 395, NO_INDEX, NO_INDEX, "0930", 3},
      {"396: 2359", value_of(396, 2359), 396, NO_INDEX, NO_INDEX, "2359", 3},
      {"395: none", value_of(395, 0xFFFF), 395, NO_INDEX, NO_INDEX, "----", 3},
      {"144: low byte", value_of(144, 0x1234), 144, NO_INDEX, NO_INDEX, "52", 2},
      {"305: 0", value_of(305, 0), 305, NO_INDEX, NO_INDEX, "0", 1},
      {"306: 255", value_of(306, 255), 306, NO_INDEX, NO_INDEX, "255", 3},
      {"513: 8", value_of(513, 8), 513, NO_INDEX, NO_INDEX, "  9", 1},
      {"513: 98", value_of(513, 98), 513, NO_INDEX, NO_INDEX, " 99", 2},
      {"513: 999", value_of(513, 999), 513, NO_INDEX, NO_INDEX, "100", 4},
      {"513: none", value_of(513, 0xFFFF), 513, NO_INDEX, NO_INDEX, "", 0},
  });
}

TEST_F(Numbers, SubEntryPairs) {
  /* Sub-entries 0 and 2 of table 57 at 3 are read; 7 reads 256, a failure. */
  const std::string subs = R"("57": [{"at": [3, 0], "words": [5]}, {"at": [3, 2], "words": [12]},
                                     {"at": [3, 7], "words": [9], "result": 256}])";
  // Table 4's value 3 selects entry 3 of table 57. Each of its eight sub-entries takes four
  // columns: a read value is right-aligned in two and followed by two blanks, while an unread or
  // failed one prints --. The result stays the read result 3.
  run_cases({
      {"4", subs + ", " + value_of(4, 3), 4, NO_INDEX, NO_INDEX, " 5  --  12  --  --  --  --  --  ",
       3},
      {"78: nothing read", value_of(78, 3), 78, NO_INDEX, NO_INDEX,
       "--  --  --  --  --  --  --  --  ", 3},
  });
}

TEST_F(Numbers, CounterByItemCode) {
  struct Case {
    const char *what;
    std::string tables;
    uint16_t item, current, table;
    std::string printed;
  } cases[] = {
      {"72 under 8", R"("72": [{"at": [2], "words": [1234], "result": 3}])", 8, 2, 72, "1234"},
      {"72 under 8: 0", R"("72": [{"at": [2], "words": [0], "result": 3}])", 8, 2, 72, ""},
      {"72 under 8: 5 digits", R"("72": [{"at": [2], "words": [65535], "result": 3}])", 8, 2, 72,
       "65535"},
      {"72 under 8: 10", R"("72": [{"at": [2], "words": [10], "result": 3}])", 8, 2, 72, "10"},
      {"72 under 5", R"("72": [{"at": [2], "words": [1234], "result": 3}])", 5, 0, 72, ""},
      {"250 under 11", R"("250": [{"at": [2], "words": [40000], "result": 3}])", 11, 2, 250,
       "40000"},
      /* the field is read at its own indices, the counter at the instance */
      {"250 under 11, instance 4",
       R"("250": [{"at": [2], "words": [7], "result": 3}, {"at": [4], "words": [99]}])", 11, 4, 250,
       "99"},
      {"250 under 11, no entry at the instance",
       R"("250": [{"at": [2], "words": [7], "result": 3}])", 11, 5, 250, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(image_doc(c.tables));
    start(img);
    // at_item sets the list's item code and instance: table 72 prints only under item 8 and table
    // 250 only under 11, and a counter of 0 prints nothing.
    at_item(c.item, c.current);
    // The field is read at index 2, so every case returns that entry's read result 3, whether the
    // counter at the instance is printed or missing.
    EXPECT_EQ(kds::print_field(c.table, 2, NO_INDEX), 3);
    EXPECT_EQ(line(), c.printed);
  }
}

/* Amounts: table 8 holds the amount, table 72 entry 0 the decimals flag at
** byte 2, table 750 the decimal places of the stored amounts. */
struct AmountCase {
  const char *what;
  uint32_t amount;
  // amount_tables writes the flag as four bytes after two 255 bytes, which puts it at byte 2 of
  // entry 0.
  int flag;     /* -1: no table 72 */
  int decimals; /* -1: no table 750 */
  std::string printed;
};

// Splits v into four little-endian bytes as decimal text for a "bytes" list: 1234 gives 210, 4, 0,
// 0.
std::string le32(uint32_t v) {
  return std::to_string(v & 0xFF) + ", " + std::to_string(v >> 8 & 0xFF) + ", " +
         std::to_string(v >> 16 & 0xFF) + ", " + std::to_string(v >> 24);
}

std::string amount_tables(const AmountCase &c) {
  // Table 8 always holds the amount; tables 72 and 750 are added only when the case sets flag or
  // decimals.
  std::string t = R"("8": [{"at": [], "bytes": [)" + le32(c.amount) + "]}]";
  if (c.flag >= 0)
    t += R"(, "72": [{"at": [0], "bytes": [255, 255, )" + le32((uint32_t)c.flag) + "]}]";
  if (c.decimals >= 0)
    t += R"(, "750": [{"at": [], "words": [)" + std::to_string(c.decimals) + "]}]";
  return t;
}

void use_separator(const char *text) {
  // Makes texte 416 of language brd the given text, from which the amount takes its decimal
  // separator. The text is placed between the JSON quotes as it stands.
  use_catalog(std::string(R"({"format": "kds-texts", "version": 1, "base": "empty",
                              "languages": {"brd": {"texte": {"416": ")") +
              text + "\"}}}}");
}

void run_amounts(const std::vector<AmountCase> &cases) {
  for (const AmountCase &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(image_doc(amount_tables(c)));
    start(img);
    // Every amount field returns 4 whatever it prints, a row of stars included.
    EXPECT_EQ(kds::print_field(8, NO_INDEX, NO_INDEX), 4);
    EXPECT_EQ(line(), c.printed);
  }
}

TEST(Amounts, Layout) {
  use_separator(",");
  // The amount fills 11 right-aligned columns plus one blank. Flag 1 shows two decimals after the
  // separator (1234 gives 12,34), and flags 0 and 2 show the whole number. An amount of 0 prints
  // 00 unless flag 1 makes it 0,00.
  run_amounts({
      {"0, flag 0", 0, 0, -1, "         00 "},
      {"0, no flag", 0, -1, -1, "         00 "},
      {"0, flag 1", 0, 1, 3, "       0,00 "},
      {"0, flag 2", 0, 2, -1, "         00 "},
      {"5, flag 1", 5, 1, -1, "       0,05 "},
      {"100, flag 1", 100, 1, -1, "       1,00 "},
      {"1234, flag 1", 1234, 1, -1, "      12,34 "},
      {"1234, flag 0", 1234, 0, -1, "       1234 "},
      {"1234, flag 2 as 0", 1234, 2, -1, "       1234 "},
      {"largest, flag 0", 4294967295u, 0, -1, " 4294967295 "},
      {"largest, flag 1", 4294967295u, 1, -1, "42949672,95 "},
  });
}

TEST(Amounts, Scaling) {
  use_separator(",");
  // Table 750's d is the decimal places of the stored amount. Flag 0 divides by 10 to the power of
  // d and rounds, so 1235 at d = 1 gives 124. Flag 1 rescales to two places, so 1234 at d = 1
  // becomes 123,40. 0xFFFF counts as 2, and anything beyond 11 characters prints 11 stars.
  run_amounts({
      {"flag 0, d = 1", 1234, 0, 1, "        123 "},
      {"flag 0, d = 1 rounds", 1235, 0, 1, "        124 "},
      {"flag 0, d = 2", 149, 0, 2, "          1 "},
      {"flag 0, d = 3", 1500, 0, 3, "          2 "},
      {"flag 0, d = 0", 1234, 0, 0, "       1234 "},
      {"flag 0, d = 3 to 0", 499, 0, 3, "          0 "},
      {"flag 1, d = 3", 1234, 1, 3, "       1,23 "},
      {"flag 1, d = 1", 1234, 1, 1, "     123,40 "},
      {"flag 1, d = 0", 1234, 1, 0, "    1234,00 "},
      {"flag 1, d = 2", 1234, 1, 2, "      12,34 "},
      {"table 750 not set", 1234, 1, 0xFFFF, "      12,34 "},
      {"flag 1, d = 1, 10 digits", 999999999, 1, 1, "99999999,90 "},
      {"flag 1, d = 1, 11 digits", 1000000000, 1, 1, "*********** "},
      {"flag 1, d = 0, beyond 32 bits", 4294967295u, 1, 0, "*********** "},
  });
}

/* Scaling rounds half up: each pair is the last value rounded down and the
** first rounded up. */
TEST(Amounts, ScalingRoundsHalfUp) {
  use_separator(",");
  // 99995 at d = 3 is 9999.5 hundredths, which rounds up to 10000 and prints 100,00, one digit
  // longer.
  run_amounts({
      {"flag 0, d = 1, down", 1234, 0, 1, "        123 "},
      {"flag 0, d = 1, up", 1235, 0, 1, "        124 "},
      {"flag 0, d = 2, down", 149, 0, 2, "          1 "},
      {"flag 0, d = 2, up", 150, 0, 2, "          2 "},
      {"flag 0, d = 2, 12349 down", 12349, 0, 2, "        123 "},
      {"flag 0, d = 2, 12350 up", 12350, 0, 2, "        124 "},
      {"flag 0, d = 3, down", 1499, 0, 3, "          1 "},
      {"flag 0, d = 3, up", 1500, 0, 3, "          2 "},
      {"flag 0, d = 3, 123499 down", 123499, 0, 3, "        123 "},
      {"flag 0, d = 3, 123500 up", 123500, 0, 3, "        124 "},
      {"flag 1, d = 3, down", 1234, 1, 3, "       1,23 "},
      {"flag 1, d = 3, up", 1235, 1, 3, "       1,24 "},
      {"flag 1, d = 3, 99995 up to 100,00", 99995, 1, 3, "     100,00 "},
  });
}

TEST(Amounts, DecimalSeparatorText) {
  struct Case {
    const char *text;
    std::string printed;
  } cases[] = {
      {".", "      12.34 "}, {"", "      12,34 "}, /* an empty text gives ',' */
  };
  // The catalog is reloaded for each case before run_amounts starts its image; the text . gives
  // 12.34.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    use_separator(c.text);
    run_amounts({{"1234, flag 1", 1234, 1, -1, c.printed}});
  }
  /* the amount 0 writes the ',' itself */
  use_separator(".");
  run_amounts({{"0, flag 1", 0, 1, -1, "       0,00 "}});
}

TEST(Amounts, FailedReadsOfTheSettings) {
  use_separator(",");
  // Entry 1 of table 74 reads with result 5 while table 72 fails with 256 and table 750 reads with
  // result 0; entry 2 of table 74 fails itself.
  Image img(image_doc(R"("74": [{"at": [1], "bytes": [210, 4, 0, 0], "result": 5},
                               {"at": [2], "bytes": [210, 4, 0, 0], "result": 256}],
                         "72": [{"at": [0], "bytes": [255, 255, 1, 0, 0, 0], "result": 256}],
                         "750": [{"at": [], "words": [1], "result": 0}])"));
  start(img);
  // With neither setting read, 1234 prints as flag 0 unscaled, and the result is the read result 5
  // rather than 4.
  EXPECT_EQ(kds::print_field(74, 1, NO_INDEX), 5);
  EXPECT_EQ(line(), "       1234 "); /* flag 0, unscaled */
  clear();
  // A failed read of the field prints nothing and returns 0.
  EXPECT_EQ(kds::print_field(74, 2, NO_INDEX), 0);
  EXPECT_EQ(line(), "");
}

} // namespace
