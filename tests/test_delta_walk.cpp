// The two walks of the difference print: the catch-up orders them by their
// place in the print list (entry first, then the current instance), so a
// section that leaves one walk a series ahead of the other does not make the
// report show unchanged lines. The observer of the walk sees every place
// where the images differ, with the lines each walk composed there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "jobs/delta.h"
#include "jobs/jobs.h"
#include "kds_db.h"
#include "kdsprint.h"
#include "output/output.h"
#include "support/delta_fixture.h"

using namespace kds;
using kdstest::blanks;
using kdstest::entries;
using kdstest::feature_flags;
using kdstest::Image;
using kdstest::image_doc;
using kdstest::LINE_120;
using kdstest::LINE_195;
using kdstest::LINE_198;
using kdstest::LINE_END_HEADING;
using kdstest::PORT_ROWS;
using kdstest::THREE_PORTS;

namespace {

const std::string &TITLE = kdstest::DELTA_TITLE;

// The report cut after its title.
using Result = kdstest::DeltaReport;

// The reports go to memory: the walk is under test here, not the file, and
// the hundreds of pairs below would spend most of their time (under Wine
// nearly all of it) flushing report files to the disk.
int append_to_string(void *context, const uint8_t *bytes, size_t n) {
  static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(bytes), n);
  return 0;
}

Result run_delta(void *a, void *b, int mode, const Observer *observer) {
  std::string report;
  EXPECT_EQ(print_delta(mode, a, b, kdstest::DELTA_NAME_A, kdstest::DELTA_NAME_B,
                        ReportOutput{nullptr, append_to_string, &report}, observer),
            1);
  return kdstest::cut_title(report);
}

Result by_position(void *a, void *b, int mode = 0) { return run_delta(a, b, mode, nullptr); }

struct WalkCase {
  const char *what;
  std::string a, b, extra;
  std::string expected;
};

using DeltaWalk = kdstest::DeltaTitleTexts;

TEST_F(DeltaWalk, SeriesOfDifferentLengthsShowOnlyWhatChanged) {
  const WalkCase cases[] = {
      {"feature flag 2 gives 119 and 120 their lines and 121 a row; a catch-up by instance "
       "alone would show 122 to 124 as well",
       feature_flags(0), feature_flags(1), "",
       LINE_END_HEADING + LINE_120 + "\r\n" + LINE_END_HEADING + LINE_120 + "\r\n"},
      {"entry 39 of table 124 assigned in A alone: its row is passed over, B's series ends on "
       "its bare line end at instance 40",
       entries("124", {5, 39}, 0), entries("124", {5}, 0), "",
       "\r\n" + blanks(28) + "\r\n" + "       1418" + blanks(17) + "\r\n\r\n" + "\r\n"},
      {"feature flag 3 in B alone: the line ports only B lists, the changed headings 197 and 198 "
       "alone, nothing after 199",
       "\"424\": [{\"at\": [0], \"words\": [15]}], " + feature_flags(1),
       "\"424\": [{\"at\": [0], \"words\": [15]}], " + feature_flags(1, 1), THREE_PORTS,
       "\r\n" + LINE_END_HEADING + LINE_120 + PORT_ROWS + "\r\n" +     // 121
           "\r\n" + LINE_END_HEADING + LINE_195 + PORT_ROWS + "\r\n" + // 196
           LINE_END_HEADING + LINE_198 +                               // 197, 198 changed
           "\r\n" + LINE_END_HEADING + LINE_198 + PORT_ROWS + "\r\n"}, // 199
      {"a board in slot 5 in B alone: its row with the series' closing empty line",
       entries("424", {2}, 15), entries("424", {2, 5}, 15), "",
       "\r\n" + blanks(4) + "\r\n" + "    2941\r\n\r\n" + " 5" + blanks(8) + "\r\n\r\n"},
  };
  for (const WalkCase &c : cases) {
    SCOPED_TRACE(c.what);
    Image a(image_doc(c.a, c.extra));
    Image b(image_doc(c.b, c.extra));
    Result now = by_position(a.p, b.p);
    EXPECT_EQ(now.title, TITLE);
    EXPECT_EQ(now.body, c.expected);
  }
}

// ---------------------------------------------------------------------------
// Property test on many pairs of images: mutations of the bundled examples and
// small random images.

struct Line {
  uint16_t entry, current;
  std::string text;
};

