/*
** The examples of rules.def, as `kdsreport tables list` and
** docs/image-format.md publish them: each runs through print_field on an
** image of its entry and its further tables, with the texts numbered (text
** N prints as tN), and must print what the example says.
*/
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "items/cursor.h"
#include "platform/db.h"
#include "support/fixture.h"
#include "values/rules.h"

using namespace kdstest;

namespace {

TEST(RuleExamples, PrintWhatTheySay) {
  use_numbered_texts();
  int run = 0;
  for (const kds::RuleFacts &rule : kds::rules) {
    const kds::RuleExample &e = rule.example;
    if (e.table == 0) continue;
    SCOPED_TRACE(rule.name);
    std::string tables = "\"" + std::to_string(e.table) + "\": [" + e.entry + "]";
    if (*e.with != '\0') tables += std::string(", ") + e.with;
    Image img(image_doc(tables));
    start(img);
    if (e.item != 0xFFFF) at_item(e.item, e.instance);
    const nlohmann::json entry = nlohmann::json::parse(e.entry);
    uint16_t index[2] = {kds::NO_INDEX, kds::NO_INDEX};
    if (entry.contains("key")) kds::listed_entry_number = entry["key"].get<uint16_t>();
    if (entry.contains("at"))
      for (size_t k = 0; k < entry["at"].size() && k < 2; k++)
        index[k] = entry["at"][k].get<uint16_t>();
    kds::print_field(e.table, index[0], index[1]);
    std::string expected = e.prints;
    if (expected.size() < e.width) expected += blanks(e.width - (int)expected.size());
    EXPECT_EQ(line(), expected);
    run++;
  }
  EXPECT_GT(run, 0);
  use_builtin_texts();
}

} // namespace

/* The two rows that docs/image-format.md shows around the examples. */
TEST(RuleExamples, StandInTheirRows) {
  use_numbered_texts();
  Image counters(image_doc(R"("72": [{"at": [2], "words": [1234]}])"));
  EXPECT_EQ(line_of(counters.p, 8, 2), "03   1234\r\n");
  Image digits(image_doc(R"("5": [{"at": [3], "words": [18, 52, 95]}])"));
  EXPECT_EQ(line_of(digits.p, 54, 1), "3     " + std::string(25, '-') + blanks(5) + "4     12345" +
                                          std::string(20, '-') + blanks(5) + "\r\n");
  use_builtin_texts();
}
