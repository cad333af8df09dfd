/*
** The list of the places where the report prints a text (describe/describe.h):
** chosen places of every kind, and the widths of the label and value places
** measured on the printers themselves: a text of 60 bytes printed at each
** place must show exactly as many bytes as the list says.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "items/items.h"
#include "jobs/jobs.h"
#include "labels/labels.h"
#include "support/fixture.h"
#include "describe/describe.h"

using kds::PlaceKind;
using kds::PrintedFamily;
using kds::TextPlace;

namespace {

std::vector<TextPlace> places() {
  int n = kds::collect_text_places(nullptr, 0);
  std::vector<TextPlace> all(static_cast<size_t>(n));
  int stored = kds::collect_text_places(all.data(), n);
  EXPECT_LE(stored, n);
  all.resize(static_cast<size_t>(stored));
  return all;
}

struct Want {
  const char *what;
  uint16_t text_id;
  PlaceKind kind;
  uint16_t item_code;
  uint16_t table_id; /* value texts */
  uint16_t value;
  uint16_t index2;
  int width;
  const char *path;
};

const TextPlace *find(const std::vector<TextPlace> &all, const Want &w) {
  for (const TextPlace &p : all) {
    if (p.family != PrintedFamily::TEXTE || p.text_id != w.text_id || p.kind != w.kind ||
        p.item_code != w.item_code)
      continue;
    if (w.kind == PlaceKind::VALUE_TEXT &&
        (p.table_id != w.table_id || p.value != w.value || p.other_values || p.index2 != w.index2))
      continue;
    return &p;
  }
  return nullptr;
}

} // namespace

TEST(TextPlaces, ChosenPlacesOfEveryKind) {
  constexpr uint16_t ANY = kds::ANY_INDEX2;
  const std::vector<Want> wants = {
      {"label beside its code path", 725, PlaceKind::LABEL, 1, 0, 0, ANY, 20, "1131"},
      {"path found after an anchor", 457, PlaceKind::LABEL, 223, 0, 0, ANY, 20, "1618"},
      {"date text of ItemCode 0", 501, PlaceKind::LABEL, 0, 0, 0, ANY, 48, ""},
      {"column heading in 17", 441, PlaceKind::HEADING, 28, 0, 0, ANY, 17, ""},
      {"heading cut to 4", 567, PlaceKind::HEADING, 17, 0, 0, ANY, 4, ""},
      {"text before a field", 758, PlaceKind::LABEL, 222, 0, 0, ANY, 48, ""},
      {"language name", 607, PlaceKind::VALUE_TEXT, 45, 10, 3, ANY, 20, ""},
      {"shared yes/no map", 617, PlaceKind::VALUE_TEXT, 122, 25, 0, ANY, 48, ""},
      {"padded map of 14", 985, PlaceKind::VALUE_TEXT, 350, 351, 6, ANY, 14, ""},
      {"map by index 2 = 1", 722, PlaceKind::VALUE_TEXT, 190, 169, 0, 1, 20, ""},
      {"map by index 2 = 8", 699, PlaceKind::VALUE_TEXT, 97, 121, 0, 8, 48, ""},
      {"nested table 260 of table 24", 928, PlaceKind::VALUE_TEXT, 259, 260, 1, ANY, 48, ""},
      {"destination word", 624, PlaceKind::VALUE_TEXT, 110, 120, 1, 6, 48, ""},
      {"switch word", 1651, PlaceKind::VALUE_TEXT, 112, 660, 1, ANY, 48, ""},
      {"mark text", 1429, PlaceKind::VALUE_TEXT, 328, 516, 2, ANY, 18, ""},
      {"board name", 1286, PlaceKind::VALUE_TEXT, 292, 424, 1, ANY, 48, ""},
      {"switch row label", 578, PlaceKind::ROW_TEXT, 112, 0, 0, ANY, 12, ""},
      {"position row label", 1230, PlaceKind::ROW_TEXT, 185, 0, 0, ANY, 10, ""},
      {"row of ItemCode 326", 1435, PlaceKind::ROW_TEXT, 326, 0, 0, ANY, 20, ""},
      {"prefix of the entry rows of 334", 557, PlaceKind::ROW_TEXT, 334, 0, 0, ANY, 48, ""},
      {"assigned-entry word", 700, PlaceKind::ROW_TEXT, 36, 0, 0, ANY, 48, ""},
      {"frame beside a padded path", 1351, PlaceKind::PATH_FRAME, 44, 0, 0, ANY, 16, "1425"},
      /* Beside a label text of at most 20 bytes in a field of 40: 40 - 1 - 20
      ** bytes for the path of 4 menu numbers and its frame. */
      {"frame opening beside a label text", 1351, PlaceKind::PATH_FRAME, 1, 0, 0, ANY, 15, "1131"},
      {"frame closing beside a label text", 1352, PlaceKind::PATH_FRAME, 1, 0, 0, ANY, 15, "1131"},
  };
  const std::vector<TextPlace> all = places();
  for (const Want &w : wants) {
    const TextPlace *p = find(all, w);
    ASSERT_NE(p, nullptr) << w.what;
    EXPECT_EQ(p->width, w.width) << w.what;
    EXPECT_STREQ(p->path, w.path) << w.what;
  }
  /* A value text in a column of a row knows the column's width. */
  const TextPlace *on_off = find(all, {"", 618, PlaceKind::VALUE_TEXT, 155, 454, 0, ANY, 0, ""});
  ASSERT_NE(on_off, nullptr);
  EXPECT_EQ(on_off->column, 9);
  const TextPlace *at_line_end =
      find(all, {"", 617, PlaceKind::VALUE_TEXT, 122, 25, 0, ANY, 0, ""});
  ASSERT_NE(at_line_end, nullptr);
  EXPECT_EQ(at_line_end->column, 0);
}

