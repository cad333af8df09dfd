/*
** The report library's view of the database access library: the imported
** calls, and the record buffer every read lands in.
**
** Every test of whether a read succeeded looks at the low 8 bits of the
** result only, for every table: a result of 256 is a failed read.
*/
#ifndef KDS_PLATFORM_DB_H
#define KDS_PLATFORM_DB_H

#include <cassert>
#include <cstdint>
#include <cstring>

#include "kds_db.h"

namespace kds {

constexpr uint16_t NO_INDEX = 0xFFFF;
constexpr uint16_t NONE16 = 0xFFFF; /* "not set" in a 16-bit field */
constexpr int RECORD_WORDS = KDS_RECORD_SIZE / 2;

/* One database record as the library's printers see it: 104 bytes, read as
** little-endian 16-bit words from byte 0. */
struct Record {
  uint8_t bytes[KDS_RECORD_SIZE];

  uint16_t word(int k) const {
    assert(k >= 0 && k < RECORD_WORDS);
    if (k < 0 || k >= RECORD_WORDS) return NONE16;
    return (uint16_t)(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  }
  uint8_t byte(int k) const {
    assert(k >= 0 && k < KDS_RECORD_SIZE);
    if (k < 0 || k >= KDS_RECORD_SIZE) return 0xFF;
    return bytes[k];
  }
  void set_word(int k, uint16_t v) {
    assert(k >= 0 && k < RECORD_WORDS);
    bytes[2 * k] = (uint8_t)(v & 0xFF);
    bytes[2 * k + 1] = (uint8_t)(v >> 8);
  }
  void fill(uint8_t b) { std::memset(bytes, b, sizeof bytes); }
};

/* The low 8 bits of a read's result: 0 is a failed read; for text and digit
** tables it is the length of the text or string. */
inline uint8_t read_result(uint32_t result) { return (uint8_t)(result & 0xFF); }
inline bool read_ok(uint32_t result) { return read_result(result) != 0; }

/* db_rddtb into a Record; returns the low 8 bits of the result. */
inline uint8_t read_record(uint16_t table_id, uint16_t index1, uint16_t index2, Record &rec) {
  return read_result(db_rddtb(table_id, index1, index2, rec.bytes));
}

} // namespace kds

#endif
