/*
** Notices for kdsreport check: the places where a report prints something
** that misleads its reader although every byte is right - an empty column
** that lets the values after it slide left, a value wider than its column, a
** call number cut to 6 characters, a word of which only the low byte shows,
** a value no value text names, a call number written in decimal.
** The report's bytes stay the same with and without the hook.
*/
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "items/notices.h"
#include "support/fixture.h"

using namespace kdstest;

namespace {

std::string describe(const kds::Notice &n) {
  static const char *const kinds[] = {"empty", "wide", "cut", "word", "value", "decimal"};
  std::string s = std::string(kinds[(int)n.kind]) + " " + std::to_string(n.table) +
                  (n.keyed ? " key " : " at ") + std::to_string(n.index1);
  if (n.index2 != 0xFFFF) s += "," + std::to_string(n.index2);
  switch (n.kind) {
  case kds::NoticeKind::EMPTY_COLUMN: break;
  case kds::NoticeKind::WIDE_VALUE:
  case kds::NoticeKind::CALL_NUMBER_CUT:
    s += " " + std::to_string(n.length) + "/" + std::to_string(n.width);
    break;
  case kds::NoticeKind::UNKNOWN_VALUE:
    s += " " + std::to_string(n.word) + " blanks " + std::to_string(n.width);
    break;
  case kds::NoticeKind::WIDE_WORD:
  case kds::NoticeKind::DECIMAL_DIGITS:
    s += " word " + std::to_string(n.word_place) + "=" + std::to_string(n.word);
    break;
  }
  // A column's notice is its row's; the others are the entry's, wherever printed.
  if (n.kind == kds::NoticeKind::EMPTY_COLUMN || n.kind == kds::NoticeKind::WIDE_VALUE)
    s += " in " + std::to_string(n.item_code) + "/" + std::to_string(n.instance);
  return s;
}

void collect(void *context, const kds::Notice *notice) {
  static_cast<std::set<std::string> *>(context)->insert(describe(*notice));
}

class Notices : public ::testing::Test {
protected:
  void SetUp() override { use_numbered_texts(); }
  void TearDown() override {
    kds::set_notice_hook(nullptr, nullptr);
    use_builtin_texts();
  }
};

// Entry 1 of ItemCode 30's table: call number 202, then table 171 (no blanks
// of its own), the name of table 55 in 17 columns, table 162 in 20.
const std::string CALL_202 = R"("56": [{"at": [1], "words": [32, 47]}])";

TEST_F(Notices, TellWhatMisleadsAndLeaveTheReportAsItIs) {
  struct Case {
    const char *what;
    std::string tables;
    std::set<std::string> expected;
  } cases[] = {
      {"table 171 missing before a name: the name slides left",
       CALL_202 + R"(, "55": [{"at": [1], "words": [74, 79]}])",
       {"empty 171 at 1 in 30/1"}},
      {"table 171 missing before a value text of table 162",
       CALL_202 + R"(, "162": [{"at": [1], "words": [1]}])",
       {"empty 171 at 1 in 30/1"}},
      {"table 171 missing, nothing after it: nothing slides", CALL_202, {}},
      {"table 171 present: the row is in its columns",
       CALL_202 + R"(, "171": [{"at": [1], "words": [7]}], "55": [{"at": [1], "words": [74, 79]}])",
       {}},
      {"ItemCode 128: table 45 missing, only the dashes of table 103 after it",
       R"("169": [{"at": [0, 0], "words": [4]}])",
       {}},
      {"ItemCode 128: table 45 missing before the text of table 103",
       R"("169": [{"at": [0, 0], "words": [4]}], "103": [{"at": [0], "words": [69, 88]}])",
       {"empty 45 at 0 in 128/0"}},
      {"a name of 18 characters in a column of 17, table 162 after it",
       CALL_202 + R"(, "171": [{"at": [1], "words": [7]}], "55": [{"at": [1], "words": )" +
           same_words(18, 65) + R"(}], "162": [{"at": [1], "words": [1]}])",
       {"wide 55 at 1 18/17 in 30/1"}},
      {"a name of exactly 17 characters fits",
       CALL_202 + R"(, "171": [{"at": [1], "words": [7]}], "55": [{"at": [1], "words": )" +
           same_words(17, 65) + R"(}], "162": [{"at": [1], "words": [1]}])",
       {}},
      // The columns after it are empty in this image, but they stand moved
      // under their headings all the same (and are filled in another image).
      {"a name of 18 characters with empty columns after it",
       CALL_202 + R"(, "171": [{"at": [1], "words": [7]}], "55": [{"at": [1], "words": )" +
           same_words(18, 65) + "}]",
       {"wide 55 at 1 18/17 in 30/1"}},
      {"a name of 31 characters with empty columns after it",
       CALL_202 + R"(, "171": [{"at": [1], "words": [7]}], "55": [{"at": [1], "words": )" +
           same_words(31, 65) + "}]",
       {"wide 55 at 1 31/17 in 30/1"}},
      {"a keyed name of 18 bytes in ItemCode 19's column of 17, its digits after it",
       R"("83": [{"key": 5, "bytes": [5, 0, 0, 0, 0, 0, 18, 255]}],
          "238": [{"key": 5, "bytes": [5, 0, 0, 0, 0, 0, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82]}])",
       {"wide 238 key 5 18/17 in 19/0"}},
      {"a keyed name of exactly 17 bytes fills ItemCode 19's column",
       R"("83": [{"key": 5, "bytes": [5, 0, 0, 0, 0, 0, 18, 255]}],
          "238": [{"key": 5, "bytes": [5, 0, 0, 0, 0, 0, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81]}])",
       {}},
      {"a call number of 8 digits: cut to 6 wherever it is printed",
       R"("56": [{"at": [10], "words": [18, 52, 86, 120]}])",
       {"cut 56 at 10 8/6"}},
      {"a call number of 6 digits is whole",
       R"("56": [{"at": [10], "words": [18, 52, 86, 255]}])",
       {}},
      {"a word of 8364 in a name: only its low byte is printed",
       CALL_202 +
           R"(, "171": [{"at": [1], "words": [7]}], "55": [{"at": [1], "words": [74, 8364, 79]}])",
       {"word 55 at 1 word 1=8364"}},
      {"a word of 255 is a character of its own",
       CALL_202 +
           R"(, "171": [{"at": [1], "words": [7]}], "55": [{"at": [1], "words": [74, 254]}])",
       {}},
      {"table 196 names 0 and 1: 7 prints nothing",
       R"("196": [{"at": [], "words": [7]}])",
       {"value 196 at 65535 7 blanks 0"}},
      {"table 196 names 1", R"("196": [{"at": [], "words": [1]}])", {}},
      {"a call number written as the decimal words 20, 45: byte 0x2D holds code 13",
       R"("56": [{"at": [10], "words": [20, 45, 255]}])",
       {"decimal 56 at 10 word 1=45"}},
      {"the same digits written right: 0x20, 0x45",
       R"("56": [{"at": [10], "words": [32, 69, 255]}])",
       {}},
      {"a byte above 99 holding codes 10..14 is no decimal number",
       R"("56": [{"at": [10], "words": [171, 255]}])",
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Image image(image_doc(c.tables));
    const std::string plain = report_of(image);
    std::set<std::string> told;
    kds::set_notice_hook(collect, &told);
    const std::string noticed = report_of(image);
    kds::set_notice_hook(nullptr, nullptr);
    EXPECT_EQ(noticed, plain);
    EXPECT_EQ(told, c.expected);
  }
}

} // namespace
