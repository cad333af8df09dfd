// The exported tables: present under their C names, never null, and holding
// the built-in texts from load time on.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "texts_test_util.h"

namespace kds_texts_test {
namespace {

#if defined(_WIN32)
// The DLL the test program has loaded, and its exports by name.
void *open_loaded_library() { return reinterpret_cast<void *>(GetModuleHandleA("kds_texts.dll")); }
void *find_export(void *lib, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void close_library(void *) {}
const char *library_error() { return "kds_texts.dll is not loaded"; }
#else
void *open_loaded_library() { return dlopen(KDS_TEXTS_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD); }
void *find_export(void *lib, const char *name) { return dlsym(lib, name); }
void close_library(void *lib) { dlclose(lib); }
const char *library_error() { return dlerror(); }
#endif

class ExportsTest : public TextsTest {};

TEST(ExportsAtStartup, NoPointerIsNullBeforeAnyCall) {
  // Runs before any test fixture has called kds_texts_reset().
  EXPECT_EQ(first_null_export(), "");
  EXPECT_EQ(view(texte_brd[500]), "Zeit");
}

// What a reader that binds the library by name sees, in the same order as
// snapshot_texts(). This test program reads the exports directly as well, so
// the toolchain may have given it copies of them: both must stay in step.
std::vector<std::string> texts_bound_by_name(void *lib) {
  std::vector<std::string> all;
  for (const ExportRef &r : all_exports()) {
    void *sym = find_export(lib, r.name.c_str());
    if (!sym) {
      ADD_FAILURE() << "not exported: " << r.name;
      return all;
    }
    const char **p = static_cast<const char **>(sym);
    for (int i = 0; i < (r.array ? KDS_TEXT_COUNT : 1); ++i)
      all.push_back(p[i] ? view(p[i]) : std::string("<null>"));
  }
  return all;
}

TEST_F(ExportsTest, ReadersBindingByNameSeeTheSameTexts) {
  void *lib = open_loaded_library();
  ASSERT_NE(lib, nullptr) << library_error();
  ASSERT_EQ(all_exports().size(), 8u * KDS_TEXT_LANGUAGE_COUNT); // eight families a language
  EXPECT_EQ(texts_bound_by_name(lib), snapshot_texts()) << "built-in";
  ASSERT_TRUE(
      parse(catalog(R"("gbr": {"texte": {"500": "Clock"}, "co_lost": "Gone"})", "empty")).ok);
  EXPECT_EQ(texts_bound_by_name(lib), snapshot_texts()) << "after a load";
  kds_texts_reset();
  EXPECT_EQ(texts_bound_by_name(lib), snapshot_texts()) << "after reset";
  close_library(lib);
}

TEST_F(ExportsTest, NoPointerIsNullInAnyState) {
  EXPECT_EQ(first_null_export(), "") << "built-in";
  ASSERT_TRUE(parse(catalog(R"("gbr": {"texte": {"5": "x"}})", "empty")).ok);
  EXPECT_EQ(first_null_export(), "") << "after loading over an empty base";
  ASSERT_TRUE(parse(catalog(R"("gbr": {"texte": {"5": "x"}})")).ok);
  EXPECT_EQ(first_null_export(), "") << "after loading over the built-in texts";
  kds_texts_reset();
  EXPECT_EQ(first_null_export(), "") << "after reset";
}

struct BuiltinCase {
  const char *export_name;
  int id;               // -1 for a single text
  const char *expected; // in the language's code page
};

const char *lookup(const BuiltinCase &c) {
  for (const ExportRef &r : all_exports())
    if (r.name == c.export_name) return r.array ? r.array[c.id] : *r.single;
  return nullptr;
}

TEST_F(ExportsTest, BuiltinTexts) {
  const BuiltinCase cases[] = {
      {"texte_brd", 500, "Zeit"},
      {"texte_brd", 501, "Datum"},
      {"texte_gbr", 500, "Time"},
      {"texte_usa", 501, "Date"},
      {"texte_brd", 1351, "("},
      {"texte_chn", 1352, ")"},
      {"texte_brd", 616, "ja"},
      {"texte_brd", 617, "nein"},
      {"texte_gbr", 616, "yes"},
      {"texte_gbr", 617, "no"},
      {"texte_brd", 618, "aus"},
      {"texte_brd", 619, "ein"},
      {"texte_usa", 618, "off"},
      {"texte_usa", 619, "on"},
      {"co_titel_delta_gbr", -1, "Differences between %s (%s %s) and %s (%s %s)"},
      {"co_titel_delta_brd", -1, "Unterschiede zwischen %s (%s %s) und %s (%s %s)"},
      // Converted into the language's code page at build time.
      {"month_texts_brd", 2, "M\xE4rz"},
      {"texte_rus", 500, "\xF7\xD2\xC5\xCD\xD1"},     // KOI8-R
      {"texte_chn", 501, "\xC8\xD5\xC6\xDA"},         // GBK
      {"texte_gre", 957, "\xD1\xF9\xF3\xE9\xEA\xDC"}, // cp1253
      {"texte_tur", 924,
       "T\xFCrk\xE7"
       "e"}, // cp1254
      {"texte_pol", 955, "Polski"},
      {"texte_tsc", 923,
       "\xC8"
       "e\x9Atina"},                      // cp1250
      {"texte_let", 1674, "Latvie\xF0u"}, // cp1257
      {"day_texts_kat", 6, "diumenge"},
      {"month_texts_fra", 7, "ao\xFBt"},
      // The language names of table 10: value 0 is 606, value 26 is 336.
      {"texte_fra", 606, "Allemand"},
      {"texte_ndl", 336, "Catalaans"},
      // Texts whose meaning the report does not fix have no built-in words.
      {"texte_brd", 0, ""},
      {"texte_gbr", 2047, ""},
      {"texte_brd", 417, ""},
      {"texte_gbr", 659, ""},
      {"texte_gbr", 725, ""},
      {"call_texte_brd", 500, ""},
      {"info_texte_fra", 1, ""},
      {"co_lost_gbr", -1, ""},
      {"co_titel_neu_brd", -1, ""},
  };
  for (const BuiltinCase &c : cases) {
    const char *text = lookup(c);
    ASSERT_NE(text, nullptr) << c.export_name << " " << c.id;
    EXPECT_EQ(view(text), c.expected) << c.export_name << " " << c.id;
  }
}

// The TextIds of texte that have built-in words in every language: the date
// and time of the report's first line, the two switch pairs, the frame of a
// code path, and the names of the languages (values of table 10), read from
// their catalog. Leaves the built-in texts loaded.
std::vector<int> worded_texte_ids() {
  std::vector<int> ids = {500, 501, 616, 617, 618, 619, 1351, 1352};
  const LoadResult names = load_file(KDS_TEXTS_BUILTIN_CATALOG_DIR "/language-names.json");
  EXPECT_TRUE(names.ok) << names.error;
  for (int id = 0; id < KDS_TEXT_COUNT; ++id)
    if (!view(texte_brd[id]).empty()) ids.push_back(id);
  EXPECT_EQ(ids.size(), 8u + KDS_TEXT_LANGUAGE_COUNT - 1) << "a name for each language but usa";
  kds_texts_reset();
  return ids;
}

TEST_F(ExportsTest, EveryLanguageHasExactlyTheWordedTexts) {
  const std::vector<int> worded = worded_texte_ids();
  std::vector<bool> is_worded(KDS_TEXT_COUNT);
  for (int id : worded) is_worded[std::size_t(id)] = true;
  for (const ExportRef &r : all_exports()) {
    const std::string family = r.name.substr(0, r.name.size() - 4); // "_brd" etc.
    std::size_t limit = 0;                                          // texts 0..limit-1 worded
    if (family == "day_texts") limit = 7;
    if (family == "month_texts") limit = 12;
    if (r.array) {
      for (int id = 0; id < KDS_TEXT_COUNT; ++id) {
        const bool want =
            family == "texte" ? bool(is_worded[std::size_t(id)]) : std::size_t(id) < limit;
        EXPECT_EQ(!view(r.array[id]).empty(), want) << r.name << "[" << id << "]";
      }
    } else if (family == "co_titel_delta") {
      // Six %s in the order file, date, time of each image, and no other %.
      const std::string t = view(*r.single);
      std::size_t count = 0, percent = 0;
      for (std::size_t at = 0; (at = t.find("%s", at)) != std::string::npos; at += 2) ++count;
      for (char ch : t) percent += ch == '%';
      EXPECT_EQ(count, 6u) << r.name;
      EXPECT_EQ(percent, 6u) << r.name;
      EXPECT_NE(t.find("%s (%s %s)"), std::string::npos) << r.name;
      EXPECT_LE(t.size(), 70u) << r.name << " leaves too little of the line for the file names";
    } else {
      EXPECT_EQ(view(*r.single), "") << r.name;
    }
  }
}

TEST_F(ExportsTest, WordedTextsFitWhereTheReportPrintsThem) {
  for (const ExportRef &r : all_exports()) {
    if (r.name.rfind("texte_", 0) != 0) continue;
    // Language names are printed cut and padded to 20 bytes (table 10), as
    // is text 618 (to 19, table 265) and 617 (to 20, table 451).
    for (int id : worded_texte_ids()) {
      const std::size_t width = id == 618 ? 19 : 20;
      EXPECT_LE(view(r.array[id]).size(), width)
          << r.name << "[" << id << "] " << view(r.array[id]);
    }
    // The switch words stand in table columns and are printed whole: yes/no
    // in columns of 13 (table 98) and on/off in columns of 9 (table 454), each
    // keeping a blank before the next column.
    for (int id : {616, 617})
      EXPECT_LE(view(r.array[id]).size(), 12u) << r.name << "[" << id << "]";
    for (int id : {618, 619}) EXPECT_LE(view(r.array[id]).size(), 8u) << r.name << "[" << id << "]";
    // A code path of up to 7 menu digits in its frame stays within 20 bytes.
    EXPECT_LE(view(r.array[1351]).size() + view(r.array[1352]).size() + 7, 20u) << r.name;
  }
}

} // namespace
} // namespace kds_texts_test
