/*
** Test support for the report library (see fixture.h).
*/
#include "support/fixture.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "jobs/jobs.h"
#include "kds_texts.h"
#include "kdsprint.h"
#include "output/output.h"
#include "values/values.h"

namespace kdstest {

// For example, image_doc("\"72\": []") gives {"format": "kds-image", "version": 1, "tables":
// {"72": []}}. extra follows a comma only when it is not empty.
std::string image_doc(const std::string &tables, const std::string &extra) {
  std::string doc = "{\"format\": \"kds-image\", \"version\": 1, \"tables\": {" + tables + "}";
  if (!extra.empty()) doc += ", " + extra;
  return doc + "}";
}

Image::Image(const std::string &doc) {
  char error[512] = "";
  // The parsed image belongs to this object and is freed in the destructor. Copying is deleted, so
  // it is freed once.
  p = kds_image_parse(doc.data(), doc.size(), "test-image", error, sizeof error);
  if (p == nullptr) {
    // A constructor cannot report failure, so the failure is recorded and then abort ends the
    // process rather than running a test with no image.
    ADD_FAILURE() << "bad test image: " << error;
    std::abort();
  }
}

Image::~Image() { kds_image_free(p); }

void use_catalog(const std::string &json) {
  char error[512] = "";
  // This works like Image: a bad catalog records the parser's message and then aborts.
  if (!kds_texts_parse(json.data(), json.size(), "test-catalog", error, sizeof error)) {
    ADD_FAILURE() << "bad test catalog: " << error;
    std::abort();
  }
}

void use_builtin_texts() { kds_texts_reset(); }

// TextIds 0 to 2047 each read "t" followed by the id, in all 27 languages; co_lost and
// co_titel_neu read "lost" and "new".
void use_numbered_texts() {
  std::string texte;
  for (int k = 0; k < 2048; k++) {
    if (k) texte += ",";
    texte += "\"" + std::to_string(k) + "\": \"t" + std::to_string(k) + "\"";
  }
  std::string langs;
  const char *suffixes[] = {"brd", "usa", "fra", "gbr", "spa", "itl", "ndl", "por", "fin",
                            "tsc", "dan", "swe", "nor", "tur", "tlk", "pol", "hun", "rus",
                            "gre", "slo", "cro", "chn", "lit", "let", "est", "slw", "kat"};
  for (const char *s : suffixes) {
    if (!langs.empty()) langs += ",";
    langs += std::string("\"") + s + "\": {\"texte\": {" + texte +
             "}, \"co_lost\": \"lost\", \"co_titel_neu\": \"new\"}";
  }
  use_catalog("{\"format\": \"kds-texts\", \"version\": 1, \"base\": \"empty\", \"languages\": {" +
              langs + "}}");
}

void NumberedTexts::SetUp() { use_numbered_texts(); }
void NumberedTexts::TearDown() { use_builtin_texts(); }

void start(const Image &image, int mode) {
  // The image must be selected before the job is set up, because set_up_job reads it. Clearing the
  // line last makes the line start empty.
  set_db_ptr(image.p);
  kds::set_up_job(mode);
  kds::clear_line();
}

void at_item(uint16_t code, uint16_t current) {
  // If the ItemCode is missing, the cursor and the line are left as they were.
  if (!kds::select_item(code)) {
    ADD_FAILURE() << "ItemCode " << code << " is not in the job's list";
    return;
  }
  kds::list_cursor.current = current;
  kds::clear_line();
}

std::string line() {
  // The line's bytes are copied as they are, so they need not be UTF-8.
  return std::string((const char *)kds::line_buffer.bytes, kds::line_buffer.length);
}

void clear() { kds::clear_line(); }

void run_field_cases(const std::vector<FieldCase> &cases) {
  for (const FieldCase &c : cases) {
    // Each case gets a fresh image that is freed at the end of its iteration, a job in mode 0, and
    // failures labelled with c.what.
    SCOPED_TRACE(c.what);
    Image img(image_doc(c.tables));
    start(img);
    EXPECT_EQ(kds::print_field(c.table, c.index1, c.index2), c.result);
    EXPECT_EQ(line(), c.printed);
  }
}

std::string blanks(int n) { return std::string(n, ' '); }

// For example, same_words(3, 0) gives "[0, 0, 0]"; n of 0 or less gives "[]".
std::string same_words(int n, int value) {
  std::string s = "[";
  for (int k = 0; k < n; k++) s += (k ? ", " : "") + std::to_string(value);
  return s + "]";
}

std::string report_of(const Image &image, int mode) {
  return written_report([&](const char *path) { return PrintKDS(mode, image.p, path); });
}

std::vector<std::string> section_rows(uint16_t code) {
  std::vector<std::string> rows;
  if (!kds::select_item(code)) {
    ADD_FAILURE() << "no ItemCode " << code;
    return rows;
  }
  // The do-while prints the selected instance before moving on. It stops when next_item fails or
  // lands on another ItemCode.
  do {
    kds::print_item();
    rows.push_back(line());
  } while (kds::next_item() && kds::current_item_code() == code);
  return rows;
}

std::string temp_path(const std::string &name) {
  const char *dir = std::getenv("TMPDIR");
  std::string base = dir != nullptr && *dir ? dir : "/tmp";
  // For example, temp_path("x") gives $TMPDIR/kdsprint-test-<pid>-x. The pid keeps processes that
  // run at the same time apart, and an empty TMPDIR falls back to /tmp.
  return base + "/kdsprint-test-" + std::to_string(::getpid()) + "-" + name;
}

#if defined(_WIN32)
// The C runtime's open descriptors: the report library opens its files
// through the same runtime DLL (msvcrt.dll) as the tests.
int open_files() {
  int n = 0;
  // Only descriptors 0 to 2047 are probed; each one the runtime maps to a handle counts.
  for (int fd = 0; fd < 2048; fd++)
    if (_get_osfhandle(fd) != -1) n++;
  return n;
}
#else
int open_files() {
  int n = 0;
  // The count includes the descriptor the iterator itself holds open on the directory, which
  // cancels out when two counts are compared.
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    n++;
  }
  return n;
}
#endif

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened reads as an empty string.
  out << in.rdbuf();
  return out.str();
}

