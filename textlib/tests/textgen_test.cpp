// The build-time generator: a bad catalog fails with the loader's message and
// writes nothing; the fallback language fills the gaps of the others.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "texts_test_util.h"

namespace kds_texts_test {
namespace {

struct RunResult {
  int exit_code;
  std::string output;
};

RunResult run_textgen(const std::string &args) {
  const std::string command = std::string(KDS_TEXTGEN_FILE) + " " + args + " 2>&1";
  RunResult r{-1, ""};
  FILE *p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool exists(const std::string &path) { return std::ifstream(path).good(); }

std::string read(const std::string &path) {
  std::ostringstream s;
  s << std::ifstream(path).rdbuf();
  return s.str();
}

TEST(TextgenTest, BadCatalogFailsWithTheLoadersMessageAndWritesNothing) {
  const std::string in = write_temp_file(
      "gen_bad.json", catalog(R"("gbr": {"texte": {"500": "Time", "501": 501}})", "empty"));
  const std::string out = ::testing::TempDir() + "gen_bad.cpp";
  std::remove(out.c_str());
  const RunResult r = run_textgen(in + " " + out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, in + ": $.languages.gbr.texte[\"501\"]: expected a string, found the number 501\n");
  EXPECT_FALSE(exists(out));
  EXPECT_FALSE(exists(out + ".tmp"));
}

TEST(TextgenTest, FallbackTextMustFitTheOtherLanguagesCodePage) {
  const std::string in = write_temp_file(
      "gen_fallback.json",
      catalog(R"("gbr": {"texte": {"9": "caf\u00e9"}}, "rus": {"encoding": "cp1251"})", "empty"));
  const std::string out = ::testing::TempDir() + "gen_fallback.cpp";
  const RunResult r = run_textgen("--fallback gbr " + in + " " + out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, in + ": $.languages.gbr.texte[\"9\"]: character U+00E9 (\u00e9) cannot be "
                           "written in cp1251 (as the fallback text for rus)\n");
  // Without the fallback the same catalog is fine.
  const RunResult plain = run_textgen(in + " " + out);
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
}

TEST(TextgenTest, FallbackFillsOnlyTheGaps) {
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
  EXPECT_NE(code.find("// kat texte 2\n"), std::string::npos);
  EXPECT_NE(code.find("\"eins\""), std::string::npos);
  EXPECT_EQ(code.find("// brd texte 3\n"), std::string::npos);
  // 27 languages x 2 texts.
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = code.find("  {", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 54u);
}

TEST(TextgenTest, UnknownFallbackLanguageAndMissingFileAreReported) {
  EXPECT_EQ(run_textgen("--fallback xyz a.json b.cpp").exit_code, 2);
  const RunResult r = run_textgen(::testing::TempDir() + "gen_missing.json out.cpp");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("gen_missing.json: cannot open"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kds_texts_test
