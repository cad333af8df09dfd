// The report's bytes through the shipped library: this executable links
// kdsprint (libkdsprint.so / kdsprint.dll through its import library), never
// the report core, and compares full, short and difference reports and a
// report in every language with the golden files. In the win32 build this is
// the 32-bit DLL as the management application loads it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "kds_db.h"
#include "kds_texts.h"
#include "kdsprint.h"

bool kds_update_golden();

namespace {

const std::string SOURCE = KDS_SOURCE_DIR;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string temp_path(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir ? dir : ".") + "/" + name;
}

void expect_golden(const std::string &actual, const std::string &name) {
  const std::string path = SOURCE + "/tests/golden/" + name;
  if (kds_update_golden()) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  const std::string golden = read_file(path);
  ASSERT_FALSE(golden.empty()) << "missing golden file " << path;
  size_t at = 0;
  while (at < actual.size() && at < golden.size() && actual[at] == golden[at]) at++;
  EXPECT_TRUE(actual == golden) << "the report differs from " << path << " at byte " << at;
}

struct Loaded {
  kds_image *p = nullptr;
  explicit Loaded(const std::string &path) {
    char error[512] = "";
    p = kds_image_load(path.c_str(), error, sizeof error);
    EXPECT_NE(p, nullptr) << error;
  }
  Loaded(const char *doc, size_t size) {
    char error[512] = "";
    p = kds_image_parse(doc, size, "test-image", error, sizeof error);
    EXPECT_NE(p, nullptr) << error;
  }
  ~Loaded() { kds_image_free(p); }
};

void use_catalog_file(const std::string &path) {
  char error[512] = "";
  if (path.empty()) {
    kds_texts_reset();
    return;
  }
  ASSERT_EQ(kds_texts_load(path.c_str(), error, sizeof error), 1) << error;
}

std::string print(kds_image *image, int mode) {
  const std::string path = temp_path("report.txt");
  EXPECT_EQ(PrintKDS(mode, image, path.c_str()), 1);
  std::string report = read_file(path);
  std::remove(path.c_str());
  return report;
}

const std::string NUMBERED = SOURCE + "/tests/tool/numbered.texts.json";

struct ReportCase {
  const char *golden;
  const char *image;  // in examples/
  const char *second; // a difference report against this image, or nullptr
  int mode;           // 0 full, 1 short
};

const ReportCase REPORTS[] = {
    {"example-full.txt", "example.kds.json", nullptr, 0},
    {"example-short.txt", "example.kds.json", nullptr, 1},
    {"example-delta.txt", "example.kds.json", "example-changed.kds.json", 0},
    {"example-delta-short.txt", "example.kds.json", "example-changed.kds.json", 1},
};

TEST(DllReports, FullShortAndDifferenceMatchTheGoldenFiles) {
  use_catalog_file(NUMBERED);
  for (const ReportCase &c : REPORTS) {
    SCOPED_TRACE(c.golden);
    Loaded a(SOURCE + "/examples/" + c.image);
    std::string report;
    if (c.second == nullptr) {
      report = print(a.p, c.mode);
    } else {
      Loaded b(SOURCE + "/examples/" + c.second);
      const std::string path = temp_path("delta.txt");
      // Names of files that do not exist: the title shows no file times.
      EXPECT_EQ(PrintDeltaKDS(c.mode, a.p, b.p, "/nonexistent/a", "/nonexistent/b", path.c_str()),
                1);
      report = read_file(path);
      std::remove(path.c_str());
    }
    expect_golden(report, c.golden);
  }
  use_catalog_file("");
}

// The example image in each of the 27 languages with the built-in texts, one
// after the other: each language's words in its own code page, as the text
// library converts them on this system.
TEST(DllReports, EveryLanguageMatchesTheGoldenFile) {
  use_catalog_file("");
  const std::string example = read_file(SOURCE + "/examples/example.kds.json");
  // Table 10 entry 0 names the report's language.
  const std::string entry = "{\"at\": [0], \"words\": [3]}";
  const size_t at = example.find(entry);
  ASSERT_NE(at, std::string::npos);
  std::string all;
  for (int language = 0; language < 27; language++) {
    std::string doc = example;
    doc.replace(at, entry.size(), "{\"at\": [0], \"words\": [" + std::to_string(language) + "]}");
    Loaded image(doc.data(), doc.size());
    if (image.p == nullptr) return;
    all += print(image.p, 1);
  }
  expect_golden(all, "example-languages-short.txt");
}

} // namespace

