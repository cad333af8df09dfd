// Conversion of catalog texts into each language's code page.
#include "texts_test_util.h"

namespace kds_texts_test {
namespace {

class EncodingTest : public TextsTest {};

struct EncodingCase {
  const char *encoding;
  const char *utf8;
  std::string bytes;
};

TEST_F(EncodingTest, ConvertsIntoTheLanguagesCodePage) {
  const EncodingCase cases[] = {
      {"bytes", "caf\u00e9 \u00bd", "caf\xE9 \xBD"},
      {"cp1252", "\u20ac 5 \u2013 caf\u00e9", "\x80 5 \x96 caf\xE9"},
      {"CP1252", "\u00fc", "\xFC"},
      {"cp1250", "P\u0159\u00edli\u0161 \u0142", "P\xF8\xEDli\x9A \xB3"},
      {"cp1251", "\u041f\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"cp1253", "\u03a9\u03bc\u03ad\u03b3\u03b1", "\xD9\xEC\xDD\xE3\xE1"},
      {"cp1254", "\u011f\u0130\u015f", "\xF0\xDD\xFE"},
      {"cp1257", "\u0101\u0161\u017e", "\xE2\xF0\xFE"},
      {"gbk", "\u4e2d\u6587 (A)", "\xD6\xD0\xCE\xC4 (A)"},
      {"UTF-8", "\u00e9", "\xC3\xA9"},
  };
  for (const EncodingCase &c : cases) {
    const std::string json = catalog(std::string(R"("rus": {"encoding": ")") + c.encoding +
                                     R"(", "info_texte": {"9": ")" + c.utf8 +
                                     R"("}, "co_lost": ")" + c.utf8 + "\"}");
    const LoadResult r = parse(json);
    ASSERT_TRUE(r.ok) << c.encoding << ": " << r.error;
    EXPECT_EQ(view(info_texte_rus[9]), c.bytes) << c.encoding;
    EXPECT_EQ(view(co_lost_rus), c.bytes) << c.encoding;
  }
}

TEST_F(EncodingTest, CharacterWrittenAsAnEndByteIsRefused) {
  // A text ends at its first byte 0 or 255: a character that the code page
  // writes as one of them would silently cut the text there.
  struct Case {
    const char *language, *encoding, *text, *message;
  };
  const Case cases[] = {
      {"rus", "cp1251", "\u0412\u0440\u0435\u043c\u044f",
       "test.json: $.languages.rus.texte[\"500\"]: character U+044F (\u044f) is written as byte 255 "
       "in cp1251, which would end the text there"},
      {"brd", "cp1252", "Ha\u00ffn", "test.json: $.languages.brd.texte[\"500\"]: character U+00FF "
                                     "(\u00ff) is written as byte 255 in cp1252"},
      {"pol", "cp1250", "a\u02d9", "test.json: $.languages.pol.texte[\"500\"]: character U+02D9 "
                                   "(\u02d9) is written as byte 255 in cp1250"},
      {"gbr", "cp1252", "A\\u0000B", "test.json: $.languages.gbr.texte[\"500\"]: character U+0000 "
                                     "is written as byte 0 in cp1252"},
      {"rus", "koi8-r", "\u042a", "test.json: $.languages.rus.texte[\"500\"]: character U+042A "
                                  "(\u042a) is written as byte 255 in koi8-r"},
  };
  for (const Case &c : cases) {
    const std::string before = view(texte_brd[500]);
    const LoadResult r = parse(catalog(std::string("\"") + c.language + R"(": {"encoding": ")" +
                                       c.encoding + R"(", "texte": {"500": ")" + c.text + "\"}}"));
    EXPECT_FALSE(r.ok) << c.encoding;
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
    EXPECT_EQ(view(texte_brd[500]), before) << "a refused catalog changes nothing";
  }
}

TEST_F(EncodingTest, BytesWritesAnEndByteOnPurpose) {
  ASSERT_TRUE(parse(catalog(R"("rus": {"encoding": "bytes", "texte": {"3": "\u00e0\u00ff\u00e1"}})")).ok);
  EXPECT_EQ(std::string(texte_rus[3]), "\xE0\xFF\xE1");
  EXPECT_EQ(view(texte_rus[3]), "\xE0");
}

TEST_F(EncodingTest, Koi8RHoldsTheRussianAlphabetAwayFromTheEndBytes) {
  // Every lower- and upper-case letter but the capital hard sign.
  std::string letters;
  for (char32_t cp = 0x410; cp <= 0x44F; ++cp)
    if (cp != 0x42A) {
      char u[3] = {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F)), 0};
      letters += u;
    }
  letters += "\u0451\u0401";  // yo
  const LoadResult r =
      parse(catalog(R"("rus": {"encoding": "koi8-r", "texte": {"7": ")" + letters + "\"}}"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(view(texte_rus[7]).size(), 65u);
}

TEST_F(EncodingTest, EncodingIsPerLanguage) {
  const LoadResult r = parse(catalog(
      R"("rus": {"encoding": "cp1251", "texte": {"1": "\u0416"}},
         "gre": {"encoding": "cp1253", "texte": {"1": "\u0394"}},
         "brd": {"texte": {"1": "\u00df"}})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(view(texte_rus[1]), "\xC6");
  EXPECT_EQ(view(texte_gre[1]), "\xC4");
  EXPECT_EQ(view(texte_brd[1]), "\xDF");
}

}  // namespace
}  // namespace kds_texts_test
