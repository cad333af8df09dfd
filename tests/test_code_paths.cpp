/*
** Administration code paths: the constant code tree, its
** pre-order walk, the search with and without an anchor, the path string
** framed by texts 1351 and 1352, and the path writers.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "output/output.h"
#include "support/fixture.h"
#include "texts/code_tree.h"
#include "texts/texts.h"

using namespace kdstest;

namespace {

/* A catalog of language brd (the language of an image without table 10) with
** the given texte members, every other text empty. */
std::string brd_catalog(const std::string &texte) {
  return "{\"format\": \"kds-texts\", \"version\": 1, \"base\": \"empty\", \"languages\": "
         "{\"brd\": "
         "{\"texte\": {" +
         texte + "}}}}";
}

std::string path_of(uint16_t text_id, uint16_t anchor = kds::NO_ANCHOR) {
  uint8_t buffer[20];
  uint8_t n = kds::build_code_path(text_id, anchor, buffer, 20);
  return std::string((const char *)buffer, n);
}

class CodePaths : public ::testing::Test {
protected:
  Image image{image_doc("")};
  void load(const std::string &texte) {
    use_catalog(brd_catalog(texte));
    start(image);
  }
  void SetUp() override { load(""); } /* texts 1351 and 1352 empty */
  void TearDown() override { use_builtin_texts(); }
};

/* ---- the tree ---- */

TEST(CodeTree, Has437NodesUnder26TopMenusInFiveLevels) {
  int top = 0, max_depth = 0;
  for (const kds::CodeNode &node : kds::code_tree) {
    if (node.depth == 0) top++;
    if (node.depth > max_depth) max_depth = node.depth;
    size_t len = std::strlen(node.name);
    EXPECT_GE(len, 1u);
    EXPECT_LE(len, 4u);
  }
  EXPECT_EQ(kds::code_tree.size(), 437u);
  EXPECT_EQ(top, 26);
  EXPECT_EQ(max_depth + 1, 5); /* five levels */
}

TEST(CodeTree, ListsHoldAtMost28Nodes) {
  int longest = 0;
  for (int parent = -1; parent < kds::CODE_NODES; parent++) {
    int n = 0;
    for (const kds::CodeNode &node : kds::code_tree)
      if (node.parent == parent) n++;
    if (n > longest) longest = n;
  }
  EXPECT_EQ(longest, 28); /* the 28 items below menu 22 */
}

TEST(CodeTree, IsInPreOrderWithParentsBeforeChildren) {
  /* Each node's parent is the nearest earlier node one level up. */
  for (int row = 0; row < kds::CODE_NODES; row++) {
    const kds::CodeNode &node = kds::code_tree[row];
    int expected = -1;
    for (int k = row - 1; k >= 0 && node.depth > 0; k--) {
      if (kds::code_tree[k].depth == node.depth - 1) {
        expected = k;
        break;
      }
    }
    EXPECT_EQ(node.parent, expected) << "row " << row;
    if (row > 0) { EXPECT_LE(node.depth, kds::code_tree[row - 1].depth + 1) << "row " << row; }
  }
}

TEST(CodeTree, KeepsNamesAsStrings) {
  EXPECT_STREQ(kds::code_tree[0].name, "11");
  EXPECT_EQ(kds::code_tree[0].text_id, 427);
  EXPECT_STREQ(kds::code_tree[kds::CODE_NODES - 1].name, "99");
  EXPECT_EQ(kds::code_tree[kds::CODE_NODES - 1].text_id, 897);
  int row = kds::find_code_node(1735, kds::NO_ANCHOR);
  ASSERT_GE(row, 0);
  EXPECT_STREQ(kds::code_tree[row].name, "01");
  row = kds::find_code_node(1736, kds::NO_ANCHOR);
  ASSERT_GE(row, 0);
  EXPECT_STREQ(kds::code_tree[row].name, "09");
}

TEST(CodeTree, WalkVisitsEveryNodeOnceThenStops) {
  kds::CodeWalk walk = {0};
  int visited = 1;
  while (kds::next_code_node(walk)) visited++;
  EXPECT_EQ(visited, 437);
  EXPECT_EQ(walk.node, 436);
  EXPECT_FALSE(kds::next_code_node(walk)); /* exhausted: stays where it is */
  EXPECT_EQ(walk.node, 436);
}

TEST(CodeTree, WalkGoesToChildThenSiblingThenBackUp) {
  /* 11=T427 {1=T496 {1=T734, 2=T735}, 2=T497 ...}: 427, 496, 734, 735, 497 */
  const uint16_t expected[] = {427, 496, 734, 735, 497, 736, 737, 495, 725};
  kds::CodeWalk walk = {0};
  for (uint16_t id : expected) {
    EXPECT_EQ(kds::code_tree[walk.node].text_id, id);
    kds::next_code_node(walk);
  }
  /* From the last node below 11 (9=1676) back up to the next top-level node. */
  walk.node = (uint16_t)kds::find_code_node(1676, kds::NO_ANCHOR);
  ASSERT_TRUE(kds::next_code_node(walk));
  EXPECT_STREQ(kds::code_tree[walk.node].name, "14");
  EXPECT_EQ(kds::code_tree[walk.node].text_id, 422);
}

