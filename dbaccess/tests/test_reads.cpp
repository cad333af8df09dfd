// Reads through the C interface: table entries by index and by key, results,
// the port calculations, country code and device types, db_wrdtb, and the
// answers with no image selected.
#include "test_util.h"

// The image's own byte store, to see how much a write adds to it.
#include "../src/image.h"

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Reads = DbTest;

// An empty "at" list means neither index, 65535 inside one stands for an absent index (read with
// KDS_NO_INDEX), and [0] and [0, 0] are two different addresses of table 10.
TEST_F(Reads, EntriesByEveryAddressForm) {
  ImagePtr image = select(image_doc(R"("tables": {
        "9":   [ { "at": [], "words": [41] } ],
        "10":  [ { "at": [0], "words": [3] }, { "at": [0, 0], "words": [4] } ],
        "246": [ { "at": [2, 4], "words": [18] }, { "at": [65535, 4], "words": [19] } ]
    })"));
  // Table and indices are cut to 16 bits, so 0xFFFF0009 reads table 9, and 0x1234FFFF and
  // 0xFFFFFFFF both become 0xFFFF, no index. That case reads table 9's entry with no index, 41.
  struct Case {
    std::uint32_t table, index1, index2;
    std::uint16_t word0;
  } cases[] = {
      {9, KDS_NO_INDEX, KDS_NO_INDEX, 41},
      {10, 0, KDS_NO_INDEX, 3},
      {10, 0, 0, 4},
      {246, 2, 4, 18},
      {246, KDS_NO_INDEX, 4, 19},
      // Only the low 16 bits of table and indices count.
      {0x10000 + 246, 0xABCD0002, 0x00010004, 18},
      {0xFFFF0009, 0x1234FFFF, 0xFFFFFFFF, 41},
  };
  // The trace puts the case's address on every failure inside the loop.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "table " << c.table << " (" << c.index1 << ", " << c.index2 << ")");
    Record r = filled(0);
    EXPECT_EQ(db_rddtb(c.table, c.index1, c.index2, r.data()), 1u);
    // The read replaces the whole record: the entry's bytes first and 0xFF in every byte after
    // them, so nothing of the zero fill may remain.
    Record want = filled(0xFF);
    set_word(want, 0, c.word0);
    EXPECT_EQ(r, want);
  }
}

TEST_F(Reads, WordsAreLittleEndianAndRestIsFF) {
  ImagePtr image = select(
      image_doc(R"("tables": {"56": [ { "at": [3], "words": [18, 52, 4660, 65535, 0] } ]})"));
  Record r = filled(0);
  // The result defaults to the number of words given, here 5.
  EXPECT_EQ(db_rddtb(56, 3, KDS_NO_INDEX, r.data()), 5u);
  // Each word is stored low byte first: 4660 = 0x1234 gives 0x34, 0x12, and 65535 gives two 0xFF
  // bytes. Bytes after the five words are 0xFF.
  EXPECT_EQ(r, expected_record({18, 0, 52, 0, 0x34, 0x12, 0xFF, 0xFF, 0, 0}));
}

// One 104-byte record is written three ways: as 52 words, as a byte list and as a hex string. Word
// i is 0x0100 * i + i + 1, so its bytes are i + 1 then i; for i = 2 that is 515 = 0x0203, stored
// as 03 02.
TEST_F(Reads, FullRecordOfWordsAndBytes) {
  std::string words, bytes, hex;
  Record want;
  for (int i = 0; i < 52; ++i) {
    words += (i ? "," : "") + std::to_string(0x0100 * i + i + 1);
    want[2 * i] = static_cast<std::uint8_t>(i + 1);
    want[2 * i + 1] = static_cast<std::uint8_t>(i);
  }
  for (int i = 0; i < 104; ++i) {
    bytes += (i ? "," : "") + std::to_string(want[i]);
    char pair[3];
    // Two lower-case hex digits per byte; the third char of pair holds snprintf's terminator.
    std::snprintf(pair, sizeof pair, "%02x", want[i]);
    hex += pair;
  }
  ImagePtr image = select(image_doc(R"("tables": {"1": [ { "at": [1], "words": [)" + words +
                                    R"(] }, { "at": [2], "bytes": [)" + bytes +
                                    R"(] }, { "at": [3], "bytes": ")" + hex + R"(" } ]})"));
  for (std::uint32_t index : {1u, 2u, 3u}) {
    Record r = filled(0);
    // The default result counts what the entry lists: 52 for words, 104 for bytes.
    EXPECT_EQ(db_rddtb(1, index, KDS_NO_INDEX, r.data()), index == 1 ? 52u : 104u) << index;
    EXPECT_EQ(r, want) << index;
  }
}

