/*
** Tests of the slot and port numbering (the board tables and the searches
** that move the current instance) and of the port and board sections.
*/
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "output/output.h"
#include "platform/boards.h"
#include "platform/db.h"
#include "sections/sections.h"
#include "support/fixture.h"
#include "values/values.h"

using namespace kdstest;

namespace {

// Builds the runs of blanks in the expected rows.
std::string blanks(size_t n) { return std::string(n, ' '); }

/* A logical_ports row. */
std::string logical(int slot, int port, int subport, int number, int result = 1,
                    int first_word = 1) {
  // Packs the words as [first_word, number]; with the defaults, logical(1, 2, 1, 45) gives
  // {"slot": 1, "port": 2, "subport": 1, "result": 1, "words": [1, 45]}, the form the cases treat
  // as a usable number.
  return "{\"slot\": " + std::to_string(slot) + ", \"port\": " + std::to_string(port) +
         ", \"subport\": " + std::to_string(subport) + ", \"result\": " + std::to_string(result) +
         ", \"words\": [" + std::to_string(first_word) + ", " + std::to_string(number) + "]}";
}

// Joins row fragments with ", " into one JSON list body; an empty vector gives an empty string.
std::string join(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

/* ---- get_logical_port --------------------------------------------------- */

struct LogicalCase {
  const char *what;
  const char *boards; /* rows of table 424 */
  std::string ports;  /* rows of logical_ports */
  // The slot and port index asked for; expected is the returned port, with 254 and 255 as two
  // distinct results the cases tell apart.
  uint16_t slot, port_index;
  uint8_t expected;
};

// A usable number gives number minus 40: 45 gives 5, 41 gives 1, 55 gives 15, 40 gives 0. Numbers
// outside 40..55 or a first word of 0 give 254; a result other than 1, a port index past the
// board's count, a board without indices or an unreadable slot give 255. The result 0x10001 still
// counts as 1 because only its low 16 bits are compared.
TEST(LogicalPort, BoardTableAndCalculation) {
  const LogicalCase cases[] = {
      {"BoardType 1, port index 5: port 2, subport 1", R"({"at": [1], "words": [1]})",
       logical(1, 2, 1, 45), 1, 5, 5},
      {"BoardType 3: the subport is the port index, the port 0", R"({"at": [2], "words": [3]})",
       logical(2, 0, 29, 41), 2, 29, 1},
      {"BoardType 169: the port is the port index", R"({"at": [4], "words": [169]})",
       logical(4, 7, 0, 55), 4, 7, 15},
      {"BoardType 235 has one port index", R"({"at": [4], "words": [235]})", logical(4, 1, 0, 40),
       4, 1, 255},
      {"number 40 is index 0", R"({"at": [1], "words": [14]})", logical(1, 1, 0, 40), 1, 1, 0},
      {"number 39 has no usable index", R"({"at": [1], "words": [14]})", logical(1, 1, 0, 39), 1, 1,
       254},
      {"number 56 has no usable index", R"({"at": [1], "words": [14]})", logical(1, 1, 0, 56), 1, 1,
       254},
      {"first word 0: no usable number", R"({"at": [1], "words": [14]})",
       logical(1, 1, 0, 44, 1, 0), 1, 1, 254},
      {"a calculation result other than 1", R"({"at": [1], "words": [14]})",
       logical(1, 1, 0, 44, 2), 1, 1, 255},
      {"the result is compared in 16 bits", R"({"at": [1], "words": [14]})",
       logical(1, 1, 0, 44, 0x10001), 1, 1, 4},
      {"a port index beyond the board's count", R"({"at": [1], "words": [2]})",
       logical(1, 2, 0, 44), 1, 4, 255},
      {"a BoardType without port indices", R"({"at": [1], "words": [4]})", logical(1, 0, 0, 44), 1,
       0, 255},
      {"no board: 0xFFFF", R"({"at": [1], "words": [65535]})", logical(1, 0, 0, 44), 1, 0, 255},
      {"no board: the slot cannot be read", R"({"at": [1], "words": [9], "result": 256})",
       logical(1, 0, 0, 44), 1, 0, 255},
  };
  for (const LogicalCase &c : cases) {
    // Each case gets its own image, so the boards and ports of one case never reach the next.
    Image img(image_doc(std::string("\"424\": [") + c.boards + "]",
                        "\"logical_ports\": [" + c.ports + "]"));
    start(img);
    EXPECT_EQ(kds::get_logical_port(c.slot, c.port_index), c.expected) << c.what;
  }
}

/* ---- find_next_port ----------------------------------------------------- */

/* Runs the search the way a section does: a row per hit, next_item between
** rows. Returns the instances the search stopped on. */
std::vector<uint16_t> port_walk(uint16_t code, uint16_t first) {
  // Records the entry of the starting item so the walk stops when next_item moves to a different
  // item; the guard of 1000 ends the loop even if the cursor never leaves.
  at_item(code, first);
  std::vector<uint16_t> hits;
  const uint16_t entry = kds::list_cursor.entry;
  for (int guard = 0; guard < 1000; guard++) {
    // A hit is any result other than 255, and the instance is read after the search because the
    // search may have moved it.
    if (kds::find_next_port() != 255) hits.push_back(kds::list_cursor.current);
    if (!kds::next_item() || kds::list_cursor.entry != entry) break;
  }
  return hits;
}

// Instances are numbered slot times 100 plus port index, so 300 is slot 3, index 0. Slot 2 has no
// board, so the first search lands on 300 and returns 40 minus 40.
TEST(FindNextPort, EmptySlotIsSkippedAtOnce) {
  std::vector<std::string> ports;
  for (int p = 0; p < 8; p++) ports.push_back(logical(3, p / 2, p % 2, 40 + p));
  Image img(image_doc(R"("424": [{"at": [3], "words": [1]}])",
                      "\"logical_ports\": [" + join(ports) + "]"));
  start(img);
  at_item(100, 200);
  EXPECT_EQ(kds::find_next_port(), 0);
  EXPECT_EQ(kds::list_cursor.current, 300);
  // The eight logical ports of BoardType 1 in slot 3, port p / 2 and subport p % 2, are hit as
  // instances 300 to 307 in order.
  EXPECT_EQ(port_walk(100, 200), (std::vector<uint16_t>{300, 301, 302, 303, 304, 305, 306, 307}));
}

// The starting points show both ends of the range: the search leaves current at 600, named limit -
// 1, or at 601, the limit, and a failed calculation on slot 2 skips straight to 600.
TEST(FindNextPort, EndsOfTheRange) {
  struct Case {
    const char *what;
    const char *boards;
    std::string ports;
    uint16_t from;
    uint8_t expected;
    uint16_t current_after;
  } cases[] = {
      {"after slot 5 the search looks at slot 6; no board there: limit - 1", "", "", 500, 255, 600},
      {"slot 6, port index 0 numbered", R"({"at": [6], "words": [9]})", logical(6, 0, 0, 47), 500,
       7, 600},
      {"slot 6, port index 0 without a number: limit", R"({"at": [6], "words": [9]})",
       logical(6, 0, 0, 30), 600, 255, 601},
      {"only port index 0 of slot 6 is examined", R"({"at": [6], "words": [9]})",
       logical(6, 0, 0, 30) + ", " + logical(6, 1, 0, 41), 600, 255, 601},
      {"a failed calculation ends the slot", R"({"at": [2], "words": [9]})",
       logical(2, 0, 0, 41, 0) + ", " + logical(2, 1, 0, 42), 200, 255, 600},
      {"an unnumbered port is passed over one by one", R"({"at": [2], "words": [9]})",
       logical(2, 0, 0, 20) + ", " + logical(2, 1, 0, 42), 200, 2, 201},
  };
  for (const Case &c : cases) {
    Image img(image_doc(std::string("\"424\": [") + c.boards + "]",
                        "\"logical_ports\": [" + c.ports + "]"));
    start(img);
    at_item(100, c.from);
    EXPECT_EQ(kds::find_next_port(), c.expected) << c.what;
    EXPECT_EQ(kds::list_cursor.current, c.current_after) << c.what;
  }
}

/* 196 runs over the 16 port indices of slot 0; the jump to the next slot
** passes its limit. */
TEST(FindNextPort, SlotZeroItemsJumpPastTheLimit) {
  // Slot 0 holds a board of type 15 with logical numbers 40 to 43 on port indices 0 to 3.
  std::vector<std::string> ports;
  for (int p = 0; p < 4; p++) ports.push_back(logical(0, p, 0, 40 + p));
  Image img(image_doc(R"("424": [{"at": [0], "words": [15]}], "577": [{"at": [3], "words": [1]}],
                         "572": [{"at": [40], "words": [0]}, {"at": [43], "words": [1]}])",
                      "\"logical_ports\": [" + join(ports) + "]"));
  start(img);
  at_item(196, 0);
  // For ItemCode 196 the instances are the 16 port indices of slot 0.
  ASSERT_EQ(kds::list_cursor.limit, 16);
  EXPECT_EQ(port_walk(196, 0), (std::vector<uint16_t>{0, 1, 2, 3}));

  at_item(196, 4);
  // At index 4 nothing on slot 0 is numbered, so the search jumps to slot 1, current 100, past the
  // limit of 16, and returns 255.
  EXPECT_EQ(kds::find_next_port(), 255);
  EXPECT_EQ(kds::list_cursor.current, 100);

  /* The section: rows 0001..0004 with table 572 at the port index + 40. */
  std::vector<std::string> rows = section_rows(196);
  // The comma operator clears the line, prints the field and yields line(), so the expected text
  // is whatever print_field makes of table 572 at 40 (port index 0) or 43 (port index 3) rather
  // than a literal.
  std::string t617 = (clear(), kds::print_field(572, 40, kds::NO_INDEX), line());
  std::string t616 = (clear(), kds::print_field(572, 43, kds::NO_INDEX), line());
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "0001  " + t617 + "\r\n");
  // Port index 1 is number 41, where table 572 has no entry, so the row carries only its number.
  EXPECT_EQ(rows[1], "0002  \r\n");
  EXPECT_EQ(rows[3], "0004  " + t616 + "\r\n");
  EXPECT_EQ(rows[4], "\r\n"); /* beyond the limit: no closing empty line */
}

