/*
** Digit strings and call numbers: decoding the packed digit codes, the call
** number of table 56, and the print_field rules that print digit strings,
** destinations and hexadecimal codes.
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

/* texte 417 (the character of digit code 13) reads "t417": code 13 is 't'. */
struct Texts : ::testing::Test {
  // Runs before each test of this fixture, so every expected text below is a numbered text, never
  // a wording that could change.
  void SetUp() override { use_numbered_texts(); }
};

// Texts are not loaded here: every caller is a test of the Texts fixture, whose SetUp has already
// loaded them.
void run_cases(const std::vector<FieldCase> &cases) { run_field_cases(cases); }

/* A JSON list of 24 words, 0xFFFF but where given. */
std::string words_with(std::vector<std::pair<int, int>> set) {
  // All 24 words start at 0xFFFF, so only the words a case names carry data. For example, {{17,
  // 0}, {18, 3}} gives 0xFFFF for words 0 to 16, then 0 and 3, then 0xFFFF up to word 23.
  std::vector<int> w(24, 0xFFFF);
  // Each key must be below 24; a later pair with the same key overwrites an earlier one.
  for (auto [k, v] : set) w[k] = v;
  std::string s = "[";
  // Written in decimal with ", " between words and none before the first, so 0xFFFF appears as
  // 65535.
  for (size_t k = 0; k < w.size(); k++) s += (k ? ", " : "") + std::to_string(w[k]);
  return s + "]";
}

/* Call number "123" for entry 3 of table 56. */
const std::string CALL_123 = R"("56": [{"at": [3], "words": [18, 63]}])";

using Decoding = Texts;

// In the word form only the low byte of each word holds digits, two codes per byte with the high
// nibble first, and code 15 ends the string. The maximum counts words, so {0x12, 0x34} with a
// maximum of 1 gives "12".
TEST_F(Decoding, WordForm) {
  struct Case {
    std::vector<uint16_t> words;
    // Largest number of words the decoder may read.
    uint8_t max;
    std::string text;
  } cases[] = {
      {{0x12, 0x34, 0x5F}, 3, "12345"},
      {{0x1F}, 1, "1"},
      {{0xF0}, 1, ""},
      {{0xBC}, 1, "*#"},
      {{0xAE}, 1, "0 "},         /* code 10 is '0', 14 a blank */
      {{0xD1}, 1, "t1"},         /* code 13: first character of text 417 */
      {{0x12, 0x34}, 2, "1234"}, /* no end code: ends with its maximum */
      {{0x12, 0x34}, 1, "12"},
      {{0x12, 0x34}, 0, "12"},      /* a maximum of 0 still reads one word */
      {{0xAB12, 0xCD3F}, 2, "123"}, /* the high bytes are not digits */
  };
  // The image has no tables; the decoder runs under a job started on it.
  Image img(image_doc(""));
  start(img);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Eight bytes hold at most four words; the bound on k keeps a longer case list from writing
    // past them.
    uint8_t src[8] = {};
    for (size_t k = 0; k < c.words.size() && 2 * k + 1 < sizeof src; k++) {
      // Low byte first, so 0xAB12 is stored as 0x12, 0xAB, and only 0x12 holds digits.
      src[2 * k] = (uint8_t)c.words[k];
      src[2 * k + 1] = (uint8_t)(c.words[k] >> 8);
    }
    uint8_t dst[16];
    // The decoder returns how many characters it wrote and marks no end, so the text is built from
    // exactly n bytes.
    uint8_t n = kds::decode_digit_words(src, c.max, dst);
    EXPECT_EQ(std::string((const char *)dst, n), c.text);
  }
}

// The byte form reads the same codes from consecutive bytes, and the maximum counts bytes. {0x12,
// 0x34, 0xBC, 0xDF} gives "1234*#t": codes 11 and 12 are * and #, 13 is the first character of
// text 417, and 15 stops.
TEST_F(Decoding, ByteForm) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint8_t max;
    std::string text;
  } cases[] = {
      {{0x12, 0x34, 0xBC, 0xDF}, 4, "1234*#t"},
      {{0x12, 0x34, 0xBC, 0xDF}, 2, "1234"},
      {{0x12, 0x34}, 0, ""}, /* unlike the word form */
      {{0xF1}, 1, ""},
  };
  Image img(image_doc(""));
  start(img);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t dst[16];
    uint8_t n = kds::decode_digit_bytes(c.bytes.data(), c.max, dst);
    EXPECT_EQ(std::string((const char *)dst, n), c.text);
  }
}