// The hex string mixes upper and lower case and still equals the byte list. The empty string is an
// entry with no data.
TEST_F(Reads, HexStringEqualsByteList) {
  ImagePtr image = select(image_doc(R"("tables": {"238": [
        { "at": [0], "bytes": [7, 0, 253, 255, 0, 0, 65, 66, 255] },
        { "at": [1], "bytes": "0700FDff00004142FF" },
        { "at": [2], "bytes": "" } ]})"));
  Record list = filled(0), hex = filled(0), empty = filled(0);
  EXPECT_EQ(db_rddtb(238, 0, KDS_NO_INDEX, list.data()), 9u);
  EXPECT_EQ(db_rddtb(238, 1, KDS_NO_INDEX, hex.data()), 9u);
  EXPECT_EQ(list, hex);
  EXPECT_EQ(list, expected_record({7, 0, 253, 255, 0, 0, 65, 66, 255}));
  // An empty byte string reads like an entry with no data: result 1 and a record of all 0xFF.
  EXPECT_EQ(db_rddtb(238, 2, KDS_NO_INDEX, empty.data()), 1u);
  EXPECT_EQ(empty, filled(0xFF));
}

// A miss returns 0 and writes nothing, so every byte of the 0xA5 fill must survive.
TEST_F(Reads, MissLeavesBufferUntouched) {
  ImagePtr image = select(image_doc(R"("tables": {"56": [ { "at": [3], "words": [1] } ],
                                                  "57": [ { "at": [], "words": [1] } ],
                                                  "60": [] })"));
  // The last case cuts 56 + 0x10000 + 1 to table 57, whose only entry has no index, so (3, none)
  // misses there too.
  struct Case {
    std::uint32_t table, index1, index2;
  } misses[] = {
      {56, 3, 0},                       // [3] is (3, 0xFFFF), not (3, 0)
      {56, 4, KDS_NO_INDEX},            // no such index
      {56, KDS_NO_INDEX, KDS_NO_INDEX}, // no index at all
      {57, 0, KDS_NO_INDEX},
      {55, 3, KDS_NO_INDEX},            // no such table
      {60, KDS_NO_INDEX, KDS_NO_INDEX}, // table with no entries
      {56 + 0x10000 + 1, 3, KDS_NO_INDEX},
  };
  for (const auto &c : misses) {
    Record r = filled(0xA5);
    EXPECT_EQ(db_rddtb(c.table, c.index1, c.index2, r.data()), 0u)
        << c.table << " " << c.index1 << " " << c.index2;
    EXPECT_EQ(r, filled(0xA5));
  }
}

// Without "result", an entry answers its count of words or bytes (3, 9, 2), and 1 when it lists
// none or an empty list. An explicit result, up to 4294967295, is returned as given.
TEST_F(Reads, ResultDefaultsAndExplicitResults) {
  ImagePtr image = select(image_doc(R"("tables": {"5": [
        { "at": [0], "words": [1, 2, 3] },
        { "at": [1], "bytes": [1, 2, 3, 4, 5, 6, 7, 8, 9] },
        { "at": [2], "bytes": "0102" },
        { "at": [3] },
        { "at": [4], "words": [] },
        { "at": [5], "words": [1, 2, 3], "result": 1 },
        { "at": [6], "words": [9], "result": 256 },
        { "at": [7], "words": [9], "result": 0 },
        { "at": [8], "words": [9], "result": 4294967295 }
    ]})"));
  const std::uint32_t want[] = {3, 9, 2, 1, 1, 1, 256, 0, 4294967295u};
  for (std::uint32_t i = 0; i < 9; ++i) {
    Record r = filled(0);
    // Entry 7 has result 0, the same answer as a miss, yet it still fills the record, as the check
    // after the loop shows.
    EXPECT_EQ(db_rddtb(5, i, KDS_NO_INDEX, r.data()), want[i]) << "entry " << i;
    // The record is copied whatever the result, also when it reads as failed.
    EXPECT_NE(r, filled(0)) << "entry " << i;
  }
  Record r = filled(0);
  db_rddtb(5, 7, KDS_NO_INDEX, r.data());
  EXPECT_EQ(r, expected_record({9, 0}));
}

