// Parser and converter for kds-texts catalogs: checks the whole document,
// converts every text into its language's encoding and reports the first
// problem as "name: JSON path: what is wrong".
#include "catalog.h"

#include <new>

#include <bitset>
#include <cstdio>
#include <memory>
#include <optional>

#include "encoding.h"
#include "json_dom.h"
#include "json_locate.h"
#include "text_model.h"
#include "utf8.h"

namespace kds::texts {

namespace {

namespace dom = kds::texts::json;

// Deepest nesting of arrays and objects a catalog may have.
constexpr std::size_t MAX_JSON_DEPTH = 1024;

// Thrown by fail from anywhere inside CatalogParser and caught only in parse_catalog, which joins
// name, path and problem into "name: path: problem". The path is a JSON path such as
// $.languages.brd.texte["12"].
struct CatalogError {
  std::string path;
  std::string problem;
};

// Being [[noreturn]] lets callers write "if (...) fail(...)" with nothing after it. The throw
// unwinds the whole parse, so only the first problem found is reported.
[[noreturn]] void fail(std::string path, std::string problem) {
  throw CatalogError{std::move(path), std::move(problem)};
}

} // namespace

namespace {

// Keys of 1 to 48 characters that start with a letter or underscore and go on with letters, digits
// or underscores pass. member_path shows those in dot form: "brd" gives $.languages.brd, while
// "12" or "a b" do not pass.
bool is_identifier(std::string_view key) {
  if (key.empty() || key.size() > 48) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// For example, base "$.languages" with key "x-y" gives $.languages["x-y"]. The key goes through
// printable, so control characters become ? and a long key is shortened.
std::string member_path(const std::string &base, std::string_view key) {
  if (is_identifier(key)) return base + "." + std::string(key);
  return base + "[\"" + printable(key) + "\"]";
}

// Always uses the bracket form, so a TextId shows as texte["12"] and never in dot form.
std::string index_path(const std::string &base, std::string_view key) {
  return base + "[\"" + printable(key) + "\"]";
}

// Gives the "found ..." half of type messages, so the user sees the value that was actually
// written.
std::string describe(dom::element e) {
  switch (e.type()) {
  case dom::element_type::ARRAY: return "an array";
  case dom::element_type::OBJECT: return "an object";
  case dom::element_type::INT64: return "the number " + std::to_string(int64_t(e.get_int64()));
  case dom::element_type::UINT64: return "the number " + std::to_string(uint64_t(e.get_uint64()));
  case dom::element_type::DOUBLE: {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", double(e.get_double()));
    std::string n = buf;
    // %.15g prints 3.0 as "3", which becomes "3.0". 1e20 prints as "1e+20" and inf or nan contain
    // 'n', so those are left as they are.
    if (n.find_first_of(".eEn") == std::string::npos) n += ".0"; // show it is not an integer
    return "the number " + n;
  }
  case dom::element_type::STRING:
    return "the string \"" + printable(std::string_view(e.get_string())) + "\"";
  case dom::element_type::BOOL: return bool(e.get_bool()) ? "true" : "false";
  case dom::element_type::NULL_VALUE: return "null";
  }
  return "an unknown value";
}

dom::object expect_object(dom::element e, const std::string &path) {
  if (e.type() != dom::element_type::OBJECT) fail(path, "expected an object, found " + describe(e));
  return dom::object(e.get_object());
}

std::string_view expect_string(dom::element e, const std::string &path) {
  if (e.type() != dom::element_type::STRING) fail(path, "expected a string, found " + describe(e));
  return std::string_view(e.get_string());
}

// "0".."2047", plain decimal without sign or leading zeros.
int parse_text_id(std::string_view key, const std::string &path) {
  // An empty key fails the digit test. "00" fails the leading-zero test. For "123456789012" the
  // value is built from its first 5 digits only (12345, so the int cannot overflow), and the
  // length test (> 4) then refuses it as out of range.
  bool digits = !key.empty();
  for (char c : key) digits = digits && c >= '0' && c <= '9';
  if (!digits) fail(path, "TextId must be a decimal number 0..2047");
  if (key.size() > 1 && key[0] == '0') fail(path, "TextId must be written without leading zeros");
  int id = 0;
  for (char c : key.substr(0, 5)) id = id * 10 + (c - '0');
  if (key.size() > 4 || id >= TEXT_COUNT)
    fail(path, "TextId " + printable(key) + " is out of range 0..2047");
  return id;
}

// A control character (U+0001..U+001F, U+007F) in a text would split a
// report line or send an escape sequence to a terminal: a text may hold none.
// U+0000 ends a text, as byte 255 does, and has rules of its own.
void refuse_controls(std::string_view utf8, const std::string &path) {
  // Counts characters, not bytes, so positions in the message are 1-based character numbers. At
  // most NAMED characters are named and the rest are summed up: seven controls end in "and 2
  // more". U+0000 is passed over and left to the encoder.
  constexpr int NAMED = 5;
  std::string named;
  int count = 0;
  std::size_t character = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++character) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(utf8.substr(pos), cp);
    // Stops checking here, even if controls were already found. The encoder's conversion then
    // reports the invalid UTF-8 instead.
    if (len == 0) return; // the conversion names bad UTF-8
    pos += len;
    if (!((cp > 0 && cp < 0x20) || cp == 0x7F)) continue;
    if (count < NAMED)
      named += (count ? ", " : "") + describe_character(cp) + " at character " +
               std::to_string(character + 1);
    ++count;
  }
  if (count == 0) return;
  if (count > NAMED) named += " and " + std::to_string(count - NAMED) + " more";
  fail(path, named + (count == 1 ? " is a control character" : " are control characters") +
                 ", which a report line may not hold (none below U+0020, nor U+007F)");
}

// Joins LANGUAGE_NAMES in LanguageIndex order as "a, b, ... y or z", for the unknown-language
// message.
std::string language_list() {
  std::string s;
  for (int i = 0; i < LANGUAGE_COUNT; ++i) {
    if (i) s += i + 1 == LANGUAGE_COUNT ? " or " : ", ";
    s += LANGUAGE_NAMES[i];
  }
  return s;
}

// Writes entries and encodings into out_ as it goes. out_ is the local result in parse_catalog, so
// a throw discards all partial work. encoders_ holds one encoder per language that has a block,
// opened when that block is parsed.
class CatalogParser {
public:
  CatalogParser(const CatalogOptions &options, Catalog &out) : options_(options), out_(out) {}

