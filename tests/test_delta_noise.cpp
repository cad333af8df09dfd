// Noise rules of kdsreport delta (--ignore, --ignore-file): the rules as
// given, and the difference report with them - the places of an ignored
// ItemCode left out and counted apart, every other place as the report
// without rules shows it, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kds_db.h"
#include "noise.h"
#include "output/output.h"
#include "support/delta_fixture.h"
#include "unified.h"

using kdsreport::NoiseRules;
using kdstest::Image;
using kdstest::line_of;

namespace {

// Each case pairs a rule text with the ItemCode it selects, or -1 where add_rule must refuse it.
// The cases cover the bounds 0 and 374, leading zeros, the one name that is accepted (date-time,
// for 0), and refused forms that look numeric: a sign, hex, an inner space, another case or part
// of the name.
TEST(NoiseRules, AnItemCodeOrAName) {
  const struct {
    const char *rule;
    int item; // -1: refused
  } cases[] = {
      {"0", 0},          {"date-time", 0}, {"19", 19},  {"374", 374}, {"007", 7},
      {"375", -1},       {"1000", -1},     {"-1", -1},  {"", -1},     {"0x10", -1},
      {"Date-Time", -1}, {"date", -1},     {"1 2", -1}, {"+5", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    NoiseRules rules;
    // A refused rule adds nothing, so both add_rule's result and the set's emptiness follow from
    // c.item alone.
    EXPECT_EQ(kdsreport::add_rule(c.rule, rules), c.item >= 0);
    EXPECT_EQ(rules.empty(), c.item < 0);
    if (c.item >= 0) {
      EXPECT_TRUE(rules.ignores((uint16_t)c.item));
      // The next ItemCode stays unignored, so a rule selects exactly one ItemCode; for 374 this
      // checks 375.
      EXPECT_FALSE(rules.ignores((uint16_t)(c.item + 1)));
    }
  }
}

TEST(NoiseRules, AFileHoldsOneRuleALineWithComments) {
  const std::string path = kdstest::temp_path("rules.txt");
  // Each call rewrites the file and loads it together with the --ignore rule "5", so the set holds
  // the rules from the command line and from the file alike.
  auto load = [&](const std::string &text, NoiseRules &rules, std::string &error) {
    std::ofstream(path, std::ios::binary) << text;
    kdsreport::NoiseOptions options;
    options.ignore = {"5"};
    options.files = {path};
    return kdsreport::load_noise_rules(options, rules, error);
  };
  NoiseRules rules;
  std::string error;
  // The text mixes CR LF and LF ends, an empty line, an indented rule with a trailing comment and
  // tab, a line with only a comment, and a last line without a line end. The rules expected are 0
  // (date-time), 12 and 300, plus 5 from --ignore.
  ASSERT_TRUE(load("# nightly noise\r\n\ndate-time\n  12 # the name\t\n\t#\n300", rules, error))
      << error;
  for (int item : {0, 5, 12, 300}) EXPECT_TRUE(rules.ignores((uint16_t)item)) << item;
  EXPECT_FALSE(rules.ignores(1));

  NoiseRules bad;
  EXPECT_FALSE(load("0\n\n  clock  # the time\n", bad, error));
  EXPECT_EQ(error, path + ":3: 'clock' is neither an ItemCode (0 to 374) nor a name of "
                          "--ignore (date-time = 0)");
  // With the file gone, the read error must start with the path. The reason after it is not
  // checked, which is why rfind(..., 0) only tests the prefix.
  std::remove(path.c_str());
  EXPECT_FALSE(load_noise_rules(kdsreport::NoiseOptions{{}, {path}}, bad, error));
  EXPECT_EQ(error.rfind("cannot read the ignore file " + path + ": ", 0), 0u) << error;
  // A refused --ignore rule is reported under "--ignore:" rather than under a file path.
  EXPECT_FALSE(load_noise_rules(kdsreport::NoiseOptions{{"x"}, {}}, bad, error));
  EXPECT_EQ(error.rfind("--ignore: 'x' is neither", 0), 0u) << error;
}

int append_to_string(void *context, const uint8_t *bytes, size_t n) {
  static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(bytes), n);
  return 0;
}

struct Seen {
  std::string plain, unified;
  long places = 0, ignored = 0;
};

// The plain report and the unified view after their titles with the rules;
// both count the same places.
Seen with_rules(void *a, void *b, const NoiseRules &rules, int mode = 0) {
  Seen s;
  std::string plain, unified;
  long places = 0, ignored = 0;
  EXPECT_EQ(kdsreport::print_difference_report(mode, a, b, kdstest::DELTA_NAME_A,
                                               kdstest::DELTA_NAME_B,
                                               kds::ReportOutput{nullptr, append_to_string, &plain},
                                               nullptr, nullptr, &s.places, &rules, &s.ignored),
            1);
  // The unified walk's counts go to locals and are compared with the plain report's, so both walks
  // must agree on places and ignored places.
  EXPECT_EQ(kdsreport::print_unified_delta(mode, a, b, kdstest::DELTA_NAME_A, kdstest::DELTA_NAME_B,
                                           kds::ReportOutput{nullptr, append_to_string, &unified},
                                           false, nullptr, nullptr, &places, &rules, &ignored),
            1);
  EXPECT_EQ(places, s.places);
  EXPECT_EQ(ignored, s.ignored);
  s.plain = kdstest::cut_title(plain).body;
  s.unified = kdstest::cut_title(unified).body;
  return s;
}

// Builds the rules directly through add, with no parsing. 293 serves as an ItemCode where no shown
// pair differs.
NoiseRules rules_of(std::initializer_list<uint16_t> items) {
  NoiseRules rules;
  for (uint16_t item : items) rules.add(item);
  return rules;
}

using DeltaNoise = kdstest::NumberedTexts;

TEST_F(DeltaNoise, AnIgnoredPlaceIsLeftOutAndCountedApart) {
  kds_image *a = kdstest::load_example("example.kds.json");
  kds_image *b = kdstest::load_example("example-changed.kds.json");
  ASSERT_TRUE(a && b);
  // The example pair differs in counter row 3 (ItemCode 8, below the
  // headings 6 and 7), the exchange's name (12) and entry name 1 (30, below
  // 28 and 29).
  const std::string group_8 = "\r\n" + line_of(b, 6, 0) + line_of(b, 7, 0) + line_of(b, 8, 2);
  const std::string line_12 = line_of(b, 12, 0);
  const std::string group_30 = "\r\n" + line_of(b, 28, 0) + line_of(b, 29, 0) + line_of(b, 30, 1);
  const struct {
    const char *what;
    NoiseRules rules;
    std::string plain;
    long places, ignored;
  } cases[] = {
      {"no place of the rule's ItemCode", rules_of({293}), group_8 + line_12 + group_30, 3, 0},
      {"the counter row: its headings go with it", rules_of({8}), line_12 + group_30, 2, 1},
      {"the name between the groups", rules_of({12}), group_8 + group_30, 2, 1},
      {"the entry name", rules_of({30, 0}), group_8 + line_12, 2, 1},
      {"every place", rules_of({8, 12, 30}), "", 0, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Seen s = with_rules(a, b, c.rules);
    EXPECT_EQ(s.plain, c.plain);
    EXPECT_EQ(s.places, c.places);
    EXPECT_EQ(s.ignored, c.ignored);
    // The unified body is empty only when no place is left to show.
    EXPECT_EQ(s.unified.empty(), c.places == 0);
  }
  kds_image_free(a);
  kds_image_free(b);
}

TEST_F(DeltaNoise, ImagesThatDifferInTheirClocksAloneAreTheSame) {
  const std::string doc = kdstest::read_file(KDS_SOURCE_DIR "/examples/example.kds.json");
  Image a(doc), b(doc);
  // The date and the time together make a single place: without rules it counts once, and rule 0
  // (date-time) drops it as one ignored place.
  kdstest::write_record(b.p, {11, 0xFFFF, 0xFFFF, {15, 3, 24}});  // the date
  kdstest::write_record(b.p, {15, 0xFFFF, 0xFFFF, {0, 2, 5, 0}}); // the time
  for (int mode : {0, 1}) {
    Seen without = with_rules(a.p, b.p, NoiseRules(), mode);
    EXPECT_EQ(without.places, 1);
    EXPECT_EQ(without.plain, kdstest::delta_changes(a.p, b.p, mode));
    Seen s = with_rules(a.p, b.p, rules_of({0}), mode);
    EXPECT_EQ(s.plain, "");
    EXPECT_EQ(s.unified, "");
    EXPECT_EQ(s.places, 0);
    EXPECT_EQ(s.ignored, 1);
  }
}

// With a rule whose ItemCode differs nowhere, the plain report is written by
// the tool from the places the walk hands over: it must be the library's
// report byte for byte, also where rows only A prints carry the headings of
// their group (a removed entry before an added one).
TEST_F(DeltaNoise, ARuleThatIgnoresNothingChangesNoByte) {
  const std::string doc = kdstest::read_file(KDS_SOURCE_DIR "/examples/example.kds.json");
  // A pool of records, each written later into A or into B at random.
  const std::vector<kdstest::Record> changes = {
      {577, 2, 0xFFFF, {1}},           {577, 3, 0xFFFF, {1}},      {424, 2, 0xFFFF, {9}},
      {424, 5, 0xFFFF, {15}},          {124, 39, 0xFFFF, {0}},     {124, 5, 0xFFFF, {0xFFFF}},
      {373, 3, 0xFFFF, {0, 68, 18}},   {72, 3, 0xFFFF, {9}},       {55, 1, 0xFFFF, {66, 82}},
      {11, 0xFFFF, 0xFFFF, {1, 2, 3}}, {73, 0xFFFF, 0xFFFF, {65}}, {250, 1, 0xFFFF, {0xFFFF}},
  };
  // Keyed entries of the list of ItemCode 19 go as whole images.
  const std::string removed_first = [&] {
    // Erases the whole document line of each of the two key-1 entries that it finds, from the
    // match through its line end. A string that is not found leaves the document as it is.
    std::string d = doc;
    for (const char *line : {"{\"key\": 1, \"bytes\": [1, 0, 253, 255, 0, 0, 2,",
                             "{\"key\": 1, \"bytes\": [1, 0, 253, 255, 0, 0, 83,"}) {
      size_t at = d.find(line);
      if (at != std::string::npos) d.erase(at, d.find('\n', at) + 1 - at);
    }
    return d;
  }();
  std::mt19937 random(25);
  const NoiseRules nothing = rules_of({293});
  int pairs = 0;
  for (int k = 0; k < 40; k++) {
    // Every fourth pair uses removed_first as A, so A lacks entries that B holds: the case of a
    // removed entry before an added one. One to three records follow, each written into A or B;
    // the same record may land twice.
    Image a(k % 4 == 3 ? removed_first : doc), b(doc);
    for (int n = 0, count = 1 + (int)(random() % 3); n < count; n++)
      kdstest::write_record(random() % 2 ? a.p : b.p, changes[random() % changes.size()]);
    for (int mode : {0, 1}) {
      SCOPED_TRACE("pair " + std::to_string(k) + (mode ? " short" : " full"));
      Seen s = with_rules(a.p, b.p, nothing, mode);
      // Rule 293 ignores nothing, so the tool writes the plain report itself from the places, yet
      // it must still equal the library's report byte for byte.
      EXPECT_EQ(s.plain, kdstest::delta_changes(a.p, b.p, mode));
      std::string unified;
      long places = 0;
      // The unified view without rules is the reference for the one with the rule.
      kdsreport::print_unified_delta(mode, a.p, b.p, kdstest::DELTA_NAME_A, kdstest::DELTA_NAME_B,
                                     kds::ReportOutput{nullptr, append_to_string, &unified}, false,
                                     nullptr, nullptr, &places);
      EXPECT_EQ(s.unified, kdstest::cut_title(unified).body);
      EXPECT_EQ(s.places, places);
      EXPECT_EQ(s.ignored, 0);
      pairs++;
    }
    if (HasFailure()) return;
  }
  // 40 pairs in two modes each make 80, so this confirms that no pair ended the loop early.
  EXPECT_EQ(pairs, 80);
}

} // namespace
