// The HTML pages from records (tools/html_writer.h): what each page must hold
// for a reader, on small records made here. The browser stage
// (tests/html/browser_check.py) checks the pages as a browser shows them.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "html_writer.h"

namespace {

using kdsreport::html::Records;
using nlohmann::json;

// Builds the header record that opens a report. The tag becomes language_tag, which the tests
// below look for as the page's lang attribute ("de" by default, "ru" in one test).
json header(const std::string &tag = "de") {
  return {{"record", "header"},
          {"format", "kdsreport-report"},
          {"schema_version", 1},
          {"image", "site.kds.json"},
          {"mode", "full"},
          {"language", 0},
          {"language_tag", tag},
          {"code_page", "cp1252"},
          {"report_date", "14.03.24   09:30:00"},
          {"tool_version", "1.0.0"}};
}

json line(long number, const std::string &kind, long item, const std::string &code_path,
          json text_id, const std::string &label, const std::string &value, json cells = nullptr,
          json key = nullptr, json group = nullptr, long instance = 0) {
  return {{"record", "line"},
          {"line", number},
          {"kind", kind},
          {"item", item},
          {"instance", instance},
          {"key", key},
          {"group", group},
          {"code_path", code_path},
          {"menu", json::array()},
          {"label", {{"text_id", text_id}, {"text", label}}},
          {"value", {{"text", value}, {"cells", cells}}},
          {"text", label + value}};
}

// Builds one table cell. raw is the number behind the text, or null for a cell such as a port
// number. heading_id, when given, names the column heading's TextId.
json cell(const std::string &text, json raw, json heading_id = nullptr) {
  return {{"heading_text_id", heading_id}, {"text", text}, {"raw", raw}};
}

// A small report: a date line, a section of settings, a table of listed
// entries, a port section and the board section.
Records small_report(const std::string &tag = "de") {
  return {
      header(tag),
      line(1, "empty", 0, "", nullptr, "", ""),
      line(2, "row", 0, "", 501, "Date/Time", "   14.03.24   09:30:00"),
      line(3, "heading", 6, "11", 1131, "", ""),
      line(4, "row", 1, "11-3-1", 725, "", "on", nullptr, nullptr, 6),
      line(5, "row", 2, "11-3-2", 726, "Nachtschaltung <Tag & Nacht>", "aus", nullptr, nullptr, 6),
      line(6, "empty", 0, "", nullptr, "", ""),
      line(7, "heading", 17, "12", 1140, "Rufnummern", ""),
      line(8, "row", 19, "", nullptr, "", "01   120",
           json::array({cell("01", 1, 802), cell("120", 120, 803)}), {{"entry", 1}}, 17, 1),
      line(9, "row", 19, "", nullptr, "", "02   45",
           json::array({cell("02", 2, 802), cell("45", 45, 803)}), {{"entry", 2}}, 17, 2),
      line(10, "heading", 98, "31", 1200, "Ports", ""),
      line(11, "row", 100, "", nullptr, "", "0301  40",
           json::array({cell("0301", nullptr), cell("40", 40)}), {{"slot", 3}, {"port", 1}}, 98,
           300),
      line(12, "heading", 290, "32", 1260, "Baugruppen", ""),
      line(13, "row", 292, "", nullptr, "", " 3        ANALOG 8", nullptr, nullptr, 290, 3),
      line(14, "row", 292, "", nullptr, "", " 4        ISDN S0", nullptr, nullptr, 290, 4)};
}

// Collects capture group 1 of every match of pattern in page. The pattern needs one group. Being a
// set, repeated values, such as an id used twice, count once.
std::set<std::string> all(const std::string &page, const std::string &pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator();
       ++it)
    found.insert((*it)[1]);
  return found;
}

