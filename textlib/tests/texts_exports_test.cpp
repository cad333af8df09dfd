// The exported tables: present under their C names, never null, and holding
// the built-in texts from load time on.
#include <dlfcn.h>

#include "texts_test_util.h"

namespace kds_texts_test {
namespace {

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
    void *sym = dlsym(lib, r.name.c_str());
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
  void *lib = dlopen(KDS_TEXTS_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << dlerror();
  ASSERT_EQ(all_exports().size(), 216u);
  EXPECT_EQ(texts_bound_by_name(lib), snapshot_texts()) << "built-in";
  ASSERT_TRUE(parse(catalog(R"("gbr": {"texte": {"500": "Clock"}, "co_lost": "Gone"})", "empty")).ok);
  EXPECT_EQ(texts_bound_by_name(lib), snapshot_texts()) << "after a load";
  kds_texts_reset();
  EXPECT_EQ(texts_bound_by_name(lib), snapshot_texts()) << "after reset";
  dlclose(lib);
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
  int id;  // -1 for a single text
  const char *expected;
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
      {"texte_gbr", 1352, ")"},
      {"texte_brd", 416, ","},
      {"texte_brd", 417, "?"},
      {"texte_usa", 415, "."},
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
      {"co_lost_gbr", -1, "Lost"},
      {"co_titel_neu_brd", -1, "Neu"},
      // Converted into the language's code page at build time.
      {"month_texts_brd", 2, "M\xE4rz"},
      // Ids the catalog does not name are empty.
      {"texte_brd", 0, ""},
      {"texte_gbr", 2047, ""},
      {"call_texte_brd", 500, ""},
      {"info_texte_fra", 1, ""},
  };
  for (const BuiltinCase &c : cases) {
    const char *text = lookup(c);
    ASSERT_NE(text, nullptr) << c.export_name << " " << c.id;
    EXPECT_EQ(view(text), c.expected) << c.export_name << " " << c.id;
  }
}

}  // namespace
}  // namespace kds_texts_test
