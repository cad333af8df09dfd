/*
** Value column: print_field reads one database entry and renders it by the
** rule of its table; the digit-string, number and amount writers it shares
** with the section printers.
*/
#ifndef KDS_VALUES_H
#define KDS_VALUES_H

#include <cstdint>

#include "items/notices.h" /* Notice, NoticeKind */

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

/* Bytes that format_decimal writes at most: ten digits and the end byte.
** find_byte looks no further than this. */
constexpr int DECIMAL_BUFFER = 11;

/*
** The rules of print_field, shared by the value column's sources. A rule gets
** the entry as read and returns print_field's result; field_rules.def assigns
** each TableId its rule and the rule's argument.
*/
struct Record;

/* The forms of rule_small_number (small_number_forms.def, numbers.cpp). */
enum SmallNumberForm : uint16_t {
#define SMALL_NUMBER_FORM(name, test, none, none_result, add, digits, result, what) name,
#include "values/small_number_forms.def"
  SMALL_NUMBER_FORMS
};

/* The value-to-text maps (value_text_maps.def). */
enum ValueTextMapId : uint16_t {
#define VALUE_TEXTS(name, writer, width, text_result, other, other_text, other_result, ...) name,
#include "values/value_text_maps.def"
  VALUE_TEXT_MAPS
};

/* TableIds 72 and 250: the table whose counter an ItemCode prints. */
struct CounterTable {
  uint16_t item_code;
  uint16_t table_id;
};

inline constexpr CounterTable counter_tables[] = {
    {8, 72},
    {11, 250},
};

struct FieldCall {
  uint16_t table_id;
  uint16_t index1;
  uint16_t index2;
  const Record *rec;   /* the entry as read, 104 bytes */
  uint8_t read_result; /* low 8 bits of the read's result, never 0 here */
  uint16_t arg;        /* the rule's argument from field_rules.def */
};

using FieldRule = uint8_t (*)(const FieldCall &call);

/* A notice about the entry of a field call: its table and indices, or its
** key when the table is read by key. */
Notice field_notice(const FieldCall &call, NoticeKind kind);

/* Words of the record left from word `first`, and the limit `n` cut to them:
** no rule reads beyond the record, whatever the read result says. */
uint8_t words_from(int first, uint8_t n);
uint8_t bytes_from(int first, uint8_t n);

/* The rules, one per row of rules.def: rule_nothing, rule_word_text, ... */
#define RULE(name, texts, what, example) uint8_t rule_##name(const FieldCall &call);
#include "values/rules.def"

} // namespace kds

#endif
