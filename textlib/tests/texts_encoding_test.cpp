// Conversion of catalog texts into each language's code page.
#include "texts_test_util.h"
#include "utf8.h"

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
      // the other names of the accepted code pages
      {"windows-1252", "\u20ac", "\x80"},
      {"Windows-1251", "\u0416", "\xC6"},
      {"KOI8R", "\u0416", "\xF6"},
      {"cp936", "\u4e2d", "\xD6\xD0"},
      {"WINDOWS-936", "\u4e2d", "\xD6\xD0"},
      {"ms936", "\u4e2d", "\xD6\xD0"},
  };
  for (const EncodingCase &c : cases) {
    const std::string json =
        catalog(std::string(R"("rus": {"encoding": ")") + c.encoding +
                R"(", "info_texte": {"9": ")" + c.utf8 + R"("}, "co_lost": ")" + c.utf8 + "\"}");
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
       "test.json: $.languages.rus.texte[\"500\"]: character U+044F (\u044f) is written as byte "
       "255 "
       "in cp1251, which would end the text there"},
      {"brd", "cp1252", "Ha\u00ffn",
       "test.json: $.languages.brd.texte[\"500\"]: character U+00FF "
       "(\u00ff) is written as byte 255 in cp1252"},
      {"pol", "cp1250", "a\u02d9",
       "test.json: $.languages.pol.texte[\"500\"]: character U+02D9 "
       "(\u02d9) is written as byte 255 in cp1250"},
      {"gbr", "cp1252", "A\\u0000B",
       "test.json: $.languages.gbr.texte[\"500\"]: character U+0000 "
       "is written as byte 0 in cp1252"},
      {"rus", "koi8-r", "\u042a",
       "test.json: $.languages.rus.texte[\"500\"]: character U+042A "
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

// Only "bytes" and the code pages of the languages: a stateful encoding
// (ISO-2022-*) would write escape sequences into the report, and the others
// do not keep to the bytes a report line is made of.
TEST_F(EncodingTest, OtherEncodingsAreRefused) {
  const std::string accepted =
      "is not accepted; expected \"bytes\" or a code page: CP1250 (WINDOWS-1250), CP1251 "
      "(WINDOWS-1251), "
      "CP1252 (WINDOWS-1252), CP1253 (WINDOWS-1253), CP1254 (WINDOWS-1254), CP1257 (WINDOWS-1257), "
      "KOI8-R (KOI8R), GBK (CP936, WINDOWS-936, MS936)";
  for (const char *encoding : {"ISO-2022-JP", "iso-2022-cn", "ISO-2022-KR", "UTF-7", "UTF-8",
                               "UTF-16", "GB18030", "LATIN1", "cp1255", "cp9999", "cp1252.", "1252",
                               // every character an encoding name may hold: the name is looked up
                               "CP+1252", "CP(1252)", "a-b_c.d:e"}) {
    const LoadResult r = parse(catalog(std::string(R"("gbr": {"encoding": ")") + encoding +
                                       R"(", "texte": {"500": "AB"}})"));
    EXPECT_FALSE(r.ok) << encoding;
    EXPECT_EQ(r.error, std::string("test.json: $.languages.gbr.encoding: encoding \"") + encoding +
                           "\" " + accepted);
  }
}

// A control character of a text would split a report line (CR, LF) or reach a
// terminal as an escape sequence (ESC): refused in every encoding, each named
// with its place in the text.
TEST_F(EncodingTest, ControlCharactersAreRefused) {
  const std::string rule = ", which a report line may not hold (none below U+0020, nor U+007F)";
  struct Case {
    const char *encoding, *text;
    std::string message;
  };
  const Case cases[] = {
      {"cp1252", R"(AB\r\nCD\u001b[2J)",
       "U+000D at character 3, U+000A at character 4, U+001B at character 7 are control "
       "characters" +
           rule},
      {"bytes", R"(AB\r\nCD\u001b[2J)",
       "U+000D at character 3, U+000A at character 4, U+001B at character 7 are control "
       "characters" +
           rule},
      {"koi8-r", "\u0416\\t", "U+0009 at character 2 is a control character" + rule},
      {"gbk", "\u4e2d\u007f", "U+007F at character 2 is a control character" + rule},
      {"bytes", R"(\u0001\u0002\u0003\u0004\u0005\u0006\u001f)",
       "U+0001 at character 1, U+0002 at character 2, U+0003 at character 3, U+0004 at character "
       "4, U+0005 at "
       "character 5 and 2 more are control characters" +
           rule},
      // exactly five: each named, no "and 0 more"
      {"bytes", R"(\u0001\u0002\u0003\u0004\u0005)",
       "U+0001 at character 1, U+0002 at character 2, U+0003 at character 3, U+0004 at character "
       "4, U+0005 at character 5 are control characters" +
           rule},
      // after an end byte too: nothing of a text may hold one
      {"bytes", R"(A\u0000\n)", "U+000A at character 3 is a control character" + rule},
  };
  for (const Case &c : cases) {
    const std::string before = view(texte_gbr[725]);
    const LoadResult r = parse(catalog(std::string(R"("gbr": {"encoding": ")") + c.encoding +
                                       R"(", "texte": {"725": ")" + c.text + "\"}}"));
    EXPECT_FALSE(r.ok) << c.encoding << " " << c.text;
    EXPECT_EQ(r.error, "test.json: $.languages.gbr.texte[\"725\"]: " + c.message);
    EXPECT_EQ(view(texte_gbr[725]), before) << "a refused catalog changes nothing";
  }
  // The blank, U+0000 as the end of a "bytes" text, and the C1 range are no
  // control characters here.
  const LoadResult r =
      parse(catalog(R"("gbr": {"encoding": "bytes", "texte": {"725": "A \u0080\u009f\u0000"}})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(view(texte_gbr[725]), "A \x80\x9F");
}

// Messages show a character itself only where it is printable: never a
// control character (C0, C1), a surrogate or a line separator, nor a value
// beyond U+10FFFF.
TEST(CharacterNames, ShowTheCharacterOnlyWhereItIsPrintable) {
  const std::pair<char32_t, const char *> cases[] = {
      {0x41, "U+0041"},
      {0x7F, "U+007F"},
      {0x80, "U+0080"},
      {0x85, "U+0085"},
      {0x9F, "U+009F"},
      {0xA0, "U+00A0 (\u00a0)"},
      {0x7FF, "U+07FF (\u07ff)"},
      {0x800, "U+0800 (\u0800)"},
      {0xD7FF, "U+D7FF (\ud7ff)"},
      {0xD800, "U+D800"},
      {0xDFFF, "U+DFFF"},
      {0xE000, "U+E000 (\ue000)"},
      {0x2027, "U+2027 (\u2027)"},
      {0x2028, "U+2028"},
      {0x2029, "U+2029"},
      {0xFFFF, "U+FFFF (\uffff)"},
      {0x10000, "U+10000 (\U00010000)"},
      {0x10FFFF, "U+10FFFF (\U0010ffff)"},
      {0x110000, "U+110000"},
  };
  for (const auto &[cp, name] : cases)
    EXPECT_EQ(kds::texts::describe_character(cp), name) << static_cast<unsigned>(cp);
}

TEST_F(EncodingTest, BytesWritesAnEndByteOnPurpose) {
  ASSERT_TRUE(
      parse(catalog(R"("rus": {"encoding": "bytes", "texte": {"3": "\u00e0\u00ff\u00e1"}})")).ok);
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
  letters += "\u0451\u0401"; // yo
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

} // namespace
} // namespace kds_texts_test
