/*
** The field formatter: how print_field reads an entry and what its result
** means, the word texts, the date and time, the keyed name, the numbered and
** paired rows, and plain items printed through the dispatcher.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "labels/labels.h"
#include "output/output.h"
#include "platform/db.h"
#include "support/fixture.h"
#include "values/values.h"

using namespace kdstest;
using kds::NO_INDEX;

namespace {

// Loads the numbered texts on each call, since the tests here use no fixture, then hands the cases
// to the shared runner.
void run_cases(const std::vector<FieldCase> &cases) {
  use_numbered_texts();
  run_field_cases(cases);
}

// For a TableId with no print rule, print_field prints nothing and returns the read result. Only
// the low 8 bits of a read result count, so 258 returns 2, while 256 counts as a failed read and
// returns 0, as a missing entry does.
TEST(Field, ReadResult) {
  run_cases({
      {"no rule", R"("49": [{"at": [], "words": [5], "result": 3}])", 49, NO_INDEX, NO_INDEX, "",
       3},
      {"not listed", R"("500": [{"at": [], "words": [5], "result": 9}])", 500, NO_INDEX, NO_INDEX,
       "", 9},
      {"beyond the rules", R"("700": [{"at": [], "words": [5], "result": 9}])", 700, NO_INDEX,
       NO_INDEX, "", 9},
      {"below the rules", R"("3": [{"at": [], "words": [5], "result": 9}])", 3, NO_INDEX, NO_INDEX,
       "", 9},
      {"no entry", "", 25, NO_INDEX, NO_INDEX, "", 0},
      {"256 is a failed read", R"("25": [{"at": [], "words": [0], "result": 256}])", 25, NO_INDEX,
       NO_INDEX, "", 0},
      {"low 8 bits", R"("49": [{"at": [], "words": [0], "result": 258}])", 49, NO_INDEX, NO_INDEX,
       "", 2},
      {"indices passed on", R"("25": [{"at": [4, 5], "words": [0]}])", 25, 4, 5, "t617", 4},
  });
}

// print_field adds to the current line rather than starting one. The 'x' put first stays, and the
// result 4 is the length of "t616" alone.
TEST(Field, AppendsToTheLine) {
  use_numbered_texts();
  Image img(image_doc(R"("25": [{"at": [], "words": [1]}])"));
  start(img);
  kds::put_char('x');
  EXPECT_EQ(kds::print_field(25, NO_INDEX, NO_INDEX), 4);
  EXPECT_EQ(line(), "xt616");
}

// A word text takes one character from the low byte of each word until a low byte of 0xFF, the
// read result or the record's end. 16706 is 0x4142, so it prints only B. Table 350 also turns
// values 0 to 9 into digits, so 1, 2, 65, 9 print "12A9".
TEST(Field, WordTexts) {
  run_cases({
      {"ends at a low byte 0xFF", R"("55": [{"at": [], "words": [65, 66, 511, 67], "result": 4}])",
       55, NO_INDEX, NO_INDEX, "AB", 2},
      {"ends at 0xFFFF", R"("73": [{"at": [], "words": [65, 65535, 67], "result": 3}])", 73,
       NO_INDEX, NO_INDEX, "A", 1},
      {"read result limits", R"("103": [{"at": [], "words": [65, 66, 67], "result": 2}])", 103,
       NO_INDEX, NO_INDEX, "AB", 2},
      {"high byte ignored", R"("355": [{"at": [], "words": [16706, 0], "result": 1}])", 355,
       NO_INDEX, NO_INDEX, "B", 1},
      {"digits", R"("350": [{"at": [], "words": [1, 2, 65, 9]}])", 350, NO_INDEX, NO_INDEX, "12A9",
       4},
      {"digits end", R"("350": [{"at": [], "words": [0, 10, 255]}])", 350, NO_INDEX, NO_INDEX, "0 ",
       2},
      /* a read result of 255 never reads beyond the 52 words of the record */
      {"whole record",
       "\"55\": [{\"at\": [], \"words\": " + same_words(52, 'A') + ", \"result\": 255}]", 55,
       NO_INDEX, NO_INDEX, std::string(52, 'A'), 52},
  });
}

