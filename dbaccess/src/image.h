// In-memory form of a loaded configuration database image, shared by the
// loader (which builds it) and the C entry points (which read it).
//
// Every lookup the report library makes goes through one open-addressing hash
// index keyed by a 64-bit value: the key space (plain table entry, keyed table
// entry, logical port, physical port) in bits 48..49 and the 16/8-bit address
// parts below. A slot holds the answer itself (record number and result), so a
// read touches the per-table kind byte, one or two slots and the record.
#ifndef KDS_DB_IMAGE_H
#define KDS_DB_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kds {

inline constexpr std::size_t kRecordSize = 104;
inline constexpr std::size_t kTableCount = 65536;
inline constexpr std::uint16_t kNoIndex = 0xFFFF;

enum class TableKind : std::uint8_t { none = 0, plain = 1, keyed = 2 };

inline constexpr std::uint64_t plain_entry_key(std::uint16_t table, std::uint16_t index1,
                                               std::uint16_t index2) {
    return (0ull << 48) | (std::uint64_t{table} << 32) | (std::uint64_t{index1} << 16) | index2;
}
inline constexpr std::uint64_t keyed_entry_key(std::uint16_t table, std::uint16_t key) {
    return (1ull << 48) | (std::uint64_t{table} << 32) | key;
}
inline constexpr bool is_keyed_entry_key(std::uint64_t key) { return (key >> 48) == 1; }
inline constexpr std::uint16_t table_of(std::uint64_t key) {
    return static_cast<std::uint16_t>(key >> 32);
}
inline constexpr std::uint64_t logical_port_key(std::uint8_t slot, std::uint8_t port,
                                                std::uint8_t subport) {
    return (2ull << 48) | (std::uint64_t{slot} << 16) | (std::uint64_t{port} << 8) | subport;
}
inline constexpr std::uint64_t physical_port_key(std::uint8_t slot, std::uint8_t port) {
    return (3ull << 48) | (std::uint64_t{slot} << 8) | port;
}

// What a lookup answers. For table entries `value` is the record number; for a
// logical port it packs the two words (word 0 in the low half); for a physical
// port it is the word.
struct Answer {
    std::uint32_t value;
    std::uint32_t result;
};

// Open-addressing hash map from 64-bit keys to answers, linear probing,
// at most half full. Lookups never allocate.
class Index {
public:
    struct Slot {
        std::uint64_t key;
        Answer answer;
    };

    Index();
    void reserve(std::size_t count);
    // Inserts key if absent. Returns the slot's answer and whether it is new;
    // an existing answer is left as it was.
    std::pair<Answer *, bool> insert(std::uint64_t key, Answer answer);
    // Inserts many at once, fetching their slots into the cache ahead of
    // time. Stops at the first key already present and returns its position
    // in items; returns count when all went in.
    std::size_t insert_all(const Slot *items, std::size_t count);
    const Answer *find(std::uint64_t key) const noexcept {
        std::size_t i = home(key);
        for (;;) {
            const Slot &s = slots_[i];
            if (s.key == key) return &s.answer;
            if (s.key == kEmpty) return nullptr;
            i = (i + 1) & mask_;
        }
    }
    Answer *find(std::uint64_t key) noexcept {
        return const_cast<Answer *>(static_cast<const Index *>(this)->find(key));
    }
    std::size_t size() const noexcept { return count_; }
    // Calls f(key, answer) for every key in the index, in no particular order.
    template <typename F> void for_each(F f) const {
        for (const Slot &s : slots_)
            if (s.key != kEmpty) f(s.key, s.answer);
    }

private:
    // No real key has bits above 49 set.
    static constexpr std::uint64_t kEmpty = ~0ull;
    std::size_t home(std::uint64_t key) const noexcept {
        // Mix all bits before taking the top ones: addresses are dense in the
        // low bits and differ little elsewhere.
        key ^= key >> 31;
        key *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(key >> shift_);
    }
    void rehash(std::size_t capacity);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

// What the reads of an image asked for, while the image's read log is on
// (kds_image_log_reads): the tables asked (found or not), the entries and
// ports found, the devices asked.
struct ReadLog {
    std::vector<bool> tables_asked = std::vector<bool>(kTableCount);
    std::vector<bool> records_read;  // by record number; grows with db_wrdtb
    std::vector<bool> devices_asked = std::vector<bool>(kTableCount);
    std::unordered_set<std::uint64_t> ports_found;  // logical and physical port keys

    void record_read(std::uint32_t n) {
        if (n >= records_read.size()) records_read.resize(std::size_t{n} + 1);
        records_read[n] = true;
    }
};

}  // namespace kds

struct kds_image {
    std::vector<std::uint8_t> table_kind = std::vector<std::uint8_t>(kds::kTableCount, 0);
    std::vector<std::uint8_t> device_type = std::vector<std::uint8_t>(kds::kTableCount, 0xFF);
    std::uint32_t country_code = 0;
    kds::Index index;
    // Records of all table entries, kRecordSize bytes each, in load order.
    std::vector<std::uint8_t> records;
    // Off (null) unless kds_image_log_reads turned it on; the reads then note
    // what they were asked in it.
    std::unique_ptr<kds::ReadLog> read_log;

    const std::uint8_t *record(std::uint32_t n) const noexcept {
        return records.data() + std::size_t{n} * kds::kRecordSize;
    }
    std::uint8_t *record(std::uint32_t n) noexcept {
        return records.data() + std::size_t{n} * kds::kRecordSize;
    }
    std::uint32_t record_count() const noexcept {
        return static_cast<std::uint32_t>(records.size() / kds::kRecordSize);
    }
};

#endif