// Slot 1 holds BoardType 1, outside the line-port set, so its numbered ports are skipped; slot 2
// holds BoardType 9 with number 50, giving 10 at current 200.
TEST(FindNextLinePort, OnlyBoardsOfTheLinePortSet) {
  std::vector<std::string> ports;
  for (int p = 0; p < 8; p++) ports.push_back(logical(1, p / 2, p % 2, 40 + p));
  ports.push_back(logical(2, 0, 0, 50));
  Image img(image_doc(R"("424": [{"at": [1], "words": [1]}, {"at": [2], "words": [9]}])",
                      "\"logical_ports\": [" + join(ports) + "]"));
  start(img);
  at_item(193, 100);
  EXPECT_EQ(kds::find_next_line_port(), 10);
  EXPECT_EQ(kds::list_cursor.current, 200);
  /* Then nothing is left: the search ends the series at limit - 1. */
  at_item(193, 201);
  EXPECT_EQ(kds::find_next_line_port(), 255);
  EXPECT_EQ(kds::list_cursor.current, 600);
}

TEST(FindNextLinePort, TheLinePortBoardSet) {
  const std::set<uint16_t> set = {4, 9, 14, 15, 23, 24, 152, 161, 169, 177, 187};
  // The counter is unsigned so it can reach 0x10000 and end the loop, where a uint16_t counter
  // would wrap to 0; every 16-bit BoardType must match its membership in the set exactly.
  for (unsigned board = 0; board <= 0xFFFF; board++)
    EXPECT_EQ(kds::is_line_port_board((uint16_t)board), set.count((uint16_t)board) == 1) << board;
}