// Every line one image's walk composes, with the walk's place after composing
// it, as the difference print's walk composes them.
std::vector<Line> walk_lines(kds_image *image, int mode) {
  std::vector<Line> lines;
  set_db_ptr(image);
  set_up_job(mode);
  print_first_item();
  lines.push_back({list_cursor.entry, list_cursor.current, kdstest::line()});
  do {
    print_item();
    lines.push_back({list_cursor.entry, list_cursor.current, kdstest::line()});
  } while (next_item());
  return lines;
}

// Whether `body` is a sequence of lines of `lines` and empty lines (the
// separators before heading groups).
bool made_of_lines(const std::string &body, const std::vector<Line> &lines) {
  std::unordered_set<std::string> known = {"\r\n"};
  for (const Line &l : lines) known.insert(l.text);
  std::vector<bool> reached(body.size() + 1, false);
  reached[0] = true;
  for (size_t i = 0; i < body.size(); i++) {
    if (!reached[i]) continue;
    for (size_t end = i; end < body.size() && end < i + LINE_CAPACITY; end++)
      if (body[end] == '\n' && known.count(body.substr(i, end + 1 - i))) reached[end + 1] = true;
  }
  return reached[body.size()];
}

struct Recorded {
  std::vector<DeltaChange> change;
  std::vector<std::pair<uint16_t, uint16_t>> a_place, b_place;
  std::vector<std::string> a_line, b_line;
};

void record_place(void *context, const DeltaPlace *p) {
  Recorded *r = (Recorded *)context;
  r->change.push_back(p->change);
  r->a_place.push_back({p->a_entry, p->a_current});
  r->b_place.push_back({p->b_entry, p->b_current});
  r->a_line.push_back(p->a_line ? std::string((const char *)p->a_line, p->a_length) : "");
  r->b_line.push_back(p->b_line ? std::string((const char *)p->b_line, p->b_length) : "");
}

Observer recording(Recorded *seen) {
  Observer o = {};
  o.context = seen;
  o.place = record_place;
  o.writes_places = true;
  return o;
}

using LinesByPlace = std::multimap<std::pair<uint16_t, uint16_t>, std::string>;

LinesByPlace by_place(const std::vector<Line> &lines) {
  LinesByPlace m;
  for (const Line &l : lines) m.insert({{l.entry, l.current}, l.text});
  return m;
}

bool composed_there(const LinesByPlace &m, std::pair<uint16_t, uint16_t> place,
                    const std::string &text) {
  auto [from, to] = m.equal_range(place);
  for (auto it = from; it != to; ++it)
    if (it->second == text) return true;
  return false;
}

struct Tally {
  int pairs = 0, in_step = 0, apart = 0;
};

// Checks one pair in one mode: every emitted line a line of B; every place
// the observer sees holds the lines A and B compose there; an observer that
// lays out the places leaves the report to it, one that only counts them
// leaves the report as it is.
void check_pair(const char *what, kds_image *a, kds_image *b, int mode, Tally &tally) {
  SCOPED_TRACE(std::string(what) + (mode == 1 ? " (short)" : " (full)"));
  tally.pairs++;
  Result now = by_position(a, b, mode);
  std::vector<Line> lines_a = walk_lines(a, mode), lines_b = walk_lines(b, mode);
  EXPECT_TRUE(made_of_lines(now.body, lines_b)) << now.body;

  Recorded seen;
  Observer o = recording(&seen);
  EXPECT_EQ(run_delta(a, b, mode, &o).body, "");
  bool apart = false;
  for (size_t k = 0; k < seen.change.size(); k++)
    apart = apart || seen.a_place[k].first != seen.b_place[k].first;
  ++(apart ? tally.apart : tally.in_step);
  LinesByPlace at_a = by_place(lines_a), at_b = by_place(lines_b);
  int b_lines = 0;
  for (size_t k = 0; k < seen.change.size(); k++) {
    if (seen.change[k] != DeltaChange::ONLY_B) {
      EXPECT_TRUE(composed_there(at_a, seen.a_place[k], seen.a_line[k])) << seen.a_line[k];
    }
    if (seen.change[k] != DeltaChange::ONLY_A) {
      EXPECT_TRUE(composed_there(at_b, seen.b_place[k], seen.b_line[k])) << seen.b_line[k];
      b_lines++;
    }
    if (seen.change[k] == DeltaChange::CHANGED) { EXPECT_NE(seen.a_line[k], seen.b_line[k]); }
    // The walks are never more than one entry apart.
    EXPECT_LE(std::abs(seen.a_place[k].first - seen.b_place[k].first), 1);
  }
  // The report holds a line exactly where the hook saw one of B.
  EXPECT_EQ(b_lines == 0, now.body.empty());

  // Counted while the report is written, without a hook: every place the
  // hook sees (rows only A prints too), and the same report.
  long places = 0;
  Observer counting = {};
  counting.context = &places;
  counting.place = [](void *context, const DeltaPlace *) { ++*static_cast<long *>(context); };
  EXPECT_EQ(run_delta(a, b, mode, &counting).body, now.body);
  EXPECT_EQ(places, static_cast<long>(seen.change.size()));
}

