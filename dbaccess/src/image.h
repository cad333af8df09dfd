// In-memory form of a loaded configuration database image, shared by the
// loader (which builds it) and the C entry points (which read it).
//
// Every answer the report library asks for is one Entry: a table entry, a
// keyed table entry, a logical port or a physical port, told apart by the key
// space in bits 48..49 of its 64-bit address key. A table entry keeps only the
// content bytes its image gave (the rest of its 104-byte record is 0xFF), in
// one shared byte store; that keeps an image of many small entries small.
// One open-addressing hash index of 32-bit entry numbers finds an entry by
// its address: a read touches the table's record (TableInfo), one or two
// index slots, the entry and its content. A table whose entries fill at least
// half of a rectangle of addresses is found by position instead: the report
// walks such tables in order, and neighbouring addresses then lie in
// neighbouring memory instead of at random places of a large index.
#ifndef KDS_DB_IMAGE_H
#define KDS_DB_IMAGE_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kds {

inline constexpr std::size_t RECORD_SIZE = 104;
inline constexpr std::size_t TABLE_COUNT = 65536;
inline constexpr std::uint16_t NO_INDEX = 0xFFFF;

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
inline constexpr std::uint64_t ADDRESS_MASK = (1ull << 50) - 1;

// One answer. For table entries `value` is the offset of the content in the
// image's byte store and bits 56..63 of `key` its length; for a logical port
// `value` packs the two words (word 0 in the low half); for a physical port it
// is the word.
struct Entry {
  std::uint64_t key;
  std::uint32_t result;
  std::uint32_t value;

  std::uint64_t address() const noexcept { return key & ADDRESS_MASK; }
  std::size_t length() const noexcept { return static_cast<std::size_t>(key >> 56); }
};
static_assert(sizeof(Entry) == 16);