// Index 1 picks how table 212 reads. 0 gives a number in two digits. 1 and 2 give a word text
// limited by the read result, which in form 1 a word of 0 ends. 3 gives a text that only 0xFFFF
// ends, so a low byte 0xFF is printed. 4 gives nothing but the read result.
TEST(Field, TextOrNumberByIndex1) {
  run_cases({
      {"0: number", R"("212": [{"at": [0], "words": [7], "result": 3}])", 212, 0, NO_INDEX, "07",
       2},
      {"1: text", R"("212": [{"at": [1], "words": [72, 73, 0, 88], "result": 4}])", 212, 1,
       NO_INDEX, "HI", 2},
      {"3: ends at 0xFFFF only",
       R"("212": [{"at": [3], "words": [65, 511, 66, 65535], "result": 4}])", 212, 3, NO_INDEX,
       "A\xFF"
       "B",
       3},
      {"2: read result limits", R"("212": [{"at": [2], "words": [65, 66, 67], "result": 2}])", 212,
       2, NO_INDEX, "AB", 2},
      {"4: nothing", R"("212": [{"at": [4], "words": [7], "result": 3}])", 212, 4, NO_INDEX, "", 3},
  });
}

// Table 11 prints its three words as two-digit fields joined by dots, and an entry of 41 in table
// 9 swaps the first two. Table 15 prints words 1 to 3 as a time and leaves word 0 out.
TEST(Field, DateAndTime) {
  run_cases({
      {"date", R"("11": [{"at": [], "words": [24, 12, 3], "result": 5}])", 11, NO_INDEX, NO_INDEX,
       "24.12.03", 5},
      {"date, month first",
       R"("9": [{"at": [], "words": [41]}], "11": [{"at": [], "words": [24, 12, 3]}])", 11,
       NO_INDEX, NO_INDEX, "12.24.03", 3},
      {"time without word 0", R"("15": [{"at": [], "words": [99, 9, 5, 0], "result": 6}])", 15,
       NO_INDEX, NO_INDEX, "09:05:00", 6},
  });
}

// Table 238 is found through listed_entry_number, and the number printed comes from the record's
// first two bytes, low byte first: [43, 1] prints 299. That number takes three digits and a blank,
// then the name bytes from byte 6 follow until 0xFF or the read result. An empty name prints 17
// blanks with read result 1 and none with 2.
TEST(Field, KeyedName) {
  struct Case {
    const char *what;
    std::string entries;
    uint16_t key;
    std::string printed;
    int result;
  } cases[] = {
      {"name", R"({"key": 7, "bytes": [7, 0, 253, 255, 0, 0, 65, 66, 255], "result": 8})", 7,
       "007 AB", 2},
      {"no name", R"({"key": 42, "bytes": [42, 0, 253, 255, 0, 0, 255], "result": 1})", 42,
       "042 " + blanks(17), 17},
      {"no name, longer", R"({"key": 42, "bytes": [42, 0, 253, 255, 0, 0, 255], "result": 2})", 42,
       "042 ", 0},
      {"read result limits",
       R"({"key": 299, "bytes": [43, 1, 253, 255, 0, 0, 65, 66, 67], "result": 2})", 299, "299 AB",
       2},
      {"other key", R"({"key": 7, "bytes": [7, 0, 253, 255, 0, 0, 65], "result": 8})", 8, "", 0},
  };
  use_numbered_texts();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(image_doc("\"238\": [" + c.entries + "]"));
    start(img);
    kds::listed_entry_number = c.key;
    EXPECT_EQ(kds::print_field(238, NO_INDEX, NO_INDEX), c.result);
    EXPECT_EQ(line(), c.printed);
  }
}

TEST(Field, KeyedNameStopsAtTheRecordEnd) {
  use_numbered_texts();
  std::string bytes = "[7, 0, 253, 255, 0, 0";
  // Byte 78 is 'N'. With the six header bytes the name fills the whole 104-byte record, so only
  // the record's end stops it.
  for (int k = 0; k < 98; k++) bytes += ", 78";
  Image img(image_doc("\"238\": [{\"key\": 7, \"bytes\": " + bytes + "], \"result\": 255}]"));
  start(img);
  kds::listed_entry_number = 7;
  // The result counts only the 98 name characters, not the "007 " before them.
  EXPECT_EQ(kds::print_field(238, NO_INDEX, NO_INDEX), 98);
  EXPECT_EQ(line(), "007 " + std::string(98, 'N'));
}

