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

TEST_F(EncodingTest, CharacterThatBecomesByte255EndsTheText) {
  // cp1251 puts U+044F at 0xFF: stored as converted, the reader stops there.
  ASSERT_TRUE(parse(catalog(R"("rus": {"encoding": "cp1251", "texte": {"3": "\u0430\u044f\u0431"}})")).ok);
  EXPECT_EQ(std::string(texte_rus[3]), "\xE0\xFF\xE1");
  EXPECT_EQ(view(texte_rus[3]), "\xE0");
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
