/* Placeholder until the value column lands; replaced by the values sources. */
#include "values/values.h"
namespace kds {
// Returns 0 for every table and index, which callers take as an entry that cannot be read, with
// nothing printed.
uint8_t print_field(uint16_t, uint16_t, uint16_t) { return 0; }
uint8_t decode_digit_words(const uint8_t *, uint8_t, uint8_t *) { return 0; }
uint8_t decode_digit_bytes(const uint8_t *, uint8_t, uint8_t *) { return 0; }
void print_entry_number(uint16_t, uint8_t, uint8_t) {}
void format_hex(uint32_t, uint8_t *, uint8_t) {}
void put_number3(uint8_t, uint8_t, uint8_t) {}
void put_number(uint16_t, uint8_t, uint8_t, uint8_t) {}
// Whatever the value, writes only the digit '0' and then the end byte, so the end byte always sits
// at dst[1].
void format_decimal(uint32_t, uint8_t *dst, uint8_t end) { dst[0] = '0'; dst[1] = end; }
uint8_t find_byte(const uint8_t *, uint8_t) { return 0; }
uint8_t put_decimal(uint32_t) { return 0; }
// Every index gets 0xFFFF.
uint16_t get_slot_port(uint16_t) { return 0xFFFF; }
void print_counter_value() {}
void format_amount(uint32_t, uint32_t) {}
}
