// kdsreport's words: --texts ids, --encoding, and the code pages of the
// languages. The report library itself never converts: the tool converts the
// finished report from the code page of the report's language.
#include "words.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "kds_db.h"
#include "kds_texts.h"
#include "options.h"
#include "report_target.h"
#include "encoding.h"

namespace kdsreport {

namespace {

// LANGUAGES bounds SUFFIXES and every language index this file checks; an index outside
// 0..LANGUAGES-1 falls back to the suffix "brd", to the code page of language 0, or to image
// language 0.
constexpr int LANGUAGES = KDS_TEXT_LANGUAGE_COUNT;
constexpr int RECORD_SIZE = 104;

// The macro turns each name that KDS_TEXT_LANGUAGES lists into its string, in list order, so
// SUFFIXES[i] is the suffix of language index i.
const char *const SUFFIXES[LANGUAGES] = {
#define KDSREPORT_SUFFIX(lang) #lang,
    KDS_TEXT_LANGUAGES(KDSREPORT_SUFFIX)
#undef KDSREPORT_SUFFIX
};

} // namespace

// Negative and too large indexes both get "brd" instead of reading outside SUFFIXES.
std::string language_suffix(int language) {
  return language >= 0 && language < LANGUAGES ? SUFFIXES[language] : "brd";
}

std::string language_code_page(int language) {
  // An unknown language is read as language 0, and CP1252 is used when the text library names no
  // code page for it.
  if (language < 0 || language >= LANGUAGES) language = 0;
  const char *name = kds_texts_code_page(language, nullptr);
  return name != nullptr ? name : "CP1252";
}

namespace {

// A file name as the command line gave it, in UTF-8: on Linux it is UTF-8
// already, on Windows it is in the process's ANSI code page.
std::string file_name_utf8(const std::string &name) {
#if defined(_WIN32)
  // Each Win32 call runs twice, first with no buffer to learn the length and then into a buffer of
  // that length; any failure returns the name unchanged, so the title never ends up empty.
  if (name.empty()) return name;
  int wide = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (wide <= 0) return name;
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), w.data(), wide);
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return name;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data(), n, nullptr, nullptr);
  return out;
#else
  return name;
#endif
}

} // namespace

// The title is built character by character. ASCII is copied with its controls blanked. Each
// multi-byte UTF-8 character is converted alone, so one the code page lacks becomes a single '?'.
// A byte that starts no valid character becomes '?' and the walk moves on by one byte. Example:
// "Zürich.kds" into CP1252 gives "Z", the one byte of ü, then "rich.kds".
std::string title_name(const std::string &file_name, void *image) {
  // Control bytes print as blanks, as in every value the report copies: the
  // title stays one line and sends nothing to a terminal.
  auto blank_controls = [](std::string text) {
    for (char &c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
  };
  std::string problem;
  std::unique_ptr<kds::texts::TextEncoder> encoder =
      kds::texts::TextEncoder::open(language_code_page(image_language(image)), problem);
  // Without an encoder for the code page, the name keeps its own bytes, with only its controls
  // blanked.
  if (!encoder) return blank_controls(file_name);
  const std::string utf8 = file_name_utf8(file_name);
  const std::string_view s = utf8;
  std::string shown, bytes;
  for (std::size_t pos = 0; pos < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) { // the code pages of the languages keep ASCII as it is
      shown += static_cast<char>(c < 0x20 || c == 0x7F ? ' ' : c);
      ++pos;
      continue;
    }
    char32_t code_point = 0;
    // n is the length of the character at pos, and 0 when the bytes there start no valid
    // character.
    std::size_t n = kds::texts::decode_utf8(s.substr(pos), code_point);
    if (n == 0) { // a byte that is no UTF-8
      shown += '?';
      ++pos;
      continue;
    }
    shown += encoder->convert_exact(s.substr(pos, n), bytes) ? bytes : std::string("?");
    pos += n;
  }
  return shown;
}

// db_rddtb reads from the image that set_db_ptr selects, and the selection is cleared right after,
// so it lasts only for this one read. A low result byte of 0 means the read failed, and an index
// at or above LANGUAGES also gives 0.
int image_language(void *image) {
  unsigned char record[RECORD_SIZE];
  set_db_ptr(image);
  uint32_t result = db_rddtb(10, 0, 0xFFFF, record);
  set_db_ptr(nullptr);
  if ((result & 0xFF) == 0) return 0;
  return record[0] < LANGUAGES ? record[0] : 0;
}

// The catalog is built as JSON text: TextId n maps to "#n", and every language gets the same block
// with encoding "bytes", so the report shows identifiers whatever its language. Example with two
// ids: "texte": {"0": "#0", "1": "#1"}.
bool load_identification_catalog(std::string &error) {
  std::string json = R"({"format": "kds-texts", "version": 1, "base": "builtin", "languages": {)";
  std::string texte = R"("texte": {)";
  for (int id = 0; id < KDS_TEXT_COUNT; ++id) {
    if (id > 0) texte += ", ";
    texte += "\"" + std::to_string(id) + "\": \"#" + std::to_string(id) + "\"";
  }
  texte += "}";
  for (int lang = 0; lang < LANGUAGES; ++lang) {
    if (lang > 0) json += ", ";
    json += std::string("\"") + SUFFIXES[lang] + "\": {\"encoding\": \"bytes\", " + texte +
            R"(, "co_lost": "co_lost", "co_titel_neu": "co_titel_neu", )"
            R"("co_titel_delta": "co_titel_delta: %s %s %s / %s %s %s"})";
  }
  json += "}}";
  char message[1024] = "";
  if (!kds_texts_parse(json.data(), json.size(), "identification catalog", message,
                       sizeof message)) {
    error = message;
    return false;
  }
  return true;
}

// A return of 0 is success; an allocation failure returns ENOMEM, so no exception crosses into the
// library's callback.
int keep_in_memory(void *context, const uint8_t *bytes, size_t n) {
  try {
    static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(bytes), n);
    return 0;
  } catch (...) { return ENOMEM; }
}

// The bytes go out in a single put between open and close, and the result is that of close_report.
bool write_report_bytes(const kds::ReportOutput &to, const uint8_t *bytes, size_t n) {
  if (!kds::open_report(to)) return false;
  kds::put_report_bytes(bytes, n);
  return kds::close_report();
}

// With neither conversion nor finish, print writes straight to the target. Otherwise the report
// runs into memory, is converted (only for "utf-8") and finished, then written once. Any other
// --encoding value means no conversion. A print result other than 1 is returned as it is, and
// nothing is written.
int print_with_words(const WordsOptions &options, const kds::ReportOutput &target, void *image,
                     const std::function<int(const kds::ReportOutput &)> &print, std::string &error,
                     const std::function<void(std::string &)> &finish) {
  const bool convert = options.encoding == "utf-8";
  if (!convert && !finish) return print(target);
  std::string bytes;
  int result = print(kds::ReportOutput{nullptr, keep_in_memory, &bytes});
  if (result != 1) return result;
  std::string utf8;
  if (!convert)
    utf8.swap(bytes);
  else if (!kds::texts::code_page_to_utf8(bytes, language_code_page(image_language(image)), utf8,
                                          error))
    return 0;
  // The code-page copy is released before the write; from here only the converted text is needed.
  bytes = std::string();
  if (finish) finish(utf8);
  return write_report_bytes(target, reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size())
             ? 1
             : 0;
}

void add_words_options(CLI::App *command, WordsOptions &options) {
  add_option(command, Opt::encoding, options.encoding);
}

} // namespace kdsreport
