/*
** Digit strings and call numbers: the packed form of dialled numbers (two
** 4-bit digit codes a byte, high half first, code 15 ending), the call number
** that table 56 holds for an entry, and the rules of print_field that print
** digit strings, destinations and hexadecimal codes.
*/
#include <cassert>

#include "items/notices.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "texts/texts.h"
#include "values/rule_texts.h"
#include "values/values.h"

namespace kds {

constexpr uint8_t END_CODE = 15;
constexpr uint8_t TEXT_CODE = 13;     /* one character from text 417 */
constexpr uint8_t NO_CODE_TEXT = '?'; /* when text 417 is empty */

/* Characters of the codes 0..14; code 13 is looked up in the texts. */
static constexpr uint8_t code_chars[15] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '*', '#', 0, ' ',
};

static uint8_t code_char(uint8_t code) {
  assert(code < END_CODE);
  if (code != TEXT_CODE) return code_chars[code];
  uint8_t text[2];
  return get_text(CODE_TEXT_ID, text, 1) == 1 ? text[0] : NO_CODE_TEXT;
}

/* Decodes n digit bytes found `stride` bytes apart. */
static uint8_t decode_digits(const uint8_t *src, uint8_t n, int stride, uint8_t *dst) {
  uint8_t count = 0;
  for (uint8_t i = 0; i < n; i++) {
    uint8_t b = src[i * stride];
    uint8_t high = (uint8_t)(b >> 4), low = (uint8_t)(b & 0x0F);
    if (high == END_CODE) break;
    dst[count++] = code_char(high);
    if (low == END_CODE) break;
    dst[count++] = code_char(low);
  }
  return count;
}

uint8_t decode_digit_words(const uint8_t *src, uint8_t max_words, uint8_t *dst) {
  /* A maximum of 0 still reads the first word. */
  return decode_digits(src, max_words == 0 ? 1 : max_words, 2, dst);
}

uint8_t decode_digit_bytes(const uint8_t *src, uint8_t max_bytes, uint8_t *dst) {
  return decode_digits(src, max_bytes, 1, dst);
}

/* Appends the characters of a decoded string; returns their count. */
static uint8_t put_decoded(const uint8_t *text, uint8_t n) {
  for (uint8_t k = 0; k < n; k++) put_char(text[k]);
  return n;
}

/* A byte of 10 to 99 whose low half is a code 10..14 reads, written in
** decimal, as two digits, but prints as a digit and a 0, *, #, text
** character or blank: the call number was most likely written in decimal
** where each half of a byte is one digit code. The first such byte before
** the end code is told to check. */
static void note_decimal_digits(const Record &rec, uint16_t index, uint8_t words) {
  for (uint8_t k = 0; k < words; k++) {
    uint8_t b = rec.bytes[2 * k];
    uint8_t high = (uint8_t)(b >> 4), low = (uint8_t)(b & 0x0F);
    if (high == END_CODE || low == END_CODE) return;
    if (b < 10 || b > 99 || low < 10) continue;
    Notice n = {};
    n.kind = NoticeKind::DECIMAL_DIGITS;
    n.table = CALL_NUMBERS_TABLE;
    n.index1 = index;
    n.index2 = NO_INDEX;
    n.word = b;
    n.word_place = k;
    note_now(n);
    return;
  }
}

void print_entry_number(uint16_t index, uint8_t width, uint8_t align) {
  Record rec;
  uint8_t text[2 * RECORD_WORDS];
  uint8_t c = 0;
  uint8_t n = read_record(CALL_NUMBERS_TABLE, index, NO_INDEX, rec);
  if (n != 0) {
    /* n + 1 words as an 8-bit count, but never beyond the record. */
    uint8_t words = (uint8_t)(n + 1);
    c = decode_digit_words(rec.bytes, words == 0 ? 0 : words_from(0, words), text);
    if (notice_hook != nullptr)
      note_decimal_digits(rec, index, words == 0 ? 1 : words_from(0, words));
  }
  if (c > width) {
    if (notice_hook != nullptr) {
      Notice cut = {};
      cut.kind = NoticeKind::CALL_NUMBER_CUT;
      cut.table = CALL_NUMBERS_TABLE;
      cut.index1 = index;
      cut.index2 = NO_INDEX;
      cut.length = c;
      cut.width = width;
      note_now(cut);
    }
    c = width;
  }
  if (align == 1) {
    put_decoded(text, c);
    put_spaces((uint8_t)(width - c));
  } else if (align == 0) {
    put_spaces((uint8_t)(width - c));
    put_decoded(text, c);
  }
}

void format_hex(uint32_t value, uint8_t *dst, uint8_t n) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  if (n > 8) return;
  for (uint8_t k = 0; k < n; k++) dst[k] = (uint8_t)hex_digits[(value >> (4 * (n - 1 - k))) & 0xF];
}

/* ---- Rules ---- */

/* The entry's digit string from word 0: arg words at most, or the read
** result when arg is 0. */
uint8_t rule_digit_words(const FieldCall &call) {
  uint8_t text[2 * RECORD_WORDS];
  uint8_t max = call.arg != 0 ? (uint8_t)call.arg : call.read_result;
  return put_decoded(text, decode_digit_words(call.rec->bytes, words_from(0, max), text));
}