// Instance 600 is the last for ItemCode 193, so the search takes it and returns 41 minus 40
// whether or not the board is in the line-port set.
TEST(FindNextLinePort, TheLastInstanceIsTakenWhateverItsBoard) {
  Image img(image_doc(R"("424": [{"at": [6], "words": [9]}])",
                      "\"logical_ports\": [" + logical(6, 0, 0, 41) + "]"));
  start(img);
  /* BoardType 9 is in the set; check with BoardType 1 (not in it) below. */
  at_item(193, 600);
  EXPECT_EQ(kds::find_next_line_port(), 1);
  Image img1(image_doc(R"("424": [{"at": [6], "words": [1]}])",
                       "\"logical_ports\": [" + logical(6, 0, 0, 41) + "]"));
  start(img1);
  at_item(193, 600);
  EXPECT_EQ(kds::find_next_line_port(), 1);
  EXPECT_EQ(kds::list_cursor.current, 600);
}

/* ---- physical ports and boards ------------------------------------------ */

TEST(FindNextPhysicalPort, PortsByItemAndSlotEnds) {
  // Physical ports are listed by slot and port, each with one word that the lookups return; slot 1
  // has no port 2.
  Image img(image_doc(
      R"("424": [{"at": [1], "words": [1]}, {"at": [3], "words": [2]}, {"at": [4], "words": [3]}])",
      R"("physical_ports": [{"slot": 1, "port": 0, "words": [5]}, {"slot": 1, "port": 1, "words": [6]},
                          {"slot": 1, "port": 3, "words": [8]},
                          {"slot": 3, "port": 0, "words": [9]}, {"slot": 3, "port": 1, "words": [10]},
                          {"slot": 4, "port": 0, "words": [11]}])"));
  start(img);
  struct Case {
    const char *what;
    // expected is the physical port found, 0xFFFF for none, and current_after the instance the
    // search leaves behind.
    uint16_t code, from, expected, current_after;
  } cases[] = {
      {"a port of BoardType 1", 178, 100, 5, 100},
      {"the first port index without a physical port ends the slot", 178, 102, 9, 300},
      {"BoardType 2 has two ports", 178, 302, 0xFFFF, 600},
      {"182 sees the same boards as 178", 182, 101, 6, 101},
      {"180 sees only BoardTypes 3 and 146", 180, 100, 11, 400},
      {"after the last slot: limit - 1", 180, 401, 0xFFFF, 600},
  };
  for (const Case &c : cases) {
    // Every case repositions the cursor on the same image, so the search starts only from what
    // at_item sets.
    at_item(c.code, c.from);
    EXPECT_EQ(kds::find_next_physical_port(), c.expected) << c.what;
    EXPECT_EQ(kds::list_cursor.current, c.current_after) << c.what;
  }
  // at_item without an instance sets the ItemCode the lookups use; slot 3 holds BoardType 2, so
  // index 1 is found but index 2 is past its count, and slot 2 has no board at all.
  at_item(178);
  EXPECT_EQ(kds::get_physical_port(3, 1), 10);
  EXPECT_EQ(kds::get_physical_port(3, 2), 0xFFFF);
  EXPECT_EQ(kds::get_physical_port(2, 0), 0xFFFF);
}