// A growable array of plain values that grows with realloc (the C library
// can then move large blocks without copying them, so growth does not need
// the old and the new block at once). Throws std::bad_alloc.
template <typename T> class PodArray {
public:
  PodArray() = default;
  PodArray(const PodArray &) = delete;
  PodArray &operator=(const PodArray &) = delete;
  ~PodArray() { std::free(data_); }

  T *data() noexcept { return data_; }
  const T *data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  T &operator[](std::size_t i) noexcept { return data_[i]; }
  const T &operator[](std::size_t i) const noexcept { return data_[i]; }

  void reserve(std::size_t count) {
    if (count <= capacity_) return;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void *grown = std::realloc(data_, count * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T *>(grown);
    capacity_ = count;
  }
  // Room for `more` further values behind the last one.
  void make_room(std::size_t more) {
    if (capacity_ - size_ < more)
      reserve(std::max(size_ + more, capacity_ < 64 ? 64 : capacity_ * 2));
  }
  void push_back(const T &value) {
    if (size_ == capacity_) make_room(1);
    data_[size_++] = value;
  }
  // Takes `count` values written into the room made behind the last one.
  void grow_by(std::size_t count) noexcept { size_ += count; }
  void shrink_by(std::size_t count) noexcept { size_ -= count; }
  void clear_and_free() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

private:
  T *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Zeroed memory straight from the system (mmap, VirtualAlloc): its pages
// are only given to the process when something is written on them, and go
// back to the system when it is freed. allocate_zero_pages throws
// std::bad_alloc; free_zero_pages takes null as nothing to free.
void *allocate_zero_pages(std::size_t bytes);
void free_zero_pages(void *p, std::size_t bytes) noexcept;

// A fixed number of values that start as zero bits. A sparse array (few of
// its places ever written) of 64 KiB or more comes from allocate_zero_pages,
// so that an array of 64 Ki places of which a few hundred are used costs a
// few pages, not all of them (the C library's calloc writes zeros over
// memory it reuses); any other from calloc, which reuses memory the process
// has already touched. Throws std::bad_alloc.
template <typename T, bool Sparse = true> class ZeroedArray {
public:
  explicit ZeroedArray(std::size_t count = 0) { resize_zeroed(count); }
  ZeroedArray(const ZeroedArray &) = delete;
  ZeroedArray &operator=(const ZeroedArray &) = delete;
  ~ZeroedArray() { release(); }
  // Drops the values; `count` zero values instead.
  void resize_zeroed(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    T *fresh = nullptr;
    if (count != 0) {
      fresh = from_pages(count) ? static_cast<T *>(allocate_zero_pages(count * sizeof(T)))
                                : static_cast<T *>(std::calloc(count, sizeof(T)));
      if (fresh == nullptr) throw std::bad_alloc();
    }
    release();
    data_ = fresh;
    size_ = count;
  }
  void swap(ZeroedArray &other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  T &operator[](std::size_t i) noexcept { return data_[i]; }
  const T &operator[](std::size_t i) const noexcept { return data_[i]; }

private:
  static bool from_pages(std::size_t count) noexcept {
    return Sparse && count * sizeof(T) >= (std::size_t{64} << 10);
  }
  void release() noexcept {
    if (from_pages(size_))
      free_zero_pages(data_, size_ * sizeof(T));
    else
      std::free(data_);
    data_ = nullptr;
    size_ = 0;
  }
  T *data_ = nullptr;
  std::size_t size_ = 0;
};

// Open-addressing hash index over the entries of one image: slots hold entry
// number + 1 (0 is empty), linear probing, at most half full. Lookups never
// allocate.
class Index {
public:
  Index();
  // Inserts entry number n (whose address is entries[n].address()) unless
  // an entry with that address is present. Returns the entry number found
  // at that address: n when it went in.
  std::uint32_t insert(const Entry *entries, std::uint32_t n);
  // Inserts entries first..last-1, fetching their slots into the cache
  // ahead of time. Stops at the first address already present and returns
  // its entry number; returns last when all went in.
  std::uint32_t insert_all(const Entry *entries, std::uint32_t first, std::uint32_t last);

  const Entry *find(const Entry *entries, std::uint64_t key) const noexcept {
    std::size_t i = home(key);
    for (;;) {
      const std::uint32_t s = slots_[i];
      if (s == 0) return nullptr;
      const Entry *e = entries + (s - 1);
      if (e->address() == key) return e;
      i = (i + 1) & mask_;
    }
  }
  std::size_t size() const noexcept { return count_; }

private:
  std::size_t home(std::uint64_t key) const noexcept {
    // Mix all bits before taking the top ones: addresses are dense in the
    // low bits and differ little elsewhere.
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key >> shift_);
  }
  void rehash(const Entry *entries, std::size_t capacity);

  ZeroedArray<std::uint32_t, false> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  unsigned shift_ = 64;
};

// What an image keeps per table id: its kind and, for a table found by
// position, where its slots are. Such a table has an array of entry numbers
// + 1 (0 for an empty address), row by row over index 1 = 0..rows-1 and
// index 2 = 0..columns-1, or over index 1 alone when its entries have no
// index 2 (columns 0). An address inside a table's rectangle is found there
// only (the hash index never holds it); any other address is in the index.
// One record per table keeps a read's chain of dependent loads short.
struct TableInfo {
  std::uint32_t first_slot; // the first of its slots
  std::uint16_t rows;       // 0: not found by position
  std::uint16_t columns;
  std::uint8_t kind; // TableKind
};

// A table is found by position when its rectangle holds at most twice as
// many addresses as it has entries: its slots then take no more memory than
// the index would.
inline constexpr std::uint32_t MIN_DIRECT_ENTRIES = 8;
inline bool direct_is_worth_it(std::uint32_t rows, std::uint32_t columns, std::uint32_t entries) {
  return entries >= MIN_DIRECT_ENTRIES &&
         std::uint64_t{rows} * std::max<std::uint32_t>(columns, 1) <= 2ull * entries;
}

// The place of an address among a table's slots, or -1 when the table is not
// found by position or the address lies outside its rectangle.
inline std::int64_t direct_place(const TableInfo &t, std::uint16_t index1,
                                 std::uint16_t index2) noexcept {
  if (index1 >= t.rows) return -1; // also every table with rows 0
  if (t.columns == 0) return index2 == NO_INDEX ? std::int64_t{t.first_slot} + index1 : -1;
  if (index2 >= t.columns) return -1;
  return std::int64_t{t.first_slot} + std::int64_t{index1} * t.columns + index2;
}

// What the reads of an image asked for, while the image's read log is on
// (kds_image_log_reads): the tables asked (found or not), the entries and
// ports found, the devices asked.
struct ReadLog {
  std::vector<bool> tables_asked = std::vector<bool>(TABLE_COUNT);
  std::vector<bool> records_read; // by entry number; grows with db_wrdtb
  std::vector<bool> devices_asked = std::vector<bool>(TABLE_COUNT);
  std::unordered_set<std::uint64_t> ports_found; // logical and physical port keys
  // A note was lost for want of memory: the log no longer tells what was read.
  bool incomplete = false;

  void record_read(std::uint32_t n) {
    if (n >= records_read.size()) records_read.resize(std::size_t{n} + 1);
    records_read[n] = true;
  }
};

} // namespace kds

struct kds_image {
  kds::ZeroedArray<kds::TableInfo> tables{kds::TABLE_COUNT};
  // Each device's type XOR 0xFF, so that the zero start means 0xFF (none).
  kds::ZeroedArray<std::uint8_t> device_type_flipped{kds::TABLE_COUNT};
  std::uint32_t country_code = 0;
  kds::PodArray<kds::Entry> entries;
  // Content bytes of all table entries, in load order.
  kds::PodArray<std::uint8_t> content;
  kds::Index index;
  // The slots of the tables found by position (TableInfo).
  std::vector<std::uint32_t> direct_slots;
  // Off (null) unless kds_image_log_reads turned it on; the reads then note
  // what they were asked in it.
  std::unique_ptr<kds::ReadLog> read_log;

  std::uint8_t device_type(std::size_t device) const noexcept {
    return device_type_flipped[device] ^ 0xFF;
  }
  void set_device_type(std::size_t device, std::uint8_t type) noexcept {
    device_type_flipped[device] = type ^ 0xFF;
  }

  // Makes a table found by position, with all its slots empty; rows at
  // least 1 and direct_is_worth_it. Throws std::bad_alloc.
  void make_direct(std::uint16_t table, std::uint32_t rows, std::uint32_t columns) {
    const std::size_t area = std::size_t{rows} * std::max<std::uint32_t>(columns, 1);
    const std::size_t first = direct_slots.size();
    if (first + area > 0xFFFFFFFFu) throw std::bad_alloc();
    direct_slots.resize(first + area, 0);
    kds::TableInfo &t = tables[table];
    t.first_slot = static_cast<std::uint32_t>(first);
    t.rows = static_cast<std::uint16_t>(rows);
    t.columns = static_cast<std::uint16_t>(columns);
  }

  const kds::Entry *find(std::uint64_t key) const noexcept {
    if ((key >> 48) == 0)
      return find_plain(tables[kds::table_of(key)], kds::table_of(key),
                        static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key));
    return index.find(entries.data(), key);
  }
  // A plain table's entry; t is tables[table].
  const kds::Entry *find_plain(const kds::TableInfo &t, std::uint16_t table, std::uint16_t index1,
                               std::uint16_t index2) const noexcept {
    const std::int64_t place = kds::direct_place(t, index1, index2);
    if (place >= 0) {
      const std::uint32_t s = direct_slots[static_cast<std::size_t>(place)];
      return s == 0 ? nullptr : entries.data() + (s - 1);
    }
    return index.find(entries.data(), kds::plain_entry_key(table, index1, index2));
  }
  // Puts entry n where find looks for it, unless an entry at its address
  // is there already. Returns the entry number found at the address: n when
  // it went in. Throws std::bad_alloc (the index grows).
  std::uint32_t place(std::uint32_t n) {
    const std::uint64_t key = entries[n].address();
    if ((key >> 48) == 0) {
      const std::int64_t place =
          kds::direct_place(tables[kds::table_of(key)], static_cast<std::uint16_t>(key >> 16),
                            static_cast<std::uint16_t>(key));
      if (place >= 0) {
        std::uint32_t &slot = direct_slots[static_cast<std::size_t>(place)];
        if (slot == 0) slot = n + 1;
        return slot - 1;
      }
    }
    return index.insert(entries.data(), n);
  }

  // The entry's 104-byte record: its content, then 0xFF. One fixed-size
  // pass: the store always has room for a whole record behind an entry's
  // content (the loader and db_wrdtb make it), and the bytes past the
  // content are ORed with 0xFF by a mask that starts where the content ends.
  void copy_record(const kds::Entry &e, void *record) const noexcept {
    const std::uint8_t *src = content.data() + e.value;
    const std::uint8_t *mask = TAIL_MASK.data() + (kds::RECORD_SIZE - e.length());
    auto *out = static_cast<std::uint8_t *>(record);
    for (std::size_t i = 0; i < kds::RECORD_SIZE; ++i)
      out[i] = static_cast<std::uint8_t>(src[i] | mask[i]);
  }

  // 104 bytes 0x00, then 104 bytes 0xFF.
  static constexpr std::array<std::uint8_t, 2 *kds::RECORD_SIZE> TAIL_MASK = [] {
    std::array<std::uint8_t, 2 * kds::RECORD_SIZE> m{};
    for (std::size_t i = kds::RECORD_SIZE; i < m.size(); ++i) m[i] = 0xFF;
    return m;
  }();
};

#endif