TEST(TextPlaces, PlacesThatDoNotExist) {
  constexpr uint16_t ANY = kds::ANY_INDEX2;
  const std::vector<Want> absent = {
      {"table 169 at index 2 = 0 prints a number", 722, PlaceKind::VALUE_TEXT, 128, 169, 0, 1, 0,
       ""},
      {"table 120 at index 2 0..3 prints call numbers", 624, PlaceKind::VALUE_TEXT, 103, 120, 1, 6,
       0, ""},
      {"table 121 at index 2 0..7 prints call numbers", 699, PlaceKind::VALUE_TEXT, 94, 121, 0, 8,
       0, ""},
      {"a path-only step prints no text", 440, PlaceKind::HEADING, 29, 0, 0, ANY, 0, ""},
  };
  const std::vector<TextPlace> all = places();
  for (const Want &w : absent) EXPECT_EQ(find(all, w), nullptr) << w.what;
  /* A TextId the code tree does not hold has no path and so no frame. */
  for (const TextPlace &p : all) {
    if (p.kind == PlaceKind::PATH_FRAME) { EXPECT_NE(p.path[0], '\0'); }
  }
}

TEST(TextPlaces, TheTitleAndTheCharacterTexts) {
  const std::vector<TextPlace> all = places();
  int titles = 0, characters = 0;
  for (const TextPlace &p : all) {
    if (p.kind == PlaceKind::TITLE) {
      titles++;
      EXPECT_EQ(p.family, PrintedFamily::CO_TITEL_DELTA);
      EXPECT_EQ(p.width, 0);
    }
    if (p.kind == PlaceKind::CHARACTER) {
      characters++;
      EXPECT_TRUE(p.text_id == 416 || p.text_id == 417);
      EXPECT_EQ(p.width, 1);
    }
  }
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(characters, 2);
}

TEST(TextPlaces, EachPlaceOnce) {
  const std::vector<TextPlace> all = places();
  /* A smaller buffer gets the first places and the same total. */
  std::vector<TextPlace> few(10);
  EXPECT_EQ(kds::collect_text_places(few.data(), 10), kds::collect_text_places(nullptr, 0));
  for (size_t a = 0; a < all.size(); a++)
    for (size_t b = a + 1; b < all.size(); b++)
      ASSERT_FALSE(all[a].family == all[b].family && all[a].text_id == all[b].text_id &&
                   all[a].kind == all[b].kind && all[a].item_code == all[b].item_code &&
                   all[a].table_id == all[b].table_id && all[a].value == all[b].value &&
                   all[a].other_values == all[b].other_values && all[a].index2 == all[b].index2 &&
                   all[a].width == all[b].width && all[a].beside_text == all[b].beside_text &&
                   all[a].column == all[b].column && std::strcmp(all[a].path, all[b].path) == 0)
          << "texte " << all[a].text_id << " at ItemCode " << all[a].item_code;
}