/* BoardType 2 has two physical ports for 178 and 182, BoardType 1 four and
** BoardType 144 eight: ports beyond them are not listed even when the
** database has them. */
TEST(FindNextPhysicalPort, PortCountsOfTheBoards) {
  // Ten physical ports per slot, each valued slot * 10 + port + 1, so slot 2 port 3 is 24 and no
  // value repeats or is zero.
  std::string ports;
  for (int slot : {1, 2, 3})
    for (int port = 0; port < 10; port++)
      ports += std::string(ports.empty() ? "" : ", ") + "{\"slot\": " + std::to_string(slot) +
               ", \"port\": " + std::to_string(port) + ", \"words\": [" +
               std::to_string(slot * 10 + port + 1) + "]}";
  Image img(image_doc(
      R"("424": [{"at": [1], "words": [2]}, {"at": [2], "words": [1]}, {"at": [3], "words": [144]}])",
      "\"physical_ports\": [" + ports + "]"));
  start(img);
  for (uint16_t code : {178, 182}) {
    at_item(code);
    for (int slot : {1, 2, 3}) {
      // The board in slot 1 is type 2, in slot 2 type 1, in slot 3 type 144, giving these counts
      // of listed ports.
      int count = slot == 1 ? 2 : slot == 2 ? 4 : 8;
      for (int port = 0; port < 10; port++)
        EXPECT_EQ(kds::get_physical_port(slot, port), port < count ? slot * 10 + port + 1 : 0xFFFF)
            << "ItemCode " << code << ", slot " << slot << ", port index " << port;
    }
  }
}

