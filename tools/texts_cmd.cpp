// kdsreport texts list | texts check: every text the report can print, where
// and in how many bytes; and a catalog checked against that list.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_io.h"
#include "command_line.h"
#include "describe/describe.h"
#include "kds_texts.h"
#include "options.h"
#include "subcommands.h"
#include "utf8.h"
#include "words.h"
#include "encoding.h"

namespace kdsreport {

namespace {

constexpr int LANGUAGES = KDS_TEXT_LANGUAGE_COUNT;

using kds::PlaceKind;
using kds::PrintedFamily;
using kds::TextPlace;
using kds::describe::json_string;
using kds::texts::code_page_to_utf8;
using kds::texts::TextEncoder;
using kdsreport::Exit;

// Asks the library twice: a null buffer of size 0 yields the number of places, then the filled
// vector is cut to the count the second call returns. The stable sort orders places by family,
// TextId and ItemCode, keeping the library's order among equal keys; run_list's JSON grouping
// needs places of one text to be adjacent.
std::vector<TextPlace> all_places() {
  int n = kds::collect_text_places(nullptr, 0);
  std::vector<TextPlace> places(static_cast<std::size_t>(n));
  n = kds::collect_text_places(places.data(), n);
  places.resize(static_cast<std::size_t>(n));
  std::stable_sort(places.begin(), places.end(), [](const TextPlace &a, const TextPlace &b) {
    if (a.family != b.family) return a.family < b.family;
    if (a.text_id != b.text_id) return a.text_id < b.text_id;
    return a.item_code < b.item_code;
  });
  return places;
}

// The single families' cases are generated from KDS_TEXT_SINGLE_FAMILIES, each named by the
// macro's first argument; a value outside the enum falls back to "texte".
const char *family_name(PrintedFamily family) {
  switch (family) {
  case PrintedFamily::TEXTE: return "texte";
#define KDSREPORT_FAMILY_NAME(name, tag, _)                                                        \
  case PrintedFamily::tag: return #name;
    KDS_TEXT_SINGLE_FAMILIES(KDSREPORT_FAMILY_NAME, )
#undef KDSREPORT_FAMILY_NAME
  }
  return "texte";
}

const char *kind_name(PlaceKind kind) {
  switch (kind) {
  case PlaceKind::LABEL: return "label";
  case PlaceKind::HEADING: return "column heading";
  case PlaceKind::ROW_TEXT: return "row text";
  case PlaceKind::VALUE_TEXT: return "value text";
  case PlaceKind::PATH_FRAME: return "code path frame";
  case PlaceKind::CHARACTER: return "one character";
  case PlaceKind::TITLE: return "difference report title";
  }
  return "";
}

// "texte 725" or "co_titel_delta".
std::string text_name(const TextPlace &p) {
  // A single family holds one text, so its name alone identifies it.
  if (p.family != PrintedFamily::TEXTE) return family_name(p.family);
  return "texte " + std::to_string(p.text_id);
}

// "ItemCode 44 column heading", "ItemCode 45 value text of TableId 10 for value 3".
std::string place_name(const TextPlace &p) {
  // One-character and title places carry no ItemCode, so they are named without one; a null note
  // gives an empty name after the colon.
  switch (p.kind) {
  case PlaceKind::CHARACTER: return std::string("one character: ") + (p.note ? p.note : "");
  case PlaceKind::TITLE: return kind_name(p.kind);
  default: break;
  }
  std::string s = "ItemCode " + std::to_string(p.item_code) + " " + kind_name(p.kind);
  if (p.kind == PlaceKind::VALUE_TEXT) {
    s += " of TableId " + std::to_string(p.table_id);
    // Index 2 is named only when the place is bound to one value of it rather than to any.
    if (p.index2 != kds::ANY_INDEX2) s += " at index 2 = " + std::to_string(p.index2);
    s += p.other_values ? std::string(" for any other value")
                        : " for value " + std::to_string(p.value);
  }
  return s;
}

// Any format other than "tsv" gives JSON. The whole list is built in memory and written in one
// call, so a failed write gives Exit::not_written and nothing else is reported.
Exit run_list(const std::string &format) {
  std::vector<TextPlace> places = all_places();
  std::ostringstream out;
  if (format == "tsv") {
    out << "family\ttext_id\tplace\twidth\tpath\tcolumn\n";
    for (const TextPlace &p : places) {
      out << family_name(p.family) << '\t';
      // Single families leave text_id empty so that every row keeps six tab-separated fields.
      if (p.family == PrintedFamily::TEXTE) out << p.text_id;
      out << '\t' << place_name(p) << '\t';
      // A width of 0 means the place prints the whole text: "whole" here, null in JSON.
      if (p.width == 0)
        out << "whole";
      else
        out << int(p.width);
      out << '\t' << p.path << '\t';
      if (p.column != 0) out << int(p.column);
      out << '\n';
    }
  } else {
    out << "[\n";
    // Each run of places sharing family and TextId becomes one object with a "places" array.
    // Example: three places of texte 725 followed by one of texte 726 give two objects, the first
    // listing three places.
    for (std::size_t k = 0; k < places.size();) {
      const TextPlace &first = places[k];
      out << "  {\"family\": " << json_string(family_name(first.family)) << ", \"text_id\": ";
      if (first.family == PrintedFamily::TEXTE)
        out << first.text_id;
      else
        out << "null";
      out << ", \"places\": [\n";
      std::size_t j = k;
      for (; j < places.size() && places[j].family == first.family &&
             places[j].text_id == first.text_id;
           ++j) {
        const TextPlace &p = places[j];
        out << (j == k ? "    " : ",\n    ") << "{\"place\": " << json_string(place_name(p))
            << ", \"kind\": " << json_string(kind_name(p.kind)) << ", \"item_code\": ";
        // Places with no ItemCode (NO_PLACE_ITEM) get null rather than the marker's number.
        if (p.item_code == kds::NO_PLACE_ITEM)
          out << "null";
        else
          out << p.item_code;
        if (p.kind == PlaceKind::VALUE_TEXT) {
          out << ", \"table_id\": " << p.table_id << ", \"value\": ";
          if (p.other_values)
            out << "\"other\"";
          else
            out << p.value;
          if (p.index2 != kds::ANY_INDEX2) out << ", \"index2\": " << p.index2;
        }
        out << ", \"width\": ";
        if (p.width == 0)
          out << "null";
        else
          out << int(p.width);
        // An empty path leaves the key out of the object.
        if (p.path[0] != '\0') out << ", \"path\": " << json_string(p.path);
        if (p.column != 0) out << ", \"column\": " << int(p.column);
        out << "}";
      }
      // A comma follows every object except the last, because j has then reached the end of
      // places.
      out << "\n  ]}" << (j < places.size() ? ",\n" : "\n");
      k = j;
    }
    out << "]\n";
  }
  return write_out(out.str(), "the list") ? Exit::ok : Exit::not_written;
}

// ---- texts check ----

// The bytes of a text up to its end byte.
std::string_view text_bytes(const char *text) {
  // A text ends at its first NUL or byte 255, whichever comes first; null gives an empty view.
  // Example: "AB\xFFCD" gives "AB".
  if (text == nullptr) return {};
  std::size_t n = 0;
  while (text[n] != '\0' && static_cast<unsigned char>(text[n]) != 255) ++n;
  return std::string_view(text, n);
}

// The table holds the addresses of the exported pointers, not their values, and dereferences them
// per call, so a text replaced by kds_texts_load is seen. The family's index is its distance after
// TEXTE, which requires the single families to follow TEXTE in the same order as the macro list;
// TEXTE itself and out-of-range values give null. lang is not checked and must be below LANGUAGES.
const char *single_text(PrintedFamily family, int lang) {
  // Per language, the exports of the single families in PrintedFamily order
  // (after TEXTE), read when asked: a catalog load replaces them.
#define KDSREPORT_ONE(name, tag, _) +1
  // Each family expands to "+1", so SINGLES is 0 plus one per single family.
  constexpr int SINGLES = 0 KDS_TEXT_SINGLE_FAMILIES(KDSREPORT_ONE, );
#undef KDSREPORT_ONE
  const char *const *const singles[LANGUAGES][SINGLES] = {
#define KDSREPORT_SINGLE(name, tag, lang) &name##_##lang,
#define KDSREPORT_SINGLES(lang)           {KDS_TEXT_SINGLE_FAMILIES(KDSREPORT_SINGLE, lang)},
      KDS_TEXT_LANGUAGES(KDSREPORT_SINGLES)
#undef KDSREPORT_SINGLES
#undef KDSREPORT_SINGLE
  };
  int i = int(family) - int(PrintedFamily::TEXTE) - 1;
  if (i < 0 || i >= SINGLES) return nullptr;
  return *singles[lang][i];
}

// Only id is range-checked; lang must be a valid language index. The array pointers are read per
// call, as in single_text.
const char *texte_text(int lang, int id) {
  const char *const *const arrays[LANGUAGES] = {
#define KDSREPORT_TEXTE(lang) texte_##lang,
      KDS_TEXT_LANGUAGES(KDSREPORT_TEXTE)
#undef KDSREPORT_TEXTE
  };
  if (id < 0 || id >= KDS_TEXT_COUNT) return nullptr;
  return arrays[lang][id];
}

std::string_view loaded_text(const TextPlace &p, int lang) {
  if (p.family == PrintedFamily::TEXTE) return text_bytes(texte_text(lang, p.text_id));
  return text_bytes(single_text(p.family, lang));
}

// What the catalog file says about one language: its encoding and its texts
// as UTF-8 strings, per family and TextId (-1 for the single families).
struct CatalogText {
  // The catalog's family key; id is -1 for a single family, else the TextId key converted with
  // atoi.
  std::string family;
  int id;
  std::string utf8;
};

struct CatalogLanguage {
  int language;
  // "bytes" when the language gives no encoding key.
  std::string encoding = "bytes";
  std::vector<CatalogText> texts;
};

// ordered_json keeps document order, so findings follow the catalog. Parsing with exceptions off
// returns a discarded value on bad JSON. A stream failure other than end of file is reported
// first. A root without an object "languages" is accepted and yields no languages.
bool read_catalog_languages(const std::string &path, std::vector<CatalogLanguage> &out,
                            std::string &error) {
  // The catalog has passed kds_texts_load; this reads its texts in document order.
  std::ifstream in(path, std::ios::binary);
  const nlohmann::ordered_json root = nlohmann::ordered_json::parse(in, nullptr, false);
  if (!in.good() && !in.eof()) {
    error = path + ": cannot read the catalog";
    return false;
  }
  if (root.is_discarded()) {
    error = path + ": not valid JSON";
    return false;
  }
  if (!root.is_object() || !root.contains("languages") || !root["languages"].is_object())
    return true;
  for (const auto &[key, value] : root["languages"].items()) {
    CatalogLanguage lang;
    lang.language = -1;
    // Unknown language keys, and languages whose value is not an object, are skipped.
    for (int k = 0; k < LANGUAGES; ++k)
      if (language_suffix(k) == key) lang.language = k;
    if (lang.language < 0 || !value.is_object()) continue;
    for (const auto &[family, texts] : value.items()) {
      if (family == "encoding") {
        if (texts.is_string()) lang.encoding = texts.get<std::string>();
        continue;
      }
      // A string value is a single family's text; an object maps TextIds to strings, and
      // non-string entries are skipped.
      if (texts.is_string()) {
        lang.texts.push_back({family, -1, texts.get<std::string>()});
        continue;
      }
      if (!texts.is_object()) continue;
      for (const auto &[id, text] : texts.items()) {
        if (!text.is_string()) continue;
        lang.texts.push_back({family, std::atoi(id.c_str()), text.get<std::string>()});
      }
    }
    out.push_back(std::move(lang));
  }
  return true;
}

// ASCII letters only, so encoding names compare without regard to ASCII case.
std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Each add writes one line "prefix language: finding" and counts it; the count decides the exit
// status and the closing summary.
struct Findings {
  std::string prefix; // "catalog.json: "
  int count = 0;
  std::ostringstream out;
  void add(const std::string &lang, const std::string &what) {
    out << prefix << lang << ": " << what << "\n";
    ++count;
  }
};

std::string catalog_text_name(const CatalogText &t) {
  return t.id < 0 ? t.family : t.family + " " + std::to_string(t.id);
}

// Characters outside the language's code page, or written as an end byte.
void check_characters(const CatalogLanguage &lang, Findings &findings) {
  const std::string suffix = language_suffix(lang.language);
  const std::string code_page = language_code_page(lang.language);
  std::string error;
  if (upper(lang.encoding) == "BYTES") {
    // The strings are the bytes themselves: each must be a character of the
    // code page, and no text may go on after an end byte.
    for (const CatalogText &t : lang.texts) {
      std::string bytes;
      std::size_t pos = 0;
      bool ended = false;
      while (pos < t.utf8.size()) {
        char32_t cp = 0;
        std::size_t n = kds::texts::decode_utf8(std::string_view(t.utf8).substr(pos), cp);
        if (n == 0 || cp > 0xFF) break; // the loader has refused these already
        pos += n;
        if (cp == 0 || cp == 0xFF) {
          if (pos < t.utf8.size() && !ended)
            findings.add(suffix, catalog_text_name(t) + ": ends at end byte " + std::to_string(cp) +
                                     " after " + std::to_string(bytes.size()) +
                                     " bytes; the rest is never printed");
          ended = true;
          continue;
        }
        if (!ended) bytes += static_cast<char>(cp);
      }
      std::string utf8;
      bool exact = true;
      // A failed conversion skips the text without a finding.
      if (!code_page_to_utf8(bytes, code_page, utf8, error, &exact)) continue;
      if (!exact)
        findings.add(suffix,
                     catalog_text_name(t) + ": holds a byte that is no character of " + code_page);
    }
    return;
  }
  // Any other encoding should name the language's code page; a mismatch is reported, but
  // characters are still checked against the language's own code page.
  if (upper(lang.encoding) != upper(code_page))
    findings.add(suffix, "encoding " + lang.encoding + " is not the code page of " + suffix + " (" +
                             code_page + ")");
  auto encoder = TextEncoder::open(code_page, error);
  // Without an encoder no character can be checked, so the language gets no character findings.
  if (!encoder) return;
  for (const CatalogText &t : lang.texts) {
    std::string_view s = t.utf8;
    std::size_t pos = 0;
    // Unencodable characters are collected by description, once each, and reported together in one
    // line per text.
    std::vector<std::string> missing; // characters the code page lacks, once each
    while (pos < s.size()) {
      char32_t cp = 0;
      std::size_t n = kds::texts::decode_utf8(s.substr(pos), cp);
      if (n == 0) break;
      std::string_view ch = s.substr(pos, n);
      pos += n;
      std::string bytes;
      if (!encoder->convert_exact(ch, bytes)) {
        std::string d = kds::texts::describe_character(cp);
        if (std::find(missing.begin(), missing.end(), d) == missing.end()) missing.push_back(d);
        continue;
      }
      // A character encoded as byte 0 or 255 would end the text when printed; break leaves only
      // this character's bytes, so later characters of the same text are still checked.
      for (unsigned char b : bytes)
        if (b == 0 || b == 255) {
          findings.add(suffix, catalog_text_name(t) + ": " + kds::texts::describe_character(cp) +
                                   " is written as end byte " + std::to_string(b) + " in " +
                                   code_page + " and ends the text there");
          break;
        }
    }
    if (!missing.empty()) {
      std::string list;
      for (std::size_t k = 0; k < missing.size(); ++k) list += (k ? ", " : "") + missing[k];
      findings.add(suffix, catalog_text_name(t) + ": " + list +
                               (missing.size() == 1 ? " is" : " are") + " not in " + code_page);
    }
  }
}

// Scans the loaded co_titel_delta: "%s" counts, "%%" is skipped, and any other "%x" (or a lone
// trailing "%") goes into a sorted set, reported once each. Example: "%s %s %d" gives two
// findings: only 2 %s, and %d printed as it stands.
void check_title(int lang, Findings &findings) {
  std::string_view title = text_bytes(single_text(PrintedFamily::CO_TITEL_DELTA, lang));
  int strings = 0;
  std::set<std::string> others;
  for (std::size_t k = 0; k < title.size(); ++k) {
    if (title[k] != '%') continue;
    if (k + 1 < title.size() && title[k + 1] == 's') {
      ++strings;
      ++k;
    } else if (k + 1 < title.size() && title[k + 1] == '%') {
      ++k;
    } else {
      others.insert(k + 1 < title.size() ? std::string("%") + title[k + 1] : std::string("%"));
      if (k + 1 < title.size()) ++k;
    }
  }
  const std::string suffix = language_suffix(lang);
  if (strings != 6)
    findings.add(suffix, "co_titel_delta: " + std::to_string(strings) +
                             " %s where the title fills six (file, date, time of each image)");
  for (const std::string &d : others)
    findings.add(suffix, "co_titel_delta: " + d + " is not %s or %% and is printed as it stands");
}

// Texts longer than their places allow. Places of one text with one width are
// told once, with the first place and the number of the others.
void check_widths(int lang, const std::vector<TextPlace> &places, Findings &findings) {
  const std::string suffix = language_suffix(lang);
  // The texts the code treats as before and after the code path; their lengths add to every path's
  // length.
  std::string_view before = text_bytes(texte_text(lang, 1351));
  std::string_view after = text_bytes(texte_text(lang, 1352));
  // Findings with the same message and tail (same text, limit and byte count) collapse into one
  // Cut, keeping the first place and counting the rest in more, in order of first appearance.
  struct Cut {
    std::string key;
    std::string what;
    std::string first_place;
    std::string tail;
    int more = 0;
  };
  std::vector<Cut> cuts;
  auto note = [&](const std::string &what, const std::string &place, const std::string &tail) {
    std::string key = what + tail;
    for (Cut &c : cuts)
      if (c.key == key) {
        ++c.more;
        return;
      }
    cuts.push_back(Cut{key, what, place, tail, 0});
  };
  for (const TextPlace &p : places) {
    if (p.kind == PlaceKind::TITLE) continue;
    if (p.kind == PlaceKind::PATH_FRAME) {
      if (p.text_id != 1351) continue; // the frame is told once, at its first text
      // The room is capped at 20. Without a text beside (beside_text 0xFFFF) it is the field;
      // otherwise the field less one byte and the beside text, itself capped at 20. Example: field
      // 18 and a 5-byte beside text give min(20, 18 - 1 - 5) = 12.
      int room = 20;
      if (p.beside_text == 0xFFFF) {
        room = std::min<int>(20, p.field);
      } else {
        std::size_t beside =
            std::min<std::size_t>(20, text_bytes(texte_text(lang, p.beside_text)).size());
        room = std::min<int>(20, p.field - 1 - static_cast<int>(beside));
      }
      int needed = static_cast<int>(before.size() + after.size()) + p.path_length;
      if (needed > room)
        note("texte 1351, 1352: code path " + std::string(p.path) + " with its frame cut to " +
                 std::to_string(room),
             place_name(p), " (" + std::to_string(needed) + " bytes)");
      continue;
    }
    std::string_view text = loaded_text(p, lang);
    // A text longer than its column, at a place whose width lets it pass the column, overflows it;
    // the reported size is what the width lets through. continue keeps the same place from also
    // being reported as cut.
    if (p.column != 0 && text.size() > p.column && p.width > p.column) {
      note(text_name(p) + ": overflows its column of " + std::to_string(int(p.column)),
           place_name(p),
           " (" + std::to_string(std::min<std::size_t>(text.size(), p.width)) + " bytes)");
      continue;
    }
    // Width 0 prints the whole text, so it is never cut.
    if (p.width == 0 || text.size() <= p.width) continue;
    note(text_name(p) + ": cut to " + std::to_string(int(p.width)), place_name(p),
         " (" + std::to_string(text.size()) + " bytes)");
  }
  for (const Cut &c : cuts) {
    std::string line = c.what + " at " + c.first_place;
    if (c.more > 0)
      line += " and " + std::to_string(c.more) + (c.more == 1 ? " more place" : " more places");
    findings.add(suffix, line + c.tail);
  }
}

// Texts that the catalog names for a printed TextId but leaves empty.
void check_empty(const CatalogLanguage &lang, const std::set<int> &printed, Findings &findings) {
  for (const CatalogText &t : lang.texts) {
    if (t.family != "texte" || !printed.count(t.id)) continue;
    if (text_bytes(texte_text(lang.language, t.id)).empty())
      findings.add(language_suffix(lang.language),
                   "texte " + std::to_string(t.id) + ": listed without a text");
  }
}

// Reports every printed TextId whose loaded text is empty, whether or not the catalog lists it;
// run only with --missing.
void check_missing(int lang, const std::set<int> &printed, Findings &findings) {
  for (int id : printed)
    if (text_bytes(texte_text(lang, id)).empty())
      findings.add(language_suffix(lang), "texte " + std::to_string(id) + ": no text");
}

// "gbr, usa", or "no language".
std::string language_list(const std::vector<CatalogLanguage> &languages) {
  // Languages present in the catalog but without texts are not listed.
  std::string list;
  for (const CatalogLanguage &lang : languages)
    if (!lang.texts.empty()) list += (list.empty() ? "" : ", ") + language_suffix(lang.language);
  return list.empty() ? "no language" : list;
}

bool has_texts_for(const std::vector<CatalogLanguage> &languages, int language) {
  for (const CatalogLanguage &lang : languages)
    if (lang.language == language && !lang.texts.empty()) return true;
  return false;
}

// Resetting first makes each catalog load over the built-in texts instead of over a previous
// catalog. The library's load must succeed before the JSON is read again for per-language strings.
// Width, title and empty checks read the loaded texts, for each language the catalog names.
Exit check_one(const std::string &path, bool missing, const std::vector<int> &covered,
               Output &out) {
  kds_texts_reset();
  char error[1024] = "";
  if (!kds_texts_load(path.c_str(), error, sizeof error)) {
    tell(error);
    return Exit::bad_input;
  }
  std::vector<CatalogLanguage> languages;
  std::string problem;
  if (!read_catalog_languages(path, languages, problem)) {
    tell(problem);
    return Exit::bad_input;
  }
  std::vector<TextPlace> places = all_places();
  std::set<int> printed;
  for (const TextPlace &p : places)
    if (p.family == PrintedFamily::TEXTE) printed.insert(p.text_id);

  Findings findings;
  findings.prefix = path + ": ";
  // Every language asked for with --language that has no texts in this catalog is a finding.
  for (int language : covered)
    if (!has_texts_for(languages, language))
      findings.add(language_suffix(language),
                   "no texts for this language (the catalog has texts for " +
                       language_list(languages) + ")");
  for (const CatalogLanguage &lang : languages) {
    check_characters(lang, findings);
    check_widths(lang.language, places, findings);
    check_title(lang.language, findings);
    check_empty(lang, printed, findings);
    if (missing) check_missing(lang.language, printed, findings);
  }
  // Findings go to the output, flushed per catalog; the count goes to tell.
  out << findings.out.str();
  out.flush();
  if (findings.count == 0) return Exit::ok;
  tell(std::to_string(findings.count) + (findings.count == 1 ? " finding" : " findings") + " in " +
       path);
  return Exit::findings;
}

// The built-in texts as the library holds them: every language.
Exit check_builtin(bool missing, Output &out) {
  // Reset restores the built-in texts, so all languages are checked as the library holds them
  // without a catalog.
  kds_texts_reset();
  std::vector<TextPlace> places = all_places();
  std::set<int> printed;
  for (const TextPlace &p : places)
    if (p.family == PrintedFamily::TEXTE) printed.insert(p.text_id);
  Findings findings;
  findings.prefix = "built-in texts: ";
  for (int lang = 0; lang < LANGUAGES; ++lang) {
    // Every printed text must be characters of the language's code page.
    const std::string code_page = language_code_page(lang);
    std::string error, utf8;
    for (int id : printed) {
      std::string_view bytes = text_bytes(texte_text(lang, id));
      bool exact = true;
      // A failed conversion stops this language's code-page check; its width and title checks
      // still run.
      if (!code_page_to_utf8(bytes, code_page, utf8, error, &exact)) break;
      if (!exact)
        findings.add(language_suffix(lang), "texte " + std::to_string(id) +
                                                ": holds a byte that is no character of " +
                                                code_page);
    }
    check_widths(lang, places, findings);
    check_title(lang, findings);
    if (missing) check_missing(lang, printed, findings);
  }
  out << findings.out.str();
  out.flush();
  if (findings.count == 0) return Exit::ok;
  tell(std::to_string(findings.count) + (findings.count == 1 ? " finding" : " findings") +
       " in the built-in texts");
  return Exit::findings;
}

} // namespace

void add_texts_list(CLI::App *command, CommandLine &line) {
  add_option(command, Opt::texts_format, line.texts.format);
}

void add_texts_check(CLI::App *command, CommandLine &line) {
  add_option(command, Opt::catalogs, line.texts.catalogs);
  add_option(command, Opt::builtin, line.texts.builtin);
  add_option(command, Opt::missing, line.texts.missing);
  add_option(command, Opt::language, line.texts.languages);
}

// Returns "" when the catalog cannot be read or has texts for the image's language; otherwise the
// warning names both, and the catalogs' languages.
std::string catalog_language_warning(const std::string &catalog, void *image,
                                     const std::string &image_name) {
  std::vector<CatalogLanguage> languages;
  std::string problem;
  if (!read_catalog_languages(catalog, languages, problem)) return "";
  const int language = image_language(image);
  if (has_texts_for(languages, language)) return "";
  return "warning: " + catalog + " has no texts for " + language_suffix(language) +
         ", the language of " + image_name + " (table 10); it has texts for " +
         language_list(languages) + ": the report is written with the built-in texts";
}

Exit run_texts_list(CommandLine &line) { return run_list(line.texts.format); }

Exit run_texts_check(CommandLine &line) {
  const TextsCommand &command = line.texts;
  // Checked before any work, as is every --language below, so a bad command line writes no
  // findings.
  if (!command.builtin && command.catalogs.empty()) {
    tell("texts check needs a CATALOG or --builtin (kdsreport texts check --help tells more)");
    return Exit::bad_input;
  }
  std::vector<int> covered;
  for (const std::string &suffix : command.languages) {
    int language = -1;
    for (int k = 0; k < LANGUAGES; ++k)
      if (language_suffix(k) == suffix) language = k;
    if (language < 0) {
      tell("--language " + suffix +
           ": not a language; the languages are brd usa fra gbr spa itl ndl por fin tsc "
           "dan swe nor tur tlk pol hun rus gre slo cro chn lit let est slw kat");
      return Exit::bad_input;
    }
    covered.push_back(language);
  }
  Output out("the findings");
  // The built-in texts go first, then each catalog in order; worse() keeps the most severe status.
  Exit status = command.builtin ? check_builtin(command.missing, out) : Exit::ok;
  // Each catalog is loaded over the built-in texts on its own and checked.
  for (const std::string &path : command.catalogs)
    status = worse(status, check_one(path, command.missing, covered, out));
  // A failed write of the findings is added to the status, not replacing it.
  if (!out.finish()) status = worse(status, Exit::not_written);
  return status;
}

} // namespace kdsreport
