// kdsreport's words: the identification catalog of --texts ids, the report
// language of an image and its code page, the conversion of a finished
// report to UTF-8 (--encoding utf-8), and the texts list and texts check
// commands.
#ifndef KDSREPORT_WORDS_H
#define KDSREPORT_WORDS_H

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_io.h"
#include "jobs/observer.h"

namespace kdsreport {

// The --texts value that selects the identification catalog.
inline constexpr std::string_view IDS_CATALOG = "ids";

// Loads the identification catalog: every texte text becomes its TextId
// ("#725"), the single-text families name themselves. False with a message
// when the text library refuses it.
bool load_identification_catalog(std::string &error);

// The LanguageIndex that an image selects (entry 0 of table 10), as the
// report library takes it: 0 when the entry cannot be read or is above 26.
int image_language(void *image);

// The code page of a language's texts, as an iconv name ("CP1252", "GBK").
std::string language_code_page(int language);

// A file name as the title of a difference report shows it: in the code page
// of the report's language (that of `image`, the second image), converted from
// the file system's encoding; a character the code page lacks reads as '?'.
std::string title_name(const std::string &file_name, void *image);

// The suffix of a language ("brd").
std::string language_suffix(int language);

// Options of print and delta: --encoding.
struct WordsOptions {
  std::string encoding = "native";
};
void add_words_options(CLI::App *command, WordsOptions &options);

// A writer of the report library (kds::ReportOutput) that appends the report
// to the std::string `context`. No exception passes into the library: running
// out of memory fails the report.
int keep_in_memory(void *context, const uint8_t *bytes, size_t n);

// Writes n bytes made elsewhere (a converted report, a difference report
// kept in memory) to `to` as the library writes a report: a file is replaced
// only by all of them. False when they were not written (report_error says
// why).
bool write_report_bytes(const kds::ReportOutput &to, const uint8_t *bytes, size_t n);

// Writes a report to `target` with `print` (a run of the report library into
// a destination) as --encoding asks: native, straight to the target; utf-8,
// into memory, converted from the code page of the language of `image`, then
// to the target as the library writes any report (so no other file is ever
// written). `finish`, when given, changes the finished report's bytes (after
// their conversion) before they are written, which also takes the way through
// memory. Returns the library's result: 0 when the report was not written
// (kds::report_error() tells why); sets `error` only when the conversion
// itself failed.
int print_with_words(const WordsOptions &options, const kds::ReportOutput &target, void *image,
                     const std::function<int(const kds::ReportOutput &)> &print, std::string &error,
                     const std::function<void(std::string &)> &finish = nullptr);

// The options of texts list and texts check (their add and run functions
// are in subcommands.h).
struct TextsCommand {
  std::string format = "tsv";
  std::vector<std::string> catalogs;
  bool missing = false;
  bool builtin = false;
  std::vector<std::string> languages; // --language: suffixes the catalogs must cover
};
// After `catalog` was loaded for a report whose language is that of `image`:
// a one-line warning when the catalog has no text for that language (naming
// it and the languages the catalog has), else "".
std::string catalog_language_warning(const std::string &catalog, void *image,
                                     const std::string &image_name);

} // namespace kdsreport

#endif