std::string written_report(const std::function<int32_t(const char *path)> &write,
                           const std::string &name) {
  std::string path = temp_path(name);
  // The file is read and removed even when write did not return 1.
  EXPECT_EQ(write(path.c_str()), 1);
  std::string report = read_file(path);
  std::remove(path.c_str());
  return report;
}

void expect_matches_golden(const std::string &actual, const std::string &name) {
  std::string path = std::string(KDS_GOLDEN_DIR) + "/" + name;
  // In update mode the file is overwritten and nothing is compared.
  if (kds_update_golden()) {
    std::ofstream out(path, std::ios::binary);
    out << actual;
    EXPECT_TRUE(out.flush()) << "cannot write " << path;
    std::printf("wrote %s\n", path.c_str());
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing golden file " << path;
    return;
  }
  std::ostringstream golden;
  golden << in.rdbuf();
  if (actual == golden.str()) return;
  /* The first differing line, to show where. */
  std::string g = golden.str();
  size_t at = 0;
  while (at < actual.size() && at < g.size() && actual[at] == g[at]) at++;
  size_t line = 1 + static_cast<size_t>(std::count(actual.begin(), actual.begin() + at, '\n'));
  size_t start = actual.rfind('\n', at == 0 ? 0 : at - 1);
  start = start == std::string::npos ? 0 : start + 1;
  ADD_FAILURE() << "the report differs from " << path << " at line " << line
                << ":\n  actual: " << actual.substr(start, actual.find('\n', start) - start)
                << "\n  golden: " << g.substr(start, g.find('\n', start) - start)
                << "\nIf the change is intended, run scripts/update-golden and review the diff.";
}

kds_image *load_example(const char *name) {
  char error[512] = "";
  std::string path = std::string(KDS_SOURCE_DIR) + "/examples/" + name;
  // A failed load is recorded but returns null. The caller frees a loaded image with
  // kds_image_free.
  kds_image *image = kds_image_load(path.c_str(), error, sizeof error);
  EXPECT_NE(image, nullptr) << error;
  return image;
}

std::string line_of(kds_image *image, uint16_t code, uint16_t instance) {
  set_db_ptr(image);
  // The job is set up afresh on the main list (mode 0) for each call, and the instance is put
  // straight into the cursor.
  kds::set_up_job(0);
  EXPECT_TRUE(kds::select_item(code));
  kds::list_cursor.current = instance;
  kds::print_item();
  return line();
}

} // namespace kdstest
