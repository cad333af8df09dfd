// The report language from table 10 and the text lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "output/output.h"
#include "support/fixture.h"
#include "texts/texts.h"

using namespace kds;
using kdstest::Image;
using kdstest::image_doc;
using kdstest::line;

namespace {

// brd and gbr texts that tell the languages apart, with the end bytes and
// lengths the lookups must respect.
const char *CATALOG = R"({"format": "kds-texts", "version": 1, "base": "empty", "languages": {
  "brd": {"texte": {"10": "Deutsch", "11": "AB\u00ffCD",
                    "12": "012345678901234567890123456789012345678901234567890123456789",
                    "13": "12345", "14": "abcdefghijklmnopqrstuvwxy", "15": "\u00ff"},
          "month_texts": {"10": "Januar"}, "day_texts": {"10": "Montag"},
          "co_lost": "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789",
          "co_titel_neu": "Neu", "co_titel_delta": "Titel %s"},
  "gbr": {"texte": {"10": "English"}, "co_lost": "Lost", "co_titel_neu": "New"}
}})";

// One entry of table 10 at index 0, whose first byte is the report language.
std::string lang_table(int first_byte) {
  return "\"10\": [{\"at\": [0], \"bytes\": [" + std::to_string(first_byte) + "]}]";
}

std::string text_of(uint16_t id, uint8_t max, uint8_t *end_byte = nullptr) {
  // The buffer is prefilled with 0xAA, so that buf[n] shows whether get_text wrote a byte after
  // the n it copied.
  uint8_t buf[64];
  std::memset(buf, 0xAA, sizeof buf);
  uint8_t n = get_text(id, buf, max);
  if (end_byte) *end_byte = buf[n];
  return std::string((const char *)buf, n);
}

class Texts : public ::testing::Test {
protected:
  // Each test reads its texts from CATALOG, and the built-in texts come back afterwards so that
  // later tests do not see this catalog.
  void SetUp() override { kdstest::use_catalog(CATALOG); }
  void TearDown() override { kdstest::use_builtin_texts(); }
};

} // namespace

TEST_F(Texts, LanguageComesFromTable10) {
  struct Case {
    std::string tables;
    uint8_t language;
    const char *text10;
  } cases[] = {
      {"", 0, "Deutsch"},            // table 10 cannot be read
      {lang_table(3), 3, "English"}, // gbr
      {lang_table(0), 0, "Deutsch"},
      {lang_table(27), 27, "Deutsch"}, // 27 and above use language 0
      {lang_table(200), 200, "Deutsch"},
      {"\"10\": [{\"at\": [0], \"bytes\": [3], \"result\": 512}]", 0, "Deutsch"}, // failed read
  };
  // Language 3 selects the gbr texts. get_language returns the byte as read even at 27 and above,
  // while the text lookup falls back to language 0.
  for (const Case &c : cases) {
    Image img(image_doc(c.tables));
    kdstest::start(img);
    EXPECT_EQ(get_language(), c.language) << c.tables;
    EXPECT_EQ(text_of(10, 48), c.text10) << c.tables;
  }
}

TEST_F(Texts, GetTextCopiesUpToMaxAndStoresTheEndByteItFound) {
  Image img(image_doc(""));
  kdstest::start(img);
  uint8_t end = 0;
  // Text 12 has 60 bytes; a max of 48 copies 48 of them and leaves buf[48] at the fill byte.
  EXPECT_EQ(text_of(12, 48, &end), std::string("012345678901234567890123456789012345678901234567"));
  EXPECT_EQ(end, 0xAA) << "a cut text gets no end byte";
  EXPECT_EQ(text_of(13, 48, &end), "12345");
  EXPECT_EQ(end, 0);
  EXPECT_EQ(text_of(11, 48, &end), "AB");
  EXPECT_EQ(end, 255) << "byte 255 ends a text and is stored as found";
  // Text 15 starts with byte 255, so nothing is copied and the 255 is stored at buf[0].
  EXPECT_EQ(text_of(15, 1, &end), "");
  EXPECT_EQ(end, 255);
  // An id the catalog lacks copies nothing and stores 0.
  EXPECT_EQ(text_of(99, 1, &end), "");
  EXPECT_EQ(end, 0);
}

TEST_F(Texts, PrintTextAndPaddedWidths) {
  Image img(image_doc(""));
  kdstest::start(img);
  struct Case {
    uint16_t id;
    int width; // -1: print_text
    std::string expected;
  } cases[] = {
      {12, -1, "012345678901234567890123456789012345678901234567"}, // texte: 48 at most
      {11, -1, "AB"},
      {1, -1,
       "01234567890123456789012345678901234567890123456789012345678901234567890123456789012345678"
       "9"},
      {2, -1, "Neu"},
      {14, 40, "abcdefghijklmnopqrst" + std::string(20, ' ')},
      {14, 7, "abcdefg"},
      {99, 7, std::string(7, ' ')},
      {1, 25, "01234567890123456789     "}, // co_lost cut to 20 as well
  };
  for (const Case &c : cases) {
    // All cases print onto the same line, so it is cleared before each one.
    clear_line();
    if (c.width < 0) {
      // Id 1 prints the 90-byte co_lost whole and id 2 prints co_titel_neu, while texte ids stop
      // at 48.
      uint8_t n = print_text(c.id);
      EXPECT_EQ(n, c.expected.size()) << c.id;
    } else {
      // The padded print cuts a text to at most 20 bytes, or to the width if that is smaller, and
      // fills the rest with blanks; a missing text gives width blanks.
      print_text_padded(c.id, (uint8_t)c.width);
    }
    EXPECT_EQ(line(), c.expected) << c.id << " width " << c.width;
  }
}

TEST_F(Texts, TextPointersBySelector) {
  Image img(image_doc(""));
  kdstest::start(img);
  EXPECT_STREQ((const char *)get_text_ptr(0, 10), "Deutsch");
  // Selectors 0, 5 and 6 look up texte, month_texts and day_texts by id, and selector 3 gives
  // co_titel_neu for any id.
  EXPECT_STREQ((const char *)get_text_ptr(5, 10), "Januar");
  EXPECT_STREQ((const char *)get_text_ptr(6, 10), "Montag");
  EXPECT_STREQ((const char *)get_text_ptr(3, 10), "Neu");
  EXPECT_STREQ((const char *)get_text_ptr(3, 999), "Neu");
  // Selector 4 ignores the id and gives the same pointer.
  EXPECT_EQ(get_text_ptr(4, 0), get_text_ptr(4, 1234));
  // These selectors give no text and return null.
  for (uint8_t selector : {1, 2, 7, 200}) EXPECT_EQ(get_text_ptr(selector, 10), nullptr);
  EXPECT_STREQ((const char *)get_delta_title(), "Titel %s");
}
