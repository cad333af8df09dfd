// Bad catalogs: each is refused with one line naming the file, where in it
// and what is wrong, and leaves every text as it was.
#include "texts_test_util.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>

namespace kds_texts_test {
namespace {

// Each bad catalog and the part of its one-line message that must follow the file name: `where`
// has to come right after "path: ", while `problem` only has to appear somewhere after that, so a
// case may give just the start or a middle piece of the message.
struct BadCase {
  const char *label;
  std::string json;
  std::string where;   // JSON path or "line L, column C"
  const char *problem; // part of the message after where
};

std::string head(const std::string &rest) {
  return R"({"format": "kds-texts", "version": 1, )" + rest + "}";
}

// Exactly as long as the longest key still shown as a member name; the cases add or drop one
// character around it to check both sides of that limit.
const std::string K48(48, 'k');
// Kept at namespace scope because BadCase::problem is a plain const char *, and the string it
// points into must outlive the vector that bad_cases() returns.
const std::string UNKNOWN_64 = "encoding \"" + std::string(64, 'x') + "\" is not accepted";

// Built again on each call, in groups that follow the order of checks: JSON syntax and UTF-8
// first, then the top level, languages, TextIds and texts, and encodings.
std::vector<BadCase> bad_cases() {
  return {
      // JSON itself
      {"syntax", "{\"format\": \"kds-texts\",\n  \"version\": 1,,\n}", "line 2, column 16",
       "invalid JSON: expected a key in double quotes"},
      {"empty file", "", "line 1, column 1", "invalid JSON: document is empty"},
      {"unclosed string", "{\"format\": \"kds-te", "line 1, column 12",
       "invalid JSON: string is not closed"},
      {"lone surrogate", head(R"("languages": {"gbr": {"co_lost": "\ud800"}})"),
       "line 1, column 73", "invalid JSON: unpaired surrogate"},
      {"bad UTF-8", head("\"languages\": {\"gbr\": {\"co_lost\": \"\xC3(\"}}"), "line 1, column 73",
       "invalid JSON: string is not valid UTF-8"},
      // U+D800 and U+DFFF written in UTF-8 bytes: not characters.
      {"UTF-8 high surrogate", head("\"languages\": {\"gbr\": {\"co_lost\": \"ab\xED\xA0\x80\"}}"),
       "line 1, column 75", "invalid JSON: string is not valid UTF-8"},
      {"UTF-8 low surrogate", head("\"languages\": {\"gbr\": {\"co_lost\": \"\xED\xBF\xBF\"}}"),
       "line 1, column 73", "invalid JSON: string is not valid UTF-8"},
      // A character in more bytes than it needs (overlong): not UTF-8.
      {"UTF-8 overlong in three bytes",
       head("\"languages\": {\"gbr\": {\"co_lost\": \"a\xE0\x9F\xBF\"}}"), "line 1, column 74",
       "invalid JSON: string is not valid UTF-8"},
      {"UTF-8 overlong in four bytes",
       head("\"languages\": {\"gbr\": {\"co_lost\": \"\xF0\x8F\xBF\xBF\"}}"), "line 1, column 73",
       "invalid JSON: string is not valid UTF-8"},
      // Columns count characters, not bytes: ä, € and U+1F600 are one each.
      {"surrogate after multi-byte characters",
       head("\"languages\": {\"gbr\": {\"co_lost\": "
            "\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\\ud800\"}}"),
       "line 1, column 76", "invalid JSON: unpaired surrogate"},
      {"line after multi-byte characters",
       "{\"format\": \"\xC3\xA4\",\n\"\xE2\x82\xAC\": \"\xF0\x9F\x98\x80\" x}", "line 2, column 10",
       "invalid JSON: expected ',' or '}'"},
      {"lone low surrogate", head(R"("languages": {"gbr": {"co_lost": "\udc00"}})"),
       "line 1, column 73", "invalid JSON: unpaired surrogate"},
      {"lone last low surrogate", head(R"("languages": {"gbr": {"co_lost": "A\udfff"}})"),
       "line 1, column 74", "invalid JSON: unpaired surrogate"},
      {"high surrogate before a high one",
       head(R"("languages": {"gbr": {"co_lost": "\udbff\ud800"}})"), "line 1, column 73",
       "invalid JSON: unpaired surrogate"},
      {"escape with three hex digits", head(R"("languages": {"gbr": {"co_lost": "\u12G4"}})"),
       "line 1, column 73", "invalid JSON: \\u must be followed by four hex digits"},
      {"escape cut by the end", R"({"format": "\u004)", "line 1, column 13",
       "invalid JSON: \\u must be followed by four hex digits"},
      {"surrogate pair cut by the end", R"({"format": "\ud83d\ude00)", "line 1, column 12",
       "invalid JSON: string is not closed"},
      {"control character", head("\"languages\": {\"gbr\": {\"co_lost\": \"a\tb\"}}"),
       "line 1, column 74", "invalid JSON: control character in a string"},
      {"huge number", head(R"("x": 123456789012345678901234567890)"), "line 1, column 44",
       "invalid JSON: number out of range"},
      {"deep nesting", head("\"x\": " + std::string(5000, '[') + std::string(5000, ']')),
       "line 1, column 1067", "invalid JSON: arrays and objects nested too deeply"},
      {"trailing content", R"({"format": "kds-texts", "version": 1} {})", "line 1, column 39",
       "invalid JSON: unexpected content"},
      // top level
      {"not an object", "[1, 2]", "$", "expected an object, found an array"},
      {"no format", R"({"version": 1})", "$", "missing required key \"format\""},
      {"other format", R"({"format": "kds-image", "version": 1})", "$.format",
       "expected \"kds-texts\", found the string \"kds-image\""},
      {"format not a string", R"({"format": 1, "version": 1})", "$.format",
       "expected \"kds-texts\", found the number 1"},
      {"no version", R"({"format": "kds-texts"})", "$", "missing required key \"version\""},
      {"version 2", R"({"format": "kds-texts", "version": 2})", "$.version",
       "expected the integer 1, found the number 2"},
      {"version as string", R"({"format": "kds-texts", "version": "1"})", "$.version",
       "expected the integer 1, found the string \"1\""},
      {"version 1.0", R"({"format": "kds-texts", "version": 1.0})", "$.version",
       "expected the integer 1, found the number 1.0"},
      {"unknown top-level key", head(R"("langauges": {})"), "$.langauges", "unknown key"},
      {"duplicate key", head(R"("base": "empty", "base": "builtin")"), "$.base",
       "key appears twice"},
      {"bad base", head(R"("base": "full")"), "$.base", "expected \"builtin\" or \"empty\""},
      {"base not a string", head(R"("base": null)"), "$.base", "expected a string, found null"},
      // languages
      {"languages not an object", head(R"("languages": [])"), "$.languages",
       "expected an object, found an array"},
      {"unknown language", head(R"("languages": {"deu": {}})"), "$.languages.deu",
       "unknown language \"deu\" (expected brd, usa,"},
      {"language twice", head(R"("languages": {"gbr": {}, "gbr": {}})"), "$.languages.gbr",
       "language appears twice"},
      {"language not an object", head(R"("languages": {"gbr": "Time"})"), "$.languages.gbr",
       "expected an object, found the string \"Time\""},
      {"unknown family", head(R"("languages": {"gbr": {"textee": {}}})"), "$.languages.gbr.textee",
       "unknown key (expected encoding, texte,"},
      {"odd key is quoted on one line", head("\"languages\": {\"gbr\": {\"a\\nb\\\"\": 1}}"),
       "$.languages.gbr[\"a?b\\\"\"]", "unknown key"},
      // A key is shown as a member name when it is an identifier of at most 48
      // characters, else quoted and cut after 48 bytes at a character's start.
      {"key of 48 letters", head(R"("languages": {"gbr": {")" + K48 + R"(": 1}})"),
       "$.languages.gbr." + K48 + ":", "unknown key"},
      {"key of 49 letters", head(R"("languages": {"gbr": {")" + K48 + R"(k": 1}})"),
       "$.languages.gbr[\"" + K48 + "...\"]:", "unknown key"},
      {"other key of 48 bytes", head(R"("languages": {"gbr": {"-)" + K48.substr(1) + R"(": 1}})"),
       "$.languages.gbr[\"-" + K48.substr(1) + "\"]:", "unknown key"},
      {"other key of 49 bytes", head(R"("languages": {"gbr": {"-)" + K48 + R"(": 1}})"),
       "$.languages.gbr[\"-" + K48.substr(1) + "...\"]:", "unknown key"},
      {"key cut inside a character",
       head(R"("languages": {"gbr": {"-)" + K48.substr(2) + "\xC3\xA4x\": 1}}"),
       "$.languages.gbr[\"-" + K48.substr(2) + "...\"]:", "unknown key"},
      {"family twice", head(R"("languages": {"gbr": {"texte": {}, "texte": {}}})"),
       "$.languages.gbr.texte", "key appears twice"},
      {"family not an object", head(R"("languages": {"gbr": {"day_texts": ["Monday"]}})"),
       "$.languages.gbr.day_texts", "expected an object, found an array"},
      {"single text not a string", head(R"("languages": {"gbr": {"co_lost": {}}})"),
       "$.languages.gbr.co_lost", "expected a string, found an object"},
      // TextIds and texts
      {"TextId too large", head(R"("languages": {"gbr": {"texte": {"2048": "x"}}})"),
       "$.languages.gbr.texte[\"2048\"]", "TextId 2048 is out of range 0..2047"},
      {"TextId negative", head(R"("languages": {"gbr": {"texte": {"-1": "x"}}})"),
       "$.languages.gbr.texte[\"-1\"]", "TextId must be a decimal number 0..2047"},
      {"TextId not a number", head(R"("languages": {"gbr": {"call_texte": {"abc": "x"}}})"),
       "$.languages.gbr.call_texte[\"abc\"]", "TextId must be a decimal number"},
      {"TextId empty", head(R"("languages": {"gbr": {"texte": {"": "x"}}})"),
       "$.languages.gbr.texte[\"\"]", "TextId must be a decimal number"},
      {"TextId with exponent", head(R"("languages": {"gbr": {"texte": {"5e2": "x"}}})"),
       "$.languages.gbr.texte[\"5e2\"]", "TextId must be a decimal number"},
      {"TextId far too large",
       head(R"("languages": {"gbr": {"texte": {"99999999999999999999": "x"}}})"),
       "$.languages.gbr.texte[\"99999999999999999999\"]",
       "TextId 99999999999999999999 is out of range"},
      {"TextId with leading zero", head(R"("languages": {"gbr": {"texte": {"0500": "x"}}})"),
       "$.languages.gbr.texte[\"0500\"]", "without leading zeros"},
      {"TextId 05", head(R"("languages": {"gbr": {"texte": {"05": "x"}}})"),
       "$.languages.gbr.texte[\"05\"]", "without leading zeros"},
      {"TextId 00", head(R"("languages": {"gbr": {"texte": {"00": "x"}}})"),
       "$.languages.gbr.texte[\"00\"]", "without leading zeros"},
      {"TextId twice", head(R"("languages": {"gbr": {"texte": {"5": "a", "6": "b", "5": "c"}}})"),
       "$.languages.gbr.texte[\"5\"]", "TextId appears twice"},
      {"text not a string", head(R"("languages": {"gbr": {"info_texte": {"500": 5}}})"),
       "$.languages.gbr.info_texte[\"500\"]", "expected a string, found the number 5"},
      {"text null", head(R"("languages": {"gbr": {"month_texts": {"0": null}}})"),
       "$.languages.gbr.month_texts[\"0\"]", "expected a string, found null"},
      // encodings
      {"encoding not accepted", head(R"("languages": {"rus": {"encoding": "cp9999"}})"),
       "$.languages.rus.encoding",
       "encoding \"cp9999\" is not accepted; expected \"bytes\" or a code page: CP1250"},
      {"empty encoding", head(R"("languages": {"rus": {"encoding": ""}})"),
       "$.languages.rus.encoding", "encoding name is empty"},
      // Names up to 64 characters are looked up; longer ones are refused.
      {"encoding name of 64 characters",
       head(R"("languages": {"rus": {"encoding": ")" + std::string(64, 'x') + R"("}})"),
       "$.languages.rus.encoding", UNKNOWN_64.c_str()},
      {"encoding name of 65 characters",
       head(R"("languages": {"rus": {"encoding": ")" + std::string(65, 'x') + R"("}})"),
       "$.languages.rus.encoding", "is too long"},
      {"encoding not a string", head(R"("languages": {"rus": {"encoding": 1251}})"),
       "$.languages.rus.encoding", "expected a string, found the number 1251"},
      {"iconv suffix", head(R"("languages": {"rus": {"encoding": "cp1251//TRANSLIT"}})"),
       "$.languages.rus.encoding", "may hold only letters, digits"},
      {"stateful encoding", head(R"("languages": {"rus": {"encoding": "ISO-2022-JP"}})"),
       "$.languages.rus.encoding", "encoding \"ISO-2022-JP\" is not accepted"},
      {"control character", head(R"("languages": {"gbr": {"texte": {"500": "A\r\n"}}})"),
       "$.languages.gbr.texte[\"500\"]",
       "U+000D at character 2, U+000A at character 3 are control characters"},
      {"character not in the code page",
       head(R"("languages": {"gbr": {"encoding": "cp1252", "texte": {"500": "Zeit \u4e2d"}}})"),
       "$.languages.gbr.texte[\"500\"]", "character U+4E2D (\u4e2d) cannot be written in cp1252"},
      {"Cyrillic in cp1250",
       head(R"("languages": {"pol": {"encoding": "cp1250", "co_titel_neu": "\u0416"}})"),
       "$.languages.pol.co_titel_neu", "character U+0416 (\u0416) cannot be written in cp1250"},
      {"character beyond bytes", head(R"("languages": {"gbr": {"texte": {"7": "\u0100"}}})"),
       "$.languages.gbr.texte[\"7\"]",
       "character U+0100 (\u0100) is outside U+0000..U+00FF, which is all encoding \"bytes\" can "
       "hold"},
      {"bad text after good ones",
       head(
           R"("base": "empty", "languages": {"brd": {"texte": {"1": "ok"}}, "gbr": {"texte": {"1": "ok", "2": 2}}})"),
       "$.languages.gbr.texte[\"2\"]", "expected a string"},
  };
}