// Board 99 has no text, so from 3 the search passes on to board 235 at 4; from 5 the 0xFFFF board
// ends the search at the limit 6 with 0xFFFF.
TEST(FindNextBoard, UnnamedBoardsAreSkipped) {
  Image img(image_doc(
      R"("424": [{"at": [2], "words": [1]}, {"at": [3], "words": [99]}, {"at": [4], "words": [235]},
                                 {"at": [5], "words": [65535]}])"));
  start(img);
  at_item(292, 2);
  EXPECT_EQ(kds::find_next_board(), 1286);
  EXPECT_EQ(kds::list_cursor.current, 2);
  at_item(292, 3);
  EXPECT_EQ(kds::find_next_board(), 1273);
  EXPECT_EQ(kds::list_cursor.current, 4);
  at_item(292, 5);
  EXPECT_EQ(kds::find_next_board(), 0xFFFF);
  EXPECT_EQ(kds::list_cursor.current, 6); /* limit */
}

/* The lookup finds the name of every BoardType of boards.def, and none for a
** type without a row or without a name. */
TEST(BoardTexts, EveryBoardTypeHasItsText) {
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  // Each row of board_texts is checked in an image holding only that BoardType in slot 2, along
  // with three types whose expected text id is 0xFFFF.
  for (const kds::BoardText &b : kds::board_texts) pairs.push_back({b.board, b.text_id});
  for (uint16_t unnamed : {0, 17, 231}) pairs.push_back({unnamed, 0xFFFF});
  for (const auto &[board, text_id] : pairs) {
    Image img(image_doc("\"424\": [{\"at\": [2], \"words\": [" + std::to_string(board) + "]}]"));
    start(img);
    at_item(292, 2);
    EXPECT_EQ(kds::get_board_text_id(), text_id) << "BoardType " << board;
  }
}

/* ---- the sections -------------------------------------------------------- */

class PortSections : public ::testing::Test {
protected:
  // Texts print as t followed by their id, as the t1286 of BoardRows shows, so expected rows can
  // name a text by its id.
  void SetUp() override { use_numbered_texts(); }
};

// Every case shares one image and only moves the cursor, so each expected row depends on its
// ItemCode and starting instance alone.
TEST_F(PortSections, PortRowLayouts) {
  /* Slot 1 (BoardType 9): port index 0 is logical port 40 (L = 0), port
  ** index 1 has no usable number, port index 2 is 43 (L = 3). */
  Image img(image_doc(R"("424": [{"at": [1], "words": [9]}],
                         "56": [{"at": [7], "words": [18, 63]}],
                         "115": [{"at": [0], "words": [7]}], "116": [{"at": [0], "words": [65535]}],
                         "405": [{"at": [3], "words": [8]}], "125": [{"at": [3], "words": [52]}],
                         "131": [{"at": [43], "words": [0]}], "128": [{"at": [3], "words": [1]}])",
                      "\"logical_ports\": [" + logical(1, 0, 0, 40) + ", " + logical(1, 1, 0, 30) +
                          ", " + logical(1, 2, 0, 43) + "]"));
  start(img);
  struct Case {
    const char *what;
    // The section's row function the case calls once the cursor is positioned.
    void (*printer)();
    uint16_t code, from;
    std::string expected;
  } cases[] = {
      {"100 for slot 1, port index 0", kds::print_port_row, 100, 100,
       "0101  " + blanks(8) + "123   " + blanks(6) + blanks(8) + "------" + blanks(6)},
      {"267 passes over the unnumbered port and reads by L", kds::print_port_row, 267, 101,
       "0103   9"},
      {"247, a value dash-filled to 5 and padded to 20", kds::print_port_row, 247, 102,
       "0103  34---" + blanks(15)},
      {"247, an empty value", kds::print_port_row, 247, 100, "0101  -----" + blanks(15)},
      {"193 reads table 131 at L + 40 and table 128 at L", kds::print_line_port_row, 193, 101,
       "0103  t654" + blanks(16) + "t723"},
  };
  for (const Case &c : cases) {
    at_item(c.code, c.from);
    // 267 and 193 start on the unnumbered index 1 and land on index 2, hence row 0103.
    c.printer();
    EXPECT_EQ(line(), c.expected) << c.what;
  }
}

