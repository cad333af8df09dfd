// Helpers shared by the text library tests: the reader's view of a text, a
// table of all exports, snapshots of them, and temporary catalog files.
#ifndef KDS_TEXTS_TEST_UTIL_H
#define KDS_TEXTS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kds_texts.h"

namespace kds_texts_test {

// What the report library sees: the bytes up to the first 0 or 255.
inline std::string view(const char *text) {
  std::string s;
  for (const char *p = text; *p && static_cast<unsigned char>(*p) != 0xFF; ++p) s += *p;
  return s;
}

struct ExportRef {
  std::string name;
  const char **array;  // KDS_TEXT_COUNT entries, or null
  const char **single; // or this
};

inline const std::vector<ExportRef> &all_exports() {
  static const std::vector<ExportRef> refs = {
#define KDS_TEST_EXPORT_REFS(lang)                                                                 \
  {"texte_" #lang, texte_##lang, nullptr}, {"call_texte_" #lang, call_texte_##lang, nullptr},      \
      {"info_texte_" #lang, info_texte_##lang, nullptr},                                           \
      {"day_texts_" #lang, day_texts_##lang, nullptr},                                             \
      {"month_texts_" #lang, month_texts_##lang, nullptr},                                         \
      {"co_lost_" #lang, nullptr, &co_lost_##lang},                                                \
      {"co_titel_delta_" #lang, nullptr, &co_titel_delta_##lang},                                  \
      {"co_titel_neu_" #lang, nullptr, &co_titel_neu_##lang},
      KDS_TEXT_LANGUAGES(KDS_TEST_EXPORT_REFS)
#undef KDS_TEST_EXPORT_REFS
  };
  return refs;
}

// Every pointer of every export, in a fixed order.
inline std::vector<const char *> snapshot_pointers() {
  std::vector<const char *> all;
  for (const ExportRef &r : all_exports()) {
    if (r.array)
      all.insert(all.end(), r.array, r.array + KDS_TEXT_COUNT);
    else
      all.push_back(*r.single);
  }
  return all;
}

// Every text as the reader sees it, in the same order.
inline std::vector<std::string> snapshot_texts() {
  std::vector<std::string> all;
  for (const char *p : snapshot_pointers()) all.push_back(p ? view(p) : std::string("<null>"));
  return all;
}

// Names the first null export, or returns "".
inline std::string first_null_export() {
  for (const ExportRef &r : all_exports()) {
    if (r.single && !*r.single) return r.name;
    if (r.array)
      for (int i = 0; i < KDS_TEXT_COUNT; ++i)
        if (!r.array[i]) return r.name + "[" + std::to_string(i) + "]";
  }
  return "";
}

inline std::string write_temp_file(const std::string &name, const std::string &content) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path;
}

// A catalog with one language block.
inline std::string catalog(const std::string &language_block, const std::string &base = "builtin") {
  return R"({"format": "kds-texts", "version": 1, "base": ")" + base + R"(", "languages": {)" +
         language_block + "}}";
}

struct LoadResult {
  bool ok;
  std::string error;
};

inline LoadResult parse(const std::string &json, const char *name = "test.json") {
  char err[512];
  std::snprintf(err, sizeof err, "untouched");
  const int r = kds_texts_parse(json.data(), json.size(), name, err, sizeof err);
  return {r == 1, err};
}

inline LoadResult load_file(const std::string &path) {
  char err[512];
  const int r = kds_texts_load(path.c_str(), err, sizeof err);
  return {r == 1, err};
}

// Puts the built-in texts back after each test.
class TextsTest : public ::testing::Test {
protected:
  void SetUp() override { kds_texts_reset(); }
  void TearDown() override { kds_texts_reset(); }
};

} // namespace kds_texts_test

#endif