// When text 417 is empty, code 13 has no first character and decodes to '?'. The low nibble 1
// still follows, so the word 0xD1 gives two characters.
TEST(DecodingCode13, EmptyTextGivesQuestionMark) {
  use_catalog(R"({"format": "kds-texts", "version": 1, "base": "empty",
                  "languages": {"brd": {"texte": {"417": ""}}}})");
  Image img(image_doc(""));
  start(img);
  // One little-endian word, 0x00D1, read with a maximum of 1.
  const uint8_t src[] = {0xD1, 0x00};
  uint8_t dst[4];
  ASSERT_EQ(kds::decode_digit_words(src, 1, dst), 2);
  EXPECT_EQ(dst[0], '?');
  EXPECT_EQ(dst[1], '1');
}

// format_hex writes the n lowest hexadecimal digits in upper case, padding with zeros. 0x5 with n
// of 3 gives "005", 0xABCDEF with n of 2 gives "EF", and n of 9 writes no digit at all.
TEST(FormatHex, LowDigitsOfTheValue) {
  struct Case {
    uint32_t value;
    uint8_t n;
    const char *text;
  } cases[] = {
      {0x123F, 4, "123F"},         {0xABCDEF, 2, "EF"}, {0x123400, 4, "3400"},
      {0xDEADBEEF, 8, "DEADBEEF"}, {0x5, 3, "005"},     {0x12345678, 9, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Zeroed, so the buffer reads as a C string however many digits are written, and as "" when
    // none are.
    uint8_t dst[10] = {};
    kds::format_hex(c.value, dst, c.n);
    EXPECT_EQ(std::string((const char *)dst), c.text);
  }
}

// print_entry_number(3, 6, align) prints the call number held in entry 3 of table 56 in a column
// of 6. Align 1 pads on the right, 0 on the left, and any other value prints nothing. A failed
// read prints the blank column.
TEST_F(Texts, EntryNumberWidthAndAlign) {
  struct Case {
    const char *what;
    std::string tables;
    uint8_t align;
    std::string printed;
  } cases[] = {
      {"left", CALL_123, 1, "123   "},
      {"right", CALL_123, 0, "   123"},
      {"other align", CALL_123, 2, ""},
      {"failed read", "", 1, blanks(6)},
      {"failed read, right", "", 0, blanks(6)},
      {"8 digits cut to 6", R"("56": [{"at": [3], "words": [18, 52, 86, 120]}])", 1, "123456"},
      /* n + 1 = 256 reads as 0 words: the first word only */
      {"read result 255", R"("56": [{"at": [3], "words": [18, 52, 86], "result": 255}])", 1,
       "12    "},
      {"read result 256", R"("56": [{"at": [3], "words": [18], "result": 256}])", 1, blanks(6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(image_doc(c.tables));
    start(img);
    // CALL_123's words 18 and 63 are 0x12 and 0x3F: the digits 1, 2, 3 and then the end code,
    // padded to the width of 6.
    kds::print_entry_number(3, 6, c.align);
    EXPECT_EQ(line(), c.printed);
  }
}

// Each case gives its name, the tables, the TableId with its two indices, the text expected and
// print_field's result. Here the result is the count of digits printed, or 0 on a failed read. The
// read result caps the words read, so table 5 with result 1 decodes only 0x12.
TEST_F(Texts, DigitWordRules) {
  run_cases({
      {"5: one word", R"("5": [{"at": [], "words": [18]}])", 5, NO_INDEX, NO_INDEX, "12", 2},
      {"5: read result limits", R"("5": [{"at": [], "words": [18, 52], "result": 1}])", 5, NO_INDEX,
       NO_INDEX, "12", 2},
      {"557: end code", R"("557": [{"at": [1, 2], "words": [18, 63, 69]}])", 557, 1, 2, "123", 3},
      {"96: at most 4 words", R"("96": [{"at": [], "words": [17, 17, 17, 17, 17]}])", 96, NO_INDEX,
       NO_INDEX, "11111111", 8},
      {"44 failed", R"("44": [{"at": [0], "words": [18], "result": 0}])", 44, 0, NO_INDEX, "", 0},
      /* a read result of 255 never reads beyond the 52 words of the record */
      {"5: whole record",
       "\"5\": [{\"at\": [], \"words\": " + same_words(52, 0x11) + ", \"result\": 255}]", 5,
       NO_INDEX, NO_INDEX, std::string(104, '1'), 104},
  });
}

// Tables 18, 667 and 659 hold an entry number whose call number comes from table 56, printed in 6
// columns. Table 18 shows 65535 as six dashes, while 659 looks 65535 up like any number and finds
// no call number. Table 659 returns its read result of 2 rather than the width.
TEST_F(Texts, CallNumberRules) {
  run_cases({
      {"18: none", R"("18": [{"at": [], "words": [65535]}])", 18, NO_INDEX, NO_INDEX, "------", 6},
      {"18: 123", CALL_123 + R"(, "18": [{"at": [], "words": [3]}])", 18, NO_INDEX, NO_INDEX,
       "123   ", 6},
      {"18: no call number", R"("18": [{"at": [], "words": [4]}])", 18, NO_INDEX, NO_INDEX,
       blanks(6), 6},
      {"667: 8 digits",
       R"("56": [{"at": [3], "words": [18, 52, 86, 120]}], "667": [{"at": [], "words": [3]}])", 667,
       NO_INDEX, NO_INDEX, "123456", 6},
      {"659: no none test", R"("659": [{"at": [], "words": [65535], "result": 2}])", 659, NO_INDEX,
       NO_INDEX, blanks(6), 2},
      {"659: 123", CALL_123 + R"(, "659": [{"at": [], "words": [3], "result": 2}])", 659, NO_INDEX,
       NO_INDEX, "123   ", 2},
  });
}

// Table 83 is looked up through listed_entry_number, not the indices, and its digit bytes start at
// byte 6. The digits are padded with blanks to 39 columns but never cut, so 20 bytes of 0x11 print
// 40 ones.
TEST_F(Texts, KeyedDigitString) {
  struct Case {
    const char *what;
    std::string bytes;
    int read;
    uint16_t key;
    std::string printed;
    int result;
  } cases[] = {
      {"padded to 39", "[7, 0, 253, 255, 0, 0, 18, 52, 188, 223]", 4, 7, "1234*#t" + blanks(32), 7},
      {"empty entry", "[7, 0, 253, 255, 0, 0, 255]", 5, 7, "", 5},
      {"other key", "[7, 0, 253, 255, 0, 0, 18]", 1, 8, "", 0},
      {"wider than the column", "[7, 0, 253, 255, 0, 0, " + same_words(20, 0x11).substr(1), 20, 7,
       std::string(40, '1'), 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(image_doc("\"83\": [{\"key\": 7, \"bytes\": " + c.bytes +
                        ", \"result\": " + std::to_string(c.read) + "}]"));
    start(img);
    kds::listed_entry_number = c.key;
    // The result is the count of characters printed, the read result when the record holds no
    // digits (the empty entry returns 5), or 0 when no record has the key.
    EXPECT_EQ(kds::print_field(83, NO_INDEX, NO_INDEX), c.result);
    EXPECT_EQ(line(), c.printed);
  }
}

TEST_F(Texts, KeyedDigitsStopAtTheRecordEnd) {
  /* 98 digit bytes from byte 6 fill the record; read result 255 */
  std::string bytes = "[7, 0, 253, 255, 0, 0";
  // Six header bytes plus 98 digit bytes make 104 bytes, the 52 words of a record. No end code is
  // present, so only the record's end can stop the read.
  for (int k = 0; k < 98; k++) bytes += ", 17";
  Image img(image_doc("\"83\": [{\"key\": 7, \"bytes\": " + bytes + "], \"result\": 255}]"));
  start(img);
  kds::listed_entry_number = 7;
  // The result counts all 196 digits of the 98 bytes even though the line keeps fewer, so the
  // result and the line length differ here.
  EXPECT_EQ(kds::print_field(83, NO_INDEX, NO_INDEX), 196);
  EXPECT_EQ(line(), std::string(kds::LINE_TEXT_LIMIT, '1')); /* the line keeps 133 */
}

// Word 17 of a table-149 entry picks the form. 0 prints the call number of the entry named in word
// 18, 1 decodes digit words from word 19, and any other value prints nothing and returns 0. The
// call-number form fills 24 columns, 6 for the number and 18 blanks, and returns 24.
TEST_F(Texts, CallNumberOrDigitsByWord17) {
  run_cases({
      {"call number",
       CALL_123 + ", \"149\": [{\"at\": [], \"words\": " + words_with({{17, 0}, {18, 3}}) + "}]",
       149, NO_INDEX, NO_INDEX, "123   " + blanks(18), 24},
      {"digits from word 19",
       "\"149\": [{\"at\": [], \"words\": " +
           words_with({{17, 1}, {19, 0x12}, {20, 0x34}, {21, 0x5F}}) + "}]",
       149, NO_INDEX, NO_INDEX, "12345", 5},
      {"other", "\"149\": [{\"at\": [], \"words\": " + words_with({{17, 2}, {19, 0x12}}) + "}]",
       149, NO_INDEX, NO_INDEX, "", 0},
  });
}

// Tables 302 and 304 print a prefix and then digits. Word 0 names an entry of table 96, whose
// sub-entries 0 to 9 are searched in order for the first that reads and whose first low byte is
// not 0xFF. In the first case sub-entries 0 and 1 hold 0xFF, sub-entry 2 gives "900" from 0x90,
// 0x0F, and 0x12, 0x34, 0x5F add "12345".
TEST_F(Texts, PrefixAndDigits) {
  const std::string prefixes =
      R"("96": [{"at": [5, 0], "words": [255]}, {"at": [5, 1], "words": [511]},
                                         {"at": [5, 2], "words": [144, 15]}, {"at": [5, 3], "words": [17]}])";
  // When no prefix is found, nothing is printed and the read result is returned. A word 0 whose
  // low byte is 0xFF prints one dash and no digits.
  run_cases({
      {"302: prefix of sub-entry 2",
       prefixes + R"(, "302": [{"at": [], "words": [5, 18, 52, 95]}])", 302, NO_INDEX, NO_INDEX,
       "90012345", 8},
      {"304: failed reads skipped",
       R"("96": [{"at": [5, 0], "words": [17], "result": 256}, {"at": [5, 4], "words": [34]}],
          "304": [{"at": [], "words": [5, 18, 63], "result": 2}])",
       304, NO_INDEX, NO_INDEX, "22123", 5},
      {"no prefix", R"("302": [{"at": [], "words": [5, 18], "result": 2}])", 302, NO_INDEX,
       NO_INDEX, "", 2},
      {"low byte 0xFF", prefixes + R"(, "302": [{"at": [], "words": [511, 18]}])", 302, NO_INDEX,
       NO_INDEX, "-", 1},
      /* sub-entries 0..9 are searched, 9 the last of them */
      {"prefix of sub-entry 9", R"("96": [{"at": [5, 9], "words": [18, 255]}],
                                    "302": [{"at": [], "words": [5, 52, 255]}])",
       302, NO_INDEX, NO_INDEX, "1234", 4},
      {"sub-entry 10 is no prefix", R"("96": [{"at": [5, 10], "words": [18, 255]}],
                                        "302": [{"at": [], "words": [5, 52, 255], "result": 3}])",
       302, NO_INDEX, NO_INDEX, "", 3},
  });
}