uint8_t rule_call_number(const FieldCall &call) {
  uint16_t value = call.rec->word(0);
  if (value == NONE16)
    put_repeated('-', 6);
  else
    print_entry_number(value, 6, 1);
  return 6;
}

uint8_t rule_call_number_any(const FieldCall &call) {
  print_entry_number(call.rec->word(0), 6, 1);
  return call.read_result;
}

/* TableId 83: the keyed entry's digits from byte 6, padded to 39 columns. */
uint8_t rule_keyed_digits(const FieldCall &call) {
  constexpr int DIGITS_BYTE = 6;
  constexpr uint8_t COLUMN = 39;
  const Record &rec = *call.rec;
  if (rec.byte(DIGITS_BYTE) == 0xFF) return call.read_result;
  uint8_t text[2 * KDS_RECORD_SIZE];
  uint8_t c =
      decode_digit_bytes(rec.bytes + DIGITS_BYTE, bytes_from(DIGITS_BYTE, call.read_result), text);
  put_decoded(text, c);
  if (c < COLUMN) put_spaces((uint8_t)(COLUMN - c));
  return c;
}

/* TableId 149: word 17 says whether word 18 names a call number or words 19
** on hold the digits themselves. */
uint8_t rule_call_or_digits(const FieldCall &call) {
  const Record &rec = *call.rec;
  uint16_t kind = rec.word(17);
  if (kind == 0) {
    print_entry_number(rec.word(18), 6, 1);
    put_spaces(18);
    return 24;
  }
  if (kind != 1) return 0;
  uint8_t text[2 * 12];
  return put_decoded(text, decode_digit_words(rec.bytes + 2 * 19, words_from(19, 12), text));
}

/* TableIds 302 and 304: the first present sub-entry 0..9 of table 96 at the
** value is the prefix; the entry's own digits follow from word 1. */
uint8_t rule_prefix_digits(const FieldCall &call) {
  const Record &rec = *call.rec;
  uint16_t value = rec.word(0);
  if ((value & 0xFF) == 0xFF) {
    put_char('-');
    return 1;
  }
  Record prefix;
  bool found = false;
  for (uint16_t k = 0; k < 10 && !found; k++)
    found = read_record(PREFIXES_TABLE, value, k, prefix) != 0 && prefix.byte(0) != 0xFF;
  if (!found) return call.read_result;
  uint8_t text[2 * RECORD_WORDS];
  uint8_t n = put_decoded(text, decode_digit_words(prefix.bytes, 4, text));
  n = (uint8_t)(n + put_decoded(text, decode_digit_words(rec.bytes + 2,
                                                         words_from(1, call.read_result), text)));
  return n;
}

/* TableId 120, index 2 = 4: a two-digit number. */
static uint8_t destination_number(uint16_t value) {
  if (value == NONE16) return 0;
  put_two_digits((uint8_t)value, NO_SEPARATOR, 0);
  return 2;
}

/* Index 2 = 5: a call number, or "*1" to "*4" for 84..87. */
static uint8_t destination_star(uint16_t value) {
  if (value < 79) {
    print_entry_number(value, 6, 1);
    return 6;
  }
  if (value >= 84 && value <= 87) {
    put_char('*');
    put_char(digit_char((uint8_t)(value - 83)));
    return 2;
  }
  return 0;
}

/* Index 2 = 6: a text (rule_texts.h). */
static uint8_t destination_text(uint16_t value, uint8_t read_result) {
  for (const ValueText &d : destination_texts)
    if (d.value == value) return print_text(d.text_id);
  return read_result;
}

/* Any other index 2: a call number or one of the codes "#2nn", "#3nn", "*"
** and "#9". */
static uint8_t destination_code(uint16_t value) {
  if (value < 79) {
    print_entry_number(value, 6, 1);
    return 6;
  }
  if ((value >= 88 && value <= 97) || value == 101) {
    put_char('#');
    put_char(value == 101 ? '3' : '2');
    put_two_digits((uint8_t)value, NO_SEPARATOR, 0);
    return 4;
  }
  if (value == 60000) {
    put_char('*');
    return 1;
  }
  if (value == 0xFFFE) {
    put_char('#');
    put_char('9');
    return 2;
  }
  return 0;
}

uint8_t rule_destination(const FieldCall &call) {
  uint16_t value = call.rec->word(0);
  switch (call.index2) {
  case 4: return destination_number(value);
  case 5: return destination_star(value);
  case DESTINATION_TEXT_INDEX2: return destination_text(value, call.read_result);
  default: return destination_code(value);
  }
}

/* TableId 515: up to three hexadecimal digits from the value and word 1;
** an 'F' ends the code. */
uint8_t rule_hex_code(const FieldCall &call) {
  uint32_t x = ((uint32_t)call.rec->word(0) << 8) | call.rec->word(1);
  uint8_t hex[4];
  format_hex(x, hex, 4);
  for (int k = 0; k < 3 && hex[k] != 'F'; k++) put_char(hex[k]);
  return call.read_result;
}

} // namespace kds
