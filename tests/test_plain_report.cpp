/*
** The full report of examples/plain-settings.kds.json: an image that gives
** every plain item a value its rule prints. Plain items are the ItemCodes
** whose value step reads one field (with no index, the current instance or a
** fixed index), a text and a field, a field and a line end, the device count
** (77), and the date and time of ItemCode 0.
**
** Texts are numbered ("t" and the TextId, texts 1351 and 1352 included), so a
** code path reads "t1351", the menu numbers and "t1352".
**
** The expected lines of PlainItems were worked out by hand from the label
** recipes, the code tree, the rules of the TableIds and the image; each is
** the whole buffer that print_item composes, line ends included. The golden
** file tests/golden/plain_main.txt is the whole report; regenerate it with
** scripts/update-golden after checking that a change is intended.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "items/items.h"
#include "jobs/jobs.h"
#include "kdsprint.h"
#include "labels/labels.h"
#include "output/output.h"
#include "support/fixture.h"
#include "texts/texts.h"

using namespace kdstest;
using kds::ValueStep;

namespace {

const std::string CRLF = "\r\n";

std::string pad(const std::string &s, size_t width) {
  return s + std::string(width - s.size(), ' ');
}
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string t(int text_id) { return "t" + std::to_string(text_id); }

/* TPn[40]: text n, a blank and its code path in 40 columns; an empty path
** for a TextId that the menu tree does not hold. */
std::string tp(int text_id, const std::string &path) {
  std::string s = t(text_id) + " ";
  if (!path.empty()) s += "t1351" + path + "t1352";
  return pad(s, 40);
}

/* Tn[40]. */
std::string t40(int text_id) { return pad(t(text_id), 40); }

bool is_plain(ValueStep step) {
  switch (step) {
  case ValueStep::FIELD:
  case ValueStep::FIELD_CURRENT:
  case ValueStep::FIELD_FIXED:
  case ValueStep::TEXT_FIELD:
  case ValueStep::FIELD_END_LINE:
  case ValueStep::DEVICE_COUNT:
  case ValueStep::DATE_TIME: return true;
  default: return false;
  }
}

/* The plain ItemCodes of the main list. */
std::set<int> plain_codes() {
  std::set<int> codes;
  for (int i = 0; i < kds::MAIN_LIST_COUNT; i++)
    if (is_plain(kds::item_table[kds::main_list[i]].step)) codes.insert(kds::main_list[i]);
  return codes;
}

constexpr int START = -1; /* the instance the job starts the item at */

/* What print_item composes for `code` at instance `current`. */
std::string print_item_at(uint16_t code, int current = START) {
  if (!kds::select_item(code)) {
    ADD_FAILURE() << "ItemCode " << code << " is not in the main list";
    return "";
  }
  if (current != START) kds::list_cursor.current = (uint16_t)current;
  kds::clear_line();
  kds::print_item();
  return line();
}

/* The label column alone. */
std::string label_at(uint16_t code, int current = START) {
  kds::select_item(code);
  if (current != START) kds::list_cursor.current = (uint16_t)current;
  kds::clear_line();
  kds::print_label();
  return line();
}

class PlainReport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    use_numbered_texts();
    image = new Image(read_file(KDS_SOURCE_DIR "/examples/plain-settings.kds.json"));
    report = new std::string(report_of(*image));
  }
  static void TearDownTestSuite() {
    delete report;
    delete image;
    use_builtin_texts();
  }
  void SetUp() override { start(*image); }

  static Image *image;
  static std::string *report;
};

Image *PlainReport::image = nullptr;
std::string *PlainReport::report = nullptr;

/* ---- the whole report ---- */

TEST_F(PlainReport, MatchesTheGoldenFile) { expect_matches_golden(*report, "plain_main.txt"); }

TEST_F(PlainReport, OpensWithTheDateAndTimeAndHasBothLinesOfItem234) {
  EXPECT_EQ(report->substr(0, 2 + 32 + 6),
            CRLF + "t501/t500:   05.03.24   08:30:15" + CRLF + CRLF + CRLF);
  /* 234 stands twice in the main list: around 233. */
  std::string line234 = tp(1115, "2221") + "t619" + CRLF;
  std::string run = line234 + tp(976, "2220") + "t618" + CRLF + line234;
  EXPECT_NE(report->find(run), std::string::npos);
}

/* ---- every plain item, line by line ---- */

struct PlainCase {
  uint16_t code;
  int current;      /* START or the instance */
  std::string line; /* the line without its line ends */
  int ends;         /* the line ends print_item adds: 1, or more with an extra one */
  const char *what;
};