// Rows of tables 660 and 658 print a label, then the row number (index 1 + 1) in three columns,
// three blanks and the value. The row number is kept in 8 bits, so index 255 prints 0. A failed
// read on 658 prints nothing, not even the label.
TEST(Field, NumberedRows) {
  // The 660 label fills 12 columns and the 658 label 10, as the expected rows show.
  const std::string label660 = "t578" + blanks(8);
  const std::string label658 = "t1230" + blanks(5);
  run_cases({
      {"660: 0", R"("660": [{"at": [4], "words": [0], "result": 3}])", 660, 4, NO_INDEX,
       label660 + "5  " + blanks(3) + "t1652", 3},
      {"660: 1", R"("660": [{"at": [99], "words": [1], "result": 3}])", 660, 99, NO_INDEX,
       label660 + "100" + blanks(3) + "t1651", 3},
      {"660: other", R"("660": [{"at": [0], "words": [2], "result": 3}])", 660, 0, NO_INDEX,
       label660 + "1  " + blanks(3), 3},
      {"660: 8-bit position", R"("660": [{"at": [255], "words": [0], "result": 3}])", 660, 255,
       NO_INDEX, label660 + "0  " + blanks(3) + "t1652", 3},
      {"658: none", R"("658": [{"at": [0], "words": [255], "result": 3}])", 658, 0, NO_INDEX,
       label658 + "1  " + blanks(3) + "-", 3},
      {"658: digits", R"("658": [{"at": [1], "words": [18, 63], "result": 3}])", 658, 1, NO_INDEX,
       label658 + "2  " + blanks(3) + "123", 3},
      {"658: 10 words at most", "\"658\": [{\"at\": [1], \"words\": " + same_words(12, 0x11) + "}]",
       658, 1, NO_INDEX, label658 + "2  " + blanks(3) + std::string(20, '1'), 20},
      {"658: read fails", R"("658": [{"at": [1], "words": [18], "result": 0}])", 658, 1, NO_INDEX,
       "", 0},
  });
}

// Table 669 prints three 40-column cells: the row number (index 1 + 1), then each of its two
// words. 65535 shows as a dash, and a larger number is cut to its last three digits, so 1234 shows
// 234.
TEST(Field, PairRow) {
  run_cases({
      {"none and 5", R"("669": [{"at": [2], "words": [65535, 5], "result": 3}])", 669, 2, NO_INDEX,
       "3" + blanks(39) + "-" + blanks(39) + "5" + blanks(39), 3},
      {"last 3 digits", R"("669": [{"at": [0], "words": [1234, 0], "result": 3}])", 669, 0,
       NO_INDEX, "1" + blanks(39) + "234" + blanks(37) + "0" + blanks(39), 3},
  });
}

// Tables 516 and 517 print word 0 as its last digit (12 shows 2) in 18 columns, then a text picked
// by word 1 in 18 more. A word-1 value with no text leaves those columns blank. Word 2 follows as
// one mark character, and 255 prints no mark.
TEST(Field, DigitTextAndMark) {
  run_cases({
      {"516: text 1429 and mark", R"("516": [{"at": [], "words": [7, 2, 120], "result": 5}])", 516,
       NO_INDEX, NO_INDEX, "7" + blanks(17) + "t1429" + blanks(13) + "x", 5},
      {"517: 1 and 255", R"("517": [{"at": [], "words": [12, 1, 255], "result": 5}])", 517,
       NO_INDEX, NO_INDEX, "2" + blanks(17) + "t1428" + blanks(13), 5},
      {"516: 255", R"("516": [{"at": [], "words": [0, 255, 33]}])", 516, NO_INDEX, NO_INDEX,
       "0" + blanks(17) + "t1144" + blanks(13) + "!", 3},
      {"516: other", R"("516": [{"at": [], "words": [0, 3, 33]}])", 516, NO_INDEX, NO_INDEX,
       "0" + blanks(17) + blanks(18) + "!", 3},
  });
}