/* ---- the path string, texts 1351 and 1352 empty ---- */

struct PathCase {
  uint16_t text_id;
  uint16_t anchor;
  const char *path;
};

const PathCase path_cases[] = {
    {725, kds::NO_ANCHOR, "1131"},
    {1341, kds::NO_ANCHOR, "2213212"}, /* the first of four */
    {1096, kds::NO_ANCHOR, "183"},
    {1173, kds::NO_ANCHOR, "18312"},
    {427, kds::NO_ANCHOR, "11"},   /* the first node */
    {897, kds::NO_ANCHOR, "99"},   /* the last node */
    {458, kds::NO_ANCHOR, "1431"}, /* the first of three */
    {1347, kds::NO_ANCHOR, "161422"},
    {1735, kds::NO_ANCHOR, "2238101"}, /* 22 38 1 01: leading zero kept */
    {1736, kds::NO_ANCHOR, "2238109"},
    {580, kds::NO_ANCHOR, "261"},
    {457, 757, "1618"},
    {580, 580, "271"},  /* the second 580 */
    {802, 864, "2932"}, /* a sibling after the anchor */
    {1480, 436, "216"},
    {458, 423, "1621"},
    {1139, 1138, "331"},
    {510, 436, "211"},
    {1226, 1225, "3532"},
    {557, kds::NO_ANCHOR, ""}, /* not in the tree */
    {472, kds::NO_ANCHOR, ""},
    {1497, kds::NO_ANCHOR, ""},
    {457, 9999, ""},    /* unknown anchor */
    {427, 897, ""},     /* nothing after the last node */
    {427, 427, ""},     /* only after the anchor */
    {757, 457, "2214"}, /* the second 757, after the first 457 */
};

TEST_F(CodePaths, TableOfCases) {
  for (const PathCase &c : path_cases)
    EXPECT_EQ(path_of(c.text_id, c.anchor), c.path)
        << "TextId " << c.text_id << " anchor " << c.anchor;
}

TEST_F(CodePaths, EveryTextIdTheLabelsNameOutsideTheTreeGivesAnEmptyPath) {
  const uint16_t missing[] = {472,  506,  557,  788,  789,  808,  809,  1059,
                              1060, 1063, 1070, 1140, 1302, 1349, 1496, 1497};
  for (uint16_t id : missing) {
    EXPECT_EQ(path_of(id), "") << id;
    EXPECT_EQ(kds::find_code_node(id, kds::NO_ANCHOR), -1) << id;
  }
}

TEST_F(CodePaths, NeverWritesMoreThanTheLimit) {
  uint8_t buffer[32];
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(kds::build_code_path(1341, kds::NO_ANCHOR, buffer, 5), 5);
  EXPECT_EQ(std::string((const char *)buffer, 5), "22132");
  for (int k = 5; k < 32; k++) EXPECT_EQ(buffer[k], 0xAA) << k;
  EXPECT_EQ(kds::build_code_path(1341, kds::NO_ANCHOR, buffer, 0), 0);
}

/* ---- framed by texts 1351 and 1352 ---- */

struct FrameCase {
  const char *before; /* JSON string contents of 1351 */
  const char *after;  /* and of 1352 */
  uint16_t text_id;
  const char *path;
};

const FrameCase frame_cases[] = {
    {"(", ")", 725, "(1131)"},
    {"Code ", "#", 1341, "Code 2213212#"},
    /* 20 bytes in all: stops at the end of the number ... */
    {"ABCDEFGHIJKLMNOP", "xyz", 725, "ABCDEFGHIJKLMNOP1131"},
    /* ... in the middle of a number ... */
    {"ABCDEFGHIJKLMNOP", "xyz", 1341, "ABCDEFGHIJKLMNOP2213"},
    /* ... in the middle of text 1352 ... */
    {"<", "> after the path", 725, "<1131> after the pat"},
    /* ... or inside text 1351, before any number. */
    {"A text 1351 of more than twenty bytes", ")", 725, "A text 1351 of more "},
    /* A text ends at its first byte 255 as at a byte 0. */
    {"[\\u00ffignored", "]\\u00ffignored", 725, "[1131]"},
    {"\\u00ffignored", "\\u00ff", 725, "1131"},
    /* A path that is not found is empty, frame and all. */
    {"(", ")", 557, ""},
};

TEST_F(CodePaths, FramedByTexts1351And1352) {
  for (const FrameCase &c : frame_cases) {
    load(std::string("\"1351\": \"") + c.before + "\", \"1352\": \"" + c.after + "\"");
    EXPECT_EQ(path_of(c.text_id), c.path) << c.before << " / " << c.after;
  }
}

