// The difference print on the rows of ItemCode 19 (the listed entries of
// tables 83 and 238) and on ItemCodes 169 and 170 (one instance, numbered by
// the country code): rows are matched by the entry they stand for, not by
// the count of rows printed before them, so an added or removed entry shows
// as itself alone, and a changed country code alone is no change. The plain
// report, the unified view and the count of places come from the same walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jobs/observer.h"
#include "kds_db.h"
#include "noise.h"
#include "output/output.h"
#include "support/delta_fixture.h"
#include "unified.h"

using kdstest::Image;
using kdstest::image_doc;

namespace {

// An entry of the list: its key, its name (table 238) and its number
// (table 83, packed digits).
struct Listed {
  int key;
  std::string name;
};

std::string key_bytes(int key) {
  return std::to_string(key & 0xFF) + ", " + std::to_string(key >> 8) + ", 253, 255, 0, 0";
}

// Tables 83 and 238 holding the entries; each entry's number is 2, then its
// key in three digits.
std::string listed_tables(const std::vector<Listed> &list) {
  std::string numbers, names;
  for (const Listed &e : list) {
    const int digits = ((e.key / 100) << 0) | 0x20;
    const int rest = (((e.key / 10) % 10) << 4) | (e.key % 10);
    numbers += std::string(numbers.empty() ? "" : ", ") + "{\"key\": " + std::to_string(e.key) +
               ", \"bytes\": [" + key_bytes(e.key) + ", " + std::to_string(digits) + ", " +
               std::to_string(rest) + ", 255], \"result\": 5}";
    std::string name_bytes;
    for (unsigned char c : e.name) name_bytes += ", " + std::to_string(c);
    names += std::string(names.empty() ? "" : ", ") + "{\"key\": " + std::to_string(e.key) +
             ", \"bytes\": [" + key_bytes(e.key) + name_bytes + ", 255], \"result\": 8}";
  }
  if (list.empty()) return "";
  return "\"83\": [" + numbers + "], \"238\": [" + names + "]";
}

std::string listed_image(const std::vector<Listed> &list, int country = 44) {
  return image_doc(listed_tables(list), "\"country_code\": " + std::to_string(country));
}

int append_to_string(void *context, const uint8_t *bytes, size_t n) {
  static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(bytes), n);
  return 0;
}

// The three views of one pair, from three walks: the plain report and the
// unified view after their titles, and the places counted with each.
struct Views {
  std::string plain, unified;
  long plain_places = 0, unified_places = 0;
};

Views views_of(const Image &a, const Image &b, int mode) {
  Views v;
  std::string plain, unified;
  EXPECT_EQ(kdsreport::print_difference_report(mode, a.p, b.p, kdstest::DELTA_NAME_A,
                                               kdstest::DELTA_NAME_B,
                                               kds::ReportOutput{nullptr, append_to_string, &plain},
                                               nullptr, nullptr, &v.plain_places),
            1);
  EXPECT_EQ(kdsreport::print_unified_delta(mode, a.p, b.p, kdstest::DELTA_NAME_A,
                                           kdstest::DELTA_NAME_B,
                                           kds::ReportOutput{nullptr, append_to_string, &unified},
                                           false, nullptr, nullptr, &v.unified_places),
            1);
  v.plain = kdstest::cut_title(plain).body;
  v.unified = kdstest::cut_title(unified).body;
  // The library's own report (PrintDeltaKDS) is the plain one.
  EXPECT_EQ(kdstest::delta_changes(a.p, b.p, mode), v.plain);
  EXPECT_EQ(v.plain_places, v.unified_places);
  // So is the plain report that the tool writes from the places with a
  // noise rule that ignores nothing here: a removed entry's row carries the
  // headings that an added entry behind it shows.
  kdsreport::NoiseRules nothing;
  nothing.add(293); // in no print list
  std::string written;
  long places = 0;
  EXPECT_EQ(kdsreport::print_difference_report(
                mode, a.p, b.p, kdstest::DELTA_NAME_A, kdstest::DELTA_NAME_B,
                kds::ReportOutput{nullptr, append_to_string, &written}, nullptr, nullptr, &places,
                &nothing),
            1);
  EXPECT_EQ(kdstest::cut_title(written).body, v.plain);
  EXPECT_EQ(places, v.plain_places);
  return v;
}

const std::vector<Listed> FOUR = {{1, "SMITH"}, {2, "JONES"}, {3, "BROWN"}, {4, "GREEN"}};
const std::vector<Listed> THREE = {{1, "SMITH"}, {3, "BROWN"}, {4, "GREEN"}};

// The group of ItemCode 19 as a report with the numbered texts shows it: an
// empty line, the headings of ItemCodes 17 (two instances) and 18; and as
// the unified view shows it.
const std::string HEADINGS_OF_19 =
    "\r\nt438\r\nt567t809             t808\r\n" + std::string(21, ' ') + "\r\n\r\n";
const std::string UNIFIED_HEADINGS_OF_19 =
    "\r\n  t438\r\n  t567t809             t808\r\n" + std::string(23, ' ') + "\r\n  \r\n";

// A row: the key and the name in the name column (table 238), then the
// number (table 83) in a column of 39.
std::string row(const char *key, const char *name, const char *number) {
  std::string r = std::string(key) + " " + name;
  r += std::string(21 - r.size(), ' ') + number;
  return r + std::string(60 - r.size(), ' ') + "\r\n";
}

using DeltaListed = kdstest::NumberedTexts;

