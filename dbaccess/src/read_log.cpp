// The read log of an image: switching it on and off, and the list of what an
// image holds with whether a read found it. The notes themselves are taken
// in the read calls (api.cpp).
#include "kds_db.h"

#include "image.h"

#include <algorithm>
#include <new>
#include <tuple>
#include <vector>

namespace {

struct Entry {
    std::uint16_t table;
    std::uint32_t record_no;
    std::uint64_t key;
};

std::vector<kds_image_item> list_items(const kds_image &image) {
    const kds::ReadLog *log = image.read_log.get();
    std::vector<Entry> entries;
    std::vector<kds_image_item> ports;
    for (std::size_t n = 0; n < image.entries.size(); ++n) {
        const std::uint64_t key = image.entries[n].address();
        const std::uint64_t space = key >> 48;
        if (space <= 1) {
            entries.push_back(Entry{kds::table_of(key), static_cast<std::uint32_t>(n), key});
            continue;
        }
        kds_image_item item{};
        item.read = log != nullptr && log->ports_found.count(key) != 0;
        if (space == 2) {
            item.kind = KDS_ITEM_LOGICAL_PORT;
            item.a = (key >> 16) & 0xFF;
            item.b = (key >> 8) & 0xFF;
            item.c = key & 0xFF;
        } else {
            item.kind = KDS_ITEM_PHYSICAL_PORT;
            item.a = (key >> 8) & 0xFF;
            item.b = key & 0xFF;
        }
        ports.push_back(item);
    }

    // The entries of a table lie in the order of its list.
    std::sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
        return std::tie(x.table, x.record_no) < std::tie(y.table, y.record_no);
    });
    std::vector<kds_image_item> items;
    items.reserve(entries.size() + ports.size());
    std::uint32_t position = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        position = i > 0 && entries[i - 1].table == e.table ? position + 1 : 0;
        kds_image_item item{};
        item.table = e.table;
        item.position = position;
        if (kds::is_keyed_entry_key(e.key)) {
            item.kind = KDS_ITEM_KEYED_ENTRY;
            item.a = e.key & 0xFFFF;
        } else {
            item.kind = KDS_ITEM_ENTRY;
            item.a = (e.key >> 16) & 0xFFFF;
            item.b = e.key & 0xFFFF;
        }
        item.read = log != nullptr && e.record_no < log->records_read.size() && log->records_read[e.record_no];
        items.push_back(item);
    }
    std::sort(ports.begin(), ports.end(), [](const kds_image_item &x, const kds_image_item &y) {
        return std::tie(x.kind, x.a, x.b, x.c) < std::tie(y.kind, y.a, y.b, y.c);
    });
    items.insert(items.end(), ports.begin(), ports.end());
    for (std::uint32_t d = 0; d < kds::kTableCount; ++d) {
        if (image.device_type(d) == 0xFF) continue;
        kds_image_item item{};
        item.kind = KDS_ITEM_DEVICE;
        item.a = d;
        item.read = log != nullptr && log->devices_asked[d];
        items.push_back(item);
    }
    return items;
}

}  // namespace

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

size_t kds_image_items(const kds_image *image, kds_image_item *items, size_t max) {
    if (image == nullptr) return 0;
    try {
        std::vector<kds_image_item> all = list_items(*image);
        if (items != nullptr) std::copy_n(all.begin(), std::min(max, all.size()), items);
        return all.size();
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
