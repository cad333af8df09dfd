/*
** The label column: the recipe table and print_label.
**
** Texts are numbered ("t" and the TextId) with texts 1351 and 1352 empty, so
** a code path is the bare menu numbers and every label shows which texts it
** printed.
**
** The golden file tests/golden/labels_main.txt is the full report of an image
** holding only tables 10 (language brd) and 577 (feature flags 2 and 3 set).
** Until the value column and the section printers land, values and rows print
** nothing, so the file is the label column of every line of the main list.
** Regenerate it with scripts/update-golden after checking that a change is
** intended. It was reviewed by hand, line by line, against the recipe
** tables and the menu tree for these ItemCodes (both lines of the
** two-line items):
**   Text and code path (TPn[40]): 1, 3, 5, 12, 23 and 324 (no path), 27 (1062 below
**     32 5 1), 77, 91, 122, 147, 169, 205 (the first of four 1341), 233, 281,
**     347.
**   Text alone (Tn[40]): 204, 206, 207, 221.
**   Other one-list recipes: 0, 6, 7, 15, 18 (two missing paths: 21 blanks), 28, 29, 41, 93,
**     101, 102, 113, 129, 145 (1151 below 16, not 18), 149, 152, 177 and 181
**     (line end inside), 192, 195, 223, 269, 272, 283 (890 after anchor
**     1132), 285, 288, 300, 301, 337, 349, 371.
**   Two-list recipes: 17, 49, 51, 139, 154, 229, 327, 351, 357, 365.
**   Guarded by a flag: 119, 120, 197, 198 (flags 2 and 3 set).
**   No label: 8, 22, 121 (16 empty lines), 262, 374.
** Every other line was compared with a separate script that read the recipe
** tables and the tree from their source text: all labels agreed.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "jobs/jobs.h"
#include "kdsprint.h"
#include "labels/label_recipes.h"
#include "labels/labels.h"
#include "output/output.h"
#include "support/fixture.h"
#include "texts/code_tree.h"
#include "texts/texts.h"

using namespace kdstest;
using kds::LabelKind;
using kds::StepOp;

namespace {

/* The numbered texts of use_numbered_texts(), but with texts 1351 and 1352
** empty; with `long_texts` every other texte text is 30 characters long. Only
** language brd, the language of every image of these tests, has texts. */
void use_label_texts(bool long_texts = false) {
  std::string texte;
  for (int k = 0; k < 2048; k++) {
    if (k == 1351 || k == 1352) continue;
    std::string text = "t" + std::to_string(k);
    if (long_texts) text += std::string(30 - text.size(), 'x');
    if (!texte.empty()) texte += ",";
    texte += "\"" + std::to_string(k) + "\": \"" + text + "\"";
  }
  use_catalog("{\"format\": \"kds-texts\", \"version\": 1, \"base\": \"empty\", \"languages\": "
              "{\"brd\": {\"texte\": {" +
              texte + "}, \"co_lost\": \"lost\", \"co_titel_neu\": \"new\"}}}");
}

std::string pad(const std::string &s, size_t width) {
  return s + std::string(width - s.size(), ' ');
}
std::string blanks(size_t n) { return std::string(n, ' '); }

/* The label of `code` at instance `current`. */
std::string label(uint16_t code, uint16_t current = 0) {
  at_item(code, current);
  kds::print_label();
  return line();
}

/* Tables 10 (language brd) and 577 (flags 2 and 3 as given; -1 leaves the
** entry out). */
std::string flag_tables(int flag2, int flag3) {
  std::string t = "\"10\": [{\"at\": [0], \"words\": [0]}]";
  std::string entries;
  for (int entry : {2, 3}) {
    int value = entry == 2 ? flag2 : flag3;
    if (value < 0) continue;
    if (!entries.empty()) entries += ", ";
    entries +=
        "{\"at\": [" + std::to_string(entry) + "], \"words\": [" + std::to_string(value) + "]}";
  }
  if (!entries.empty()) t += ", \"577\": [" + entries + "]";
  return t;
}

class Labels : public ::testing::Test {
protected:
  Image image{image_doc(flag_tables(1, 1))};
  void SetUp() override {
    use_label_texts();
    start(image);
  }
  void TearDown() override { use_builtin_texts(); }
};

/* ---- the recipe table ---- */

TEST(LabelTable, TwoListAndGuardedRecipes) {
  const auto &r = kds::label_table.recipes;
  for (int code : {17, 49, 51, 139, 154, 229, 327, 329, 351, 353, 357, 359, 361, 363, 365})
    EXPECT_EQ(r[code].kind, LabelKind::TWO) << code;
  EXPECT_EQ(r[119].kind, LabelKind::GUARDED);
  EXPECT_EQ(r[119].flag, 2);
  EXPECT_EQ(r[120].flag, 2);
  EXPECT_EQ(r[197].flag, 3);
  EXPECT_EQ(r[198].flag, 3);
}

