// Shape of the text tables: languages, families and how a (language, family,
// TextId) triple maps to one slot of a flat table. Shared by the library, the
// catalog parser and the build-time generator.
#ifndef KDS_TEXTS_TEXT_MODEL_H
#define KDS_TEXTS_TEXT_MODEL_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "kds_texts.h"

namespace kds::texts {

inline constexpr int LANGUAGE_COUNT = KDS_TEXT_LANGUAGE_COUNT;
inline constexpr int TEXT_COUNT = KDS_TEXT_COUNT;

// Families 0..4 are arrays of TEXT_COUNT texts, 5..7 hold a single text.
enum Family : int {
#define KDS_FAMILY_ENUMERATOR(name, tag, _) tag,
  KDS_TEXT_FAMILIES(KDS_FAMILY_ENUMERATOR, )
#undef KDS_FAMILY_ENUMERATOR
};
#define KDS_FAMILY_ONE(name, tag, _) +1
inline constexpr int ARRAY_FAMILY_COUNT = 0 KDS_TEXT_ARRAY_FAMILIES(KDS_FAMILY_ONE, );
inline constexpr int FAMILY_COUNT = 0 KDS_TEXT_FAMILIES(KDS_FAMILY_ONE, );
#undef KDS_FAMILY_ONE

inline constexpr bool is_array_family(int family) { return family < ARRAY_FAMILY_COUNT; }

// Suffixes in LanguageIndex order, as used in export names and catalog keys.
inline constexpr std::string_view LANGUAGE_NAMES[LANGUAGE_COUNT] = {
#define KDS_LANGUAGE_NAME(lang) #lang,
    KDS_TEXT_LANGUAGES(KDS_LANGUAGE_NAME)
#undef KDS_LANGUAGE_NAME
};

inline constexpr std::string_view FAMILY_NAMES[FAMILY_COUNT] = {
#define KDS_FAMILY_NAME(name, tag, _) #name,
    KDS_TEXT_FAMILIES(KDS_FAMILY_NAME, )
#undef KDS_FAMILY_NAME
};

// The code page of each language's built-in texts, in LanguageIndex order:
// the name iconv knows it by and its Windows code page number. A text ends at
// its first byte 0 or 255, so no code page may write a letter of the language
// as either byte: this is why Russian is KOI8-R (where only the capital hard
// sign, never used in the built-in wording, is byte 255) and not cp1251 (where
// the common letter U+044F is byte 255).
struct CodePage {
  std::string_view iconv_name;
  int windows_number;
  std::string_view language; // the suffix of the row's language
};
inline constexpr CodePage BUILTIN_CODE_PAGES[] = {
    {"CP1252", 1252, "brd"}, {"CP1252", 1252, "usa"}, {"CP1252", 1252, "fra"},
    {"CP1252", 1252, "gbr"}, {"CP1252", 1252, "spa"}, {"CP1252", 1252, "itl"},
    {"CP1252", 1252, "ndl"}, {"CP1252", 1252, "por"}, {"CP1252", 1252, "fin"},
    {"CP1250", 1250, "tsc"}, {"CP1252", 1252, "dan"}, {"CP1252", 1252, "swe"},
    {"CP1252", 1252, "nor"}, {"CP1254", 1254, "tur"}, {"CP1252", 1252, "tlk"},
    {"CP1250", 1250, "pol"}, {"CP1250", 1250, "hun"}, {"KOI8-R", 20866, "rus"},
    {"CP1253", 1253, "gre"}, {"CP1250", 1250, "slo"}, {"CP1250", 1250, "cro"},
    {"GBK", 936, "chn"},     {"CP1257", 1257, "lit"}, {"CP1257", 1257, "let"},
    {"CP1257", 1257, "est"}, {"CP1250", 1250, "slw"}, {"CP1252", 1252, "kat"},
};
// One row per language, in the order of KDS_TEXT_LANGUAGES: a missing or
// misplaced row fails the build.
static_assert(std::size(BUILTIN_CODE_PAGES) == std::size_t(LANGUAGE_COUNT),
              "one code page row per language");
static_assert(
    [] {
      for (int i = 0; i < LANGUAGE_COUNT; ++i)
        if (BUILTIN_CODE_PAGES[i].language != LANGUAGE_NAMES[i]) return false;
      return true;
    }(),
    "code page rows in LanguageIndex order");

// Index of a language suffix, or -1.
inline int language_index(std::string_view name) {
  for (int i = 0; i < LANGUAGE_COUNT; ++i)
    if (LANGUAGE_NAMES[i] == name) return i;
  return -1;
}

// Index of a family name, or -1.
inline int family_index(std::string_view name) {
  for (int i = 0; i < FAMILY_COUNT; ++i)
    if (FAMILY_NAMES[i] == name) return i;
  return -1;
}

// Flat slot layout: per language the five arrays one after the other, then
// the three single texts.
inline constexpr std::size_t SLOTS_PER_LANGUAGE =
    std::size_t{ARRAY_FAMILY_COUNT} * TEXT_COUNT + (FAMILY_COUNT - ARRAY_FAMILY_COUNT);
inline constexpr std::size_t SLOT_COUNT = SLOTS_PER_LANGUAGE * LANGUAGE_COUNT;

// id is ignored (must be 0) for the single families.
inline constexpr std::size_t slot_index(int language, int family, int id) {
  const std::size_t base = std::size_t(language) * SLOTS_PER_LANGUAGE;
  if (is_array_family(family)) return base + std::size_t(family) * TEXT_COUNT + std::size_t(id);
  return base + std::size_t{ARRAY_FAMILY_COUNT} * TEXT_COUNT +
         std::size_t(family - ARRAY_FAMILY_COUNT);
}

// One built-in text, as emitted by the generator. bytes holds size bytes
// followed by a 0.
struct BuiltinText {
  std::uint8_t language;
  std::uint8_t family;
  std::uint16_t id;
  const char *bytes;
};

// BUILTIN_TEXTS and BUILTIN_TEXT_COUNT are defined, constexpr, by the generated
// builtin_texts.inc (in the build directory), which texts.cpp includes.

} // namespace kds::texts

#endif