/* Bytes that a value copies from the image: a control byte (below 0x20, and
** 0x7F) shows as a blank, every other byte as it is; where a text ends stays
** as it was. */
TEST(Field, ControlBytesFromTheImageShowAsBlanks) {
  // In table 55 a word of 0 shows as a blank instead of ending the text. In form 1 of table 212
  // only a whole word of 0 ends it: 256 has a low byte of 0 and prints a blank, and 511 prints its
  // low byte 0xFF.
  run_cases({
      {"word text",
       R"("55": [{"at": [], "words": [65, 0, 10, 13, 27, 31, 127, 32, 126, 128, 254, 66], "result": 12}])",
       55, NO_INDEX, NO_INDEX,
       "A      "
       " ~\x80\xFE"
       "B",
       12},
      {"word text still ends at a low byte 0xFF",
       R"("55": [{"at": [], "words": [10, 511, 10], "result": 3}])", 55, NO_INDEX, NO_INDEX, " ",
       1},
      {"digits first, then blanks",
       R"("350": [{"at": [], "words": [0, 9, 10, 13, 27, 127, 31, 65]}])", 350, NO_INDEX, NO_INDEX,
       "09     A", 8},
      {"212: a low byte 0 in a word not 0",
       R"("212": [{"at": [1], "words": [65, 256, 10, 27, 511, 66, 0, 67], "result": 8}])", 212, 1,
       NO_INDEX,
       "A   \xFF"
       "B",
       6},
      {"516: mark", R"("516": [{"at": [], "words": [7, 2, 10]}])", 516, NO_INDEX, NO_INDEX,
       "7" + blanks(17) + "t1429" + blanks(13) + " ", 3},
      {"517: mark 0x7F", R"("517": [{"at": [], "words": [7, 0, 127]}])", 517, NO_INDEX, NO_INDEX,
       "7" + blanks(17) + blanks(18) + " ", 3},
      {"517: mark 0x80", R"("517": [{"at": [], "words": [7, 0, 128]}])", 517, NO_INDEX, NO_INDEX,
       "7" + blanks(17) + blanks(18) + "\x80", 3},
  });
  /* The name of a keyed record: LF, CR, ESC and the NUL padding. */
  struct Case {
    const char *what;
    std::string bytes;
    std::string printed;
    int result;
  } names[] = {
      {"controls", "[0, 0, 0, 0, 0, 0, 65, 66, 10, 67, 27, 91, 50, 74, 13, 68, 0]",
       "000 AB C [2J D ", 11},
      {"padding", "[56, 0, 253, 255, 0, 0, 74, 79, 0, 0, 0, 255]", "056 JO   ", 5},
      {"high bytes stay", "[56, 0, 253, 255, 0, 0, 127, 128, 160, 254, 31]", "056  \x80\xA0\xFE ",
       5},
  };
  for (const Case &c : names) {
    SCOPED_TRACE(c.what);
    // The record is found by the key 56, while the three digits printed come from its own first
    // two bytes, so the controls case prints 000.
    Image img(image_doc("\"238\": [{\"key\": 56, \"bytes\": " + c.bytes + "}]"));
    start(img);
    kds::listed_entry_number = 56;
    // The result counts the name characters printed after the key, including the blanks that stand
    // for control bytes and NUL padding.
    EXPECT_EQ(kds::print_field(238, NO_INDEX, NO_INDEX), c.result);
    EXPECT_EQ(line(), c.printed);
  }
}

/* Plain items through the dispatcher: the label, the value, CR LF. */
TEST(Field, PlainItemsThroughTheDispatcher) {
  use_numbered_texts();
  // Table 44 has two entries, but item 243 reads only the one at index 0: 0x12, 0x3F gives "123".
  Image img(image_doc(R"("196": [{"at": [], "words": [1]}],
                         "217": [{"at": [], "words": [0]}],
                         "44": [{"at": [0], "words": [18, 63]}, {"at": [1], "words": [69]}])"));
  struct Case {
    uint16_t item;
    std::string value;
  } cases[] = {
      {1, "t729"},        /* TableId 196 */
      {222, "t758 t759"}, /* text 758, a blank, TableId 217 */
      {243, "123"},       /* TableId 44 at index 0 */
  };
  start(img);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.item);
    // The label printed alone is captured first. print_item must then print that same label, the
    // value and CR LF, so its line is compared with the captured label plus the value.
    at_item(c.item);
    kds::print_label();
    std::string label = line();
    at_item(c.item);
    kds::print_item();
    EXPECT_EQ(line(), label + c.value + "\r\n");
  }
}

} // namespace
