// The unified view of the difference report (kdsreport delta --unified):
// below the report's title, each group's heading lines once ("  "), each
// changed line of A ("- ") directly followed by B's ("+ "), rows only A
// prints as "- " and rows only B prints as "+ ". Every "+" line is B's line
// at that place, as its full report prints it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "jobs/jobs.h"
#include "kds_db.h"
#include "support/delta_fixture.h"
#include "unified.h"

using kdstest::blanks;
using kdstest::feature_flags;
using kdstest::Image;
using kdstest::image_doc;
using kdstest::LINE_120;
using kdstest::LINE_195;
using kdstest::LINE_198;
using kdstest::LINE_END_HEADING;
using kdstest::line_of;
using kdstest::load_example;
using kdstest::PORT_ROWS;

namespace {

const std::string &TITLE = kdstest::DELTA_TITLE;

std::string unified_report(void *a, void *b, bool colour = false) {
  return kdstest::written_report([&](const char *path) {
    return kdsreport::print_unified_delta(0, a, b, kdstest::DELTA_NAME_A, kdstest::DELTA_NAME_B,
                                          kds::ReportOutput{path, nullptr, nullptr}, colour);
  });
}

// The view after its title.
std::string changes(void *a, void *b) { return kdstest::cut_title(unified_report(a, b)).body; }

// Each line of `lines` (each ending with CR LF) behind `prefix`.
std::string with(const std::string &prefix, const std::string &lines) {
  std::string out;
  size_t k = 0;
  while (k < lines.size()) {
    size_t end = lines.find("\r\n", k);
    out += prefix + lines.substr(k, end + 2 - k);
    k = end + 2;
  }
  return out;
}

using UnifiedView = kdstest::DeltaTitleTexts;

// An empty line; the lines with every text empty are those of
// support/delta_fixture.h.
const std::string EMPTY = "\r\n";

TEST_F(UnifiedView, ShowsOldAndNewWhereTheSeriesDifferInLength) {
  const std::string &ports = kdstest::THREE_PORTS;
  const std::string board0 = "\"424\": [{\"at\": [0], \"words\": [15]}], ";
  struct Case {
    const char *what;
    std::string a, b, extra, expected;
  } cases[] = {
      // A's empty line against B's heading and empty line is B's heading alone;
      // 121's bare line ends in both images are no change, and no headings show.
      {"feature flag 2: the headings 119 and 120 change; 121's bare line ends stand on "
       "instance 0 in A and 100 in B",
       feature_flags(0), feature_flags(1), "",
       with("+ ", blanks(26) + "\r\n") + with("- ", EMPTY) + with("+ ", LINE_120)},
      {"entry 39 of table 124 in A alone: A's row under the headings; the empty line that "
       "closes the table is in both",
       "\"124\": [{\"at\": [5], \"words\": [0]}, {\"at\": [39], \"words\": [0]}]",
       "\"124\": [{\"at\": [5], \"words\": [0]}]", "",
       "\r\n" + with("  ", blanks(28) + "\r\n" + "       1418" + blanks(17) + "\r\n\r\n") +
           with("- ", blanks(8) + "01\r\n")},
      // 121: the first port row and the closing empty line are in both.
      // 196 runs on into 197's heading, which A does not print: its empty
      // line and A's are a pair, the rest is A's line before B's. 199 starts
      // with a change of one line for one (A's bare line end, B's first row).
      {"feature flag 3 in B alone: the series 121, 196 and 199 list more ports",
       board0 + feature_flags(1), board0 + feature_flags(1, 1), ports,
       "\r\n" + with("  ", LINE_END_HEADING + LINE_120) +
           with("+ ", "0002  \r\n0003  \r\n") + // 121
           "\r\n" + with("  ", LINE_END_HEADING + LINE_195) + with("- ", EMPTY) +
           with("+ ", "0002  \r\n0003  \r\n\r\n" + blanks(26) + "\r\n") + // 196, 197
           with("- ", EMPTY) + with("+ ", LINE_198) +                     // 198
           "\r\n" + with("  ", LINE_END_HEADING + LINE_198) + with("- ", EMPTY) +
           with("+ ", PORT_ROWS + EMPTY)}, // 199
      // The board list: B's row and its closing empty line, A's bare
      // line end: the pair of empty lines is no change.
      {"a board in slot 5 in B alone: B's row alone under the headings",
       "\"424\": [{\"at\": [2], \"words\": [15]}]",
       "\"424\": [{\"at\": [2], \"words\": [15]}, {\"at\": [5], \"words\": [15]}]", "",
       "\r\n" + with("  ", "    \r\n    2941\r\n\r\n") + with("+ ", " 5" + blanks(8) + "\r\n")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Image a(image_doc(c.a, c.extra)), b(image_doc(c.b, c.extra));
    kdstest::DeltaReport report = kdstest::cut_title(unified_report(a.p, b.p));
    EXPECT_EQ(report.title, TITLE);
    EXPECT_EQ(report.body, c.expected);
  }
}

// A changed row of ItemCode 50 under its headings (a label, the code path 151
// and the column numbers), exactly as the view writes them.
TEST_F(UnifiedView, AChangedEntryRowComesUnderItsHeadings) {
  const std::string call = "\"56\": [{\"at\": [3], \"words\": [35]}]";
  Image a(image_doc(call)), b(image_doc(call + ", \"78\": [{\"at\": [3], \"words\": [5]}]"));
  EXPECT_EQ(changes(a.p, b.p),
            "\r\n" +
                with("  ", blanks(7) + "\r\n" + blanks(28) + "151\r\n\r\n" + blanks(8) +
                               "1   2   3   4   5   6   7   8  \r\n\r\n") +
                with("- ", "23     \r\n") +
                with("+ ", "23     " + std::string() + "--  --  --  --  --  --  --  --  \r\n"));
}

// ItemCode 54's group has one heading item, its code path 1531: a row of
// the group that only B fills still brings that heading above it.
TEST_F(UnifiedView, AGroupWithOneHeadingItemKeepsItsHeading) {
  const std::string first = "{\"at\": [0], \"words\": [1, 1, 1, 1]}";
  Image a(image_doc("\"5\": [" + first + "]"));
  Image b(image_doc("\"5\": [" + first + ", {\"at\": [2], \"words\": [3, 3, 3, 3]}]"));
  const std::string none = std::string(25, '-');
  EXPECT_EQ(
      changes(a.p, b.p),
      "\r\n" + with("  ", " 1531\r\n\r\n") +
          with("- ", "3     " + none + "     4     " + none + "     \r\n") +
          with("+ ", "3     03030303" + std::string(17, '-') + "     4     " + none + "     \r\n"));
}

TEST_F(UnifiedView, IdenticalImagesGiveTheTitleAlone) {
  Image a(image_doc(feature_flags(1, 1) + ", \"424\": [{\"at\": [2], \"words\": [15]}]"));
  EXPECT_EQ(unified_report(a.p, a.p), TITLE);
  EXPECT_EQ(unified_report(a.p, a.p, true), TITLE);
}

TEST_F(UnifiedView, ColourCoversPrefixAndTextButNotTheLineEnd) {
  Image a(image_doc("\"72\": [{\"at\": [3], \"words\": [5]}]"));
  Image b(image_doc("\"72\": [{\"at\": [3], \"words\": [6]}]"));
  kdstest::DeltaReport report = kdstest::cut_title(unified_report(a.p, b.p, true));
  ASSERT_EQ(report.title, TITLE);
  EXPECT_EQ(report.body, "\r\n" + with("  ", kdstest::HEADINGS_OF_8) +
                             "\x1b[31m- 04   5\x1b[0m\r\n" + "\x1b[32m+ 04   6\x1b[0m\r\n");
  // A's empty line (feature flag 2 off): its colour ends before its line end too.
  Image c(image_doc(feature_flags(0))), d(image_doc(feature_flags(1)));
  const std::string body = kdstest::cut_title(unified_report(c.p, d.p, true)).body;
  EXPECT_NE(body.find("\x1b[0m\r\n\x1b[31m- \x1b[0m\r\n\x1b[32m+ "), std::string::npos) << body;
}

// The plain difference report with --color: each line below the title that
// holds anything is coloured as the unified view's "+" lines; empty lines and
// the line ends stay as they are.
TEST(UnifiedColour, ThePlainReportIsColouredLineByLineBelowItsTitle) {
  std::string report = "\r\nChanges a -> b\r\n\r\n04   6\r\n\r\n  x\r\nend";
  kdsreport::colour_difference_report(report);
  EXPECT_EQ(report, "\r\nChanges a -> b\r\n\r\n\x1b[32m04   6\x1b[0m\r\n\r\n\x1b[32m  x\x1b[0m\r\n"
                    "\x1b[32mend\x1b[0m");
}

TEST(UnifiedColour, AutoColoursOnlyATerminalWithoutNoColor) {
  struct Case {
    const char *choice;
    bool terminal, no_color, expected;
  } cases[] = {
      {"auto", true, false, true},   {"auto", true, true, false},   {"auto", false, false, false},
      {"always", false, true, true}, {"never", true, false, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kdsreport::colour_wanted(c.choice, c.terminal, c.no_color), c.expected)
        << c.choice << " terminal " << c.terminal << " NO_COLOR " << c.no_color;
}

using UnifiedViewExample = kdstest::NumberedTexts;

TEST_F(UnifiedViewExample, ShowsEachChangedSettingOldAndNew) {
  kds_image *a = load_example("example.kds.json");
  kds_image *b = load_example("example-changed.kds.json");
  ASSERT_TRUE(a && b);
  // Changed: counter row 3 (ItemCode 8), the exchange's name (12), the name
  // of entry 1 (30); each "+" line is B's line there.
  std::string expected = "\r\n" + with("  ", line_of(b, 6, 0) + line_of(b, 7, 0)) +
                         with("- ", line_of(a, 8, 2)) + with("+ ", line_of(b, 8, 2)) +
                         with("- ", line_of(a, 12, 0)) + with("+ ", line_of(b, 12, 0)) + "\r\n" +
                         with("  ", line_of(b, 28, 0) + line_of(b, 29, 0)) +
                         with("- ", line_of(a, 30, 1)) + with("+ ", line_of(b, 30, 1));
  EXPECT_EQ(changes(a, b), expected);
  // And back: the same places, old and new swapped.
  std::string back = "\r\n" + with("  ", line_of(a, 6, 0) + line_of(a, 7, 0)) +
                     with("- ", line_of(b, 8, 2)) + with("+ ", line_of(a, 8, 2)) +
                     with("- ", line_of(b, 12, 0)) + with("+ ", line_of(a, 12, 0)) + "\r\n" +
                     with("  ", line_of(a, 28, 0) + line_of(a, 29, 0)) +
                     with("- ", line_of(b, 30, 1)) + with("+ ", line_of(a, 30, 1));
  EXPECT_EQ(changes(b, a), back);
  kds_image_free(a);
  kds_image_free(b);
}

} // namespace
