// Reads a kds-texts catalog (JSON) into converted texts, ready to be put into
// the tables. Used by the library's loader and by the build-time generator.
#ifndef KDS_TEXTS_CATALOG_H
#define KDS_TEXTS_CATALOG_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kds::texts {

// One text named by a catalog, already in the report's bytes (no 0 added).
struct TextEntry {
  std::uint8_t language;
  std::uint8_t family;
  std::uint16_t id; // 0 for the single families
  std::string bytes;
};

struct Catalog {
  bool base_empty = false;        // "base": "empty"
  std::vector<TextEntry> entries; // at most one per (language, family, id)
  // Per LanguageIndex, the encoding named by the catalog's block for that
  // language as written ("bytes" when the block names none), or "" when the
  // catalog has no block for it.
  std::vector<std::string> encodings;
};

struct CatalogOptions {
  // Language index whose texts stand in, converted into each other
  // language's encoding, for every text that language leaves out; -1 for none.
  // Only the generator uses this; a loaded catalog changes just what it names.
  int fallback_language = -1;
};

// Parses and converts a whole catalog. On success fills out and returns true;
// otherwise returns false with a one-line message "name: where: what" in error.
// Throws only std::bad_alloc.
bool parse_catalog(std::string_view json, std::string_view name, const CatalogOptions &options,
                   Catalog &out, std::string &error);

// Shows control characters as ?, escapes quotes and shortens long text, so that a
// piece of input can go into a one-line message.
std::string printable(std::string_view text, std::size_t max_length = 48);

// Shows control characters as ? (for file names in messages).
std::string one_line(std::string_view text);

} // namespace kds::texts

#endif
