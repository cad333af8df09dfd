/*
** Value texts: the maps that print a setting's code as a text, with their
** writers, their entries for other values and their results, and the
** TableIds that take their value or map from an index or nest a field.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "output/output.h"
#include "platform/db.h"
#include "support/fixture.h"
#include "values/value_text_maps.h"
#include "values/values.h"

using namespace kdstest;
using kds::NO_INDEX;

namespace {

/* texte TextId k reads "t<k>". Each case reads word 0 of entry (1, 0xFFFF)
** of its table, with the read result 3. */
struct MapCase {
  // One case: the TableId, the value put in word 0, the expected line and the expected result.
  uint16_t table, value;
  std::string printed;
  int result;
};

void run_maps(const std::vector<MapCase> &cases) {
  use_numbered_texts();
  for (const MapCase &c : cases) {
    SCOPED_TRACE("TableId " + std::to_string(c.table) + ", value " + std::to_string(c.value));
    // Each case gets a fresh image that holds only its table's entry at index 1, read with result
    // 3.
    Image img(image_doc("\"" + std::to_string(c.table) + "\": [{\"at\": [1], \"words\": [" +
                        std::to_string(c.value) + "], \"result\": 3}]"));
    start(img);
    // A printed text returns its width. A value the map lacks returns 3 or 0, depending on the
    // TableId.
    EXPECT_EQ(kds::print_field(c.table, 1, NO_INDEX), c.result);
    EXPECT_EQ(line(), c.printed);
  }
}

TEST(ValueTexts, SharedMaps) {
  // Different TableIds reach the same texts: 25 prints t616 for 1 and 2, as 575 does for 0xFFFF.
  // An unmapped value prints nothing and returns 3.
  run_maps({
      {25, 0, "t617", 4},
      {25, 1, "t616", 4},
      {25, 2, "t616", 4},
      {575, 0xFFFF, "t616", 4},
      {92, 0, "t618", 4},
      {536, 1, "t619", 4},
      {92, 2, "", 3},
      {105, 0, "t660", 4},
      {415, 7, "t659", 4},
      {249, 1, "t852", 4},
      {341, 2, "", 3},
      {452, 0xFFFF, "t1144", 5},
      {664, 2, "t1343", 5},
      {452, 0, "", 3},
      {272, 2, "t895", 4},
      {273, 0, "t902", 4},
      {273, 3, "", 3},
  });
}

TEST(ValueTexts, PlainMaps) {
  // Unmapped values return 3 for 21 but 0 for 128, 385 and 477; 477 maps both 17 and 43 to t641.
  run_maps({
      {21, 4, "t746", 4},
      {21, 3, "", 3},
      {128, 2, "t640", 4},
      {128, 3, "", 0},
      {225, 7, "t1661", 5},
      {271, 9, "t898", 4},
      {548, 0, "t594", 4},
      {548, 3, "t1311", 5},
      {240, 14, "t601", 4},
      {312, 24, "t1758", 5},
      {385, 115, "t1420", 5},
      {385, 0, "", 0},
      {477, 17, "t641", 4},
      {477, 43, "t641", 4},
      {477, 0, "", 0},
      {416, 3, "t1147", 5},
      {80, 48, "t1119", 5},
  });
}

TEST(ValueTexts, MapsKeepingTheReadResult) {
  // These maps return the read result 3 even when they print a text.
  run_maps({
      {217, 0, "t759", 3},
      {236, 1, "t857", 3},
      {245, 2, "", 3},
      {668, 1, "t660", 3},
      {668, 5, "t659", 3},
  });
}

TEST(ValueTexts, PaddedMaps) {
  // Padded maps print in a fixed width. 10 pads to 20 yet returns 3, and 141 prints 23 blanks for
  // an unmapped value and returns 23. 351 prints nothing for 0 and returns 0.
  run_maps({
      {10, 3, "t607" + blanks(16), 3},
      {10, 1, "", 3},
      {10, 27, "", 3},
      {10, 26, "t336" + blanks(16), 3},
      {141, 7, blanks(23), 23},
      {141, 0, blanks(23), 23},
      {141, 3, "t517" + blanks(19), 23},
      {171, 8, blanks(20), 20},
      {171, 7, "t1515" + blanks(15), 20},
      {265, 0xFFFF, "t618" + blanks(15), 3},
      {265, 2, "", 3},
      {351, 0, "", 0},
      {351, 6, "t985" + blanks(10), 14},
      {451, 9, blanks(20), 20},
      {451, 3, "t1091" + blanks(15), 20},
  });
}

/* TableId 10: every language by the name its map gives it (the build checks
** that the map names each language but 1), padded to 20; language 1 and
** the numbers beyond the languages print nothing. */
TEST(ValueTexts, EveryLanguageHasItsName) {
  // The pairs of value and TextId that TableId 10 maps through.
  const kds::PairList &names = kds::value_text_maps[kds::MAP_10].list;
  std::vector<MapCase> cases;
  for (uint16_t lang = 0; lang < KDS_TEXT_LANGUAGE_COUNT; lang++) {
    std::string name;
    for (int k = 0; k < names.count; k++)
      if (names.pairs[k].value == lang) name = "t" + std::to_string(names.pairs[k].text_id);
    EXPECT_EQ(name.empty(), lang == 1) << lang;
    // The expected line is the numbered text padded to 20 columns, or nothing for language 1.
    cases.push_back({10, lang, name.empty() ? "" : name + blanks(20 - (int)name.size()), 3});
  }
  // One past the last language and 255 have no pair, so they print nothing.
  cases.push_back({10, KDS_TEXT_LANGUAGE_COUNT, "", 3});
  cases.push_back({10, 255, "", 3});
  run_maps(cases);
}