// An empty subclass that gives these tests their own suite name while reusing the TextsTest setup.
class BadCatalogTest : public TextsTest {};

// Writes each case to a real file and loads it by path, so the message prefix, the path as given,
// is checked the way a tool would report it.
TEST_F(BadCatalogTest, IsRefusedWithFilePathAndProblemAndChangesNothing) {
  // Start from a loaded catalog, so that both a fallback to the built-in
  // texts and a partly applied catalog would show.
  ASSERT_TRUE(parse(catalog(R"("gbr": {"texte": {"500": "Loaded"}})")).ok);
  // Pointers are captured as well as texts: a refused load must not even point a table entry at an
  // equal copy, which comparing contents alone would not catch.
  const std::vector<const char *> pointers = snapshot_pointers();
  const std::vector<std::string> texts = snapshot_texts();

  // Numbers the temporary files so that no case reads a file left behind by an earlier one.
  int n = 0;
  for (const BadCase &c : bad_cases()) {
    SCOPED_TRACE(c.label);
    const std::string path =
        write_temp_file("bad_catalog_" + std::to_string(n++) + ".json", c.json);
    // The path returned by write_temp_file is passed unchanged, so the expected prefix below is
    // built from that same string.
    const LoadResult r = load_file(path);
    EXPECT_FALSE(r.ok);
    const std::string prefix = path + ": " + c.where;
    // Compares only the leading part, since most cases give `where` without the rest of the
    // message.
    EXPECT_EQ(r.error.substr(0, prefix.size()), prefix) << r.error;
    // The search starts past the prefix, so a problem text that happens to occur inside the
    // temporary path cannot satisfy it.
    EXPECT_NE(r.error.find(c.problem, prefix.size()), std::string::npos) << r.error;
    // One line only: even a key holding a newline must be shown without one, as the "odd key is
    // quoted on one line" case expects "?" in its place.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    // Checked inside the loop so that SCOPED_TRACE names the case that moved a pointer.
    EXPECT_EQ(snapshot_pointers(), pointers);
  }
  // Texts are compared once after every case has run; since the pointers never changed, any
  // difference would come from a buffer written in place.
  EXPECT_EQ(snapshot_texts(), texts);
  // "Loaded" came from the first catalog, and the built-in text is "Time", so this separates "left
  // as it was" from "reset to the built-in texts".
  EXPECT_EQ(view(texte_gbr[500]), "Loaded");
}

