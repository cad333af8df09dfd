/*
** Value column: print_field reads one database entry and renders it by the
** rule of its table; the digit-string, number and amount writers it shares
** with the section printers.
*/
#ifndef KDS_VALUES_H
#define KDS_VALUES_H

#include <cstdint>

namespace kds {

/* Appends the rendered value of entry (index1, index2) of table_id. Returns 0
** when the entry cannot be read (nothing printed), otherwise the rule's
** result (usually the number of characters written). */
uint8_t print_field(uint16_t table_id, uint16_t index1, uint16_t index2);

/* Digit strings: two 4-bit digit codes per byte, high half first, code 15
** ends. The word form takes the low byte of each little-endian 16-bit word
** at src. dst must hold 2 * max characters. Both return the characters
** written. decode_digit_words reads at least one word. */
uint8_t decode_digit_words(const uint8_t *src, uint8_t max_words, uint8_t *dst);
uint8_t decode_digit_bytes(const uint8_t *src, uint8_t max_bytes, uint8_t *dst);
void print_entry_number(uint16_t index, uint8_t width, uint8_t align);
void format_hex(uint32_t value, uint8_t *dst, uint8_t n);

/* Numbers. Align 1: left-aligned (digits, then blanks); 0: right-aligned;
** anything else: blanks only. */
void put_number3(uint8_t value, uint8_t width, uint8_t align);
void put_number(uint16_t value, uint8_t width, uint8_t align, uint8_t digits);
/* Writes the decimal digits of value (at least one) and the byte `end` into
** dst, which must hold 11 bytes. */
void format_decimal(uint32_t value, uint8_t *dst, uint8_t end);
uint8_t find_byte(const uint8_t *src, uint8_t byte);
/* Appends the decimal digits of value (no leading zeros) to the line and
** returns how many. */
uint8_t put_decimal(uint32_t value);
uint16_t get_slot_port(uint16_t index);
void print_counter_value();
void format_amount(uint32_t value, uint32_t flag);

} // namespace kds

#endif