// Table 238 is keyed, with key 7 answering an explicit 8 and key 65535 holding three words. Table
// 100 is plain and has an entry at the key's value 7.
class KeyedReads : public DbTest {
protected:
  void SetUp() override {
    image_ = select(image_doc(R"("tables": {
            "238": [ { "key": 7, "bytes": [7, 0, 253, 255, 0, 0, 65, 66, 255], "result": 8 },
                     { "key": 65535, "words": [65535, 65533, 1] } ],
            "100": [ { "at": [], "words": [1] }, { "at": [7], "words": [2] } ]
        })"));
  }
  // A keyed request puts the key in word 0 and the mark in word 1. The 0x5A fill shows which bytes
  // a read leaves alone.
  static Record request(std::uint16_t key, std::uint16_t mark) {
    Record r = filled(0x5A);
    set_word(r, 0, key);
    set_word(r, 1, mark);
    return r;
  }
  ImagePtr image_;
};

TEST_F(KeyedReads, KeyFromBufferFindsEntry) {
  Record r = request(7, KDS_KEYED_MARK);
  EXPECT_EQ(db_rddtb(238, KDS_NO_INDEX, KDS_NO_INDEX, r.data()), 8u);
  EXPECT_EQ(r, expected_record({7, 0, 253, 255, 0, 0, 65, 66, 255}));

  r = request(65535, KDS_KEYED_MARK);
  // The arguments are cut to 16 bits: table 238, and both indices 0xFFFF, no index, so this is
  // still a keyed read. Key 65535 has three words, so it answers 3, with word 2 equal to 1.
  EXPECT_EQ(db_rddtb(238 + 0x70000, 0x1FFFF, 0xFFFFFFFF, r.data()), 3u);
  EXPECT_EQ(word_of(r, 2), 1);
}

// The header's helper writes the key and the mark and reads.
TEST_F(KeyedReads, TheHelperReadsByKey) {
  Record r = filled(0x5A);
  EXPECT_EQ(kds_read_keyed(238, 7, r.data()), 8u);
  EXPECT_EQ(r, expected_record({7, 0, 253, 255, 0, 0, 65, 66, 255}));
  r = filled(0x5A);
  // On a missing key the helper returns 0, but the buffer keeps the key and mark it wrote, so it
  // equals request(8, KDS_KEYED_MARK).
  EXPECT_EQ(kds_read_keyed(238, 8, r.data()), 0u);
  EXPECT_EQ(r, request(8, KDS_KEYED_MARK));
}

// A keyed read needs the exact mark in word 1, a key that is present, and neither index given. If
// any of these fails it returns 0 and changes no byte.
TEST_F(KeyedReads, FailedKeyedReadsLeaveBufferUntouched) {
  struct Case {
    const char *what;
    std::uint32_t index1, index2;
    std::uint16_t key, mark;
  } cases[] = {
      {"wrong mark", KDS_NO_INDEX, KDS_NO_INDEX, 7, 0xFFFE},
      {"mark 0xFFFF", KDS_NO_INDEX, KDS_NO_INDEX, 7, 0xFFFF},
      {"key not present", KDS_NO_INDEX, KDS_NO_INDEX, 8, KDS_KEYED_MARK},
      {"index1 given", 0, KDS_NO_INDEX, 7, KDS_KEYED_MARK},
      {"index2 given", KDS_NO_INDEX, 7, 7, KDS_KEYED_MARK},
      {"both indices given", 7, 0, 7, KDS_KEYED_MARK},
  };
  for (const Case &c : cases) {
    Record r = request(c.key, c.mark);
    const Record before = r;
    EXPECT_EQ(db_rddtb(238, c.index1, c.index2, r.data()), 0u) << c.what;
    EXPECT_EQ(r, before) << c.what;
  }
}