/* Every code path that a recipe asks for is in the tree, save the 16 TextIds
** that the menu tree does not hold, and each of those is asked for. */
TEST(LabelTable, PathsAskedForAreInTheTreeSaveTheNamedSixteen) {
  const std::set<uint16_t> without_path = {472,  506,  557,  788,  789,  808,  809,  1059,
                                           1060, 1063, 1070, 1140, 1302, 1349, 1496, 1497};
  std::set<uint16_t> missing;
  for (const kds::LabelStep &step : kds::label_table.steps) {
    if (step.op != StepOp::PATH && step.op != StepOp::PATH_PADDED && step.op != StepOp::TEXT_PATH)
      continue;
    if (kds::find_code_node(step.n, step.a) < 0) missing.insert(step.n);
  }
  EXPECT_EQ(missing, without_path);
}

/* ---- print_label ---- */

TEST_F(Labels, Item28IsExactly64Characters) {
  EXPECT_EQ(label(28), "t557   " + pad("t440", 20) + pad("t441", 17) + pad("t443", 20));
  EXPECT_EQ(label(28).size(), 64u);
}

TEST_F(Labels, Item29WritesThreePathsInFixedFields) {
  EXPECT_EQ(label(29), blanks(7) + pad("1411", 20) + pad("1412", 17) + pad("1413", 20));
}

TEST_F(Labels, Item93NumbersTheColumnsWithLeadingZeros) {
  EXPECT_EQ(label(93), "t568   01     02     03     04     05     06     07     08     ");
}

TEST_F(Labels, Item49HoldsCrLfInsideItsFirstLabelAndNumbersOnItsSecond) {
  EXPECT_EQ(label(49, 0), "t557   t487\r\n       " + pad("t444", 20) + " 151");
  EXPECT_EQ(label(49, 1), "        1   2   3   4   5   6   7   8  ");
  EXPECT_EQ(label(49, 1).size(), 39u);
  EXPECT_EQ(label(51, 0), "t557   t487\r\n       " + pad("t445", 20) + " 152");
}

TEST_F(Labels, Item357SecondLineIs74Characters) {
  EXPECT_EQ(label(357, 0), pad("t565 2052131", 40));
  std::string second = label(357, 1);
  EXPECT_EQ(second, "t1235     01  02  03  04  05  06  07  08  09  10  11  12  13  14  15  16  ");
  EXPECT_EQ(second.size(), 74u);
}

TEST_F(Labels, OtherTwoLineItems) {
  EXPECT_EQ(label(17, 0), "t438");
  EXPECT_EQ(label(17, 1), "t567" + pad("t809", 17) + "t808");
  EXPECT_EQ(label(139, 0), pad("t472", 40)); /* 472 has no path */
  EXPECT_EQ(label(139, 1), "t568   1      2      3      4      ");
  EXPECT_EQ(label(154, 1), pad("t568", 9) + pad("t1105", 9) +
                               "1        2        3        4        5        6        ");
  EXPECT_EQ(label(327, 0), "t1231 t904");
  EXPECT_EQ(label(329, 1), pad("t1062", 18) + pad("t768", 18) + pad("t1426", 18));
  EXPECT_EQ(label(351, 1), "t1244     01    02    03    04    05    06    07    08    ");
}

TEST_F(Labels, LineEndsInsideItems177To181) {
  EXPECT_EQ(label(177), pad("t505 2041", 40) + "\r\n" + "t1257 " + pad("t633", 19));
  EXPECT_EQ(label(179), pad("t1042 2042", 40) + "\r\n" + "t1257 " + pad("t633", 19));
  EXPECT_EQ(label(181), pad("t1339 2043", 40) + "\r\n" + "t1257 " + "t557   ");
}

TEST_F(Labels, Item0IsAppendedToWhatTheLineHolds) {
  at_item(0);
  kds::end_line(); /* the report's opening line end */
  kds::print_label();
  EXPECT_EQ(line(), "\r\nt501/t500:");
}

TEST_F(Labels, Item3IsTextAndPathIn40) {
  EXPECT_EQ(label(3), pad("t560 1133", 40));
  EXPECT_EQ(label(223), pad("t457 1618", 40)); /* path after the anchor 757 */
}

TEST_F(Labels, NoLabelLeavesTheLineUntouched) {
  for (int code = 0; code <= kds::MAX_ITEM_CODE; code++) {
    if (kds::label_table.recipes[code].kind != LabelKind::NONE) continue;
    at_item((uint16_t)code);
    kds::put_char('a');
    kds::put_char('b');
    kds::print_label();
    EXPECT_EQ(line(), "ab") << "ItemCode " << code;
  }
}

TEST_F(Labels, TextAloneRecipesPrintTheirTextIn40) {
  for (uint16_t code : {204, 209, 213, 219}) EXPECT_EQ(label(code), pad("t730", 40)) << code;
  for (uint16_t code : {206, 211, 215, 221}) EXPECT_EQ(label(code), pad("t1343", 40)) << code;
}

TEST_F(Labels, Item269PrintsTheMissingPathOf557AsSevenBlanks) {
  EXPECT_EQ(label(269), blanks(4) + pad("261", 23) + pad("262", 20) + blanks(7) + "264");
}

