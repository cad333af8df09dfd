// The read log: what the reads of an image asked for, and the list of the
// image's items with whether a read found them.
#include "test_util.h"

#include <vector>

namespace {

using ReadLog = DbTest;

// The first call, with no buffer and zero capacity, returns the item count that sizes the vector.
// The second call fills the vector and must report the same count.
std::vector<kds_image_item> items_of(const kds_image *image) {
  std::vector<kds_image_item> items(kds_image_items(image, nullptr, 0));
  EXPECT_EQ(kds_image_items(image, items.data(), items.size()), items.size());
  return items;
}

// Seven table entries (two in table 10, three in 56, two keyed ones in 238), two logical ports,
// one physical port and two device types make twelve items, which the first test checks as 7 + 2 +
// 1 + 2. The entry of table 56 at [5] carries result 256.
const std::string DOC = image_doc(R"("device_types": {"3": 1, "12": 2},
    "tables": {
        "10":  [ { "at": [], "words": [3] }, { "at": [0], "words": [4] } ],
        "56":  [ { "at": [3], "words": [18] }, { "at": [4] }, { "at": [5], "result": 256 } ],
        "238": [ { "key": 7, "bytes": [7] }, { "key": 9, "bytes": [9] } ]
    },
    "logical_ports":  [ { "slot": 1, "port": 0, "subport": 1, "words": [1, 40] },
                        { "slot": 1, "port": 1, "subport": 0, "words": [1, 41] } ],
    "physical_ports": [ { "slot": 2, "port": 0, "words": [17] } ])");

// With no kds_image_log_reads call, a successful read neither marks table 10 as asked nor sets the
// read flag of any item.
TEST_F(ReadLog, OffByDefaultAndListsEveryItemUnread) {
  ImagePtr image = select(DOC);
  Record r = filled(0);
  EXPECT_EQ(db_rddtb(10, 0, KDS_NO_INDEX, r.data()), 1u);
  EXPECT_EQ(kds_image_table_asked(image.get(), 10), 0);
  std::vector<kds_image_item> items = items_of(image.get());
  ASSERT_EQ(items.size(), 7u + 2u + 1u + 2u);
  for (const kds_image_item &item : items) EXPECT_EQ(item.read, 0u);
}

TEST_F(ReadLog, NotesEntriesPortsAndDevicesFound) {
  ImagePtr image = select(DOC);
  // Logging is switched on before the reads, since the first test shows that reads made without it
  // leave no notes.
  ASSERT_EQ(kds_image_log_reads(image.get(), 1), 1);
  Record r = filled(0);
  db_rddtb(10, 0, KDS_NO_INDEX, r.data());  // found
  db_rddtb(56, 5, KDS_NO_INDEX, r.data());  // found, although its result reads as failed
  db_rddtb(56, 6, KDS_NO_INDEX, r.data());  // no such entry
  db_rddtb(77, 0, KDS_NO_INDEX, r.data());  // no such table
  db_rddtb(238, 9, KDS_NO_INDEX, r.data()); // keyed table, not the keyed read
  r = filled(0xFF);
  set_word(r, 0, 7);
  set_word(r, 1, KDS_KEYED_MARK);
  db_rddtb(238, KDS_NO_INDEX, KDS_NO_INDEX, r.data()); // key 7
  // (1, 1, 0) matches the second listed logical port, whose item is expected as read; (1, 2, 0)
  // matches none.
  db_calc_phy_to_log_port(1, 1, 0, r.data());
  db_calc_phy_to_log_port(1, 2, 0, r.data()); // unlisted
  db_calc_slot_relport_phyport(2, 0, r.data());
  db_rddtb_device_typ(12);
  db_rddtb_device_typ(13); // not listed

  // A table counts as asked whether or not the read found anything: table 77 does not exist, and
  // 238 was asked both by index and by key.
  for (std::uint32_t t : {10u, 56u, 77u, 238u})
    EXPECT_EQ(kds_image_table_asked(image.get(), t), 1) << t;
  EXPECT_EQ(kds_image_table_asked(image.get(), 9), 0);

  // Plain entries carry index1 in a and index2 in b, with 0xFFFF for an absent index. Keyed
  // entries carry the key in a, ports carry slot, port and subport, and devices carry the device
  // number. Entry 10 [] stays unread because the read at (0, none) matched [0], and key 9 stays
  // unread because the indexed read of 238 is not a keyed read.
  struct Want {
    std::uint32_t kind, table, position, a, b, c, read;
  } want[] = {
      {KDS_ITEM_ENTRY, 10, 0, 0xFFFF, 0xFFFF, 0, 0}, {KDS_ITEM_ENTRY, 10, 1, 0, 0xFFFF, 0, 1},
      {KDS_ITEM_ENTRY, 56, 0, 3, 0xFFFF, 0, 0},      {KDS_ITEM_ENTRY, 56, 1, 4, 0xFFFF, 0, 0},
      {KDS_ITEM_ENTRY, 56, 2, 5, 0xFFFF, 0, 1},      {KDS_ITEM_KEYED_ENTRY, 238, 0, 7, 0, 0, 1},
      {KDS_ITEM_KEYED_ENTRY, 238, 1, 9, 0, 0, 0},    {KDS_ITEM_LOGICAL_PORT, 0, 0, 1, 0, 1, 0},
      {KDS_ITEM_LOGICAL_PORT, 0, 0, 1, 1, 0, 1},     {KDS_ITEM_PHYSICAL_PORT, 0, 0, 2, 0, 0, 1},
      {KDS_ITEM_DEVICE, 0, 0, 3, 0, 0, 0},           {KDS_ITEM_DEVICE, 0, 0, 12, 0, 0, 1},
  };
  std::vector<kds_image_item> items = items_of(image.get());
  ASSERT_EQ(items.size(), std::size(want));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    const kds_image_item &g = items[i];
    const Want &w = want[i];
    EXPECT_EQ(g.kind, w.kind);
    EXPECT_EQ(g.table, w.table);
    EXPECT_EQ(g.position, w.position);
    EXPECT_EQ(g.a, w.a);
    EXPECT_EQ(g.b, w.b);
    EXPECT_EQ(g.c, w.c);
    EXPECT_EQ(g.read, w.read);
  }

