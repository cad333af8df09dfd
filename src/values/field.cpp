/*
** The field formatter: print_field reads one entry of a database table and
** appends its printed form by the rule that field_rules.def gives the
** TableId. Also the rules for word texts, the date and time, the keyed name,
** and the numbered and paired rows that print a label with their value.
*/
#include <array>
#include <cassert>

#include "items/cursor.h"
#include "items/notices.h"
#include "output/output.h"
#include "platform/db.h"
#include "texts/texts.h"
#include "values/rule_texts.h"
#include "values/rules.h"
#include "values/values.h"

namespace kds {

/* ---- The rule table (field_rules.def, expanded in rules.h) ---- */

constexpr uint16_t FIRST_RULED_TABLE = 4;
constexpr uint16_t LAST_RULED_TABLE = [] {
  uint16_t last = 0;
  for (const FieldRuleRow &row : field_rules)
    if (row.table_id > last) last = row.table_id;
  return last;
}();

/* Every row names a TableId from 4 on, and none is named twice. */
static constexpr bool rules_are_unique() {
  bool seen[LAST_RULED_TABLE + 1] = {};
  for (const FieldRuleRow &row : field_rules) {
    if (row.table_id < FIRST_RULED_TABLE || row.table_id > LAST_RULED_TABLE) return false;
    if (seen[row.table_id]) return false;
    seen[row.table_id] = true;
  }
  return true;
}
static_assert(rules_are_unique(), "field_rules.def: a TableId out of range or with two rules");

/* Row number + 1 of each TableId's rule, 0 for none. */
static constexpr auto rule_slots = [] {
  std::array<uint16_t, LAST_RULED_TABLE + 1> slots{};
  for (size_t k = 0; k < sizeof field_rules / sizeof field_rules[0]; k++)
    slots[field_rules[k].table_id] = (uint16_t)(k + 1);
  return slots;
}();

/* ---- The record buffers ---- */

/* Amounts (8, 74) and the keyed reads (83, 238) land in buffers of their own;
** every other entry in the ValueBuffer. */
enum class Buffer : uint8_t { VALUE, AMOUNT, KEYED };

struct BufferRow {
  uint16_t table_id;
  Buffer buffer;
};

static constexpr BufferRow private_buffers[] = {
    {8, Buffer::AMOUNT},
    {74, Buffer::AMOUNT},
    {83, Buffer::KEYED},
    {238, Buffer::KEYED},
};

static thread_local Record value_buffer;
static thread_local Record amount_buffer;
static thread_local Record keyed_buffer;

/* The buffer of each TableId up to the last private one. */
static constexpr uint16_t LAST_PRIVATE_TABLE = 238;
static constexpr auto buffer_of = [] {
  std::array<Buffer, LAST_PRIVATE_TABLE + 1> of{};
  for (const BufferRow &row : private_buffers) of[row.table_id] = row.buffer;
  return of;
}();
static_assert([] {
  for (const BufferRow &row : private_buffers)
    if (row.table_id > LAST_PRIVATE_TABLE) return false;
  return true;
}());

static Record &choose_buffer(uint16_t table_id) {
  if (table_id > LAST_PRIVATE_TABLE || buffer_of[table_id] == Buffer::VALUE) return value_buffer;
  if (buffer_of[table_id] == Buffer::AMOUNT) return amount_buffer;
  kds_keyed_record(keyed_buffer.bytes, listed_entry_number);
  return keyed_buffer;
}

uint8_t print_field(uint16_t table_id, uint16_t index1, uint16_t index2) {
  Record &rec = choose_buffer(table_id);
  uint8_t read = read_record(table_id, index1, index2, rec);
  if (read == 0) return 0;
  if (table_id >= rule_slots.size() || rule_slots[table_id] == 0) return read;
  const FieldRuleRow &row = field_rules[rule_slots[table_id] - 1];
  FieldCall call = {table_id, index1, index2, &rec, read, row.arg};
  return row.call(call);
}

/* ---- Limits ---- */

uint8_t words_from(int first, uint8_t n) {
  assert(first >= 0 && first <= RECORD_WORDS);
  int left = RECORD_WORDS - first;
  return n < left ? n : (uint8_t)left;
}

uint8_t bytes_from(int first, uint8_t n) {
  assert(first >= 0 && first <= KDS_RECORD_SIZE);
  int left = KDS_RECORD_SIZE - first;
  return n < left ? n : (uint8_t)left;
}

/* ---- Rules ---- */

uint8_t rule_nothing(const FieldCall &call) { return call.read_result; }

Notice field_notice(const FieldCall &call, NoticeKind kind) {
  Notice n = {};
  n.kind = kind;
  n.table = call.table_id;
  n.index1 = call.index1;
  n.index2 = call.index2;
  if (call.table_id <= LAST_PRIVATE_TABLE && buffer_of[call.table_id] == Buffer::KEYED) {
    n.keyed = true;
    n.index1 = listed_entry_number;
  }
  return n;
}

/* A word of a one-character-per-word text shows only its low byte. */
static void note_wide_word(const FieldCall &call, uint8_t place, uint16_t word) {
  Notice n = field_notice(call, NoticeKind::WIDE_WORD);
  n.word = word;
  n.word_place = place;
  note_now(n);
}

/* One character per word from word 0, at most the read result of them,
** ending at a word 0xFFFF or a low byte 0xFF. With `digits`, a low byte
** below 10 is written as its digit. */
static uint8_t put_word_text(const FieldCall &call, bool digits) {
  const Record &rec = *call.rec;
  uint8_t n = words_from(0, call.read_result);
  uint8_t count = 0;
  for (uint8_t k = 0; k < n; k++) {
    uint16_t w = rec.word(k);
    uint8_t c = (uint8_t)(w & 0xFF);
    if (w == NONE16 || c == 0xFF) break;
    if (w > 0xFF && notice_hook != nullptr) note_wide_word(call, k, w);
    put_image_char(digits && c < 10 ? (uint8_t)('0' + c) : c);
    count++;
  }
  return count;
}

uint8_t rule_word_text(const FieldCall &call) { return put_word_text(call, false); }

uint8_t rule_word_text_digits(const FieldCall &call) { return put_word_text(call, true); }

/* TableId 212: index 1 = 0 holds a number, 1..3 texts that end at a whole
** word 0xFFFF or 0. */
uint8_t rule_text_or_number(const FieldCall &call) {
  const Record &rec = *call.rec;
  if (call.index1 == 0) {
    put_two_digits((uint8_t)rec.word(0), NO_SEPARATOR, 1);
    return 2;
  }
  if (call.index1 > 3) return call.read_result;
  uint8_t n = words_from(0, call.read_result);
  uint8_t count = 0;
  for (uint8_t k = 0; k < n; k++) {
    uint16_t w = rec.word(k);
    if (w == NONE16 || w == 0) break;
    if (w > 0xFF && notice_hook != nullptr) note_wide_word(call, k, w);
    put_image_char((uint8_t)(w & 0xFF));
    count++;
  }
  return count;
}

uint8_t rule_date(const FieldCall &call) {
  const Record &rec = *call.rec;
  put_date((uint8_t)rec.word(0), (uint8_t)rec.word(1), (uint8_t)rec.word(2));
  return call.read_result;
}

/* Word 0 of the time entry is not printed. */
uint8_t rule_time(const FieldCall &call) {
  const Record &rec = *call.rec;
  put_time((uint8_t)rec.word(1), (uint8_t)rec.word(2), (uint8_t)rec.word(3));
  return call.read_result;
}

/* TableId 238: the entry number in three digits, a blank and the name from
** byte 6. The four characters in front of the name are not counted. */
uint8_t rule_keyed_name(const FieldCall &call) {
  const Record &rec = *call.rec;
  constexpr int NAME_BYTE = 6;
  uint8_t digits[DECIMAL_BUFFER];
  format_decimal(rec.word(0), digits, 0xFF);
  uint8_t n = find_byte(digits, 0xFF);
  if (n < 3) put_repeated('0', (unsigned)(3 - n));
  for (uint8_t k = 0; k < n; k++) put_char(digits[k]);
  put_char(' ');
  if (call.read_result == 1 && rec.byte(NAME_BYTE) == 0xFF) {
    put_spaces(17);
    return 17;
  }
  uint8_t limit = bytes_from(NAME_BYTE, call.read_result);
  uint8_t count = 0;
  for (; count < limit; count++) {
    uint8_t c = rec.byte(NAME_BYTE + count);
    if (c == 0xFF) break;
    put_image_char(c);
  }
  return count;
}

/* The label and the 8-bit position number that open a numbered row. */
static void put_numbered_label(uint16_t text_id, uint8_t width, uint16_t index1) {
  print_text_padded(text_id, width);
  put_number3((uint8_t)(index1 + 1), 3, 1);
  put_spaces(3);
}

uint8_t rule_numbered_switch(const FieldCall &call) {
  put_numbered_label(SWITCH_ROW_TEXT, SWITCH_ROW_WIDTH, call.index1);
  uint16_t value = call.rec->word(0);
  for (const ValueText &t : switch_texts)
    if (t.value == value) print_text(t.text_id);
  return call.read_result;
}

uint8_t rule_numbered_digits(const FieldCall &call) {
  put_numbered_label(POSITION_ROW_TEXT, POSITION_ROW_WIDTH, call.index1);
  if (call.rec->word(0) == 0x00FF) {
    put_char('-');
    return call.read_result;
  }
  uint8_t text[2 * 10];
  uint8_t n = decode_digit_words(call.rec->bytes, 10, text);
  for (uint8_t k = 0; k < n; k++) put_char(text[k]);
  return n;
}

/* get_slot_port's 0xFFFF shows as the number 65535 here. */
uint8_t rule_numbered_slot_port(const FieldCall &call) {
  put_numbered_label(POSITION_ROW_TEXT, POSITION_ROW_WIDTH, call.index1);
  uint16_t value = call.rec->word(0);
  if (value == NONE16)
    put_char('-');
  else
    put_number(get_slot_port(value), 5, 1, 5);
  return call.read_result;
}

/* TableId 669: three columns of 40, the position and words 0 and 1. */
uint8_t rule_pair_row(const FieldCall &call) {
  put_number3((uint8_t)(call.index1 + 1), 40, 1);
  for (int k = 0; k < 2; k++) {
    uint16_t w = call.rec->word(k);
    if (w == NONE16) {
      put_char('-');
      put_spaces(39);
    } else {
      put_number(w, 40, 1, 3);
    }
  }
  return call.read_result;
}

/* TableIds 516 and 517: a digit, the text chosen by word 1 in 18 columns and
** the mark character of word 2. */

uint8_t rule_digit_text_mark(const FieldCall &call) {
  const Record &rec = *call.rec;
  put_char(digit_char((uint8_t)rec.word(0)));
  put_spaces(17);
  uint16_t kind = rec.word(1);
  bool written = false;
  for (const ValueText &m : mark_texts) {
    if (m.value != kind) continue;
    print_text_padded(m.text_id, MARK_TEXT_WIDTH);
    written = true;
  }
  if (!written) put_spaces(MARK_TEXT_WIDTH);
  if (rec.word(2) != 0x00FF) {
    if (rec.word(2) > 0xFF && notice_hook != nullptr) note_wide_word(call, 2, rec.word(2));
    put_image_char((uint8_t)rec.word(2));
  }
  return call.read_result;
}

} // namespace kds