/* Call numbers in table 56: entry i (0..9) holds 201 + i; entry 10 holds
** 12345678, which shows as its first six digits. */
const PlainCase plain_cases[] = {
    {0, START, "t501/t500:   05.03.24   08:30:15", 3,
     "date day first (table 9 not 41), time from word 1"},
    {1, START, tp(725, "1131") + t(729), 1, "196 = 1"},
    {2, START, tp(646, "1132") + t(619), 1, "101 = 1"},
    {3, START, tp(560, "1133") + t(618), 1, "200 = 0"},
    {4, START, tp(726, "1134") + t(619), 1, "198 = 1"},
    {5, START, tp(1057, "1135") + t(618), 2, "495 = 0"},
    {12, START, tp(494, "116") + "MAIN SITE", 1, "73: a word text of nine words"},
    {13, START, tp(727, "117") + t(619), 2, "199 = 1"},
    {23, START, tp(1060, "") + t(1062), 2, "374 = 3; 1060 has no code path"},
    {27, START, tp(1062, "32511") + "07", 2, "376 = 7 with a leading zero"},
    {77, START, tp(490, "155") + "10", 1,
     "devices 0..9 in use; 10 unused, 11 all zero, 12 untyped"},
    {78, START, tp(849, "156") + t(838), 1, "240 = 9"},
    {79, START, tp(1296, "157") + t(852), 2, "249 = 1"},
    {80, START, tp(1649, "158") + pad(t(668), 10) + "123456", 2,
     "659 = 10: eight digits cut to six"},
    {85, START, tp(450, "1612") + "201   ", 1, "32 = 0"},
    {86, START, tp(451, "1613") + "202   ", 1, "31 = 1"},
    {87, START, tp(512, "16141") + t(618), 1, "92 = 0"},
    {88, START, tp(452, "16142") + t(619), 1, "175 = 1"},
    {89, START, tp(513, "16143") + t(618), 1, "176 = 0"},
    {90, START, tp(518, "16144") + t(619), 1, "177 = 1"},
    {91, START, tp(913, "16145") + t(618), 2, "264 = 0"},
    {112, 0, pad(t(578), 12) + "1  " + blanks(3) + t(1652), 1, "660 at 0 = 0"},
    {112, 1, pad(t(578), 12) + "2  " + blanks(3) + t(1651), 1, "660 at 1 = 1"},
    {112, 69, pad(t(578), 12) + "70 " + blanks(3) + t(1651), 2, "660 at 69 = 1, the last instance"},
    {122, START, tp(465, "1711") + t(616), 2, "25 = 5: any value but 0"},
    {132, START, tp(967, "1718") + "90012345", 1, "302 = 4: prefix 900 from 96 (4, 1), then 12345"},
    {133, START, tp(969, "17191") + "098765", 1, "304 = 5: prefix 0 from 96 (5, 0), then 98765"},
    {134, START, tp(970, "2061") + "123", 1, "306 = 123"},
    {135, START, tp(971, "2062") + "8", 2, "305 = 8"},
    {147, START, tp(1095, "1823") + "05", 2, "394 = 5 with a leading zero"},
    {153, 0, pad("1", 40) + pad("1", 40) + pad("2", 40), 1, "669 at 0"},
    {153, 3, pad("4", 40) + pad("7", 40) + pad("-", 40), 1, "669 at 3: word 1 not set"},
    {153, 4, pad("5", 40) + pad("-", 40) + pad("9", 40), 1, "669 at 4: word 0 not set"},
    {153, 5, pad("6", 40) + pad("250", 40) + pad("999", 40), 2, "669 at 5, the last instance"},
    {159, START, tp(738, "1915") + t(617), 1, "208 = 0"},
    {160, START, tp(766, "1916") + t(771), 1, "222 = 2"},
    {161, START, tp(779, "1917") + t(782), 1, "223 = 1"},
    {162, START, tp(780, "1918") + t(783), 2, "224 = 0"},
    {163, START, tp(504, "201") + t(617), 2, "29 = 0"},
    {169, START, tp(1508, "2025") + "00", 1, "107 at the country code 49"},
    {170, START, tp(1509, "2026") + "0", 2, "106 at the country code 49"},
    {185, 0, pad(t(1230), 10) + "1  " + blanks(3) + "50", 1, "658 at 0"},
    {185, 9, pad(t(1230), 10) + "10 " + blanks(3) + "59", 1, "658 at 9"},
    {187, 0, pad(t(1230), 10) + "1  " + blanks(3) + "101  ", 1, "656 at 0: slot 1 (type 7), a = 0"},
    {187, 1, pad(t(1230), 10) + "2  " + blanks(3) + "106  ", 1, "656 at 1: slot 1 (type 7), a = 5"},
    {187, 2, pad(t(1230), 10) + "3  " + blanks(3) + "208  ", 1,
     "656 at 2: slot 2 (type 1), a = 3, b = 1"},
    {187, 3, pad(t(1230), 10) + "4  " + blanks(3) + "305  ", 1, "656 at 3: slot 3 (type 3), b = 4"},
    {187, 9, pad(t(1230), 10) + "10 " + blanks(3) + "106  ", 2, "656 at 9, the last instance"},
    {200, START, tp(506, "") + t(752), 1, "214 = 2; 506 has no code path"},
    {201, START, tp(473, "2212") + t(617), 2, "202 = 0"},
    {202, START, tp(742, "22131") + t(746), 1, "21 at 0 = 4"},
    {204, START, t40(730) + t(1343), 1, "452 at 0 = 2"},
    {205, START, tp(1341, "2213212") + "3", 1, "229 = 2, printed + 1"},
    {206, START, t40(1343) + "203   ", 1, "453 = 2"},
    {207, START, t40(1669) + "204   ", 1, "661 = 3"},
    {209, START, t40(730) + t(791), 1, "662 at 0 = 1"},
    {210, START, tp(788, "") + "1", 1, "230 = 0, printed + 1"},
    {211, START, t40(1343) + "205   ", 1, "665 = 4"},
    {213, START, t40(730) + t(1144), 1, "663 at 0 = 0xFFFF"},
    {214, START, tp(789, "") + "5", 1, "231 = 4, printed + 1"},
    {215, START, t40(1343) + "206   ", 1, "666 = 5"},
    {216, START, tp(790, "221324") + "9", 1, "232 = 8, printed + 1"},
    {217, START, tp(853, "221325") + "2", 1, "244 = 1, printed + 1"},
    {219, START, t40(730) + t(791), 1, "664 at 0 = 1"},
    {220, START, tp(1302, "") + "6", 1, "461 = 5, printed + 1"},
    {221, START, t40(1343) + "207   ", 2, "667 = 6"},
    {222, START, tp(854, "22141") + t(758) + " " + t(760), 1, "text 758, 217 = 1"},
    {223, START, tp(457, "1618") + t(855) + " " + t(856), 1,
     "path of 457 after 757; text 855, 236 = 0"},
    {224, START, tp(792, "2215") + t(797), 2, "225 = 1"},
    {225, START, tp(996, "22161") + t(619), 1, "383 = 1"},
    {226, START, tp(794, "22171") + t(799) + " " + t(617), 1, "text 799, 226 = 0"},
    {227, START, tp(795, "22172") + t(799) + " " + t(616), 1, "text 799, 227 = 1"},
    {228, START, tp(870, "2218") + t(871) + " " + t(873), 2, "text 871, 245 = 1"},
    {231, START, tp(1114, "22192") + "208   ", 1, "398 = 7"},
    {232, START, tp(1191, "1434") + "209   ", 1, "399 = 8"},
    {233, START, tp(976, "2220") + t(618), 1, "308 = 0"},
    {234, START, tp(1115, "2221") + t(619), 1, "400 = 1"},
    {235, START, tp(1116, "2222") + t(1350), 1, "80 = 32"},
    {236, START, tp(1120, "2223") + "210   ", 1, "488 = 9"},
    {237, START, tp(1121, "2224") + t(660), 1, "403 = 0"},
    {238, START, tp(529, "351") + t(619), 1, "459 = 1"},
    {239, START, tp(1344, "2225") + t(616), 2, "261 = 1"},
    {240, START, tp(1310, "2226") + t(1311), 2, "548 = 3: any value but 0"},
    {241, START, tp(1517, "2232") + t(617), 2, "569 = 0"},
    {242, START, tp(1660, "2233") + t(660), 2, "668 = 1"},
    {243, START, tp(474, "231") + "0123", 1, "44 at 0"},
    {244, START, tp(475, "232") + "*123", 2, "44 at 1: code 11 is '*'"},
    {252, START, tp(1123, "2351") + "4711", 1, "161"},
    {253, START, tp(1124, "2352") + "0815", 2, "404"},
    {280, START, tp(754, "2911") + "07", 1, "212 at 0: a number"},
    {281, START, tp(802, "2912") + "NIGHT", 1, "212 at 1: a text"},
    {282, START, tp(1132, "292") + t(617), 1, "path of 1132 after 457; 406 = 0"},
    {283, START, tp(890, "2922") + t(616), 1, "path of 890 after 1132; 28 = 2"},
    {297, START, tp(922, "3051") + "123", 1, "268"},
    {298, START, tp(921, "3052") + "456", 1, "269"},
    {299, START, tp(896, "308") + t(618), 2, "270 = 0"},
    {303, START, tp(1496, "") + "0789", 2, "556"},
    {304, START, tp(1497, "") + "2233", 2, "557"},
    {322, START, tp(1136, "321") + "0208", 1, "411 = 2: slot 2 port 8"},
    {323, START, tp(1137, "322") + t(1176), 1, "412 = 2"},
    {324, START, tp(1349, "") + t(1421), 2, "385 = 116, then a line end of its own"},
    {328, START, "3" + blanks(17) + pad(t(1428), 18) + "*", 2,
     "516: digit, text of word 1 = 1, mark 42"},
    {330, START, "9" + blanks(17) + pad(t(1429), 18) + "#", 2,
     "517: digit, text of word 1 = 2, mark 35"},
    {337, START, pad("t1351331t1352", 40), 1, "413 is read but has no printed form"},
    {338, START, tp(1140, ""), 1, "414 is read but has no printed form"},
    {339, START, tp(1141, "333") + t(659), 1, "415 = 7: any value but 0"},
    {340, START, tp(977, "334") + t(660), 2, "313 = 0"},
    {344, START, tp(1178, "342") + "555", 1, "417"},
    {345, START, tp(1312, "343") + t(625), 2, "458 = 1"},
    {346, START, tp(529, "351") + t(617), 1, "27 = 0"},
    {347, START, tp(850, "352") + t(851), 1, "341 = 0"},
};

