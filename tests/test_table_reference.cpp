/*
** The table reference (kdsreport tables list) against what the reports
** really read, and the walkthrough image of docs/image-format.md.
*/
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kds_db.h"
#include "kdsprint.h"
#include "describe/describe.h"
#include "support/delta_fixture.h"
#include "texts/texts.h"

namespace {

using kds::reference::Format;
using namespace kdstest;

std::vector<std::string> lines_of(const std::string &report) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(report);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string example(const std::string &name) {
  return read_file(std::string(KDS_SOURCE_DIR) + "/examples/" + name);
}

/* Every table that a report of a bundled image asks for, found or not, is in
** the reference: the full, short and difference reports, read through the
** database access library's read log. */
TEST(TableReference, NamesEveryTableTheReportsOfTheExamplesRead) {
  std::vector<uint16_t> ids = kds::reference::table_ids();
  std::set<uint16_t> listed(ids.begin(), ids.end());
  std::set<uint16_t> asked;
  use_builtin_texts();
  for (const auto &file :
       std::filesystem::directory_iterator(std::string(KDS_SOURCE_DIR) + "/examples")) {
    if (file.path().extension() != ".json") continue;
    SCOPED_TRACE(file.path().string());
    Image image(read_file(file.path().string()));
    ASSERT_EQ(kds_image_log_reads(image.p, 1), 1);
    report_of(image, 0);
    report_of(image, 1);
    delta_text(image.p, image.p, 0, "a", "b");
    for (uint32_t t = 0; t <= 0xFFFF; t++)
      if (kds_image_table_asked(image.p, t)) {
        asked.insert((uint16_t)t);
        EXPECT_TRUE(listed.count((uint16_t)t))
            << "table " << t << " is read but not in the reference";
      }
  }
  /* The images reach the flags, the language, the board types and the keyed
  ** list, so the check means something. */
  for (uint16_t t : {10, 11, 15, 56, 83, 238, 424, 577}) EXPECT_TRUE(asked.count(t)) << t;
}

TEST(TableReference, SpecialReadsAndKeyedTables) {
  struct Case {
    uint16_t table;
    const char *where;
  } cases[] = {
      {10, "[0] (the report language)"},
      {10, "[0..39] (ItemCode 45)"},
      {577, "[2] (ItemCode 119, 120, 121)"},
      {577, "[3] (ItemCode 121, 196, 197, 198, 199)"},
      {169, "[0..7, 0] (ItemCode 128)"},
      {107, "[country code] (ItemCode 169)"},
      {127, "[40..55] (ItemCode 121)"},
      {212, "[2, 0..3] (ItemCode 289)"},
      {246, "[2, 0..9] (ItemCode 60)"},
      {55, "[56..75] (ItemCode 97)"},
      {83, "key (ItemCode 19)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_NE(kds::reference::where_read(c.table).find(c.where), std::string::npos)
        << kds::reference::where_read(c.table);
  }
  EXPECT_TRUE(kds::reference::is_keyed(83));
  EXPECT_TRUE(kds::reference::is_keyed(238));
  EXPECT_FALSE(kds::reference::is_keyed(56));
  EXPECT_EQ(kds::reference::where_read(9999), "");
}

TEST(TableReference, FormatsAgree) {
  std::vector<uint16_t> ids = kds::reference::table_ids();
  ASSERT_GT(ids.size(), 200u);

  const nlohmann::json doc =
      nlohmann::json::parse(kds::reference::table_list(Format::JSON), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  ASSERT_TRUE(doc.contains("tables") && doc["tables"].is_array());
  const nlohmann::json &tables = doc["tables"];
  EXPECT_EQ(tables.size(), ids.size());
  /* Table 10's map names a text for every language but 1. */
  bool found = false;
  for (const nlohmann::json &t : tables) {
    if (t.value("table", 0u) != 10u) continue;
    found = true;
    EXPECT_EQ(t.value("rule", std::string()), "value_texts");
    EXPECT_EQ(t["maps"].at(0)["pairs"].size(), 26u);
  }
  EXPECT_TRUE(found);

  std::set<uint16_t> tsv_tables;
  std::vector<std::string> rows = lines_of(kds::reference::table_list(Format::TSV));
  for (size_t k = 1; k < rows.size(); k++) {
    EXPECT_EQ(std::count(rows[k].begin(), rows[k].end(), '\t'), 8) << rows[k];
    tsv_tables.insert((uint16_t)std::stoi(rows[k]));
  }
  EXPECT_EQ(tsv_tables, std::set<uint16_t>(ids.begin(), ids.end()));

  std::string md = kds::reference::table_list(Format::MARKDOWN);
  for (uint16_t id : ids)
    EXPECT_NE(md.find("\n| " + std::to_string(id) + " "), std::string::npos) << id;
}

/* The walkthrough of docs/image-format.md: each step's lines, with the
** values the image determines and the texts of the text library. */
TEST(FirstImage, PrintsTheLinesTheWalkthroughPromises) {
  use_builtin_texts();
  Image image(example("first-image.kds.json"));
  std::vector<std::string> lines = lines_of(report_of(image, 0));
  ASSERT_GT(lines.size(), 100u);

  set_db_ptr(image.p);
  kds::load_text_tables();
  auto text = [](uint16_t id) {
    uint8_t buf[256];
    uint8_t n = kds::get_text(id, buf, 255);
    return std::string((const char *)buf, n);
  };

  /* Date and time. */
  const std::string date_time = "   14.12.26   09:30:00";
  ASSERT_GE(lines[1].size(), date_time.size());
  EXPECT_EQ(lines[1].substr(lines[1].size() - date_time.size()), date_time);

  /* The yes/no setting: ItemCode 2's value after its 40 label columns. */
  EXPECT_EQ(lines[5].size(), 40 + text(619).size());
  EXPECT_EQ(lines[5].substr(40), text(619));

  /* The keyed list entry. */
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "001 SMITH" + blanks(12) + "201" + blanks(36)),
            1);

  /* The two ports in the eight port sections and the line-port section. */
  int port1 = 0, port2 = 0;
  for (const std::string &l : lines) {
    port1 += l.rfind("0201", 0) == 0;
    port2 += l.rfind("0202", 0) == 0;
  }
  EXPECT_EQ(port1, 9);
  EXPECT_EQ(port2, 9);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0201   5"), 1);

  /* The board list. */
  EXPECT_EQ(std::count(lines.begin(), lines.end(), " 2" + blanks(8) + text(1275)), 1);

  /* The keyed list is also in the short report. */
  std::vector<std::string> short_lines = lines_of(report_of(image, 1));
  EXPECT_EQ(std::count(short_lines.begin(), short_lines.end(),
                       "001 SMITH" + blanks(12) + "201" + blanks(36)),
            1);
  set_db_ptr(nullptr);
}

/* Every entry of the walkthrough image is read by some line. */
TEST(FirstImage, EveryEntryIsRead) {
  Image image(example("first-image.kds.json"));
  ASSERT_EQ(kds_image_log_reads(image.p, 1), 1);
  report_of(image, 0);
  report_of(image, 1);
  std::vector<kds_image_item> items(kds_image_items(image.p, nullptr, 0));
  kds_image_items(image.p, items.data(), items.size());
  EXPECT_EQ(items.size(), 10u);
  for (const kds_image_item &item : items)
    EXPECT_EQ(item.read, 1u) << "table " << item.table << " (" << item.a << ", " << item.b << ")";
}

/* The JSON string writer of every command: any text becomes one valid JSON
** string, control characters included. */
TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"plain \xC3\xA4", "\"plain \xC3\xA4\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
      {std::string("\0\x01\r\x1f\x7f", 5), "\"\\u0000\\u0001\\u000d\\u001f\x7f\""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(kds::describe::json_string(c.text), c.json);
    EXPECT_EQ(nlohmann::json::parse(c.json).get<std::string>(), c.text);
  }
}

} // namespace