void check_identical(kds_image *image) {
  for (int mode : {0, 1}) {
    EXPECT_EQ(by_position(image, image, mode).body, "");
    Recorded seen;
    Observer o = recording(&seen);
    EXPECT_EQ(run_delta(image, image, mode, &o).body, "");
    EXPECT_TRUE(seen.change.empty());
  }
}

using Mutation = kdstest::Record;

// The changes that are known to move one walk a series ahead, and settings
// next to them.
std::vector<Mutation> known_mutations() {
  std::vector<Mutation> m;
  for (uint16_t flag : {2, 3})
    for (uint16_t v : {0, 1}) m.push_back({577, flag, 0xFFFF, {v}});
  for (uint16_t slot = 0; slot <= 6; slot++)
    for (uint16_t board : {9, 0xFFFF}) m.push_back({424, slot, 0xFFFF, {board}});
  for (uint16_t e : {0, 5, 38, 39}) {
    m.push_back({124, e, 0xFFFF, {0}});
    m.push_back({124, e, 0xFFFF, {0xFFFF}});
  }
  for (uint16_t e : {0, 3, 998, 999}) {
    m.push_back({373, e, 0xFFFF, {0, 68, 18, 52}});
    m.push_back({373, e, 0xFFFF, {0xFFFF}});
  }
  m.push_back({72, 3, 0xFFFF, {9}});
  m.push_back({55, 1, 0xFFFF, {66, 82, 79, 87, 78}});
  return m;
}

// The table ids and first indices of the entries an image file holds, for
// random changes (an entry without index stands as 0xFFFF).
std::vector<std::pair<uint16_t, uint16_t>> addresses_of(const std::string &doc) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  std::regex token("\"(\\d+)\":\\s*\\[|\"at\":\\s*\\[(\\d*)");
  size_t tables = doc.find("\"tables\"");
  if (tables == std::string::npos) return out;
  uint16_t table = 0;
  for (std::sregex_iterator it(doc.begin() + (long)tables, doc.end(), token), end; it != end;
       ++it) {
    if ((*it)[1].matched)
      table = (uint16_t)std::stoi((*it)[1]);
    else
      out.push_back({table, (*it)[2].length() ? (uint16_t)std::stoi((*it)[2]) : (uint16_t)0xFFFF});
  }
  return out;
}

std::string example(const char *name) {
  return kdstest::read_file(std::string(KDS_SOURCE_DIR) + "/examples/" + name);
}

// Every label tells its text.
class DeltaWalkExample : public kdstest::NumberedTexts,
                         public ::testing::WithParamInterface<const char *> {};

TEST_P(DeltaWalkExample, PairsOfChangedImagesStayInStep) {
  const char *name = GetParam();
  std::mt19937 random(20261214);
  Tally tally;
  std::string doc = example(name);
  Image base(doc);
  check_identical(base.p);
  std::vector<Mutation> mutations = known_mutations();
  // Random changes of entries the image holds: other words, or no entry.
  auto addresses = addresses_of(doc);
  ASSERT_FALSE(addresses.empty());
  for (int k = 0; k < 12; k++) {
    auto [table, i1] = addresses[random() % addresses.size()];
    std::vector<uint16_t> words;
    int n = (int)(random() % 4);
    for (int w = 0; w < n; w++)
      words.push_back((uint16_t)(random() % 3 == 0 ? 0xFFFF : random() % 300));
    mutations.push_back({table, i1, 0xFFFF, words});
  }
  const size_t singles = mutations.size();
  for (size_t k = 0; k < singles + 4; k++) {
    Image changed(doc);
    const Mutation m = mutations[k % singles];
    kdstest::write_record(changed.p, m);
    std::string what =
        std::string(name) + ": table " + std::to_string(m.table) + " entry " + std::to_string(m.i1);
    if (k >= singles) { // and a second change
      const Mutation second = mutations[random() % singles];
      kdstest::write_record(changed.p, second);
      what += " and table " + std::to_string(second.table) + " entry " + std::to_string(second.i1);
    }
    check_pair((what + " changed in B").c_str(), base.p, changed.p, 0, tally);
    check_pair((what + " changed in A").c_str(), changed.p, base.p, 0, tally);
    check_pair((what + " changed in B").c_str(), base.p, changed.p, 1, tally);
    if (HasFailure()) return; // one failing pair tells enough
  }
  // The pairs cover both kinds: walks that stay on the same entries and walks
  // that one side's longer series puts on different entries.
  EXPECT_GT(tally.in_step, tally.pairs / 4);
  EXPECT_GT(tally.apart, 5);
  std::printf("%d pairs: %d in step, %d apart\n", tally.pairs, tally.in_step, tally.apart);
}