  // A fresh log forgets; stopping it drops the notes.
  ASSERT_EQ(kds_image_log_reads(image.get(), 1), 1);
  // Starting the log again while it is already on still clears the earlier notes.
  EXPECT_EQ(kds_image_table_asked(image.get(), 10), 0);
  db_rddtb(10, 0, KDS_NO_INDEX, r.data());
  // Turning the log off drops the note that the read just above made.
  ASSERT_EQ(kds_image_log_reads(image.get(), 0), 1);
  EXPECT_EQ(kds_image_table_asked(image.get(), 10), 0);
  for (const kds_image_item &item : items_of(image.get())) EXPECT_EQ(item.read, 0u);
}

// Table 500 is not in the image, so the write creates it. Its new entry then shows up among the
// items, with a = 1, b = 2 and the read flag set by the read that follows.
TEST_F(ReadLog, EntriesWrittenAfterTheLogStartedAreNoted) {
  ImagePtr image = select(DOC);
  ASSERT_EQ(kds_image_log_reads(image.get(), 1), 1);
  Record r = filled(1);
  ASSERT_EQ(db_wrdtb(500, 1, 2, r.data()), 1u);
  EXPECT_EQ(db_rddtb(500, 1, 2, r.data()), 1u);
  bool found = false;
  for (const kds_image_item &item : items_of(image.get()))
    if (item.table == 500) found = item.read == 1 && item.a == 1 && item.b == 2;
  EXPECT_TRUE(found);
}

// Each call with a null image answers 0.
TEST_F(ReadLog, NullImage) {
  EXPECT_EQ(kds_image_log_reads(nullptr, 1), 0);
  EXPECT_EQ(kds_image_table_asked(nullptr, 10), 0);
  EXPECT_EQ(kds_image_items(nullptr, nullptr, 0), 0u);
}

} // namespace