TEST_F(DeltaListed, AnAddedOrRemovedEntryIsItselfAlone) {
  struct Case {
    const char *what;
    std::vector<Listed> a, b;
    int country_a, country_b;
    std::string plain, unified;
    long places;
  } cases[] = {
      {"JONES removed: the title alone; unified, its row alone", FOUR, THREE, 44, 44, "",
       UNIFIED_HEADINGS_OF_19 + "- " + row("002", "JONES", "2002"), 1},
      {"JONES added: its row alone under the group's headings", THREE, FOUR, 44, 44,
       HEADINGS_OF_19 + row("002", "JONES", "2002"),
       UNIFIED_HEADINGS_OF_19 + "+ " + row("002", "JONES", "2002"), 1},
      {"the first and the last removed, one added between",
       FOUR,
       {{2, "JONES"}, {3, "BROWN"}, {7, "WHITE"}},
       44,
       44,
       HEADINGS_OF_19 + row("007", "WHITE", "2007"),
       UNIFIED_HEADINGS_OF_19 + "- " + row("001", "SMITH", "2001") + "- " +
           row("004", "GREEN", "2004") + "+ " + row("007", "WHITE", "2007"),
       3},
      {"every entry removed",
       FOUR,
       {},
       44,
       44,
       "",
       UNIFIED_HEADINGS_OF_19 + "- " + row("001", "SMITH", "2001") + "- " +
           row("002", "JONES", "2002") + "- " + row("003", "BROWN", "2003") + "- " +
           row("004", "GREEN", "2004"),
       4},
      {"a renamed entry is a changed row",
       THREE,
       {{1, "SMITH"}, {3, "BLACK"}, {4, "GREEN"}},
       44,
       44,
       HEADINGS_OF_19 + row("003", "BLACK", "2003"),
       UNIFIED_HEADINGS_OF_19 + "- " + row("003", "BROWN", "2003") + "+ " +
           row("003", "BLACK", "2003"),
       1},
      // Key 299's row leaves the scan where the call that finds no entry
      // left leaves it: still the row stands before that call.
      {"the last key, 299, removed",
       {{1, "SMITH"}, {299, "LAST"}},
       {{1, "SMITH"}},
       44,
       44,
       "",
       UNIFIED_HEADINGS_OF_19 + "- " + row("299", "LAST", "2299"),
       1},
      {"the last key, 299, added",
       {{1, "SMITH"}},
       {{1, "SMITH"}, {299, "LAST"}},
       44,
       44,
       HEADINGS_OF_19 + row("299", "LAST", "2299"),
       UNIFIED_HEADINGS_OF_19 + "+ " + row("299", "LAST", "2299"),
       1},
      {"country code 33 to 49 alone: no change", FOUR, FOUR, 33, 49, "", "", 0},
      {"country code 0 to 255 and JONES removed: JONES alone", FOUR, THREE, 0, 255, "",
       UNIFIED_HEADINGS_OF_19 + "- " + row("002", "JONES", "2002"), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Image a(listed_image(c.a, c.country_a)), b(listed_image(c.b, c.country_b));
    for (int mode : {0, 1}) {
      SCOPED_TRACE(mode == 1 ? "short" : "full");
      Views v = views_of(a, b, mode);
      EXPECT_EQ(v.plain, c.plain);
      EXPECT_EQ(v.unified, c.unified);
      EXPECT_EQ(v.plain_places, c.places);
    }
  }
}

// ---------------------------------------------------------------------------
// Property test: random pairs of images that differ only by entries of the
// list added and removed.

// Each line of `lines` behind `prefix`.
std::string marked(const char *prefix, const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += prefix + l;
  return out;
}

TEST_F(DeltaListed, RandomPairsShowExactlyTheAddedAndRemovedEntries) {
  std::mt19937 random(19);
  const char *names[] = {"AL", "BO", "CY", "DI", "ED", "FAY", "GUS", "HAL", "IVY", "JO"};
  int pairs_with_both = 0;
  for (int k = 0; k < 60; k++) {
    // Keys from a pool of 40 (0 to 298: the 300th row ends its list
    // differently); each image holds a random part of them.
    std::set<int> pool;
    while (pool.size() < 40) pool.insert((int)(random() % 299));
    std::vector<Listed> a, b;
    std::vector<std::string> added, removed;
    for (int key : pool) {
      const std::string name = std::string(names[random() % 10]) + std::to_string(key);
      const int where = (int)(random() % 8); // 0: in A alone, 1: in B alone, 2: in neither
      if (where != 1 && where != 2) a.push_back({key, name});
      if (where != 0 && where != 2) b.push_back({key, name});
      char number[8], key3[4];
      std::snprintf(key3, sizeof key3, "%03d", key);
      std::snprintf(number, sizeof number, "2%03d", key);
      if (where == 0) removed.push_back(row(key3, name.c_str(), number));
      if (where == 1) added.push_back(row(key3, name.c_str(), number));
    }
    if (!added.empty() && !removed.empty()) pairs_with_both++;
    SCOPED_TRACE("pair " + std::to_string(k) + ": " + listed_tables(a) + " / " + listed_tables(b));
    const int country_a = k % 4 == 0 ? 49 : 44, country_b = k % 8 == 0 ? 33 : 44;
    Image ia(listed_image(a, country_a)), ib(listed_image(b, country_b));
    const int mode = k % 3 == 2 ? 1 : 0;
    Views v = views_of(ia, ib, mode);
    const std::string headings = added.empty() && removed.empty() ? "" : UNIFIED_HEADINGS_OF_19;
    // B's rows of the added entries under their headings; in the unified
    // view the removed rows before the added ones.
    EXPECT_EQ(v.plain, added.empty() ? "" : HEADINGS_OF_19 + marked("", added));
    EXPECT_EQ(v.unified, headings + marked("- ", removed) + marked("+ ", added));
    EXPECT_EQ(v.plain_places, (long)(added.size() + removed.size()));
    if (HasFailure()) return; // one failing pair tells enough
  }
  EXPECT_GT(pairs_with_both, 20);
}

} // namespace
