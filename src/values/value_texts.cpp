/*
** Value texts: a setting's small code printed as a word of the report
** language. The maps of value_text_maps.def say which value selects which
** text, how it is written and what print_field returns; the rules here apply
** them, with the few TableIds that take their value or their map from an
** index or nest a second field.
*/
#include <cassert>

#include "items/cursor.h"
#include "items/notices.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "texts/texts.h"
#include "values/rule_texts.h"
#include "values/value_text_maps.h"
#include "values/values.h"

namespace kds {

static uint8_t result_of(MapResult result, uint8_t length, uint8_t width, uint8_t read_result) {
  switch (result) {
  case MapResult::LENGTH: return length;
  case MapResult::WIDTH: return width;
  case MapResult::ZERO: return 0;
  case MapResult::READ: return read_result;
  }
  return read_result;
}

static uint8_t write_text(const ValueTextMap &m, uint16_t text_id) {
  if (m.writer == MapWriter::PLAIN) return print_text(text_id);
  print_text_padded(text_id, m.width);
  return m.width;
}

/* Writes the text of `value` by map `map_id` and returns print_field's
** result. A value that the map does not name and that prints nothing or
** blanks is told to check (a value with a text of its own is not). */
static uint8_t print_value_text(const FieldCall &call, uint16_t map_id, uint16_t value) {
  const uint8_t read_result = call.read_result;
  assert(map_id < VALUE_TEXT_MAPS);
  const ValueTextMap &m = value_text_maps[map_id];
  for (int k = 0; k < m.list.count; k++) {
    if (m.list.pairs[k].value != value) continue;
    uint8_t n = write_text(m, m.list.pairs[k].text_id);
    return result_of(m.text_result, n, m.width, read_result);
  }
  if (m.other != MapOther::TEXT && notice_hook != nullptr) {
    Notice unknown = field_notice(call, NoticeKind::UNKNOWN_VALUE);
    unknown.word = value;
    unknown.width = m.other == MapOther::BLANKS ? m.width : 0;
    note_now(unknown);
  }
  uint8_t n = 0;
  if (m.other == MapOther::TEXT) n = write_text(m, m.other_text);
  if (m.other == MapOther::BLANKS) put_spaces(m.width);
  return result_of(m.other_result, n, m.width, read_result);
}

uint8_t rule_value_texts(const FieldCall &call) {
  return print_value_text(call, call.arg, call.rec->word(0));
}

/* TableId 512: the value is word k of the entry, k the low 8 bits of the
** current instance; a k beyond the record has no value. */
uint8_t rule_value_texts_at_instance(const FieldCall &call) {
  uint8_t k = (uint8_t)list_cursor.current;
  uint16_t value = k < RECORD_WORDS ? call.rec->word(k) : NONE16;
  return print_value_text(call, call.arg, value);
}

/* TableId 24: the value 1 prints TableId 260 at the current instance, which
** overwrites the entry this rule was given. */
uint8_t rule_text_or_nested(const FieldCall &call) {
  uint16_t value = call.rec->word(0);
  if (value == 1) return print_field(NESTED_TEXTS_TABLE, list_cursor.current, NO_INDEX);
  return print_value_text(call, call.arg, value);
}

/* TableId 121: index 2 = 8 holds a code with texts, every other index 2 a
** call number. */
uint8_t rule_texts_or_call_number(const FieldCall &call) {
  uint16_t value = call.rec->word(0);
  if (call.index2 == CODE_TEXTS_INDEX2) return print_value_text(call, call.arg, value);
  if (value == NONE16) return 0;
  print_entry_number(value, 6, 1);
  return 6;
}

/* TableId 169, by index 2: a number, or the texts of two maps. */
uint8_t rule_number_or_texts(const FieldCall &call) {
  if (call.index2 == 0) {
    FieldCall number = call;
    number.arg = TWO_PLUS_ONE_OR_DASHES;
    return rule_small_number(number);
  }
  for (const IndexMap &m : maps_of_169)
    if (m.index2 == call.index2) return print_value_text(call, m.map_id, call.rec->word(0));
  return call.read_result;
}

} // namespace kds