INSTANTIATE_TEST_SUITE_P(Examples, DeltaWalkExample,
                         ::testing::Values("example.kds.json", "example-changed.kds.json",
                                           "plain-settings.kds.json"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           std::string n = info.param;
                           n = n.substr(0, n.find('.'));
                           for (char &c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A small image made of the settings that move the walks: each choice picks
// one of a few forms of one setting (0 is always "not in the image").
constexpr int CHOICES = 6 + 7 + 6 + 4 + 1 + 9 + 1;

std::string small_image(const std::vector<int> &choice) {
  int c = 0;
  auto list = [](const std::string &items, const std::string &name) {
    return items.empty() ? std::string() : "\"" + name + "\": [" + items + "]";
  };
  auto item = [](std::string &items, const std::string &entry) {
    items += (items.empty() ? "" : ", ") + entry;
  };
  auto at = [](int index, const std::string &words) { return kdstest::entry(index, words); };
  std::string flags_t, slots, assigned, numbered, counters, ports;
  for (int flag : {2, 3})
    if (int v = choice[c++] % 3) item(flags_t, at(flag, std::to_string(v - 1)));
  c += 4; // room for more flags
  const int boards[] = {0, 1, 2, 3, 9, 14, 15};
  for (int slot = 0; slot <= 6; slot++)
    if (int v = choice[c++] % 7) item(slots, at(slot, std::to_string(boards[v])));
  for (int e : {0, 1, 5, 20, 38, 39})
    if (int v = choice[c++] % 3) item(assigned, at(e, std::to_string(v - 1)));
  for (int e : {0, 3, 500, 999})
    if (choice[c++] % 2) item(numbered, at(e, "0, 68, 18, 52"));
  if (int v = choice[c++] % 4) item(counters, at(3, std::to_string(v)));
  for (int slot = 0; slot <= 2; slot++)
    for (int port = 0; port < 3; port++)
      if (choice[c++] % 2)
        item(ports, "{\"slot\": " + std::to_string(slot) + ", \"port\": " + std::to_string(port) +
                        ", \"subport\": 0, \"words\": [1, " + std::to_string(40 + slot * 3 + port) +
                        "]}");
  const int countries[] = {0, 44, 49};
  std::string extra = "\"country_code\": " + std::to_string(countries[choice[c++] % 3]);
  if (!ports.empty()) extra += ", " + list(ports, "logical_ports");
  std::string tables;
  for (const std::string &t : {list(flags_t, "577"), list(slots, "424"), list(assigned, "124"),
                               list(numbered, "373"), list(counters, "72")})
    if (!t.empty()) tables += (tables.empty() ? "" : ", ") + t;
  return image_doc(tables, extra);
}

TEST_F(DeltaWalk, PairsOfSmallImagesStayInStep) {
  kdstest::use_numbered_texts();
  std::mt19937 random(7);
  Tally tally;
  for (int k = 0; k < 200; k++) {
    std::vector<int> choice_a(CHOICES), choice_b;
    for (int &c : choice_a) c = (int)(random() % 64);
    // B: A with one to three settings drawn again, or (every fifth pair) an
    // image of its own.
    choice_b = choice_a;
    for (int n = 0, changes = 1 + (int)(random() % 3); n < changes; n++)
      choice_b[random() % CHOICES] = (int)(random() % 64);
    if (k % 5 == 4)
      for (int &c : choice_b) c = (int)(random() % 64);
    std::string doc_a = small_image(choice_a), doc_b = small_image(choice_b);
    Image a(doc_a), b(doc_b);
    if (k < 20) check_identical(a.p);
    check_pair(("pair " + std::to_string(k) + ": " + doc_a + " / " + doc_b).c_str(), a.p, b.p,
               k % 3 == 2 ? 1 : 0, tally);
    if (HasFailure()) return; // one failing pair tells enough
  }
  EXPECT_GT(tally.in_step, 20);
  EXPECT_GT(tally.apart, 20);
  std::printf("%d pairs: %d in step, %d apart\n", tally.pairs, tally.in_step, tally.apart);
}

} // namespace