/* ItemCodes 150 and 286 print nothing of their table, but read it at the
** logical port L + 40 (43 for port index 2), not at L: the image's read log
** shows which entry was asked for. */
TEST_F(PortSections, Items150And286ReadAtLPlus40) {
  // Each pair is an ItemCode and the table its row reads; both tables hold an entry at 3 and at
  // 43, so a read at either would succeed.
  for (auto [code, table] : {std::pair<uint16_t, uint32_t>{150, 450}, {286, 49}}) {
    const std::string t = std::to_string(table);
    Image img(
        image_doc(R"("424": [{"at": [1], "words": [9]}], ")" + t + R"(": [{"at": [3], "words": [1]},
                           {"at": [43], "words": [1]}])",
                  "\"logical_ports\": [" + logical(1, 2, 0, 43) + "]"));
    start(img);
    // Switches the image's read logging on; the call is expected to return 1 here.
    ASSERT_EQ(kds_image_log_reads(img.p, 1), 1);
    at_item(code, 102);
    kds::print_port_row();
    // Only the row number is written; the table value never reaches the line.
    EXPECT_EQ(line(), "0103  ") << code;
    kds_image_item items[8];
    size_t n = kds_image_items(img.p, items, 8);
    int read_at_3 = -1, read_at_43 = -1;
    // n may exceed the buffer of 8, so the loop is bounded by both.
    for (size_t k = 0; k < n && k < 8; k++) {
      if (items[k].kind != KDS_ITEM_ENTRY || items[k].table != table) continue;
      (items[k].a == 3 ? read_at_3 : read_at_43) = (int)items[k].read;
    }
    EXPECT_EQ(read_at_43, 1) << "ItemCode " << code << " reads table " << table << " at 43";
    EXPECT_EQ(read_at_3, 0) << "ItemCode " << code << " does not read table " << table << " at 3";
    // Turns logging off again before the next pair builds its image.
    kds_image_log_reads(img.p, 0);
  }
}

/* 199 and 121 run over the port indices of slot 0 only when their feature
** flag is set; without it the item is one line end. */
TEST_F(PortSections, SlotZeroLinePortSectionsFollowTheirFlags) {
  // Slot 0 numbers 40 and 41 on port indices 0 and 1; table 575 has a value only at 41 and table
  // 127 only at 40, so each section fills exactly one of its two rows.
  std::vector<std::string> ports;
  for (int p = 0; p < 2; p++) ports.push_back(logical(0, p, 0, 40 + p));
  const std::string tables = R"("424": [{"at": [0], "words": [14]}],
                                "575": [{"at": [41], "words": [1]}], "127": [{"at": [40], "words": [1]}])";
  {
    Image img(
        image_doc(tables + R"(, "577": [{"at": [2], "words": [1]}, {"at": [3], "words": [1]}])",
                  "\"logical_ports\": [" + join(ports) + "]"));
    start(img);
    std::string t575 = (clear(), kds::print_field(575, 41, kds::NO_INDEX), line());
    std::string t127 = (clear(), kds::print_field(127, 40, kds::NO_INDEX), line());
    // With table 577 set at 2 and 3, 199 prints table 575 on index 1 and 121 prints table 127 on
    // index 0, each followed by a lone closing line end.
    EXPECT_EQ(section_rows(199),
              (std::vector<std::string>{"0001  \r\n", "0002  " + t575 + "\r\n", "\r\n"}));
    EXPECT_EQ(section_rows(121),
              (std::vector<std::string>{"0001  " + t127 + "\r\n", "0002  \r\n", "\r\n"}));
  }
  {
    /* Flag 3 set, flag 2 not: 121 has 16 instances but prints no row and
    ** no closing line end on any of them. */
    Image img(image_doc(tables + R"(, "577": [{"at": [3], "words": [1]}])",
                        "\"logical_ports\": [" + join(ports) + "]"));
    start(img);
    EXPECT_EQ(section_rows(121), std::vector<std::string>(16, "\r\n"));
  }
  {
    /* No flags: one instance each, 199 without a row. */
    Image img(image_doc(tables, "\"logical_ports\": [" + join(ports) + "]"));
    start(img);
    EXPECT_EQ(section_rows(199), (std::vector<std::string>{"\r\n"}));
  }
}

