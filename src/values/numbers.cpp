/*
** Numbers and amounts: the decimal writers that print_field and the section
** printers share, the slot and port number of a port entry, the counters of
** tables 72 and 250, the charge amounts with their currency scaling, and the
** rules of print_field that print small numbers.
*/
#include <cassert>

#include "items/cursor.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "platform/boards.h"
#include "texts/texts.h"
#include "values/rule_texts.h"
#include "values/small_numbers.h"
#include "values/values.h"

namespace kds {

/* ---- Decimal writers ---- */

static constexpr uint32_t powers_of_ten[] = {1, 10, 100, 1000, 10000};

/* The last `digits` decimal digits of value without leading zeros (at least
** one), aligned in `width` columns by `align`. */
static void put_aligned(uint32_t value, uint8_t digits, uint8_t width, uint8_t align) {
  assert(digits >= 1 && digits <= 5);
  if (align != 0 && align != 1) {
    put_spaces(width);
    return;
  }
  uint8_t text[5];
  uint8_t n = 0;
  for (int k = digits - 1; k >= 0; k--) {
    uint8_t d = (uint8_t)(value / powers_of_ten[k] % 10);
    if (n == 0 && d == 0 && k > 0) continue; /* a leading zero */
    text[n++] = (uint8_t)('0' + d);
  }
  uint8_t blanks = width > n ? (uint8_t)(width - n) : 0;
  if (align == 0) put_spaces(blanks);
  for (uint8_t k = 0; k < n; k++) put_char(text[k]);
  if (align == 1) put_spaces(blanks);
}

void put_number3(uint8_t value, uint8_t width, uint8_t align) {
  put_aligned(value, 3, width, align);
}

/* The value modulo 10 to the power `digits`: with no digits that is 0, which
** still shows as its one digit "0". */
void put_number(uint16_t value, uint8_t width, uint8_t align, uint8_t digits) {
  if (digits > 5) digits = 5;
  if (digits == 0) {
    value = 0;
    digits = 1;
  }
  put_aligned(value, digits, width, align);
}

void format_decimal(uint32_t value, uint8_t *dst, uint8_t end) {
  uint8_t reversed[DECIMAL_BUFFER - 1];
  uint8_t n = 0;
  do {
    reversed[n++] = (uint8_t)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (uint8_t k = 0; k < n; k++) dst[k] = reversed[n - 1 - k];
  dst[n] = end;
}

/* Looks no further than the bytes format_decimal writes; DECIMAL_BUFFER when
** the byte is not there. */
uint8_t find_byte(const uint8_t *src, uint8_t byte) {
  uint8_t k = 0;
  while (k < DECIMAL_BUFFER && src[k] != byte) k++;
  return k;
}

uint8_t put_decimal(uint32_t value) {
  uint8_t text[DECIMAL_BUFFER];
  format_decimal(value, text, 0xFF);
  uint8_t n = find_byte(text, 0xFF);
  for (uint8_t k = 0; k < n; k++) put_char(text[k]);
  return n;
}

/* ---- Slots and ports ---- */

uint16_t get_slot_port(uint16_t index) {
  Record port;
  if (read_record(SLOT_PORTS_TABLE, index, NO_INDEX, port) == 0 || port.word(0) == NONE16)
    return NONE16;
  uint8_t slot = (uint8_t)port.word(0), a = (uint8_t)port.word(1), b = (uint8_t)port.word(2);
  Record board;
  if (read_record(BOARD_TYPES_TABLE, slot, NO_INDEX, board) == 0) return NONE16;
  boards::SlotPortForm form = boards::SlotPortForm::A;
  for (const boards::BoardPortForm &f : boards::board_port_forms)
    if (f.board_type == board.word(0)) form = f.form;
  uint16_t number = a;
  if (form == boards::SlotPortForm::A_TWICE_PLUS_B) number = (uint16_t)(a * 2 + (b == 1 ? 1 : 0));
  if (form == boards::SlotPortForm::B) number = b;
  return (uint16_t)(slot * 100 + number + 1);
}

/* ---- Counters ---- */

/* The table whose counter an ItemCode prints: counter_tables (values.h). */
void print_counter_value() {
  uint16_t code = current_item_code();
  for (const CounterTable &c : counter_tables) {
    if (c.item_code != code) continue;
    Record rec;
    if (read_record(c.table_id, list_cursor.current, NO_INDEX, rec) == 0) return;
    /* At most 5 digits, none before the first nonzero one: 0 prints nothing. */
    uint16_t value = rec.word(0);
    bool started = false;
    for (int k = 4; k >= 0; k--) {
      uint8_t d = (uint8_t)(value / powers_of_ten[k] % 10);
      if (d != 0) started = true;
      if (started) put_char((uint8_t)('0' + d));
    }
    return;
  }
}

/* ---- Amounts ---- */

constexpr uint8_t AMOUNT_WIDTH = 11;

/* Scaling of the stored amount by the decimal places of table 750:
** (value * multiply + add) / divide. */
struct AmountScale {
  uint8_t flag;      /* the decimals flag of table 72 */
  uint16_t decimals; /* word 0 of table 750 */
  uint32_t multiply, add, divide;
};

static constexpr AmountScale amount_scales[] = {
    {1, 3, 1, 5, 10},     {1, 1, 10, 0, 1},   {1, 0, 100, 0, 1},
    {0, 3, 1, 500, 1000}, {0, 2, 1, 50, 100}, {0, 1, 1, 5, 10},
    /* any other pair: unscaled */
};

static uint8_t decimal_separator() {
  uint8_t text[2];
  return get_text(DECIMAL_SEPARATOR_TEXT, text, 1) == 1 ? text[0] : ',';
}

/* 11 characters: the digits right-aligned, with flag 1 the separator before
** the last two. A value too large for its digit positions fills the field
** with '*'. A flag other than 0 and 1 counts as 0. */
void format_amount(uint32_t value, uint32_t flag) {
  if (flag != 1) flag = 0;
  uint64_t v = value;
  Record rec;
  if (read_record(AMOUNT_DECIMALS_TABLE, NO_INDEX, NO_INDEX, rec) != 0 && rec.byte(0) != 0xFF) {
    for (const AmountScale &s : amount_scales)
      if (s.flag == flag && s.decimals == rec.word(0)) v = (v * s.multiply + s.add) / s.divide;
  }
  int positions = flag == 1 ? 10 : 11;
  int always_shown = flag == 1 ? 2 : 0; /* this position and those right of it show */
  uint64_t limit = 1;
  for (int k = 0; k < positions; k++) limit *= 10;

  uint8_t out[AMOUNT_WIDTH];
  uint8_t n = 0;
  if (v >= limit) {
    for (; n < AMOUNT_WIDTH; n++) out[n] = '*';
  } else {
    bool started = false;
    uint64_t power = limit / 10;
    for (int k = positions - 1; k >= 0; k--, power /= 10) {
      uint8_t d = (uint8_t)(v / power % 10);
      if (d != 0 || k <= always_shown) started = true;
      out[n++] = started ? (uint8_t)('0' + d) : ' ';
      if (flag == 1 && k == 2) out[n++] = decimal_separator();
    }
  }
  assert(n == AMOUNT_WIDTH);
  for (uint8_t k = 0; k < n; k++) put_char(out[k]);
}

/* The decimals flag: a 32-bit number at byte 2 of table 72's entry 0. */
static uint32_t decimals_flag() {
  Record rec;
  if (read_record(DECIMALS_FLAG_TABLE, 0, NO_INDEX, rec) == 0) return 0;
  return (uint32_t)rec.byte(2) | (uint32_t)rec.byte(3) << 8 | (uint32_t)rec.byte(4) << 16 |
         (uint32_t)rec.byte(5) << 24;
}

/* TableIds 8 and 74: the amount at byte 0 in 11 columns and a blank. */
uint8_t rule_amount(const FieldCall &call) {
  const Record &rec = *call.rec;
  uint32_t flag = decimals_flag();
  uint32_t amount = (uint32_t)rec.byte(0) | (uint32_t)rec.byte(1) << 8 |
                    (uint32_t)rec.byte(2) << 16 | (uint32_t)rec.byte(3) << 24;
  if (amount == 0) {
    /* The ',' here is the character itself, not text 416. */
    const char *zero = flag == 1 ? "       0,00" : "         00";
    for (int k = 0; k < AMOUNT_WIDTH; k++) put_char((uint8_t)zero[k]);
  } else {
    format_amount(amount, flag);
  }
  put_char(' ');
  return call.read_result;
}

/* ---- Rules ---- */

uint8_t rule_counter(const FieldCall &call) {
  print_counter_value();
  return call.read_result;
}

/* TableIds 4 and 78: the first byte of eight sub-entries of table 57, in 32
** columns. */
uint8_t rule_sub_entry_pairs(const FieldCall &call) {
  uint16_t value = call.rec->word(0);
  for (uint16_t k = 0; k < 8; k++) {
    Record sub;
    if (read_record(SUB_ENTRIES_TABLE, value, k, sub) != 0) {
      put_two_digits(sub.byte(0), NO_SEPARATOR, 0);
    } else {
      put_char('-');
      put_char('-');
    }
    put_spaces(2);
  }
  return call.read_result;
}

static uint8_t result_of(int result, uint8_t read_result) {
  return result == READ ? read_result : (uint8_t)result;
}

uint8_t rule_small_number(const FieldCall &call) {
  assert(call.arg < SMALL_NUMBER_FORMS);
  const SmallNumberRow &row = small_numbers[call.arg];
  uint16_t value = call.rec->word(0);
  bool none = (row.test != NoneTest::NEVER && value == NONE16) ||
              (row.test == NoneTest::NONE_OR_ONE && value == 1);
  if (none) {
    for (const char *p = row.none_text; *p; p++) put_char((uint8_t)*p);
    return result_of(row.none_result, call.read_result);
  }
  uint8_t v = (uint8_t)(value + row.add);
  if (row.digits == Digits::ONE)
    put_char(digit_char(v));
  else
    put_two_digits(v, NO_SEPARATOR, row.digits == Digits::TWO_ZERO ? 1 : 0);
  return result_of(row.result, call.read_result);
}

/* TableId 352: the low bytes of words 0 and 1, or "-". */
uint8_t rule_two_pairs(const FieldCall &call) {
  const Record &rec = *call.rec;
  if (rec.word(0) == NONE16) {
    put_char('-');
    return 1;
  }
  put_two_digits((uint8_t)rec.word(0), NO_SEPARATOR, 1);
  put_two_digits((uint8_t)rec.word(1), NO_SEPARATOR, 1);
  return 4;
}

/* A four-digit number as its hundreds and its units, two digits each. */
static void put_four_digits(uint16_t value) {
  put_two_digits((uint8_t)(value / 100), NO_SEPARATOR, 1);
  put_two_digits((uint8_t)(value % 100), NO_SEPARATOR, 1);
}

static void put_four_dashes() { put_repeated('-', 4); }

/* TableIds 395 and 396: a time of day, 930 reads "0930". */
uint8_t rule_four_digits(const FieldCall &call) {
  uint16_t value = call.rec->word(0);
  if (value == NONE16)
    put_four_dashes();
  else
    put_four_digits(value);
  return call.read_result;
}

uint8_t rule_slot_port_digits(const FieldCall &call) {
  uint16_t p = get_slot_port(call.rec->word(0));
  if (p == NONE16) {
    put_four_dashes();
    return 0;
  }
  put_four_digits(p);
  return 4;
}

uint8_t rule_low_byte_decimal(const FieldCall &call) {
  return put_decimal((uint8_t)call.rec->word(0));
}

/* TableId 513: value + 1 right-aligned in 3 columns; a longer number shows
** its first 3 digits but counts all of them. */
uint8_t rule_number_plus_one(const FieldCall &call) {
  uint16_t value = call.rec->word(0);
  if (value == NONE16) return 0;
  uint8_t text[DECIMAL_BUFFER];
  format_decimal((uint32_t)value + 1, text, 0xFF);
  uint8_t n = find_byte(text, 0xFF);
  if (n < 3) put_spaces((uint8_t)(3 - n));
  for (uint8_t k = 0; k < n && k < 3; k++) put_char(text[k]);
  return n;
}

} // namespace kds