TEST_F(CodePaths, Byte255EndsTheFrameLikeByte0) {
  load("\"1351\": \"ab\\u00ffcd\", \"1352\": \"ef\\u00ff\"");
  std::string with_255 = path_of(1173);
  load("\"1351\": \"ab\", \"1352\": \"ef\"");
  EXPECT_EQ(path_of(1173), with_255);
  EXPECT_EQ(with_255, "ab18312ef");
}

/* ---- writers ---- */

TEST_F(CodePaths, PlainWritersAppendThePath) {
  clear();
  kds::print_path(725);
  EXPECT_EQ(line(), "1131");
  clear();
  kds::print_path_under(457, 757);
  EXPECT_EQ(line(), "1618");
  clear();
  kds::print_path(557);
  kds::print_path_under(457, 9999);
  EXPECT_EQ(line(), "");
}

TEST_F(CodePaths, PaddedWritersWriteExactlyTheWidth) {
  clear();
  kds::print_path_padded(557, 7);
  EXPECT_EQ(line(), "       ");
  clear();
  kds::print_path_padded(725, 7);
  EXPECT_EQ(line(), "1131   ");
  clear();
  kds::print_path_padded(1341, 4);
  EXPECT_EQ(line(), "2213"); /* cut to the width */
  clear();
  kds::print_path_padded_under(802, 864, 6);
  EXPECT_EQ(line(), "2932  ");
  clear();
  kds::print_path_padded_under(802, 9999, 6);
  EXPECT_EQ(line(), "      ");
}

TEST_F(CodePaths, PaddedWriterCutsALongFramedPathToTheWidth) {
  load("\"1351\": \"ABCDEFGHIJKLMNOP\", \"1352\": \"xyz\"");
  clear();
  kds::print_path_padded(725, 24);
  EXPECT_EQ(line(), "ABCDEFGHIJKLMNOP1131    "); /* 20 bytes of path, 4 blanks */
  clear();
  kds::print_path_padded(725, 10);
  EXPECT_EQ(line(), "ABCDEFGHIJ");
}

TEST_F(CodePaths, TextAndPathFillTheWidth) {
  load("\"725\": \"Name\", \"457\": \"Other\", \"472\": \"Gone\","
       "\"646\": \"A text of twenty-five by\"");
  clear();
  kds::print_text_and_path(725, 40);
  EXPECT_EQ(line(), "Name 1131" + std::string(31, ' '));
  clear();
  kds::print_text_and_path_under(457, 757, 40);
  EXPECT_EQ(line(), "Other 1618" + std::string(30, ' '));
  clear();
  kds::print_text_and_path(472, 40); /* no path: text, blank, blanks */
  EXPECT_EQ(line(), "Gone" + std::string(36, ' '));
  clear();
  kds::print_text_and_path(646, 40); /* text cut to 20 */
  EXPECT_EQ(line(), "A text of twenty-fiv 1132" + std::string(15, ' '));
  clear();
  kds::print_text_and_path(1096, 40); /* empty text: the blank, the path */
  EXPECT_EQ(line(), " 183" + std::string(36, ' '));
}

/* A text as wide as the width fills it: no blank, no path after it; one
** byte narrower leaves room for the blank only. */
TEST_F(CodePaths, TextAsWideAsTheWidthFillsIt) {
  load("\"725\": \"Name\", \"646\": \"A text of twenty-five by\"");
  struct Case {
    uint16_t text_id;
    uint8_t width;
    std::string printed;
  } cases[] = {
      {725, 4, "Name"},                  /* exactly as wide */
      {725, 5, "Name "},                 /* the blank, no room for the path */
      {725, 6, "Name 1"},                /* one column of the path */
      {725, 3, "Nam"},                   /* cut to the width */
      {646, 20, "A text of twenty-fiv"}, /* the longest label text, exactly */
      {646, 21, "A text of twenty-fiv "},
  };
  for (const Case &c : cases) {
    clear();
    kds::print_text_and_path(c.text_id, c.width);
    EXPECT_EQ(line(), c.printed) << c.text_id << " in " << int(c.width);
  }
}

TEST_F(CodePaths, TextAndPathCutsTheFramedPathToTheRestOfTheWidth) {
  load("\"725\": \"A text of twenty-five by\", \"1351\": \"Path \", \"1352\": \" here and more\"");
  clear();
  kds::print_text_and_path(725, 40);
  /* 20 of text, a blank, 19 of the 20-byte path "Path 1131 here and m". */
  EXPECT_EQ(line(), "A text of twenty-fiv Path 1131 here and ");
  EXPECT_EQ(line().size(), 40u);
  clear();
  kds::print_text_and_path(725, 25);
  EXPECT_EQ(line(), "A text of twenty-fiv Path");
}

} // namespace
