// The code page of each language: the public table, the encoding a loaded
// catalog puts in its place, and every built-in text valid in its code page.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>

#include "support/code_pages.h"
#include "texts_test_util.h"

namespace kds_texts_test {
namespace {

class CodePageTest : public TextsTest {};

TEST_F(CodePageTest, EachLanguageHasItsCodePage) {
  struct Case {
    int language;
    const char *name;
    int number;
  };
  const Case cases[] = {
      {0, "CP1252", 1252},  {1, "CP1252", 1252},  {3, "CP1252", 1252},  {9, "CP1250", 1250},
      {13, "CP1254", 1254}, {14, "CP1252", 1252}, {15, "CP1250", 1250}, {17, "KOI8-R", 20866},
      {18, "CP1253", 1253}, {21, "GBK", 936},     {22, "CP1257", 1257}, {24, "CP1257", 1257},
      {25, "CP1250", 1250}, {26, "CP1252", 1252},
  };
  for (const Case &c : cases) {
    int number = -1;
    const char *name = kds_texts_code_page(c.language, &number);
    ASSERT_NE(name, nullptr) << c.language;
    EXPECT_STREQ(name, c.name) << c.language;
    EXPECT_EQ(number, c.number) << c.language;
    EXPECT_STREQ(kds_texts_code_page(c.language, nullptr), c.name);
  }
  for (int outside : {-1, KDS_TEXT_LANGUAGE_COUNT, 1000}) {
    int number = -1;
    EXPECT_EQ(kds_texts_code_page(outside, &number), nullptr) << outside;
    EXPECT_EQ(number, 0) << outside;
    EXPECT_EQ(kds_texts_encoding(outside), nullptr) << outside;
  }
}

TEST_F(CodePageTest, EncodingFollowsTheLoadedCatalog) {
  for (int lang = 0; lang < KDS_TEXT_LANGUAGE_COUNT; ++lang)
    EXPECT_STREQ(kds_texts_encoding(lang), kds_texts_code_page(lang, nullptr)) << lang;
  ASSERT_TRUE(parse(catalog(R"("rus": {"encoding": "cp1251", "texte": {"5": "x"}},
                               "gbr": {"texte": {"5": "y"}})"))
                  .ok);
  EXPECT_STREQ(kds_texts_encoding(17), "cp1251");
  EXPECT_STREQ(kds_texts_encoding(3), "bytes");
  EXPECT_STREQ(kds_texts_encoding(0), "CP1252");
  // A refused catalog changes nothing, the encodings included.
  EXPECT_FALSE(parse(catalog(R"("rus": {"encoding": "gbk", "texte": {"5": 5}})")).ok);
  EXPECT_STREQ(kds_texts_encoding(17), "cp1251");
  // Each load starts again from its base.
  ASSERT_TRUE(parse(catalog(R"("chn": {"encoding": "CP936"})", "empty")).ok);
  EXPECT_STREQ(kds_texts_encoding(21), "CP936");
  EXPECT_STREQ(kds_texts_encoding(17), "KOI8-R");
  kds_texts_reset();
  EXPECT_STREQ(kds_texts_encoding(21), "GBK");
}

TEST_F(CodePageTest, EveryBuiltinTextIsValidInItsLanguagesCodePage) {
  int checked = 0;
  for (int lang = 0; lang < KDS_TEXT_LANGUAGE_COUNT; ++lang) {
    const char *page = kds_texts_code_page(lang, nullptr);
    for (const ExportRef &r : all_exports()) {
      // Export names end with the language suffix; match this language's.
      static const char *const SUFFIXES[] = {
#define KDS_TEST_SUFFIX(lang) "_" #lang,
          KDS_TEXT_LANGUAGES(KDS_TEST_SUFFIX)
#undef KDS_TEST_SUFFIX
      };
      const std::string suffix = SUFFIXES[lang];
      if (r.name.size() < suffix.size() ||
          r.name.compare(r.name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const int count = r.array ? KDS_TEXT_COUNT : 1;
      for (int id = 0; id < count; ++id) {
        const std::string text = r.array ? r.array[id] : *r.single; // up to its byte 0
        if (text.empty()) continue;
        ++checked;
        const std::string where = r.name + (r.array ? "[" + std::to_string(id) + "]" : "");
        EXPECT_EQ(text.find('\xFF'), std::string::npos) << where << " holds byte 255";
        std::string utf8, back;
        ASSERT_TRUE(kdstest::to_utf8(text, page, utf8)) << where << " is not valid " << page;
        ASSERT_TRUE(kdstest::from_utf8(utf8, page, back)) << where;
        EXPECT_EQ(back, text) << where << " does not round-trip through " << page;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

} // namespace
} // namespace kds_texts_test

namespace kds_texts_test {
namespace {

// The built-in catalogs load at run time as they are and give the very texts
// the build put into the library: the generator and the loader agree.
TEST_F(CodePageTest, BuiltinCatalogsLoadAsTheBuiltinTexts) {
  const std::vector<std::string> builtin = snapshot_texts();
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(KDS_TEXTS_BUILTIN_CATALOG_DIR)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    const LoadResult r = load_file(entry.path().string());
    ASSERT_TRUE(r.ok) << r.error;
    // Each file has "base": "empty": what it sets equals the built-in text,
    // and everything else is empty.
    const std::vector<const char *> loaded = snapshot_pointers();
    ASSERT_EQ(loaded.size(), builtin.size());
    int set = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      const unsigned char first = static_cast<unsigned char>(loaded[i][0]);
      if (first == 0 || first == 0xFF) continue;
      ++set;
      EXPECT_EQ(view(loaded[i]), builtin[i]) << entry.path() << " text " << i;
    }
    EXPECT_GT(set, 0) << entry.path();
  }
  EXPECT_EQ(files, KDS_TEXT_LANGUAGE_COUNT + 1); // the languages and the language names
}

} // namespace
} // namespace kds_texts_test