TEST_F(Labels, AnchoredPathsAndCharacters) {
  EXPECT_EQ(label(101), "t577      1      2      3      4      ");
  EXPECT_EQ(label(192), blanks(6) + pad("214", 20) + "211");
  EXPECT_EQ(label(337), pad("331", 40));
  EXPECT_EQ(label(349), "t1228 " + pad("3531", 17) + pad("3532", 41) + "3533");
  EXPECT_EQ(label(272), blanks(11) + pad("271", 20) + pad("272", 24) + "273");
  EXPECT_EQ(label(288), blanks(4) + pad("2931", 20) + "2932");
}

/* Every recipe of fixed-width steps only writes exactly the sum of its widths,
** with short or long texts. */
TEST_F(Labels, FixedWidthRecipesWriteTheirWidth) {
  for (bool long_texts : {false, true}) {
    use_label_texts(long_texts);
    start(image);
    int checked = 0;
    for (int code = 0; code <= kds::MAX_ITEM_CODE; code++) {
      const kds::LabelRecipe &recipe = kds::label_table.recipes[code];
      if (recipe.kind == LabelKind::UNLISTED || recipe.kind == LabelKind::NONE) continue;
      for (int which = 0; which < (recipe.kind == LabelKind::TWO ? 2 : 1); which++) {
        int first = recipe.first + (which ? recipe.first_count : 0);
        int count = which ? recipe.other_count : recipe.first_count;
        size_t width = 0;
        bool fixed = true;
        for (int k = first; k < first + count; k++) {
          const kds::LabelStep &s = kds::label_table.steps[k];
          switch (s.op) {
          case StepOp::TEXT_PADDED:
          case StepOp::TEXT_PATH:
          case StepOp::PATH_PADDED:
          case StepOp::SPACES: width += s.width; break;
          case StepOp::CHAR: width += 1; break;
          case StepOp::NUMBERS:
          case StepOp::ZERO_NUMBERS: width += (size_t)(s.a - s.n + 1) * (2 + s.width); break;
          case StepOp::UNITS: width += (size_t)(s.a - s.n + 1) * (1 + s.width); break;
          default: fixed = false;
          }
        }
        if (!fixed) continue;
        EXPECT_EQ(label((uint16_t)code, (uint16_t)which).size(), width)
            << "ItemCode " << code << (which ? " other line" : "")
            << (long_texts ? " long texts" : "");
        checked++;
      }
    }
    EXPECT_GT(checked, 150);
  }
}

TEST_F(Labels, LongTextsAreCutTo20InFixedFields) {
  use_label_texts(true);
  start(image);
  std::string t557 = "t557xxxxxxxxxxxxxxxxxxxxxxxxxx";
  EXPECT_EQ(label(28), t557.substr(0, 7) + std::string("t440xxxxxxxxxxxxxxxx") +
                           "t441xxxxxxxxxxxxx" + "t443xxxxxxxxxxxxxxxx");
  /* TPn[40]: 20 of text, a blank, the path in 19. */
  EXPECT_EQ(label(1), "t725xxxxxxxxxxxxxxxx " + pad("1131", 19));
  /* Tn unpadded prints the whole text. */
  EXPECT_EQ(label(17, 0), "t438xxxxxxxxxxxxxxxxxxxxxxxxxx");
}

/* ---- recipes guarded by a feature flag ---- */

struct FlagCase {
  int flag2;
  const char *label119;
  const char *label120;
};

TEST(LabelFlags, Item119And120FollowFlag2) {
  use_label_texts();
  const FlagCase cases[] = {
      {-1, "", ""}, /* entry 2 missing */
      {0, "", ""},
      {3, "t558  t458                ", "      1621"},
      {1, "t558  t458                ", "      1621"},
  };
  for (const FlagCase &c : cases) {
    Image image{image_doc(flag_tables(c.flag2, -1))};
    start(image);
    EXPECT_EQ(label(119), c.label119) << "flag " << c.flag2;
    EXPECT_EQ(label(120), c.label120) << "flag " << c.flag2;
    /* Items 197 and 198 follow flag 3, which is missing here. */
    EXPECT_EQ(label(197), "");
    EXPECT_EQ(label(198), "");
  }
  use_builtin_texts();
}

TEST(LabelFlags, Item197And198FollowFlag3) {
  use_label_texts();
  Image image{image_doc(flag_tables(0, 2))};
  start(image);
  EXPECT_EQ(label(197), "t558  " + pad("t1480", 20));
  EXPECT_EQ(label(198), "      216");
  EXPECT_EQ(label(119), "");
  use_builtin_texts();
}

/* ---- the whole main list ---- */

TEST(LabelGolden, FullReportOfAnImageWithOnlyLanguageAndFlags) {
  use_label_texts();
  Image image{image_doc(flag_tables(1, 1))};
  std::string report = report_of(image);
  use_builtin_texts();

  expect_matches_golden(report, "labels_main.txt");
}

} // namespace