TEST(HtmlReportPage, HoldsEveryLineInOrderWithLabelsAnchorsAndLanguage) {
  const std::string page = kdsreport::html::report_page(small_report());
  // Every row, in report order; empty lines and headings are not rows.
  std::string order;
  const std::regex row("data-line=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator();
       ++it)
    order += (*it)[1].str() + " ";
  EXPECT_EQ(order, "2 4 5 8 9 11 13 14 ");
  // An empty label shows its code path and TextId; a label text is escaped.
  EXPECT_NE(page.find("<span class=\"cp\">11-3-1</span><span class=\"tid\">(text 725)</span>"),
            std::string::npos);
  EXPECT_NE(page.find("Nachtschaltung &lt;Tag &amp; Nacht&gt;"), std::string::npos);
  // No raw "<Tag" anywhere shows the label is escaped wherever the page repeats it, not only in
  // the row checked above.
  EXPECT_EQ(page.find("<Tag"), std::string::npos);
  // Stable anchors for sections and items, and every in-page link has its target.
  const auto ids = all(page, "id=\"([^\"]+)\"");
  for (const char *id : {"item-6", "item-17", "item-19", "item-98", "item-100", "item-292"})
    EXPECT_TRUE(ids.count(id)) << id;
  // Every in-page href target must be one of the collected ids, so no anchor link leads nowhere.
  for (const std::string &target : all(page, "href=\"#([^\"]+)\""))
    EXPECT_TRUE(ids.count(target)) << target;
  // No link to an outside page.
  EXPECT_EQ(page.find("href=\"http"), std::string::npos);
  EXPECT_NE(page.find("<html lang=\"de\">"), std::string::npos);
  // The page must carry a Content-Security-Policy whose default-src is 'none'.
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

TEST(HtmlReportPage, TablesHaveScopedHeadingsAndRightAlignedNumbers) {
  const std::string page = kdsreport::html::report_page(small_report());
  // The column heading comes from the cell's heading_text_id 802; it has no text, so it shows as
  // "(text 802)".
  EXPECT_NE(page.find("<th scope=\"col\" class=\"n\"><span class=\"tid\">(text 802)</span></th>"),
            std::string::npos);
  EXPECT_NE(page.find("<th scope=\"row\" class=\"n\">01</th><td class=\"n\">120</td>"),
            std::string::npos);
  // A port number is a number too; the date, a text, stays left-aligned.
  EXPECT_NE(page.find("<th scope=\"row\" class=\"n\">0301</th><td class=\"n\">40</td>"),
            std::string::npos);
  // The date row's value appears without its leading blanks and with class "v", not the numeric
  // class "n".
  EXPECT_NE(page.find("<td class=\"v\">14.03.24   09:30:00</td>"), std::string::npos);
}

TEST(HtmlReportPage, ShelfDrawsEachBoardAndLinksSlotsToTheirPorts) {
  const std::string page = kdsreport::html::report_page(small_report());
  // One drawn board for each of the two rows of item 292, keyed by the slot number taken from the
  // instance.
  EXPECT_EQ(all(page, "<g class=\"slot board\" data-slot=\"([0-9]+)\"").size(), 2u);
  EXPECT_NE(page.find("data-slot=\"3\" data-board=\"ANALOG 8\""), std::string::npos);
  EXPECT_NE(page.find("data-slot=\"4\" data-board=\"ISDN S0\""), std::string::npos);
  // Slot 3's list links to its port row (line 11).
  const std::size_t slot = page.find("<div id=\"slot-3\">");
  ASSERT_NE(slot, std::string::npos);
  EXPECT_NE(page.find("<a href=\"#L11\">0301</a>", slot), std::string::npos);
}

TEST(HtmlReportPage, SameRecordsSameBytesAndTextsOfEveryScriptPassThrough) {
  Records records = small_report("ru");
  records[5]["label"]["text"] = "Ночной режим · 夜间服务 · Νυχτερινή · ღამის";
  const std::string page = kdsreport::html::report_page(records);
  // Building the page twice from the same records must give identical bytes.
  EXPECT_EQ(page, kdsreport::html::report_page(records));
  EXPECT_NE(page.find("Ночной режим · 夜间服务 · Νυχτερινή · ღამის"), std::string::npos);
  EXPECT_NE(page.find("<html lang=\"ru\">"), std::string::npos);
}

TEST(HtmlReportPage, RepeatedHeadingGetsItsOwnAnchor) {
  Records records = small_report();
  // A second heading of item 17 is appended. Its anchor must not clash with the first, so it gets
  // the suffix "-2", and a link must point to it.
  records.push_back(line(15, "heading", 17, "12", 1140, "Rufnummern", ""));
  const std::string page = kdsreport::html::report_page(records);
  EXPECT_TRUE(all(page, "id=\"([^\"]+)\"").count("item-17-2"));
  EXPECT_NE(page.find("href=\"#item-17-2\""), std::string::npos);
}

Records small_delta() {
  // A changes header names two images, image_a and image_b, in place of the single image of a
  // report.
  json h = {{"record", "header"},      {"format", "kdsreport-changes"},
            {"schema_version", 1},     {"image_a", "a.kds.json"},
            {"image_b", "b.kds.json"}, {"mode", "full"},
            {"language", 0},           {"language_tag", "de"},
            {"code_page", "cp1252"},   {"title", "Changes a -> b"}};
  // The old and new forms of entry 1 differ only in cell 1 (120 against 121), which is why the
  // change lists cells_changed as [1].
  const json old_entry =
      line(8, "row", 19, "", nullptr, "", "01   120",
           json::array({cell("01", 1), cell("120", 120)}), {{"entry", 1}}, 17, 1);
  const json new_entry =
      line(8, "row", 19, "", nullptr, "", "01   121",
           json::array({cell("01", 1), cell("121", 121)}), {{"entry", 1}}, 17, 1);
  // Port 2 of slot 3, a row missing from small_report, so it is an addition.
  const json added = line(11, "row", 100, "", nullptr, "", "0302  41",
                          json::array({cell("0302", nullptr), cell("41", 41)}),
                          {{"slot", 3}, {"port", 2}}, 98, 301);
  const json removed = line(5, "row", 2, "11-3-2", 726, "", "aus", nullptr, nullptr, 6);
  // Copies item, instance, key and group from the given line. old_line is null for an addition and
  // new_line is null for a removal.
  auto change = [](const char *kind, const json &line, const json &old_line, const json &new_line,
                   json cells) {
    return json{{"record", "change"},    {"change", kind},
                {"item", line["item"]},  {"instance", line["instance"]},
                {"key", line["key"]},    {"group", line["group"]},
                {"old", old_line},       {"new", new_line},
                {"cells_changed", cells}};
  };
  return {h, change("changed", new_entry, old_entry, new_entry, json::array({1})),
          change("added", added, nullptr, added, nullptr),
          change("removed", removed, removed, nullptr, nullptr)};
}

TEST(HtmlDeltaPage, MarksEachChangeBySignAndWordUnderItsSection) {
  const Records context = small_report();
  // small_report stands in as image B's report here. Its headings name the sections and its
  // unchanged rows become the folded context.
  const std::string page = kdsreport::html::delta_page(small_delta(), &context);
  EXPECT_NE(
      page.find(
          "<tr class=\"changed\" data-line=\"8\"><th scope=\"row\" class=\"sign\">~ changed</th>"),
      std::string::npos);
  EXPECT_NE(
      page.find(
          "<tr class=\"added\" data-line=\"11\"><th scope=\"row\" class=\"sign\">+ added</th>"),
      std::string::npos);
  // The removed sign is the Unicode minus "−", not an ASCII hyphen.
  EXPECT_NE(
      page.find(
          "<tr class=\"removed\" data-line=\"5\"><th scope=\"row\" class=\"sign\">− removed</th>"),
      std::string::npos);
  // The changed cell as old → new; the unchanged cell once.
  EXPECT_NE(
      page.find(
          "<span class=\"c\">01</span><span class=\"c\"><del>120</del> → <ins>121</ins></span>"),
      std::string::npos);
  // Sections named from B's headings, each with its anchor.
  for (const char *section :
       {"<section id=\"item-17\"><h2><span class=\"cp\">12</span>Rufnummern</h2>",
        "<section id=\"item-98\"><h2><span class=\"cp\">31</span>Ports</h2>",
        "<section id=\"item-6\"><h2><span class=\"cp\">11</span><span class=\"tid\">(text "
        "1131)</span></h2>"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  // The unchanged context: entry 2 of section 17, the first setting of section 6.
  const std::size_t details =
      page.find("<details class=\"ctx\"><summary>1 unchanged line of this section</summary>");
  ASSERT_NE(details, std::string::npos);
  EXPECT_NE(page.find("data-line=\"9\"", details), std::string::npos);
  // The changes page is also byte-for-byte repeatable.
  EXPECT_EQ(page, kdsreport::html::delta_page(small_delta(), &context));
}

TEST(HtmlDeltaPage, WithoutContextSectionsAreNamedByItemCode) {
  // With no context there are no headings to take names from and no unchanged rows, so sections
  // fall back to their item code and no details block appears.
  const std::string page = kdsreport::html::delta_page(small_delta(), nullptr);
  EXPECT_NE(page.find("Section of ItemCode 17"), std::string::npos);
  EXPECT_EQ(page.find("<details"), std::string::npos);
}

TEST(HtmlIndexPage, SummaryLinksAndDigestHook) {
  // One entry for each state except "only in A"; the summary must still list that state, with 0.
  std::vector<kdsreport::html::IndexEntry> entries = {
      {"north", "changed", "north.html", 3, ""},
      {"south", "unchanged", "", 0, ""},
      {"east", "failed", "", -1, "east.kds.json: not an image"},
      {"west", "only in B", "", -1, ""}};
  const std::string page = kdsreport::html::index_page(true, entries, nullptr);
  EXPECT_NE(page.find("<a href=\"north.html\">north.html</a>"), std::string::npos);
  EXPECT_NE(
      page.find("<dt>Changed</dt><dd>1</dd><dt>Unchanged</dt><dd>1</dd><dt>Only in A</dt><dd>0</dd>"
                "<dt>Only in B</dt><dd>1</dd><dt>Failed</dt><dd>1</dd>"),
      std::string::npos);
  EXPECT_NE(page.find("east.kds.json: not an image"), std::string::npos);
  // With no digest passed, the page says so instead of leaving the part out.
  EXPECT_NE(page.find("This run made no fleet digest."), std::string::npos);

  const json digest = {{"groups", json::array({{{"code_path", "11-3-1"},
                                                {"old", "on"},
                                                {"new", "off"},
                                                {"exchanges", json::array({"north", "south"})}}})}};
  const std::string with_digest = kdsreport::html::index_page(true, entries, &digest);
  // A digest group shows as code path, old value and new value joined by " · ", then the count of
  // exchanges and their names: "2: north, south".
  EXPECT_NE(with_digest.find("11-3-1 · on · off</th><td>2: north, south</td>"), std::string::npos);
}

TEST(HtmlRecords, ReadsJsonLinesAndNamesABadLine) {
  Records records;
  std::string error;
  // The empty second line is skipped, so three lines give two records.
  EXPECT_TRUE(kdsreport::html::read_records("{\"record\":\"header\"}\n\n{\"record\":\"line\"}\n",
                                            records, error));
  EXPECT_EQ(records.size(), 2u);
  records.clear();
  EXPECT_FALSE(kdsreport::html::read_records("{\"record\":\"header\"}\n[1]\n", records, error));
  // The error names the failing line by its 1-based number; "[1]" is valid JSON but not an object.
  EXPECT_EQ(error, "line 2 is not a JSON object");
  // Only the extension changes; the directory part "sub/" is kept.
  EXPECT_EQ(kdsreport::html::page_name("sub/site.txt"), "sub/site.html");
}

TEST(HtmlRecords, PageOfRecordsTakesItsKindFromTheHeader) {
  // A header and the date row, records[2], make the smallest report.
  const std::string report = header().dump() + "\n" + small_report()[2].dump() + "\n";
  std::string page, error;
  ASSERT_TRUE(kdsreport::html::page_of_records(report, nullptr, page, error)) << error;
  EXPECT_NE(page.find("<h1>Configuration report</h1>"), std::string::npos);
  std::string changes;
  for (const json &record : small_delta()) changes += record.dump() + "\n";
  // The changes header selects the changes page; report serves as its context.
  ASSERT_TRUE(kdsreport::html::page_of_records(changes, &report, page, error)) << error;
  EXPECT_NE(page.find("<h1>Changes between two images</h1>"), std::string::npos);

  const struct {
    std::string records, context, error;
  } bad[] = {
      {"", "", "the records do not begin with their header"},
      {small_report()[2].dump() + "\n", "", "the records do not begin with their header"},
      {R"({"record":"header","format":"other"})", "", "records of an unknown format \"other\""},
      {report + "{\n", "", "line 3 is not a JSON object"},
      {changes, "nope\n", "the context: line 1 is not a JSON object"},
  };
  for (const auto &c : bad) {
    // Cleared first, so each check sees only the message of its own call.
    error.clear();
    EXPECT_FALSE(kdsreport::html::page_of_records(
        c.records, c.context.empty() ? nullptr : &c.context, page, error));
    EXPECT_EQ(error, c.error);
  }
}

} // namespace