TEST_F(KeyedReads, PlainTableIgnoresBuffer) {
  // Looks like a keyed read of key 7, but table 100 is not keyed: the
  // address (none, none) is read.
  Record r = request(7, KDS_KEYED_MARK);
  // For a table that is not keyed the buffer is not consulted: the address comes only from the
  // index arguments.
  EXPECT_EQ(db_rddtb(100, KDS_NO_INDEX, KDS_NO_INDEX, r.data()), 1u);
  EXPECT_EQ(r, expected_record({1, 0}));
  // And whatever the buffer holds, the same index gives the same entry.
  for (std::uint8_t fill : {0x00, 0xFD, 0xFF}) {
    Record any = filled(fill);
    EXPECT_EQ(db_rddtb(100, 7, KDS_NO_INDEX, any.data()), 1u);
    EXPECT_EQ(any, expected_record({2, 0}));
  }
}

// Selecting nothing and freeing the selected image must give the same answers. Reads return 0 and
// leave the buffer alone, the country code is 0 and device types are 0xFF. The port calls return 0
// and put 0xFFFF in their words but no further byte, and writes return 0.
TEST_F(Reads, NoImageSelected) {
  ImagePtr image = select(image_doc(R"("country_code": 49, "device_types": {"0": 3},
        "tables": {"9": [ { "at": [], "words": [41] } ]},
        "logical_ports": [ { "slot": 1, "port": 0, "subport": 1, "words": [1, 40] } ],
        "physical_ports": [ { "slot": 1, "port": 0, "words": [17] } ])"));
  Record r = filled(0);
  // This first read proves the image works, so the later zeros come from the missing selection.
  ASSERT_EQ(db_rddtb(9, KDS_NO_INDEX, KDS_NO_INDEX, r.data()), 1u);

  auto expect_null_answers = [] {
    Record rec = filled(0x11);
    EXPECT_EQ(db_rddtb(9, KDS_NO_INDEX, KDS_NO_INDEX, rec.data()), 0u);
    EXPECT_EQ(rec, filled(0x11));
    EXPECT_EQ(db_rddtb_country_code(), 0u);
    EXPECT_EQ(db_rddtb_device_typ(0), 0xFFu);
    EXPECT_EQ(db_calc_phy_to_log_port(1, 0, 1, rec.data()), 0u);
    EXPECT_EQ(word_of(rec, 0), 0xFFFF);
    EXPECT_EQ(word_of(rec, 1), 0xFFFF);
    EXPECT_EQ(rec[4], 0x11);
    rec = filled(0x11);
    EXPECT_EQ(db_calc_slot_relport_phyport(1, 0, rec.data()), 0u);
    EXPECT_EQ(word_of(rec, 0), 0xFFFF);
    EXPECT_EQ(rec[2], 0x11);
    EXPECT_EQ(db_wrdtb(9, 1, 1, filled(0).data()), 0u);
  };
  {
    SCOPED_TRACE("null selected");
    // Selecting null is accepted with 1.
    EXPECT_EQ(set_db_ptr(nullptr), 1);
    expect_null_answers();
  }
  {
    SCOPED_TRACE("selected image freed");
    set_db_ptr(image.get());
    // Freeing the image through its handle while it is selected must leave this thread with no
    // selection instead of a freed image.
    image.reset();
    expect_null_answers();
  }
}

// b is parsed but never selected, so freeing it must not touch the selection of a. Selecting c and
// then a again switches the answers back and forth.
TEST_F(Reads, FreeingAnotherImageKeepsSelection) {
  ImagePtr a = select(image_doc(R"("country_code": 1)"));
  ImagePtr b = parse_ok(image_doc(R"("country_code": 2)"));
  b.reset();
  EXPECT_EQ(db_rddtb_country_code(), 1u);
  ImagePtr c = parse_ok(image_doc(R"("country_code": 3)"));
  set_db_ptr(c.get());
  EXPECT_EQ(db_rddtb_country_code(), 3u);
  set_db_ptr(a.get());
  EXPECT_EQ(db_rddtb_country_code(), 1u);
}

// Each thread has a selection of its own: a new thread starts with none, and
// its set_db_ptr and kds_image_free change only its own.
TEST_F(Reads, SelectionIsPerThread) {
  ImagePtr a = select(image_doc(R"("country_code": 1)"));
  ImagePtr b = parse_ok(image_doc(R"("country_code": 2)"));
  std::uint32_t seen[3] = {};
  // The new thread first sees no image (country code 0) and then its own selection of b. Freeing b
  // clears only that selection, since the main thread still answers 1 from a.
  std::thread other([&] {
    seen[0] = db_rddtb_country_code();
    set_db_ptr(b.get());
    seen[1] = db_rddtb_country_code();
    b.reset();
    seen[2] = db_rddtb_country_code();
  });
  other.join();
  EXPECT_EQ(seen[0], 0u);
  EXPECT_EQ(seen[1], 2u);
  EXPECT_EQ(seen[2], 0u);
  EXPECT_EQ(db_rddtb_country_code(), 1u);
}

TEST_F(Reads, CountryCodeAndDeviceTypes) {
  {
    ImagePtr image = select(
        image_doc(R"("country_code": 49, "device_types": { "0": 3, "12": 1, "65535": 255 })"));
    EXPECT_EQ(db_rddtb_country_code(), 49u);
    EXPECT_EQ(db_rddtb_device_typ(0), 3u);
    EXPECT_EQ(db_rddtb_device_typ(12), 1u);
    // 0x1000C is cut to 16 bits, so device 12 answers 1.
    EXPECT_EQ(db_rddtb_device_typ(0x1000C), 1u); // low 16 bits only
    EXPECT_EQ(db_rddtb_device_typ(65535), 255u);
    EXPECT_EQ(db_rddtb_device_typ(13), 0xFFu);
  }
  // A document with no country code answers 0, and one with no device types answers 0xFF for every
  // device.
  ImagePtr bare = select(image_doc(""));
  EXPECT_EQ(db_rddtb_country_code(), 0u);
  EXPECT_EQ(db_rddtb_device_typ(0), 0xFFu);
}

// Logical ports match slot, port and subport cut to their low 8 bits, as 0x101/0x100/0x201 → 1/0/1
// shows. Physical ports likewise, with 0x102/0x303 → 2/3. An explicit result (300) is returned as
// given, and an unlisted port answers 0 with 0xFFFF words.
TEST_F(Reads, PortCalculations) {
  ImagePtr image = select(image_doc(R"(
        "logical_ports": [ { "slot": 1, "port": 0, "subport": 1, "words": [1, 40] },
                           { "slot": 255, "port": 255, "subport": 255, "words": [65535, 0], "result": 300 } ],
        "physical_ports": [ { "slot": 1, "port": 0, "words": [17] },
                            { "slot": 2, "port": 3, "words": [4660, 9, 9] } ])"));
  struct Logical {
    std::uint32_t slot, port, subport, result;
    std::uint16_t w0, w1;
  } logical[] = {
      {1, 0, 1, 1, 1, 40},
      {0x101, 0x100, 0x201, 1, 1, 40}, // low 8 bits only
      {255, 255, 255, 300, 65535, 0},
      {1, 0, 2, 0, 0xFFFF, 0xFFFF}, // unlisted
      {0, 0, 0, 0, 0xFFFF, 0xFFFF},
  };
  for (const Logical &c : logical) {
    SCOPED_TRACE(testing::Message() << "logical " << c.slot << "/" << c.port << "/" << c.subport);
    Record r = filled(0x22);
    EXPECT_EQ(db_calc_phy_to_log_port(c.slot, c.port, c.subport, r.data()), c.result);
    EXPECT_EQ(word_of(r, 0), c.w0);
    EXPECT_EQ(word_of(r, 1), c.w1);
    // The 0x22 fill shows that the logical call writes two words and stops.
    EXPECT_EQ(r[4], 0x22); // only 4 bytes written
  }
  struct Physical {
    std::uint32_t slot, port, result;
    std::uint16_t w0;
  } physical[] = {
      {1, 0, 1, 17}, {2, 3, 1, 4660}, {0x102, 0x303, 1, 4660}, {1, 1, 0, 0xFFFF}, {3, 2, 0, 0xFFFF},
  };
  for (const Physical &c : physical) {
    SCOPED_TRACE(testing::Message() << "physical " << c.slot << "/" << c.port);
    Record r = filled(0x22);
    EXPECT_EQ(db_calc_slot_relport_phyport(c.slot, c.port, r.data()), c.result);
    EXPECT_EQ(word_of(r, 0), c.w0);
    EXPECT_EQ(r[2], 0x22); // only 2 bytes written
  }
}

// Table 5 has an entry with result 7 at [1], and keyed table 238 has key 7.
TEST_F(Reads, WriteCreatesAndOverwritesPlainEntries) {
  ImagePtr image = select(image_doc(R"("tables": {
        "5": [ { "at": [1], "words": [1], "result": 7 } ],
        "238": [ { "key": 7, "words": [7, 65533] } ] })"));
  Record data = filled(0);
  data[0] = 0x42;

  // A write returns 1 and creates a missing entry, which then reads back as the written record
  // with result 1.
  EXPECT_EQ(db_wrdtb(5, 2, KDS_NO_INDEX, data.data()), 1u); // new entry in a table
  Record r = filled(0);
  EXPECT_EQ(db_rddtb(5, 2, KDS_NO_INDEX, r.data()), 1u);
  EXPECT_EQ(r, data);

  EXPECT_EQ(db_wrdtb(5, 1, KDS_NO_INDEX, data.data()), 1u); // existing entry keeps its result
  EXPECT_EQ(db_rddtb(5, 1, KDS_NO_INDEX, r.data()), 7u);
  EXPECT_EQ(r, data);

  // Arguments are cut to 16 bits here too: table 77 at (3, 4). Table 77 did not exist, so the
  // write creates it.
  EXPECT_EQ(db_wrdtb(0x10000 + 77, 0x10003, 4, data.data()), 1u); // new table
  EXPECT_EQ(db_rddtb(77, 3, 4, r.data()), 1u);

  // A keyed table refuses an indexed write with 0, and its key 7 entry still reads with its own
  // result 2.
  EXPECT_EQ(db_wrdtb(238, KDS_NO_INDEX, KDS_NO_INDEX, data.data()), 0u); // keyed table
  Record key = filled(0);
  set_word(key, 0, 7);
  set_word(key, 1, KDS_KEYED_MARK);
  EXPECT_EQ(db_rddtb(238, KDS_NO_INDEX, KDS_NO_INDEX, key.data()), 2u);
  EXPECT_EQ(word_of(key, 0), 7);
}

// An entry that holds a whole record is rewritten in place; one that holds
// fewer bytes gets a whole record of its own once, at its first write.
TEST_F(Reads, RewritingAWholeRecordTakesNoMoreMemory) {
  ImagePtr image = select(image_doc(R"("tables": {"5": [ { "at": [1], "words": [1] } ]})"));
  // image->content is the image's byte store, so its size shows how much each write adds.
  const std::size_t loaded = image->content.size();
  Record data = filled(0x11);
  ASSERT_EQ(db_wrdtb(5, 1, KDS_NO_INDEX, data.data()), 1u); // 2 bytes given: a record of its own
  const std::size_t whole = image->content.size();
  EXPECT_EQ(whole, loaded + KDS_RECORD_SIZE);
  ASSERT_EQ(db_wrdtb(5, 2, KDS_NO_INDEX, data.data()), 1u); // a new entry: one record
  EXPECT_EQ(image->content.size(), whole + KDS_RECORD_SIZE);
  // Two hundred rewrites of entries that already hold a whole record add no bytes.
  for (int i = 0; i < 100; ++i) {
    data[0] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(db_wrdtb(5, 1, KDS_NO_INDEX, data.data()), 1u);
    ASSERT_EQ(db_wrdtb(5, 2, KDS_NO_INDEX, data.data()), 1u);
  }
  EXPECT_EQ(image->content.size(), whole + KDS_RECORD_SIZE);
  Record r = filled(0);
  EXPECT_EQ(db_rddtb(5, 1, KDS_NO_INDEX, r.data()), 1u);
  EXPECT_EQ(r, data);
  EXPECT_EQ(db_rddtb(5, 2, KDS_NO_INDEX, r.data()), 1u);
  EXPECT_EQ(r, data);
}

// Address (i % 7, i, i / 3): for example i = 10 writes table 3 at (10, 3). Index1 is i, so all
// 5000 addresses differ.
TEST_F(Reads, ManyWritesThenEveryEntryReadsBack) {
  ImagePtr image = select(image_doc(""));
  for (std::uint32_t i = 0; i < 5000; ++i) {
    Record r = filled(0);
    set_word(r, 0, static_cast<std::uint16_t>(i));
    ASSERT_EQ(db_wrdtb(i % 7, i, i / 3, r.data()), 1u) << i;
  }
  for (std::uint32_t i = 0; i < 5000; ++i) {
    Record r = filled(0xEE);
    ASSERT_EQ(db_rddtb(i % 7, i, i / 3, r.data()), 1u) << i;
    ASSERT_EQ(word_of(r, 0), i) << i;
  }
}

// A large image read back completely: checks that the index keeps every
// address apart and finds nothing that is not there.
TEST_F(Reads, LargeImageEveryEntryAndNoStrays) {
  // The fixed seed makes every run build the same image.
  std::mt19937 rng(5);
  std::string tables;
  struct Entry {
    std::uint16_t table, i1, i2, value;
  };
  std::vector<Entry> entries;
  for (std::uint16_t t = 0; t < 40; ++t) {
    // Table ids t * 1637 % 65536 are spread out and differ by multiples of 1637, so id + 1 is
    // never another table.
    tables += (t ? ",\"" : "\"") + std::to_string(t * 1637 % 65536) + "\":[";
    for (std::uint16_t i = 0; i < 500; ++i) {
      // Index1 is i / 20 (0 to 24) and index2 is i % 20, except that 19 becomes no index; i = 39
      // gives (1, none).
      Entry e{static_cast<std::uint16_t>(t * 1637 % 65536), static_cast<std::uint16_t>(i / 20),
              static_cast<std::uint16_t>(i % 20 == 19 ? 0xFFFF : i % 20),
              static_cast<std::uint16_t>(rng())};
      entries.push_back(e);
      tables += (i ? "," : "") + std::string("{\"at\":[") + std::to_string(e.i1) + "," +
                std::to_string(e.i2) + "],\"words\":[" + std::to_string(e.value) + "]}";
    }
    tables += "]";
  }
  ImagePtr image = select(image_doc("\"tables\":{" + tables + "}"));
  for (const Entry &e : entries) {
    Record r = filled(0);
    ASSERT_EQ(db_rddtb(e.table, e.i1, e.i2, r.data()), 1u);
    ASSERT_EQ(word_of(r, 0), e.value);
    // Index1 + 100 lies beyond 24, and the next table id is never loaded, so both reads must miss.
    ASSERT_EQ(db_rddtb(e.table, e.i1 + 100, e.i2, r.data()), 0u);
    ASSERT_EQ(db_rddtb(e.table + 1, e.i1, e.i2, r.data()), 0u);
  }
}

// Tables of every shape the index knows: filled rows of one index, filled
// rectangles of two, rectangles with holes, entries with no index 1 beside
// them, tables mixing one and two indices, sparse ones. Every address around
// them reads back what the image and later writes put there, and nothing else.
TEST_F(Reads, TablesOfEveryShapeReadBackExactly) {
  using Address = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;
  // Each round builds eight tables with ids 100 + 7 * t + round and shape (t + round) % 6. Shape 0
  // is rows of index1 only, 1 is full rectangles, and 2 drops about one address in three. Shape 3
  // adds (none, none) and (none, 2), shape 4 adds (rows, none) beside two-index rows, and shape 5
  // keeps about one address in nine.
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    std::map<Address, std::uint16_t> model;
    std::string tables;
    std::vector<std::uint16_t> table_ids;
    for (std::uint16_t t = 0; t < 8; ++t) {
      const auto id = static_cast<std::uint16_t>(100 + 7 * t + round);
      table_ids.push_back(id);
      const unsigned shape = (t + round) % 6, rows = 1 + rng() % 30, columns = 1 + rng() % 12;
      std::vector<std::pair<std::uint16_t, std::uint16_t>> at;
      for (unsigned i = 0; i < rows; ++i)
        for (unsigned c = 0; c < (shape == 0 ? 1 : columns); ++c) {
          const std::uint16_t i2 = shape == 0 ? KDS_NO_INDEX : static_cast<std::uint16_t>(c);
          const bool keep = shape == 2 ? rng() % 3 != 0 : shape == 5 ? rng() % 9 == 0 : true;
          if (keep) at.emplace_back(static_cast<std::uint16_t>(i), i2);
        }
      if (shape == 3) at.emplace_back(KDS_NO_INDEX, KDS_NO_INDEX); // no index 1
      if (shape == 3) at.emplace_back(KDS_NO_INDEX, 2);
      if (shape == 4)
        at.emplace_back(static_cast<std::uint16_t>(rows), KDS_NO_INDEX); // one and two indices
      // Shuffling lists the entries in the image out of address order.
      std::shuffle(at.begin(), at.end(), rng);
      tables += (t ? ",\"" : "\"") + std::to_string(id) + "\":[";
      for (std::size_t k = 0; k < at.size(); ++k) {
        const auto value = static_cast<std::uint16_t>(rng());
        model[{id, at[k].first, at[k].second}] = value;
        tables += (k ? "," : "") + std::string("{\"at\":[") + std::to_string(at[k].first) + "," +
                  std::to_string(at[k].second) + "],\"words\":[" + std::to_string(value) + "]}";
      }
      tables += "]";
    }
    ImagePtr image = select(image_doc("\"tables\":{" + tables + "}"));
    ASSERT_TRUE(image);
    auto check_all = [&](const char *when) {
      for (std::uint16_t id : table_ids)
        for (std::uint32_t i1 = 0; i1 <= 33; ++i1)
          for (std::uint32_t i2 = 0; i2 <= 14; ++i2) {
            // Index1 0 to 32 and index2 0 to 13, plus no index for each, cover every loaded
            // address (rows ≤ 30, columns ≤ 12) and some just outside them.
            const auto a1 = static_cast<std::uint16_t>(i1 == 33 ? KDS_NO_INDEX : i1);
            const auto a2 = static_cast<std::uint16_t>(i2 == 14 ? KDS_NO_INDEX : i2);
            Record r = filled(0xEE);
            const auto it = model.find({id, a1, a2});
            const std::uint32_t result = db_rddtb(id, a1, a2, r.data());
            ASSERT_EQ(result, it == model.end() ? 0u : 1u)
                << when << ": round " << round << ", table " << id << " (" << a1 << ", " << a2
                << ")";
            // Misses are already checked through the result of 0, so the word is compared only
            // where the model holds an entry.
            if (it != model.end()) { ASSERT_EQ(word_of(r, 0), it->second); }
          }
    };
    check_all("loaded");
    // Sixty random writes, some to loaded addresses and some new, some with no index, are mirrored
    // in the model before everything is checked again.
    for (int w = 0; w < 60; ++w) {
      const std::uint16_t id = table_ids[rng() % table_ids.size()];
      const auto i1 = static_cast<std::uint16_t>(rng() % 8 == 0 ? KDS_NO_INDEX : rng() % 33);
      const auto i2 = static_cast<std::uint16_t>(rng() % 4 == 0 ? KDS_NO_INDEX : rng() % 14);
      Record r = filled(0);
      const auto value = static_cast<std::uint16_t>(rng());
      set_word(r, 0, value);
      ASSERT_EQ(db_wrdtb(id, i1, i2, r.data()), 1u);
      model[{id, i1, i2}] = value;
    }
    check_all("written");
  }
}

} // namespace