// parse's second argument is the name that opens each message in place of a file path; rfind(…, 0)
// == 0 is a starts-with test.
TEST_F(BadCatalogTest, InMemoryCatalogIsNamedByTheGivenName) {
  const LoadResult r = parse(head(R"("languages": {"xx": {}})"), "from-the-tool");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("from-the-tool: $.languages.xx: unknown language", 0), 0u) << r.error;
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Loads a catalog in a child process whose address space may grow by at
// most `extra` bytes; returns "ok" or the message.
std::string load_with_memory_limit(const std::string &json, std::size_t extra) {
  // The pipe carries the child's "ok" or error message back, and the parent reads it to the end.
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  // The limit and any failed allocation stay in the child; the test process keeps its own memory
  // and can run the next limit.
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::size_t pages = 0;
    // The first field of statm is the process's total size in pages; the limit is that size plus
    // `extra`. If it cannot be read, pages stays 0 and no limit is set, so the result is
    // "setrlimit failed".
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    // For example, 10000 pages of 4096 bytes plus 4 MiB gives a soft limit of 40960000 + 4194304 =
    // 45154304 bytes; the hard limit stays unlimited.
    const rlimit limit{pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + extra,
                       RLIM_INFINITY};
    std::string message = "setrlimit failed";
    if (pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0) {
      // Preset so that a failure which writes no message shows up as "untouched" rather than as an
      // empty string.
      char err[512] = "untouched";
      // A return of 1 means the catalog was accepted; any other value takes the message left in
      // err.
      message =
          kds_texts_parse(json.data(), json.size(), "big.json", err, sizeof err) == 1 ? "ok" : err;
    }
    // _exit skips atexit handlers and static destructors, which the forked copy of the test
    // program must not run a second time; exit status 2 marks a failed write.
    if (write(fds[1], message.data(), message.size()) < 0) _exit(2);
    _exit(0);
  }
  // The parent closes its write end, or read would never see end of file, since this open copy
  // would keep the pipe alive.
  close(fds[1]);
  std::string message;
  char buf[256];
  // Reads until end of file (0) or an error (-1), which covers a message longer than one buffer.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, std::size_t(n));
  close(fds[0]);
  int status = 0;
  // Reaps the child; if it ended by a signal and not through _exit, whatever it had written is
  // returned with "child died: " in front.
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "child died: " + message;
  return message;
}