/* BoardType 146 has one physical port for 180 and none for 178. */
TEST_F(PortSections, PhysicalPortRowsOf180) {
  // Slot 2 holds BoardType 146 with two physical ports in the database, slot 4 BoardType 1, which
  // 180 does not list.
  Image img(image_doc(
      R"("424": [{"at": [2], "words": [146]}, {"at": [4], "words": [1]}],
                         "477": [{"at": [2, 0], "words": [1]}])",
      R"("physical_ports": [{"slot": 2, "port": 0, "words": [7]}, {"slot": 2, "port": 1, "words": [8]},
                                            {"slot": 4, "port": 0, "words": [9]}])"));
  start(img);
  std::string v = (clear(), kds::print_field(477, 2, 0), line());
  std::vector<std::string> rows = section_rows(180);
  ASSERT_EQ(rows.size(), 2u);
  // The row is the number, 7 blanks and the value padded to 19 characters.
  EXPECT_EQ(rows[0], "0201" + blanks(7) + v + blanks(19 - v.size()) + "\r\n");
  // The next instance gives an empty row whose line end shares a line with the closing one.
  EXPECT_EQ(rows[1], "\r\n\r\n");
}

/* A slot-0 board outside the line-port set: each of its ports is passed
** over, then the jump to slot 1 passes the limit. */
TEST(FindNextLinePort, SlotZeroBoardOutsideTheSet) {
  std::vector<std::string> ports;
  for (int p = 0; p < 8; p++) ports.push_back(logical(0, p / 2, p % 2, 40 + p));
  Image img(image_doc(R"("424": [{"at": [0], "words": [1]}], "577": [{"at": [3], "words": [1]}])",
                      "\"logical_ports\": [" + join(ports) + "]"));
  start(img);
  at_item(196, 0);
  EXPECT_EQ(kds::find_next_line_port(), 255);
  EXPECT_EQ(kds::list_cursor.current, 100);
  /* With limit 8 instead, port index 7 is the last instance and taken. */
  at_item(196, 0);
  // The limit is changed after at_item, which leaves it at 16 for ItemCode 196; the search then
  // returns 47 minus 40.
  kds::list_cursor.limit = 8;
  EXPECT_EQ(kds::find_next_line_port(), 7);
  EXPECT_EQ(kds::list_cursor.current, 7);
}

TEST_F(PortSections, AnExchangeWithoutNumberedPorts) {
  // Number 12 lies outside 40..55, so no port of slot 1 is numbered.
  Image img(image_doc(R"("424": [{"at": [1], "words": [9]}])",
                      "\"logical_ports\": [" + logical(1, 0, 0, 12) + "]"));
  start(img);
  /* One empty row, and the closing line end in the same line. */
  EXPECT_EQ(section_rows(100), (std::vector<std::string>{"\r\n\r\n"}));
  EXPECT_EQ(section_rows(343), (std::vector<std::string>{"\r\n\r\n"}));
}

// Slot 5, BoardType 2, has number 30 on subport 0 of port 0, which gives no row, and 55 on subport
// 1, listed once as 0502; slot 2 gives 0201 and 0202, with table 416 at L = 0 on the first.
TEST_F(PortSections, APortSectionListsEachPortOnce) {
  std::vector<std::string> ports = {logical(2, 0, 0, 40), logical(2, 1, 0, 41),
                                    logical(5, 0, 0, 30), logical(5, 0, 1, 55)};
  Image img(image_doc(R"("424": [{"at": [2], "words": [14]}, {"at": [5], "words": [2]}],
                         "416": [{"at": [0], "words": [1]}])",
                      "\"logical_ports\": [" + join(ports) + "]"));
  start(img);
  std::string t416 = (clear(), kds::print_field(416, 0, kds::NO_INDEX), line());
  EXPECT_EQ(section_rows(343), (std::vector<std::string>{"0201  " + t416 + "\r\n", "0202  \r\n",
                                                         "0502  \r\n", "\r\n\r\n"}));
}

