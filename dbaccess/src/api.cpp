// The C entry points of the database access library. Reads go to the image
// the calling thread selected with set_db_ptr (each thread has its own
// selection); nothing here throws past the C boundary (loads and writes catch
// everything, reads cannot fail by exception).
#include "kds_db.h"

#include "image.h"
#include "loader.h"

#include <cstring>
#include <new>

#if defined(__GNUC__) || defined(__clang__)
#define KDS_NOINLINE __attribute__((noinline))
#else
#define KDS_NOINLINE
#endif

namespace {

thread_local kds_image *selected = nullptr;

kds_image *current() noexcept { return selected; }

std::uint16_t low16(std::uint32_t v) noexcept { return static_cast<std::uint16_t>(v & 0xFFFF); }
std::uint8_t low8(std::uint32_t v) noexcept { return static_cast<std::uint8_t>(v & 0xFF); }

void put_word(void *buffer, std::size_t word, std::uint16_t value) noexcept {
  auto *bytes = static_cast<unsigned char *>(buffer);
  bytes[2 * word] = static_cast<unsigned char>(value & 0xFF);
  bytes[2 * word + 1] = static_cast<unsigned char>(value >> 8);
}

std::uint16_t get_word(const void *buffer, std::size_t word) noexcept {
  const auto *bytes = static_cast<const unsigned char *>(buffer);
  return static_cast<std::uint16_t>(bytes[2 * word] | (bytes[2 * word + 1] << 8));
}

// The read log, when it is on (kds_image_log_reads); one test when it is off.
// Table reads are noted by read_logged.
void note_port(const kds_image *image, std::uint64_t key) noexcept {
  if (image->read_log) [[unlikely]] {
    try {
      image->read_log->ports_found.insert(key);
    } catch (...) { image->read_log->incomplete = true; }
  }
}

void put_error(char *error_text, std::size_t error_size, const char *message) noexcept {
  if (error_text == nullptr || error_size == 0) return;
  std::size_t length = std::strlen(message);
  if (length >= error_size) {
    length = error_size - 1;
    // Do not leave half a UTF-8 character at the cut.
    while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(error_text, message, length);
  error_text[length] = '\0';
}

// The entry a read asks for, or null. A plain table's read stays here; the
// rarer keyed read is a call of its own, so that the common one needs few
// registers.
KDS_NOINLINE const kds::Entry *find_keyed(const kds_image *image, std::uint16_t table,
                                          std::uint16_t index1, std::uint16_t index2,
                                          const void *record) noexcept {
  // Only the keyed read (no indices) reaches a keyed table; the key comes
  // from the caller's buffer.
  if (index1 != kds::NO_INDEX || index2 != kds::NO_INDEX) return nullptr;
  if (get_word(record, 1) != KDS_KEYED_MARK) return nullptr;
  return image->find(kds::keyed_entry_key(table, get_word(record, 0)));
}

inline const kds::Entry *find_entry(const kds_image *image, std::uint16_t table,
                                    std::uint16_t index1, std::uint16_t index2,
                                    const void *record) noexcept {
  const kds::TableInfo &info = image->tables[table];
  switch (static_cast<kds::TableKind>(info.kind)) {
  case kds::TableKind::plain: return image->find_plain(info, table, index1, index2);
  case kds::TableKind::keyed: return find_keyed(image, table, index1, index2, record);
  case kds::TableKind::none: break;
  }
  return nullptr;
}

// db_rddtb while the read log is on: the same read, noted.
KDS_NOINLINE std::uint32_t read_logged(const kds_image *image, std::uint32_t table_id,
                                       std::uint32_t index1, std::uint32_t index2,
                                       void *record) noexcept {
  const std::uint16_t table = low16(table_id);
  kds::ReadLog &log = *image->read_log;
  log.tables_asked[table] = true;
  const kds::Entry *entry = find_entry(image, table, low16(index1), low16(index2), record);
  if (entry == nullptr) return 0;
  try {
    log.record_read(static_cast<std::uint32_t>(entry - image->entries.data()));
  } catch (...) {
    // Out of memory for the log: the read itself still answers, and the
    // list of items says that the log is incomplete.
    log.incomplete = true;
  }
  image->copy_record(*entry, record);
  return entry->result;
}

template <typename Load>
kds_image *guarded_load(Load load, char *error_text, std::size_t error_size) noexcept {
  try {
    kds_image *image = load().release();
    put_error(error_text, error_size, "");
    return image;
  } catch (const kds::LoadError &e) {
    put_error(error_text, error_size, e.what());
  } catch (const std::bad_alloc &) {
    put_error(error_text, error_size, "out of memory while loading the image");
  } catch (...) { put_error(error_text, error_size, "internal error while loading the image"); }
  return nullptr;
}

} // namespace

extern "C" {

int set_db_ptr(const void *image) {
  // Images come from kds_image_load/parse, which hand out non-const objects;
  // db_wrdtb writes through this pointer.
  selected = static_cast<kds_image *>(const_cast<void *>(image));
  return 1;
}

uint32_t db_rddtb(uint32_t table_id, uint32_t index1, uint32_t index2, void *record) {
  const kds_image *image = current();
  if (image == nullptr || record == nullptr) return 0;
  if (image->read_log) [[unlikely]]
    return read_logged(image, table_id, index1, index2, record);
  const kds::Entry *entry =
      find_entry(image, low16(table_id), low16(index1), low16(index2), record);
  if (entry == nullptr) return 0;
  image->copy_record(*entry, record);
  return entry->result;
}

uint32_t db_wrdtb(uint32_t table_id, uint32_t index1, uint32_t index2, const void *record) {
  kds_image *image = current();
  if (image == nullptr || record == nullptr) return 0;
  const std::uint16_t table = low16(table_id);
  auto &kind = image->tables[table].kind;
  if (static_cast<kds::TableKind>(kind) == kds::TableKind::keyed) return 0;
  try {
    const std::uint64_t key = kds::plain_entry_key(table, low16(index1), low16(index2));
    const kds::Entry *found = image->find(key);
    // A record of fewer than 104 given bytes gets a whole record of its own
    // at the end of the byte store (whose offsets are 32 bits).
    const bool needs_room = found == nullptr || found->length() < kds::RECORD_SIZE;
    if (needs_room && image->content.size() + kds::RECORD_SIZE > 0xFFFFFFFFu) return 0;
    if (needs_room) image->content.make_room(kds::RECORD_SIZE);
    const auto offset = static_cast<std::uint32_t>(image->content.size());
    constexpr std::uint64_t WHOLE = std::uint64_t{kds::RECORD_SIZE} << 56;
    if (found == nullptr) {
      // Room everywhere first, so that a failure leaves the image as it was.
      image->entries.make_room(1);
      const auto n = static_cast<std::uint32_t>(image->entries.size());
      image->entries.push_back(kds::Entry{key | WHOLE, 1, offset});
      try {
        image->place(n);
      } catch (...) {
        image->entries.shrink_by(1);
        throw;
      }
      image->content.grow_by(kds::RECORD_SIZE);
    } else if (needs_room) {
      kds::Entry &e = image->entries[static_cast<std::size_t>(found - image->entries.data())];
      e.key = e.address() | WHOLE;
      e.value = offset;
      image->content.grow_by(kds::RECORD_SIZE);
    }
    const kds::Entry *entry = image->find(key);
    std::memcpy(image->content.data() + entry->value, record, kds::RECORD_SIZE);
    kind = static_cast<std::uint8_t>(kds::TableKind::plain);
    return 1;
  } catch (...) { return 0; }
}

uint32_t db_rddtb_country_code(void) {
  const kds_image *image = current();
  return image == nullptr ? 0 : image->country_code;
}

uint32_t db_rddtb_device_typ(uint32_t device) {
  const kds_image *image = current();
  if (image == nullptr) return 0xFF;
  if (image->read_log) [[unlikely]]
    image->read_log->devices_asked[low16(device)] = true;
  return image->device_type(low16(device));
}

uint32_t db_calc_phy_to_log_port(uint32_t slot, uint32_t port, uint32_t subport, void *record) {
  if (record == nullptr) return 0;
  const kds_image *image = current();
  const std::uint64_t key = kds::logical_port_key(low8(slot), low8(port), low8(subport));
  const kds::Entry *answer = image == nullptr ? nullptr : image->find(key);
  if (answer == nullptr) {
    put_word(record, 0, 0xFFFF);
    put_word(record, 1, 0xFFFF);
    return 0;
  }
  note_port(image, key);
  put_word(record, 0, static_cast<std::uint16_t>(answer->value & 0xFFFF));
  put_word(record, 1, static_cast<std::uint16_t>(answer->value >> 16));
  return answer->result;
}

uint32_t db_calc_slot_relport_phyport(uint32_t slot, uint32_t relport, void *record) {
  if (record == nullptr) return 0;
  const kds_image *image = current();
  const std::uint64_t key = kds::physical_port_key(low8(slot), low8(relport));
  const kds::Entry *answer = image == nullptr ? nullptr : image->find(key);
  if (answer == nullptr) {
    put_word(record, 0, 0xFFFF);
    return 0;
  }
  note_port(image, key);
  put_word(record, 0, static_cast<std::uint16_t>(answer->value));
  return 1;
}

kds_image *kds_image_load(const char *path, char *error_text, size_t error_size) {
  return guarded_load([&] { return kds::load_image_file(path); }, error_text, error_size);
}

kds_image *kds_image_parse(const char *json, size_t length, const char *name, char *error_text,
                           size_t error_size) {
  return guarded_load([&] { return kds::parse_image(json, length, kds::printable_name(name)); },
                      error_text, error_size);
}

kds_image *kds_image_parse_terminated(const char *json, size_t length, const char *name,
                                      char *error_text, size_t error_size) {
  return guarded_load(
      [&] { return kds::parse_terminated_image(json, length, kds::printable_name(name)); },
      error_text, error_size);
}

void kds_image_free(kds_image *image) {
  if (image == nullptr) return;
  if (selected == image) selected = nullptr;
  delete image;
}

} // extern "C"