  // Collects the root keys first and checks them afterwards in a fixed order: format, version,
  // unknown key, base, languages. A duplicate key fails at once, during collection. Only the first
  // unknown key is remembered, and it is reported after the format check so that some other JSON
  // file fails on its format.
  void parse_root(dom::element root) {
    const std::string path = "$";
    dom::object obj = expect_object(root, path);
    std::optional<dom::element> format, version, base, languages;
    std::optional<std::string_view> unknown;
    for (auto [key, value] : obj) {
      std::optional<dom::element> *slot = key == "format"      ? &format
                                          : key == "version"   ? &version
                                          : key == "base"      ? &base
                                          : key == "languages" ? &languages
                                                               : nullptr;
      if (!slot) {
        if (!unknown) unknown = key;
        continue;
      }
      if (*slot) fail(member_path(path, key), "key appears twice");
      *slot = value;
    }

    // format and version first, so that some other JSON file is named as such.
    if (!format) fail(path, "missing required key \"format\" (expected \"kds-texts\")");
    if (format->type() != dom::element_type::STRING ||
        std::string_view(format->get_string()) != "kds-texts")
      fail("$.format", "expected \"kds-texts\", found " + describe(*format));
    if (!version) fail(path, "missing required key \"version\" (expected 1)");
    // Accepts 1 stored as either signed or unsigned. The double 1.0 is refused and shown as "the
    // number 1.0".
    const bool is_one =
        (version->type() == dom::element_type::INT64 && int64_t(version->get_int64()) == 1) ||
        (version->type() == dom::element_type::UINT64 && uint64_t(version->get_uint64()) == 1);
    if (!is_one) fail("$.version", "expected the integer 1, found " + describe(*version));
    if (unknown)
      fail(member_path(path, *unknown),
           "unknown key (expected format, version, base or languages)");

    // With no "base" key, out_.base_empty keeps its default false, the same as "builtin".
    if (base) {
      const std::string_view b = expect_string(*base, "$.base");
      if (b == "empty")
        out_.base_empty = true;
      else if (b == "builtin")
        out_.base_empty = false;
      else
        fail("$.base", "expected \"builtin\" or \"empty\", found " + describe(*base));
    }

    if (languages) {
      const std::string lpath = "$.languages";
      // Catches a language named twice in the same object, one bit per LanguageIndex.
      std::bitset<LANGUAGE_COUNT> seen;
      for (auto [key, value] : expect_object(*languages, lpath)) {
        const std::string path_l = member_path(lpath, key);
        const int lang = language_index(key);
        if (lang < 0)
          fail(path_l,
               "unknown language \"" + printable(key) + "\" (expected " + language_list() + ")");
        if (seen[lang]) fail(path_l, "language appears twice");
        seen[lang] = true;
        parse_language(lang, value, path_l);
      }
    }
    // Runs only after every language block is parsed, because it needs the full list of entries to
    // know which slots are already filled.
    if (options_.fallback_language >= 0) add_fallbacks();
  }

private:
  // utf8 is a view into the DOM tree owned by parse_catalog. The tree outlives the parser, so the
  // view stays valid until add_fallbacks has read it.
  struct FallbackSource {
    std::uint8_t family;
    std::uint16_t id;
    std::string_view utf8; // points into the parsed document
    std::string path;
  };