/* The line of ItemCode 132 in the report, its prefix held in the last
** sub-entry that the search reads. */
TEST(PrefixLine, PrefixOfTheLastSubEntry) {
  // Builtin texts, since the line is found inside a whole report rather than a single field.
  use_builtin_texts();
  Image img(image_doc(
      R"("96": [{"at": [5, 9], "words": [18, 255]}], "302": [{"at": [], "words": [5, 52, 255]}])"));
  const std::string report = report_of(img);
  // Matched from the blank before the parenthesized number through to CR LF, so the line must have
  // exactly 33 blanks between that number and the value.
  EXPECT_NE(report.find("\r\n (1718)" + blanks(33) + "1234\r\n"), std::string::npos);
}

// Index 2 decides how table 120's word is read: 4 prints a number in 2 columns, 5 a call number or
// a star code, 6 one of three texts, and no index 2 (or 0) a wider set of codes. In the forms for
// 4 and 5 and the plain one, 0xFFFF prints nothing and returns 0.
TEST_F(Texts, DestinationByIndex2) {
  // Builds one case: the call number of entry 3 of table 56, plus a table-120 entry at [0] or [0,
  // index2] holding one word, with read result 3.
  auto dest = [](int index2, int value) {
    std::string at = index2 == NO_INDEX ? "[0]" : "[0, " + std::to_string(index2) + "]";
    return CALL_123 + ", \"120\": [{\"at\": " + at + ", \"words\": [" + std::to_string(value) +
           "], \"result\": 3}]";
  };
  // Under index 2 of 5, 84 and 87 give "*1" and "*4", while 79 and 88 print nothing. Under 6, a
  // value with no text returns the read result 3.
  run_cases({
      {"4: number", dest(4, 7), 120, 0, 4, " 7", 2},
      {"4: none", dest(4, 0xFFFF), 120, 0, 4, "", 0},
      {"5: call number", dest(5, 3), 120, 0, 5, "123   ", 6},
      {"5: 84", dest(5, 84), 120, 0, 5, "*1", 2},
      {"5: 87", dest(5, 87), 120, 0, 5, "*4", 2},
      {"5: 79", dest(5, 79), 120, 0, 5, "", 0},
      {"5: 88", dest(5, 88), 120, 0, 5, "", 0},
      {"5: none", dest(5, 0xFFFF), 120, 0, 5, "", 0},
      {"6: 1", dest(6, 1), 120, 0, 6, "t624", 4},
      {"6: 2", dest(6, 2), 120, 0, 6, "t625", 4},
      {"6: 255", dest(6, 255), 120, 0, 6, "t618", 4},
      {"6: other", dest(6, 3), 120, 0, 6, "", 3},
      {"call number", dest(NO_INDEX, 3), 120, 0, NO_INDEX, "123   ", 6},
      {"78", dest(NO_INDEX, 78), 120, 0, NO_INDEX, blanks(6), 6},
      {"79", dest(NO_INDEX, 79), 120, 0, NO_INDEX, "", 0},
      {"88", dest(NO_INDEX, 88), 120, 0, NO_INDEX, "#288", 4},
      {"97", dest(NO_INDEX, 97), 120, 0, NO_INDEX, "#297", 4},
      {"98", dest(NO_INDEX, 98), 120, 0, NO_INDEX, "", 0},
      {"101", dest(NO_INDEX, 101), 120, 0, NO_INDEX, "#3 1", 4},
      {"60000", dest(NO_INDEX, 60000), 120, 0, NO_INDEX, "*", 1},
      {"0xFFFE", dest(NO_INDEX, 0xFFFE), 120, 0, NO_INDEX, "#9", 2},
      {"none", dest(NO_INDEX, 0xFFFF), 120, 0, NO_INDEX, "", 0},
      {"index 2 = 0", dest(0, 60000), 120, 0, 0, "*", 1},
  });
}

// Table 515 reads its two words as four hexadecimal digits, word 0's first, and prints at most the
// first three, stopping at an F. 0xAB, 0xCD makes ABCD, cut to ABC, and 0x1F, 0 makes 1F00, which
// stops after the 1. The result is 2 however much is printed.
TEST_F(Texts, HexCode) {
  auto hex = [](int w0, int w1) {
    return "\"515\": [{\"at\": [], \"words\": [" + std::to_string(w0) + ", " + std::to_string(w1) +
           "]}]";
  };
  run_cases({
      {"123", hex(0x12, 0x3F), 515, NO_INDEX, NO_INDEX, "123", 2},
      {"1", hex(0x1F, 0), 515, NO_INDEX, NO_INDEX, "1", 2},
      {"ABC", hex(0xAB, 0xCD), 515, NO_INDEX, NO_INDEX, "ABC", 2},
      {"F first", hex(0xF1, 0x23), 515, NO_INDEX, NO_INDEX, "", 2},
      /* the value's bits above the code fall off the four digits */
      {"340", hex(0x1234, 0), 515, NO_INDEX, NO_INDEX, "340", 2},
  });
}

} // namespace