// A valid catalog that does not fit in the memory left is refused as "out of
// memory", never as a fault of the catalog, whatever allocation fails.
TEST(CatalogMemory, TooLittleMemoryIsOutOfMemory) {
  // 2048 texts of 300 letters each, the letter cycling with id, come to about 635 KB a language;
  // repeated for 27 languages that is about 17 MB, enough to pass the 16 MiB check below.
  std::string texts;
  for (int id = 0; id < 2048; ++id)
    texts += (id ? ", \"" : "\"") + std::to_string(id) + "\": \"" +
             std::string(300, 'a' + id % 26) + "\"";
  std::string languages;
  // The same texte object under each of the 27 language keys, so every table is filled and the
  // load needs as much memory as it can.
  for (const char *lang : {"brd", "usa", "fra", "gbr", "spa", "itl", "ndl", "por", "fin",
                           "tsc", "dan", "swe", "nor", "tur", "tlk", "pol", "hun", "rus",
                           "gre", "slo", "cro", "chn", "lit", "let", "est", "slw", "kat"})
    languages += std::string(languages.empty() ? "" : ", ") + "\"" + lang + "\": {\"texte\": {" +
                 texts + "}}";
  const std::string json = catalog(languages);
  // Makes sure the catalog stays large enough that the smaller limits below cannot hold it.
  ASSERT_GT(json.size(), std::size_t{16} << 20);

  int refused = 0;
  // Limits from 4 to 160 MiB above the child's size, so that refusals, where they happen, can come
  // from different allocations; larger limits are allowed to succeed.
  for (std::size_t mib : {4, 24, 40, 64, 96, 160}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    const std::string message = load_with_memory_limit(json, mib << 20);
    if (message != "ok") {
      // Exactly the file name and "out of memory", with no JSON path or line and column that would
      // blame the catalog.
      EXPECT_EQ(message, "big.json: out of memory");
      ++refused;
    }
  }
  // At least one limit must really be too small, or the loop would have checked no refusal message
  // at all.
  EXPECT_GT(refused, 0);
  // With 2 GiB to spare the same catalog loads, showing that the refusals above came from memory
  // and not from the catalog.
  EXPECT_EQ(load_with_memory_limit(json, std::size_t{2} << 30), "ok");
}
#endif

} // namespace
} // namespace kds_texts_test