// The small example at the top of docs/image-format.md, read from the page:
// the answers the page lists under it.
TEST_F(Reads, TheDocumentsSmallExampleAnswersAsThePageSays) {
  std::ifstream page(KDS_DB_DOCS "/image-format.md");
  ASSERT_TRUE(page) << KDS_DB_DOCS "/image-format.md";
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  // The first fenced json block of the page is the image; begin + 8 skips the eight characters of
  // its opening fence.
  const std::size_t begin = text.find("```json\n");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = text.find("```", begin + 8);
  ASSERT_NE(end, std::string::npos);
  ImagePtr image = select(text.substr(begin + 8, end - begin - 8));

  Record record = filled(0);
  EXPECT_EQ(db_rddtb(56, 3, 0xFFFF, record.data()), 3u);
  EXPECT_EQ(record, expected_record({0x12, 0, 0x34, 0, 0x5F, 0}));

  Record keyed = filled(0);
  // A keyed request written as raw bytes: key 7 low byte first, then the two bytes of the mark.
  keyed[0] = 7, keyed[1] = 0, keyed[2] = 0xFD, keyed[3] = 0xFF;
  EXPECT_EQ(db_rddtb(238, 0xFFFF, 0xFFFF, keyed.data()), 8u);
  EXPECT_EQ(keyed, expected_record({7, 0, 0xFD, 0xFF, 0, 0, 0x41, 0x42}));

  Record ports = filled(0);
  EXPECT_EQ(db_calc_phy_to_log_port(1, 0, 1, ports.data()), 1u);
  // The port words are put together low byte first, like word_of.
  EXPECT_EQ(ports[0] | ports[1] << 8, 1);
  EXPECT_EQ(ports[2] | ports[3] << 8, 40);

  EXPECT_EQ(db_rddtb_device_typ(12), 1u);
  EXPECT_EQ(db_rddtb_device_typ(13), 0xFFu);
}
