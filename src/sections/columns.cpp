/*
** The column rules that every section printer shares, and the runner of the
** row layouts (layout.h). A printer writes a value, learns how many
** characters it took, and fills the column up to its width with blanks or
** dashes; a value wider than its column is never cut, it pushes the
** following columns to the right.
*/
#include <cassert>

#include "items/notices.h"
#include "output/output.h"
#include "sections/layout.h"
#include "sections/sections.h"
#include "texts/texts.h"
#include "values/values.h"
#include "platform/db.h"

namespace kds {

void pad_column(uint8_t width, uint8_t n) {
  if (n < width) put_spaces((uint8_t)(width - n));
}

void dash_fill(uint8_t width, uint8_t n) {
  if (n < width) put_repeated('-', (unsigned)(width - n));
}

static void put_dashes(uint8_t k) { put_repeated('-', k); }

void put_decimal_right(uint32_t value, uint8_t width) {
  uint8_t digits[11];
  format_decimal(value, digits, 0xFF);
  uint8_t n = find_byte(digits, 0xFF);
  assert(n <= 10);
  if (n > 10) n = 10;
  pad_column(width, n);
  for (uint8_t k = 0; k < n; k++) put_char(digits[k]);
}

static uint16_t index_value(const Arg &arg, const RowVars &v, uint16_t c) {
  switch (arg.var) {
  case Var::NONE: return NO_INDEX;
  case Var::CONST: return arg.add;
  case Var::I: return (uint16_t)(v.i + arg.add);
  case Var::C: return (uint16_t)(c + arg.add);
  case Var::E: return (uint16_t)(v.e + arg.add);
  case Var::L: return (uint16_t)(v.L + arg.add);
  case Var::S: return (uint16_t)(v.s + arg.add);
  case Var::P: return (uint16_t)(v.p + arg.add);
  }
  return NO_INDEX;
}

/* What a kdsreport check reader is told about a field's column: one without
** blanks or dashes of its own that printed nothing lets the columns after it
** slide left; a value wider than its column pushes them right. */
static void note_field_column(const Step &step, uint16_t index1, uint16_t index2, uint8_t printed) {
  const uint8_t width = step.pad_to != 0 ? step.pad_to : step.dash_to;
  if (printed == 0 && width == 0 && step.mark == 0 && step.bare_mark == 0)
    note_column(NoticeKind::EMPTY_COLUMN, step.n, index1, index2, false, 0, 0);
  else if (width != 0 && printed > width)
    note_column(NoticeKind::WIDE_VALUE, step.n, index1, index2, false, printed, width);
}

/* A field with its column rules; the dash marks count as the value's
** characters for the blanks that follow. */
static void perform_field(const Step &step, const RowVars &v, uint16_t c) {
  const uint16_t index1 = index_value(step.a, v, c), index2 = index_value(step.b, v, c);
  const uint8_t start = line_buffer.length;
  uint8_t n = print_field(step.n, index1, index2);
  if (notice_hook != nullptr)
    note_field_column(step, index1, index2, (uint8_t)(line_buffer.length - start));
  if (step.dash_to != 0) {
    dash_fill(step.dash_to, n);
    if (n < step.dash_to) n = step.dash_to;
  }
  if (n == 0 && step.mark != 0) {
    put_dashes(step.mark);
    n = step.mark;
  }
  if (n == 0 && step.bare_mark != 0) {
    put_dashes(step.bare_mark);
    return; /* no blanks after the dashes */
  }
  if (step.pad_to != 0) pad_column(step.pad_to, n);
}

static void perform_step(const Step &step, const RowVars &v, uint16_t c) {
  /* Row numbers are 1-based; the two- and three-digit forms take 8 bits. */
  const uint16_t row = (uint16_t)(v.i + 1);
  switch (step.op) {
  case Op::ROW_ZERO2: put_two_digits((uint8_t)row, NO_SEPARATOR, 1); break;
  case Op::ROW_BLANK2: put_two_digits((uint8_t)row, NO_SEPARATOR, 0); break;
  case Op::ROW_UNITS: put_char(digit_char((uint8_t)row)); break;
  case Op::ROW_LEFT6: pad_column(6, put_decimal(row)); break;
  case Op::ROW_LEFT8: put_number3((uint8_t)row, 8, 1); break;
  case Op::ROW_RIGHT3: put_decimal_right(row, 3); break;
  case Op::SPACES: put_spaces((uint8_t)step.n); break;
  case Op::STARS: put_repeated('*', step.n); break;
  case Op::CHAR: put_char((uint8_t)step.n); break;
  case Op::SLOT_PORT:
  case Op::PORT_NUMBER:
    put_two_digits((uint8_t)v.s, NO_SEPARATOR, 1);
    put_two_digits((uint8_t)(v.p + 1), NO_SEPARATOR, 1);
    if (step.op == Op::SLOT_PORT) put_spaces(2);
    break;
  case Op::TEXT:
    if (step.pad_to != 0)
      print_text_padded(step.n, step.pad_to);
    else
      print_text(step.n);
    break;
  case Op::CALL_NUMBER:
    print_entry_number(index_value(step.a, v, c), 6, 1);
    put_char(' ');
    break;
  case Op::FIELD: perform_field(step, v, c); break;
  }
}

void perform_layout(const Layout &layout, const RowVars &vars) {
  assert(layout.count <= MAX_LAYOUT_STEPS);
  const uint8_t once = layout.repeats ? layout.repeat_from : layout.count;
  for (uint8_t k = 0; k < once; k++) perform_step(layout.steps[k], vars, 0);
  if (!layout.repeats) return;
  for (uint16_t c = 0; c <= layout.repeat_last; c++)
    for (uint8_t k = layout.repeat_from; k < layout.count; k++)
      perform_step(layout.steps[k], vars, c);
}

} // namespace kds