TEST_F(PlainReport, EveryPlainItemPrintsItsLabelAndValue) {
  for (const PlainCase &c : plain_cases) {
    std::string expected = c.line;
    for (int k = 0; k < c.ends; k++) expected += CRLF;
    EXPECT_EQ(print_item_at(c.code, c.current), expected)
        << "ItemCode " << c.code << (c.current == START ? "" : " at " + std::to_string(c.current))
        << ": " << c.what;
  }
}

TEST_F(PlainReport, TheCasesCoverEveryPlainItemAndTheReportHoldsTheirLines) {
  std::set<int> covered;
  for (const PlainCase &c : plain_cases) covered.insert(c.code);
  EXPECT_EQ(covered, plain_codes());
  for (const PlainCase &c : plain_cases)
    EXPECT_NE(report->find(c.line + CRLF), std::string::npos)
        << "ItemCode " << c.code << ": " << c.what;
}

/* Every instance of every plain item writes something in its value column,
** but for the two items whose tables have no printed form. */
TEST_F(PlainReport, EveryPlainItemPrintsANonEmptyValue) {
  const std::set<int> no_printed_form = {337, 338};
  int checked = 0;
  for (int code : plain_codes()) {
    const kds::ItemRow &row = kds::item_table[code];
    ASSERT_TRUE(kds::select_item((uint16_t)code));
    uint16_t first = kds::list_cursor.current;
    uint16_t last = kds::list_cursor.limit > first ? (uint16_t)(kds::list_cursor.limit - 1) : first;
    for (uint16_t current = first; current <= last; current++) {
      std::string label = label_at((uint16_t)code, current);
      std::string whole = print_item_at((uint16_t)code, current);
      ASSERT_EQ(whole.compare(0, label.size(), label), 0)
          << "ItemCode " << code << " at " << current;
      std::string value = whole.substr(label.size());
      while (value.size() >= 2 && value.compare(value.size() - 2, 2, CRLF) == 0)
        value.resize(value.size() - 2);
      if (row.step == ValueStep::TEXT_FIELD) {
        /* The fixed text and its blank are not the field. */
        kds::clear_line();
        size_t text = kds::print_text(row.text) + 1u;
        ASSERT_GE(value.size(), text) << "ItemCode " << code;
        value = value.substr(text);
      }
      bool visible = value.find_first_not_of(' ') != std::string::npos;
      if (no_printed_form.count(code))
        EXPECT_EQ(value, "") << "ItemCode " << code;
      else
        EXPECT_TRUE(visible) << "ItemCode " << code << " at " << current << " prints no value";
      checked++;
    }
  }
  /* 101 ItemCodes; 112, 153, 185 and 187 have 70, 6, 10 and 10 instances. */
  EXPECT_EQ(checked, 101 - 4 + 70 + 6 + 10 + 10);
}

} // namespace
