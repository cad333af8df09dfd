/*
** Test support for difference reports: pairs of images made from JSON, the
** settings that move the two walks, records written over an entry, the
** report made into a temporary file and cut after its title, and the lines
** a report with every text empty prints.
*/
#ifndef KDS_TEST_DELTA_FIXTURE_H
#define KDS_TEST_DELTA_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kds_db.h"
#include "support/fixture.h"

namespace kdstest {

/* A catalog in which every text is empty but the title, so that expected
** lines can be written out by hand, and that title as the report starts with
** it for the names DELTA_NAME_A and DELTA_NAME_B (files that do not exist
** show no date and time). */
extern const char *const DELTA_TITLE_CATALOG;
extern const char *const DELTA_NAME_A;
extern const char *const DELTA_NAME_B;
extern const std::string DELTA_TITLE;

/* Each test with the title catalog; the built-in texts again after it. */
class DeltaTitleTexts : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

/* Image documents. An entry of a table: {"at": [index], "words": [words]}. */
std::string entry(int index, const std::string &words);
std::string entry(int index, int word);
/* Table `table` with an entry at each index of `at`, each of the one word. */
std::string entries(const char *table, std::initializer_list<int> at, int word);
/* Table 577 with feature flag 2, and flag 3 when it is not -1. */
std::string feature_flags(int flag2, int flag3 = -1);
/* The line ports 0, 1 and 2 of slot 0 (a top-level member of the image). */
extern const std::string THREE_PORTS;

/* A record written over entry (i1, i2) of a table: the words, then 0xFFFF
** as far as the record goes (52 words). */
struct Record {
  uint16_t table, i1, i2;
  std::vector<uint16_t> words;
};
void write_record(kds_image *image, const Record &record);

/* A difference report cut after its title: `title` is the empty line, the
** title and the two line ends after it (file names hold no line end), `body`
** the rest. A report that does not start so fails the test. */
struct DeltaReport {
  std::string title, body;
};
DeltaReport cut_title(const std::string &report);

/* PrintDeltaKDS from a to b in `mode`: the whole report, cut after its
** title, or only what comes after the title. */
std::string delta_text(void *a, void *b, int mode = 0, const char *name_a = DELTA_NAME_A,
                       const char *name_b = DELTA_NAME_B);
DeltaReport delta_report(void *a, void *b, int mode = 0, const char *name_a = DELTA_NAME_A,
                         const char *name_b = DELTA_NAME_B);
std::string delta_changes(void *a, void *b, int mode = 0);

/* Lines with every text empty. ItemCodes 119, 194 and 197 are headings that
** end their line at once (two line ends); 120, 195 and 198 print their code
** path; 121, 196 and 199 list the line ports by their numbers (those of
** THREE_PORTS). */
extern const std::string LINE_END_HEADING;
extern const std::string LINE_120, LINE_195, LINE_198;
extern const std::string PORT_ROWS;
/* The heading lines of ItemCode 8's table (counters, table 72): ItemCode 6
** (T564[5] T493[40]) and ItemCode 7 (_5 P493, its own line end, the final
** one). */
extern const std::string HEADINGS_OF_8;

} // namespace kdstest

#endif
