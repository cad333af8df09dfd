/*
** Test support for the report library: images and text catalogs made from
** JSON in the test, a job set up on them, and the composed line as a string.
*/
#ifndef KDS_TEST_FIXTURE_H
#define KDS_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kds_db.h"

namespace kdstest {

/* A kds-image document holding `tables` (the members of "tables", without
** braces) and any further top-level members in `extra` (e.g.
** "\"country_code\": 49"). */
std::string image_doc(const std::string &tables, const std::string &extra = "");

/* An image parsed from a document; a bad document fails the test at once. */
struct Image {
  kds_image *p = nullptr;
  explicit Image(const std::string &doc);
  ~Image();
  Image(const Image &) = delete;
  Image &operator=(const Image &) = delete;
};

/* Text catalogs: a document of the test's own, the built-in texts, or a
** catalog ("base": "empty") in which texte TextId k of every language reads
** "t" followed by k, so every label shows which text it printed. */
void use_catalog(const std::string &json);
void use_builtin_texts();
void use_numbered_texts();
/* Each test with the numbered texts; the built-in texts again after it. */
class NumberedTexts : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

/* Selects the image, sets up a job on the main list (mode 0) or the short
** list (mode 1) and empties the line. */
void start(const Image &image, int mode = 0);

/* Puts the cursor on ItemCode `code` of the job's list with the given current
** instance, and empties the line. */
void at_item(uint16_t code, uint16_t current = 0);

/* The line composed so far. */
std::string line();
void clear();

/* A print_field case: the tables of the image, the call, and what it must
** print and return. */
struct FieldCase {
  const char *what;
  std::string tables;
  uint16_t table, index1, index2;
  std::string printed;
  int result;
};
/* Runs each case on an image of its own tables, with the texts in use. */
void run_field_cases(const std::vector<FieldCase> &cases);

std::string blanks(int n);
/* n words of `value` as a JSON list. */
std::string same_words(int n, int value);

/* The report PrintKDS writes of the image in `mode` (the test fails when it
** returns 0). */
std::string report_of(const Image &image, int mode = 0);

/* The lines of every instance of a section, through the dispatcher, from the
** current job's start of ItemCode `code` to its last instance. */
std::vector<std::string> section_rows(uint16_t code);

/* An image of examples/ (the test fails when it does not load). */
kds_image *load_example(const char *name);

/* The line that an image's full report composes for an instance of an
** ItemCode. */
std::string line_of(kds_image *image, uint16_t code, uint16_t instance = 0);

/* Files. open_files counts the process's open file descriptors. */
int open_files();
std::string temp_path(const std::string &name);
std::string read_file(const std::string &path);
/* What `write` writes into a temporary file named after `name` (it must
** return 1, or the test fails), read back; the file is removed. */
std::string written_report(const std::function<int32_t(const char *path)> &write,
                           const std::string &name = "report.txt");

/* Golden files (tests/golden/NAME): `actual` must match the file byte for
** byte; a difference or a missing file fails the test. Only the test
** executable run by hand with --update-golden (scripts/update-golden) writes
** the file instead. */
void expect_matches_golden(const std::string &actual, const std::string &name);

} // namespace kdstest

/* True when the test executable was started with --update-golden. */
bool kds_update_golden();

#endif