// What kdsprint.h offers besides the two reports: the mode constants, the
// version, and the reason of the calling thread's last failure.
namespace {

TEST(DllQueries, ModeConstantsAndVersion) {
  EXPECT_EQ(KDS_REPORT_FULL, 0);
  EXPECT_EQ(KDS_REPORT_SHORT, 1);
  EXPECT_STREQ(KDSVersion(), KDSPRINT_VERSION);
  EXPECT_STREQ(KDSVersion(), KDS_PROJECT_VERSION);
}

struct Failure {
  const char *what;
  int32_t code;
  const char *message; // a part of the message
};

void expect_failure(const Failure &f, int32_t result) {
  SCOPED_TRACE(f.what);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(KDSLastError(), f.code);
  EXPECT_NE(std::string(KDSLastErrorMessage()).find(f.message), std::string::npos)
      << KDSLastErrorMessage();
}

TEST(DllQueries, LastErrorTellsWhyAReportWasNotWritten) {
  Loaded a(SOURCE + "/examples/example.kds.json");
  const std::string missing_dir = temp_path("no-such-folder/report.txt");
  const std::string good = temp_path("report.txt");

  expect_failure({"PrintKDS without a file name", KDS_ERROR_ARGUMENT, "null"},
                 PrintKDS(KDS_REPORT_FULL, a.p, nullptr));
  EXPECT_EQ(KDSLastOSError(), 0);
  expect_failure({"PrintDeltaKDS without a report name", KDS_ERROR_ARGUMENT, "null"},
                 PrintDeltaKDS(KDS_REPORT_FULL, a.p, a.p, "a", "b", nullptr));
  expect_failure({"PrintDeltaKDS without the name of A", KDS_ERROR_ARGUMENT, "null"},
                 PrintDeltaKDS(KDS_REPORT_FULL, a.p, a.p, nullptr, "b", good.c_str()));
  expect_failure({"a folder that does not exist", KDS_ERROR_WRITE, "cannot be written"},
                 PrintKDS(KDS_REPORT_SHORT, a.p, missing_dir.c_str()));
  EXPECT_EQ(KDSLastOSError(), ENOENT);
  EXPECT_NE(std::string(KDSLastErrorMessage()).find(std::strerror(ENOENT)), std::string::npos);
  expect_failure({"the difference report into it", KDS_ERROR_WRITE, "cannot be written"},
                 PrintDeltaKDS(KDS_REPORT_SHORT, a.p, a.p, "a", "b", missing_dir.c_str()));
  EXPECT_EQ(KDSLastOSError(), ENOENT);

  // A call that succeeds clears the reason.
  EXPECT_EQ(PrintKDS(KDS_REPORT_SHORT, a.p, good.c_str()), 1);
  EXPECT_EQ(KDSLastError(), KDS_OK);
  EXPECT_EQ(KDSLastOSError(), 0);
  EXPECT_STREQ(KDSLastErrorMessage(), "");
  std::remove(good.c_str());
}

// The reason is the calling thread's own: a failure on another thread leaves
// it as it was.
TEST(DllQueries, LastErrorIsPerThread) {
  Loaded a(SOURCE + "/examples/example.kds.json");
  const std::string missing_dir = temp_path("no-such-folder/report.txt");
  EXPECT_EQ(PrintKDS(KDS_REPORT_FULL, a.p, missing_dir.c_str()), 0);
  int32_t other_code = -1;
  std::string other_message = "unset";
  std::thread([&] {
    other_code = KDSLastError();
    other_message = KDSLastErrorMessage();
    EXPECT_EQ(PrintKDS(KDS_REPORT_FULL, a.p, nullptr), 0);
  }).join();
  EXPECT_EQ(other_code, KDS_OK); // a thread starts without a failure
  EXPECT_EQ(other_message, "");
  EXPECT_EQ(KDSLastError(), KDS_ERROR_WRITE);
  EXPECT_EQ(KDSLastOSError(), ENOENT);
}

} // namespace