  // A block without "encoding" uses "bytes". The encoder is opened before any text of the block is
  // converted, and a failure names path.encoding. Families are handled in family order, not
  // document order, so with several problems the first family in that order is the one reported.
  void parse_language(int lang, dom::element value, const std::string &path) {
    dom::object obj = expect_object(value, path);
    std::optional<dom::element> encoding;
    std::optional<dom::element> families[FAMILY_COUNT];
    for (auto [key, member] : obj) {
      const int family = family_index(key);
      std::optional<dom::element> *slot = family >= 0         ? &families[family]
                                          : key == "encoding" ? &encoding
                                                              : nullptr;
      if (!slot)
        fail(member_path(path, key),
             "unknown key (expected encoding, texte, call_texte, info_texte, day_texts, "
             "month_texts, co_lost, co_titel_delta or co_titel_neu)");
      if (*slot) fail(member_path(path, key), "key appears twice");
      *slot = member;
    }

    std::string_view encoding_name = "bytes";
    if (encoding) encoding_name = expect_string(*encoding, path + ".encoding");
    out_.encodings[lang] = std::string(encoding_name);
    std::string problem;
    encoders_[lang] = TextEncoder::open(encoding_name, problem);
    if (!encoders_[lang]) fail(path + ".encoding", problem);

    for (int family = 0; family < FAMILY_COUNT; ++family) {
      if (!families[family]) continue;
      const std::string path_f = path + "." + std::string(FAMILY_NAMES[family]);
      // A single family is one string, stored under id 0.
      if (!is_array_family(family)) {
        add_text(lang, family, 0, expect_string(*families[family], path_f), path_f);
        continue;
      }
      std::bitset<TEXT_COUNT> seen;
      for (auto [key, text] : expect_object(*families[family], path_f)) {
        const std::string path_t = index_path(path_f, key);
        const int id = parse_text_id(key, path_t);
        if (seen[id]) fail(path_t, "TextId appears twice");
        seen[id] = true;
        add_text(lang, family, id, expect_string(text, path_t), path_t);
      }
    }
  }

  // Controls are checked before conversion, so their message wins over a conversion problem in the
  // same text. The entry is stored only after its conversion succeeds.
  void add_text(int lang, int family, int id, std::string_view utf8, const std::string &path) {
    TextEntry entry{std::uint8_t(lang), std::uint8_t(family), std::uint16_t(id), {}};
    refuse_controls(utf8, path);
    std::string problem;
    if (!encoders_[lang]->convert(utf8, entry.bytes, problem)) fail(path, problem);
    out_.entries.push_back(std::move(entry));
    // Keeps the UTF-8 source, not the converted bytes, so add_fallbacks can convert it into each
    // other language's encoding.
    if (lang == options_.fallback_language)
      fallback_sources_.push_back({std::uint8_t(family), std::uint16_t(id), utf8, path});
  }

