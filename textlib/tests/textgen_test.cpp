// The build-time generator: a bad catalog fails with the loader's message and
// writes nothing; the fallback language fills the gaps of the others.
#include <stdlib.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <filesystem>

#include <fstream>
#include <sstream>

#include "texts_test_util.h"

namespace kds_texts_test {
namespace {

// exit_code is -1 when the generator could not be started or did not exit normally; output holds
// stdout and stderr together.
struct RunResult {
  int exit_code;
  std::string output;
};

// The generator runs where the project is built: a cross build for Windows
// generates the texts with the build machine's generator, which the Linux
// suite tests.
class TextgenTest : public ::testing::Test {
protected:
  void SetUp() override {
#if defined(_WIN32)
    // Skipping in SetUp keeps every test body from running, so the popen path, compiled out on
    // Windows, is never needed there.
    GTEST_SKIP()
        << "kds_textgen runs on the build machine, not on Windows; the Linux suite tests it";
#endif
  }
};

RunResult run_textgen(const std::string &args) {
#if defined(_WIN32)
  (void)args;
  return RunResult{-1, ""};
#else
  // args reach the shell unquoted, so the paths must hold no blanks. 2>&1 brings the error
  // messages into the pipe, where the tests compare them whole.
  const std::string command = std::string(KDS_TEXTGEN_FILE) + " " + args + " 2>&1";
  RunResult r{-1, ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = pclose(p);
  // A generator ended by a signal gives -1, which fails every exit-code expectation.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
#endif
}

// Existence means the file opens for reading; a file that cannot be read counts as absent.
bool exists(const std::string &path) { return std::ifstream(path).good(); }

std::string read(const std::string &path) {
  std::ostringstream s;
  // A missing file gives an empty string.
  s << std::ifstream(path).rdbuf();
  return s.str();
}

TEST_F(TextgenTest, BadCatalogFailsWithTheLoadersMessageAndWritesNothing) {
  const std::string in = write_temp_file(
      "gen_bad.json", catalog(R"("gbr": {"texte": {"500": "Time", "501": 501}})", "empty"));
  const std::string out = ::testing::TempDir() + "gen_bad.cpp";
  // Removes output left by an earlier run, so the later exists check shows that this run wrote
  // nothing.
  std::remove(out.c_str());
  const RunResult r = run_textgen(in + " " + out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output,
            in + ": $.languages.gbr.texte[\"501\"]: expected a string, found the number 501\n");
  EXPECT_FALSE(exists(out));
  // Neither the output nor a .tmp file beside it may remain after the failure.
  EXPECT_FALSE(exists(out + ".tmp"));
}

// gbr's text 9 holds é, which has no form in cp1251. Once --fallback gbr fills rus's gap with it,
// the generator must refuse. Without the option rus has no text 9, and the run succeeds.
TEST_F(TextgenTest, FallbackTextMustFitTheOtherLanguagesCodePage) {
  const std::string in = write_temp_file(
      "gen_fallback.json",
      catalog(R"("gbr": {"texte": {"9": "caf\u00e9"}}, "rus": {"encoding": "cp1251"})", "empty"));
  const std::string out = ::testing::TempDir() + "gen_fallback.cpp";
  const RunResult r = run_textgen("--fallback gbr " + in + " " + out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, in + ": $.languages.gbr.texte[\"9\"]: character U+00E9 (é) cannot be "
                           "written in cp1251 (as the fallback text for rus)\n");
  // Without the fallback the same catalog is fine.
  const RunResult plain = run_textgen(in + " " + out);
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
}

// brd sets only text 1. With gbr as fallback it gains text 2, keeps its own "eins", and gets no
// text 3, since gbr has none.
TEST_F(TextgenTest, FallbackFillsOnlyTheGaps) {
  const std::string in = write_temp_file(
      "gen_gaps.json",
      catalog(R"("gbr": {"texte": {"1": "one", "2": "two"}}, "brd": {"texte": {"1": "eins"}})",
              "empty"));
  const std::string out = ::testing::TempDir() + "gen_gaps.cpp";
  const RunResult r = run_textgen("--fallback gbr " + in + " " + out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string code = read(out);
  EXPECT_NE(code.find("// brd texte 1\n"), std::string::npos);
  EXPECT_NE(code.find("// brd texte 2\n"), std::string::npos);
  // kat is not in the catalog, yet it still receives the fallback's text 2.
  EXPECT_NE(code.find("// kat texte 2\n"), std::string::npos);
  EXPECT_NE(code.find("\"eins\""), std::string::npos);
  EXPECT_EQ(code.find("// brd texte 3\n"), std::string::npos);
  // 27 languages x 2 texts.
  std::size_t entries = 0;
  // Counts entry lines by their "  {" start; each search resumes one byte after the previous hit.
  for (std::size_t at = 0; (at = code.find("  {", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 54u);
}

// A temporary directory of the test's own, removed with it.
struct TempDir {
  // Empty when mkdtemp fails, and always on Windows. Otherwise it ends in "/", so names append
  // directly.
  std::string path;
  TempDir() {
    std::string tmpl = ::testing::TempDir() + "kds_textgen_XXXXXX";
#if !defined(_WIN32) // (the generator's tests are skipped there)
    // mkdtemp replaces the XXXXXX in tmpl's buffer in place, which is why a writable std::string
    // is used.
    if (mkdtemp(tmpl.data())) path = tmpl + "/";
#endif
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string write(const std::string &name, const std::string &content) const {
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(path + name, std::ios::binary) << content;
    return path + name;
  }
};

// Each case overwrites bad.json in the same directory. The message is checked only as a prefix,
// since rfind at 0 allows text after it. The last case fails because the byte would end the text,
// not because cp1251 lacks the character.
TEST_F(TextgenTest, CharacterTheCodePageCannotHoldFailsNamingFileLanguageTextIdAndCharacter) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  struct Case {
    const char *block, *message;
  };
  const Case cases[] = {
      {R"("tur": {"encoding": "cp1254", "texte": {"606": "Alman\u0151a"}})",
       R"($.languages.tur.texte["606"]: character U+0151 (ő) cannot be written in cp1254)"},
      {R"("chn": {"encoding": "gbk", "texte": {"500": "\u65f6\u95f4"}}, "rus": {"encoding": "koi8-r", "day_texts": {"2": "\u0421\u0440\u0435\u0434\u0430 \u00e9"}})",
       R"($.languages.rus.day_texts["2"]: character U+00E9 (é) cannot be written in koi8-r)"},
      {R"("rus": {"encoding": "cp1251", "texte": {"500": "\u0412\u0440\u0435\u043c\u044f"}})",
       R"($.languages.rus.texte["500"]: character U+044F (я) is written as byte 255 in cp1251, which would end the text there)"},
  };
  for (const Case &c : cases) {
    const std::string in = dir.write("bad.json", catalog(c.block, "empty"));
    const RunResult r = run_textgen(in + " " + dir.path + "out.cpp");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output.rfind(in + ": " + c.message, 0), 0u) << r.output;
    EXPECT_FALSE(exists(dir.path + "out.cpp"));
  }
}

TEST_F(TextgenTest, MergesCatalogsAndRefusesATextSetTwice) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  // a.json and b.json both set brd, but with different ids, so the two files merge.
  const std::string a = dir.write(
      "a.json", catalog(R"("brd": {"encoding": "cp1252", "texte": {"1": "eins"}})", "empty"));
  const std::string b =
      dir.write("b.json", catalog(R"("brd": {"encoding": "cp1252", "texte": {"2": "zwei"}},
      "rus": {"encoding": "koi8-r", "texte": {"1": "\u043e\u0434\u0438\u043d"}})",
                                  "empty"));
  const std::string out = dir.path + "out.cpp";
  RunResult r = run_textgen("--code-pages " + a + " " + b + " " + out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string code = read(out);
  EXPECT_NE(code.find("// brd texte 1\n"), std::string::npos);
  EXPECT_NE(code.find("// brd texte 2\n"), std::string::npos);
  // rus's text must appear as KOI8-R bytes in octal escapes, as --code-pages requires for rus.
  EXPECT_NE(code.find("\"\\317\\304\\311\\316\""), std::string::npos) << "KOI8-R bytes";
  // Three texts in all: brd 1, brd 2 and rus 1.
  EXPECT_NE(code.find("BUILTIN_TEXT_COUNT = 3;"), std::string::npos);

  const std::string again =
      dir.write("c.json", catalog(R"("brd": {"texte": {"2": "zwo"}})", "empty"));
  // Run without --code-pages; c.json sets brd 2 again, and the message names both c.json and
  // b.json.
  r = run_textgen(a + " " + b + " " + again + " " + out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, again + ": brd texte 2 is set a second time (first in " + b + ")\n");
}

TEST_F(TextgenTest, CodePagesOptionRequiresEachLanguagesBuiltinCodePage) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string in = dir.write(
      "cp.json",
      catalog(R"("rus": {"encoding": "cp1251", "texte": {"1": "\u0434\u0430"}})", "empty"));
  const RunResult r = run_textgen("--code-pages " + in + " " + dir.path + "out.cpp");
  EXPECT_EQ(r.exit_code, 1);
  // Under --code-pages, rus must declare its built-in code page KOI8-R, so cp1251 is refused; the
  // same file passes without the option.
  EXPECT_EQ(r.output, in + ": $.languages.rus.encoding: the built-in texts of rus are stored in "
                           "KOI8-R, not \"cp1251\"\n");
  EXPECT_EQ(run_textgen(in + " " + dir.path + "out.cpp").exit_code, 0);
}

TEST_F(TextgenTest, UnknownFallbackLanguageAndMissingFileAreReported) {
  // An unknown fallback language gives exit code 2, and a file that cannot be opened gives 1.
  EXPECT_EQ(run_textgen("--fallback xyz a.json b.cpp").exit_code, 2);
  const RunResult r = run_textgen(::testing::TempDir() + "gen_missing.json out.cpp");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("gen_missing.json: cannot open"), std::string::npos) << r.output;
}

} // namespace
} // namespace kds_texts_test
