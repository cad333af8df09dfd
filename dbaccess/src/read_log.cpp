// The read log of an image: switching it on and off, and the list of what an
// image holds with whether a read found it. The notes themselves are taken
// in the read calls (api.cpp).
#include "kds_db.h"

#include "image.h"

#include <algorithm>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

namespace {

// Calls visit for every item of the image in list order: table entries by
// table and place, then logical ports, physical ports and devices, each by
// address. All memory it needs (4 bytes per entry and per port) is taken
// before the first call, so that it fails before anything was visited.
// Throws std::bad_alloc.
template <typename Visit> bool each_item(const kds_image &image, Visit visit) {
  const kds::ReadLog *log = image.read_log.get();
  const std::size_t count = image.entries.size();
  // The entries of each table, in the order of its list (load order): a
  // counting sort by table.
  std::vector<std::uint32_t> start(kds::TABLE_COUNT + 1, 0);
  std::size_t port_count = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint64_t key = image.entries[n].address();
    if ((key >> 48) <= 1)
      ++start[std::size_t{kds::table_of(key)} + 1];
    else
      ++port_count;
  }
  for (std::size_t t = 0; t < kds::TABLE_COUNT; ++t) start[t + 1] += start[t];
  std::unique_ptr<std::uint32_t[]> order(new std::uint32_t[count - port_count]);
  std::unique_ptr<std::uint32_t[]> ports(new std::uint32_t[port_count]);
  std::size_t p = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint64_t key = image.entries[n].address();
    if ((key >> 48) <= 1)
      order[start[kds::table_of(key)]++] = static_cast<std::uint32_t>(n);
    else
      ports[p++] = static_cast<std::uint32_t>(n);
  }
  // The logical ports (space 2) before the physical ones, each by address.
  std::sort(ports.get(), ports.get() + port_count, [&](std::uint32_t x, std::uint32_t y) {
    return image.entries[x].address() < image.entries[y].address();
  });

  std::uint32_t position = 0;
  for (std::size_t i = 0; i < count - port_count; ++i) {
    const std::uint32_t n = order[i];
    const std::uint64_t key = image.entries[n].address();
    kds_image_item item{};
    item.table = kds::table_of(key);
    position = i > 0 && kds::table_of(image.entries[order[i - 1]].address()) == item.table
                   ? position + 1
                   : 0;
    item.position = position;
    if (kds::is_keyed_entry_key(key)) {
      item.kind = KDS_ITEM_KEYED_ENTRY;
      item.a = key & 0xFFFF;
    } else {
      item.kind = KDS_ITEM_ENTRY;
      item.a = (key >> 16) & 0xFFFF;
      item.b = key & 0xFFFF;
    }
    item.read = log != nullptr && n < log->records_read.size() && log->records_read[n];
    if (!visit(item)) return true;
  }
  for (std::size_t i = 0; i < port_count; ++i) {
    const std::uint64_t key = image.entries[ports[i]].address();
    kds_image_item item{};
    item.read = log != nullptr && log->ports_found.count(key) != 0;
    if ((key >> 48) == 2) {
      item.kind = KDS_ITEM_LOGICAL_PORT;
      item.a = (key >> 16) & 0xFF;
      item.b = (key >> 8) & 0xFF;
      item.c = key & 0xFF;
    } else {
      item.kind = KDS_ITEM_PHYSICAL_PORT;
      item.a = (key >> 8) & 0xFF;
      item.b = key & 0xFF;
    }
    if (!visit(item)) return true;
  }
  for (std::uint32_t d = 0; d < kds::TABLE_COUNT; ++d) {
    if (image.device_type(d) == 0xFF) continue;
    kds_image_item item{};
    item.kind = KDS_ITEM_DEVICE;
    item.a = d;
    item.read = log != nullptr && log->devices_asked[d];
    if (!visit(item)) return true;
  }
  return true;
}

} // namespace

extern "C" {

int kds_image_log_reads(kds_image *image, int on) {
  if (image == nullptr) return 0;
  try {
    image->read_log = on ? std::make_unique<kds::ReadLog>() : nullptr;
    if (on) image->read_log->records_read.resize(image->entries.size());
    return 1;
  } catch (...) {
    image->read_log = nullptr;
    return 0;
  }
}

int kds_image_table_asked(const kds_image *image, uint32_t table_id) {
  if (image == nullptr || !image->read_log) return 0;
  return image->read_log->tables_asked[table_id & 0xFFFF] ? 1 : 0;
}

int kds_image_each_item(const kds_image *image,
                        int (*visit)(void *context, const kds_image_item *item), void *context) {
  if (image == nullptr || visit == nullptr) return 0;
  if (image->read_log && image->read_log->incomplete) return 0;
  try {
    return each_item(*image, [&](const kds_image_item &item) { return visit(context, &item) != 0; })
               ? 1
               : 0;
  } catch (...) { return 0; }
}

size_t kds_image_items(const kds_image *image, kds_image_item *items, size_t max) {
  if (image == nullptr) return 0;
  try {
    std::size_t total = 0;
    each_item(*image, [&](const kds_image_item &item) {
      if (items != nullptr && total < max) items[total] = item;
      ++total;
      return true;
    });
    return total;
  } catch (...) { return 0; }
}

} // extern "C"