  // For each language other than the fallback one, adds every fallback text that language leaves
  // out. A language with no block gets a "bytes" encoder, but its encodings entry stays "".
  // Example: with fallback brd, if usa has no block, brd's texte["5"] is stored for usa as bytes,
  // and a character above U+00FF fails with "(as the fallback text for usa)". Each source has a
  // distinct (family, id), so no slot gets two entries.
  void add_fallbacks() {
    std::vector<bool> present(SLOT_COUNT);
    for (const TextEntry &e : out_.entries) present[slot_index(e.language, e.family, e.id)] = true;
    for (int lang = 0; lang < LANGUAGE_COUNT; ++lang) {
      if (lang == options_.fallback_language) continue;
      if (!encoders_[lang]) {
        std::string problem;
        encoders_[lang] = TextEncoder::open("bytes", problem);
      }
      for (const FallbackSource &src : fallback_sources_) {
        if (present[slot_index(lang, src.family, src.id)]) continue;
        TextEntry entry{std::uint8_t(lang), src.family, src.id, {}};
        std::string problem;
        if (!encoders_[lang]->convert(src.utf8, entry.bytes, problem))
          fail(src.path,
               problem + " (as the fallback text for " + std::string(LANGUAGE_NAMES[lang]) + ")");
        out_.entries.push_back(std::move(entry));
      }
    }
  }

  // References: the parser must not outlive the options or the Catalog. parse_catalog uses it only
  // as a temporary.
  const CatalogOptions &options_;
  Catalog &out_;
  std::unique_ptr<TextEncoder> encoders_[LANGUAGE_COUNT];
  std::vector<FallbackSource> fallback_sources_;
};

} // namespace

std::string one_line(std::string_view text) { return message_text(text); }

// Steps back from max_length while the byte there is a UTF-8 continuation byte, so the cut falls
// on the start of a character. With a limit of 48 and a two-byte character at bytes 47..48,
// text[48] is a continuation byte, so 47 bytes are kept and "..." is appended.
std::string printable(std::string_view text, std::size_t max_length) {
  bool cut = false;
  if (text.size() > max_length) {
    std::size_t n = max_length;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n; // whole characters
    text = text.substr(0, n);
    cut = true;
  }
  std::string out = message_text(text, true);
  if (cut) out += "...";
  return out;
}

// out is assigned only after the whole catalog has parsed and converted. On any failure it keeps
// its earlier contents.
bool parse_catalog(std::string_view json, std::string_view name, const CatalogOptions &options,
                   Catalog &out, std::string &error) {
  const std::string shown_name = one_line(name);
  // Editors on some systems put a byte order mark in front of UTF-8 files.
  if (json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);

  // The syntax check names the line and column of the first error; the tree
  // is built only from a document that passes it.
  if (const auto where = find_json_syntax_error(json, MAX_JSON_DEPTH)) {
    error = shown_name + ": line " + std::to_string(where->line) + ", column " +
            std::to_string(where->column) + ": invalid JSON: " + where->what;
    return false;
  }
  // The tree must live until the parse ends, because string views in FallbackSource point into it.
  dom::Node tree;
  std::string problem;
  if (!dom::parse(json, tree, problem)) {
    error = shown_name + ": invalid JSON: " + problem;
    return false;
  }
  const dom::element root(&tree);

  Catalog result;
  result.encodings.resize(LANGUAGE_COUNT);
  // Only CatalogError is caught here, so std::bad_alloc passes through to the caller.
  try {
    CatalogParser(options, result).parse_root(root);
  } catch (const CatalogError &e) {
    error = shown_name + ": " + e.path + ": " + e.problem;
    return false;
  }
  out = std::move(result);
  return true;
}

} // namespace kds::texts