TEST_F(PortSections, PhysicalPortRows) {
  Image img(image_doc(
      R"("424": [{"at": [3], "words": [2]}],
                         "476": [{"at": [3, 0], "words": [0]}, {"at": [3, 1], "words": [2]}])",
      R"("physical_ports": [{"slot": 3, "port": 0, "words": [1]}, {"slot": 3, "port": 1, "words": [2]}])"));
  start(img);
  std::string v0 = (clear(), kds::print_field(476, 3, 0), line());
  std::string v1 = (clear(), kds::print_field(476, 3, 1), line());
  // The two values must be non-empty and differ, so each row shows that it read its own port
  // index.
  ASSERT_FALSE(v0.empty());
  ASSERT_NE(v0, v1);
  std::vector<std::string> rows = section_rows(178);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "0301" + blanks(7) + v0 + blanks(19 - v0.size()) + "\r\n");
  EXPECT_EQ(rows[1], "0302" + blanks(7) + v1 + blanks(19 - v1.size()) + "\r\n");
  EXPECT_EQ(rows[2], "\r\n\r\n");
}

TEST_F(PortSections, PhysicalPortNumberRows) {
  // Ports 0 and 2 both carry number 12 and differ only in the result 257, so their equal rows
  // isolate how the result is counted.
  Image img(image_doc(
      R"("424": [{"at": [1], "words": [1]}], "56": [{"at": [12], "words": [18, 52, 86, 120]}])",
      R"("physical_ports": [{"slot": 1, "port": 0, "words": [1]}, {"slot": 1, "port": 1, "words": [2]},
                                            {"slot": 1, "port": 2, "words": [3]}, {"slot": 1, "port": 3, "words": [4]}],
                         "logical_ports": [{"slot": 1, "port": 0, "subport": 0, "words": [1, 12]},
                                           {"slot": 1, "port": 1, "subport": 0, "words": [1, 40]},
                                           {"slot": 1, "port": 2, "subport": 0, "result": 257, "words": [1, 12]},
                                           {"slot": 1, "port": 3, "subport": 0, "words": [0, 12]}])"));
  start(img);
  std::vector<std::string> rows = section_rows(182);
  EXPECT_EQ(rows,
            (std::vector<std::string>{"0101  123456\r\n",  /* entry 12: its call number, cut to 6 */
                                      "0102  -------\r\n", /* number 40 is not an entry */
                                      "0103  123456\r\n",  /* the result counts by its low 8 bits */
                                      "0104  -------\r\n", /* first word 0 */
                                      "\r\n\r\n"}));
}

/* Entry 39 is the last with a call number of its own; 0 is the first. */
TEST_F(PortSections, PhysicalPortNumberRowsOfTheFirstAndLastEntry) {
  // Entry 0 holds a shorter value, padded with blanks to 6 characters, while a port without an
  // entry shows 7 dashes.
  Image img(image_doc(
      R"("424": [{"at": [2], "words": [1]}],
                         "56": [{"at": [39], "words": [18, 52, 86, 120]}, {"at": [0], "words": [35]}])",
      R"("physical_ports": [{"slot": 2, "port": 0, "words": [1]}, {"slot": 2, "port": 1, "words": [2]},
                                            {"slot": 2, "port": 2, "words": [3]}],
                         "logical_ports": [{"slot": 2, "port": 0, "subport": 0, "words": [1, 39]},
                                           {"slot": 2, "port": 1, "subport": 0, "words": [1, 0]},
                                           {"slot": 2, "port": 2, "subport": 0, "words": [1, 40]}])"));
  start(img);
  EXPECT_EQ(section_rows(182), (std::vector<std::string>{"0201  123456\r\n",  /* entry 39 */
                                                         "0202  23    \r\n",  /* entry 0 */
                                                         "0203  -------\r\n", /* 40: not an entry */
                                                         "\r\n\r\n"}));
}

// Slot 3's board 99 has no text and is left out; each row is the slot right-aligned in two places,
// 8 blanks and the board's text.
TEST_F(PortSections, BoardRows) {
  Image img(image_doc(
      R"("424": [{"at": [2], "words": [1]}, {"at": [3], "words": [99]}, {"at": [4], "words": [3]}])"));
  start(img);
  EXPECT_EQ(section_rows(292),
            (std::vector<std::string>{" 2        t1286\r\n", " 4        t1278\r\n", "\r\n"}));
}

} // namespace