TEST(ValueTexts, EmptyTexts) {
  // Texts 617 and 1514 are empty in this catalog.
  use_catalog(R"({"format": "kds-texts", "version": 1, "base": "empty",
                  "languages": {"brd": {"texte": {"617": "", "1514": ""}}}})");
  Image img(image_doc(R"("25": [{"at": [], "words": [0], "result": 3}],
                         "171": [{"at": [], "words": [0], "result": 3}])"));
  start(img);
  // Value 0 of table 25 names text 617, so nothing is printed and the result is 0, while table 171
  // still fills its 20 columns.
  EXPECT_EQ(kds::print_field(25, NO_INDEX, NO_INDEX), 0);
  EXPECT_EQ(line(), "");
  EXPECT_EQ(kds::print_field(171, NO_INDEX, NO_INDEX), 20);
  EXPECT_EQ(line(), blanks(20));
}

TEST(ValueTexts, WordByInstance) {
  use_numbered_texts();
  Image img(image_doc(R"("512": [{"at": [], "words": [1, 2, 3, 0], "result": 4}])"));
  struct Case {
    uint16_t instance;
    std::string printed;
    int result;
  } cases[] = {
      {0, "t1438", 5}, {1, "t904", 4},    {2, "t1436", 5},
      {3, "", 0},      {256, "t1438", 5}, /* the low 8 bits of the instance */
      {60, "", 0},                        /* beyond the record */
  };
  // One start serves every case, since only the instance changes between them.
  start(img);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.instance);
    clear();
    // The instance picks the record's word. 0 reads 1 and prints t1438, 3 reads 0 and prints
    // nothing with result 0, and 256 counts as 0.
    kds::list_cursor.current = c.instance;
    EXPECT_EQ(kds::print_field(512, NO_INDEX, NO_INDEX), c.result);
    EXPECT_EQ(line(), c.printed);
  }
}

struct IndexCase {
  const char *what;
  std::string tables;
  uint16_t table, index1, index2;
  std::string printed;
  int result;
};

void run_cases(const std::vector<IndexCase> &cases) {
  use_numbered_texts();
  for (const IndexCase &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(image_doc(c.tables));
    start(img);
    // Every case runs at instance 2.
    kds::list_cursor.current = 2;
    EXPECT_EQ(kds::print_field(c.table, c.index1, c.index2), c.result);
    EXPECT_EQ(line(), c.printed);
  }
}

std::string at2(int table, int index2, int value) {
  // at2(169, 1, 3) gives "169": [{"at": [0, 1], "words": [3], "result": 3}].
  return "\"" + std::to_string(table) + "\": [{\"at\": [0, " + std::to_string(index2) +
         "], \"words\": [" + std::to_string(value) + "], \"result\": 3}]";
}

TEST(ValueTexts, ByIndex2) {
  const std::string call_123 = R"("56": [{"at": [3], "words": [18, 63]}], )";
  // Index 2 picks the rule. 169/0 prints value + 1 in two columns, or -- for none; 169/1 and 169/2
  // print padded texts; 169/3 prints nothing. 121/0 takes the value as entry 3 of table 56 and
  // prints 123 in six columns.
  run_cases({
      {"169/0: 9", at2(169, 0, 9), 169, 0, 0, "10", 2},
      {"169/0: 0", at2(169, 0, 0), 169, 0, 0, " 1", 2},
      {"169/0: none", at2(169, 0, 0xFFFF), 169, 0, 0, "--", 2},
      {"169/1: 3", at2(169, 1, 3), 169, 0, 1, "t720" + blanks(16), 3},
      {"169/1: 2", at2(169, 1, 2), 169, 0, 1, blanks(20), 3},
      {"169/2: 13", at2(169, 2, 13), 169, 0, 2, "t651" + blanks(16), 3},
      {"169/2: 0", at2(169, 2, 0), 169, 0, 2, blanks(20), 3},
      {"169/3", at2(169, 3, 6), 169, 0, 3, "", 3},
      {"121/8: 6", at2(121, 8, 6), 121, 0, 8, "t1825", 5},
      {"121/8: 4", at2(121, 8, 4), 121, 0, 8, "", 3},
      {"121/0: call number", call_123 + at2(121, 0, 3), 121, 0, 0, "123   ", 6},
      {"121/0: none", at2(121, 0, 0xFFFF), 121, 0, 0, "", 0},
      {"121/0: no call number", at2(121, 0, 0), 121, 0, 0, blanks(6), 6},
  });
}

TEST(ValueTexts, NestedField) {
  const std::string outer = R"("24": [{"at": [], "words": [1], "result": 3}])";
  // Value 1 of table 24 prints table 260 at instance 2. Word 1 there gives t928 with result 4, a
  // word without text keeps 260's read result 7, and a missing 260 returns 0. The 260 entry
  // without indices shows that the entry at the instance is the one read.
  run_cases({
      {"24: 0", R"("24": [{"at": [], "words": [0], "result": 3}])", 24, NO_INDEX, NO_INDEX, "t876",
       4},
      {"24: 2", R"("24": [{"at": [], "words": [2], "result": 3}])", 24, NO_INDEX, NO_INDEX, "", 3},
      {"24: 1 prints 260 at the instance",
       outer + R"(, "260": [{"at": [2], "words": [1], "result": 7}, {"at": [], "words": [0]}])", 24,
       NO_INDEX, NO_INDEX, "t928", 4},
      {"24: 1, 260 keeps its read result",
       outer + R"(, "260": [{"at": [2], "words": [5], "result": 7}])", 24, NO_INDEX, NO_INDEX, "",
       7},
      {"24: 1, 260 not read", outer, 24, NO_INDEX, NO_INDEX, "", 0},
  });
}

} // namespace