namespace {

/* A catalog in which text `text_id` of every language is 60 times 'A' and
** every other text is empty. */
std::string long_text_catalog(uint16_t text_id) {
  static const char *const suffixes[] = {"brd", "usa", "fra", "gbr", "spa", "itl", "ndl",
                                         "por", "fin", "tsc", "dan", "swe", "nor", "tur",
                                         "tlk", "pol", "hun", "rus", "gre", "slo", "cro",
                                         "chn", "lit", "let", "est", "slw", "kat"};
  std::string json = R"({"format": "kds-texts", "version": 1, "base": "empty", "languages": {)";
  for (int k = 0; k < 27; k++) {
    if (k > 0) json += ", ";
    json += std::string("\"") + suffixes[k] + "\": {\"texte\": {\"" + std::to_string(text_id) +
            "\": \"" + std::string(60, 'A') + "\"}}";
  }
  return json + "}}";
}

size_t longest_run_of_a(const std::string &s) {
  size_t best = 0, run = 0;
  for (char c : s) {
    run = c == 'A' ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

} // namespace

/* Every label and column heading place: the label printed with a 60-byte
** text shows exactly `width` bytes of it (the most of all places of that text
** in that label, over both lines of a two-line label). */
TEST(TextPlaces, LabelWidthsAreWhatTheLabelPrinterPrints) {
  const std::vector<TextPlace> all = places();
  /* Feature flags 2 and 3 set, so that the guarded labels print. */
  kdstest::Image image(
      kdstest::image_doc(R"("577": [{"at": [2], "words": [1]}, {"at": [3], "words": [1]}])"));
  int checked = 0;
  for (const TextPlace &p : all) {
    if ((p.kind != PlaceKind::LABEL && p.kind != PlaceKind::HEADING) ||
        p.family != PrintedFamily::TEXTE)
      continue;
    if (kds::item_table[p.item_code].step == kds::ValueStep::TEXT_FIELD &&
        p.text_id == kds::item_table[p.item_code].text)
      continue; /* printed by the dispatcher, below */
    size_t want = 0;
    for (const TextPlace &q : all)
      if (q.kind == p.kind && q.family == p.family && q.text_id == p.text_id &&
          q.item_code == p.item_code)
        want = std::max<size_t>(want, q.width);
    kdstest::use_catalog(long_text_catalog(p.text_id));
    kdstest::start(image);
    size_t seen = 0;
    for (uint16_t instance : {0, 1}) {
      kdstest::at_item(p.item_code, instance);
      kds::print_label();
      seen = std::max(seen, longest_run_of_a(kdstest::line()));
    }
    EXPECT_EQ(seen, want) << "texte " << p.text_id << " at ItemCode " << p.item_code;
    checked++;
  }
  kdstest::use_builtin_texts();
  EXPECT_GT(checked, 300);
}

/* Every value text of an item whose value is one field read without indices
** (words 0 and 1 hold the value: the mark texts take word 1):
** the item printed with the value in its table shows `width` bytes. */
TEST(TextPlaces, ValueWidthsOfSingleFieldsAreWhatTheFieldPrints) {
  const std::vector<TextPlace> all = places();
  int checked = 0;
  for (const TextPlace &p : all) {
    if (p.kind != PlaceKind::VALUE_TEXT || p.other_values) continue;
    const kds::ItemRow &item = kds::item_table[p.item_code];
    if (item.step != kds::ValueStep::FIELD || item.table != p.table_id) continue;
    kdstest::Image image(
        kdstest::image_doc("\"" + std::to_string(p.table_id) + R"(": [{"at": [], "words": [)" +
                           std::to_string(p.value) + ", " + std::to_string(p.value) + "]}]"));
    kdstest::use_catalog(long_text_catalog(p.text_id));
    kdstest::start(image);
    kdstest::at_item(p.item_code, 0);
    kds::print_item();
    EXPECT_EQ(longest_run_of_a(kdstest::line()), p.width)
        << "texte " << p.text_id << " at ItemCode " << p.item_code << " for value " << p.value;
    checked++;
  }
  kdstest::use_builtin_texts();
  EXPECT_GT(checked, 50);
}
