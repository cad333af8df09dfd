/*
** Row layouts of the section printers. A row is written down as it reads in
** the layout tables, e.g.
**
**     "Z2 _3 F(309, i, -)[7'-'][19] F(310, i, -)[6'-'][19]"
**
** in the notation of platform/notation.h (its tokens for every table and
** those "only in the row layouts"). parse_layout turns that text into steps
** at compile time; a malformed layout stops the build. perform_layout runs
** the steps into the LineBuffer.
*/
#ifndef KDS_SECTIONS_LAYOUT_H
#define KDS_SECTIONS_LAYOUT_H

#include <cstdint>

#include "platform/notation.h"

namespace kds {

enum class Op : uint8_t {
  ROW_ZERO2,   /* Z2 */
  ROW_BLANK2,  /* N2 */
  ROW_UNITS,   /* N1 */
  ROW_LEFT6,   /* L6 */
  ROW_LEFT8,   /* L8 */
  ROW_RIGHT3,  /* R3 */
  SPACES,      /* _k */
  STARS,       /* *k */
  CHAR,        /* 'x' */
  SLOT_PORT,   /* SP */
  PORT_NUMBER, /* PN */
  TEXT,        /* Tn, Tn[w] */
  CALL_NUMBER, /* C(a) */
  FIELD,       /* F(t, a, b) and its column rules */
};

enum class Var : uint8_t { NONE, CONST, I, C, E, L, S, P };

/* An index: a variable of the row plus `add`, a constant (`add`), or none. */
struct Arg {
  Var var = Var::NONE;
  uint16_t add = 0;
};

struct Step {
  Op op = Op::SPACES;
  uint16_t n = 0;        /* count, character, TextId or TableId */
  Arg a, b;              /* indices of F, entry of C */
  uint8_t dash_to = 0;   /* [w'-'] */
  uint8_t mark = 0;      /* ?k */
  uint8_t bare_mark = 0; /* !k */
  uint8_t pad_to = 0;    /* [w] */
};

constexpr int MAX_LAYOUT_STEPS = 10;

struct Layout {
  Step steps[MAX_LAYOUT_STEPS] = {};
  uint8_t count = 0;
  bool repeats = false;    /* a c=0..m: marker is present */
  uint8_t repeat_from = 0; /* first step of the repeated part */
  uint8_t repeat_last = 0; /* m */
};

/* The values a row's indices are taken from. */
struct RowVars {
  uint16_t i = 0;
  uint16_t e = 0;
  uint16_t L = 0;
  uint16_t s = 0;
  uint16_t p = 0;
};

void perform_layout(const Layout &layout, const RowVars &vars);

enum class ValueStep : uint8_t; /* items/items.h */

/* Performs the layout that row_layouts.def gives the cursor's ItemCode for
** the value step `step`; nothing when it has none. */
void perform_item_layout(ValueStep step, const RowVars &vars);

/* The decimal digits of value right-aligned in `width` characters (blanks
** first); a longer number is written whole. */
void put_decimal_right(uint32_t value, uint8_t width);

namespace layout_parser {

constexpr uint8_t MAX_COUNT = 255; /* of _k, *k, [w], ?k, !k */

constexpr Arg index_arg(NotationReader &r) {
  r.skip_blanks();
  Arg arg;
  if (r.take('-')) return arg;
  if (NotationReader::is_digit(r.peek())) {
    arg.var = Var::CONST;
    arg.add = r.number();
    return arg;
  }
  switch (r.peek()) {
  case 'i': arg.var = Var::I; break;
  case 'c': arg.var = Var::C; break;
  case 'e': arg.var = Var::E; break;
  case 'u':
    arg.var = Var::I;
    arg.add = 56;
    break;
  case 'L': arg.var = Var::L; break;
  case 's': arg.var = Var::S; break;
  case 'p': arg.var = Var::P; break;
  default: notation_error("unknown index in a layout");
  }
  r.pos++;
  r.skip_blanks();
  if (r.take('+')) {
    r.skip_blanks();
    arg.add = (uint16_t)(arg.add + r.number());
  }
  return arg;
}

/* The column rules after F(...), in their fixed order. */
constexpr void column_rules(NotationReader &r, Step &step) {
  char fill = ' ';
  uint8_t w = r.column(MAX_COUNT, fill);
  if (fill == '-') {
    step.dash_to = w;
    w = 0;
  } else if (fill != ' ') {
    notation_error("a layout fills a column with blanks or dashes");
  }
  if (w == 0) {
    if (r.take('?'))
      step.mark = r.count(MAX_COUNT);
    else if (r.take('!'))
      step.bare_mark = r.count(MAX_COUNT);
    w = r.blank_column(MAX_COUNT);
  }
  step.pad_to = w;
}

constexpr Step one_step(NotationReader &r) {
  Step step;
  constexpr struct {
    const char *token;
    Op op;
  } row_numbers[] = {{"Z2", Op::ROW_ZERO2}, {"N2", Op::ROW_BLANK2}, {"N1", Op::ROW_UNITS},
                     {"L6", Op::ROW_LEFT6}, {"L8", Op::ROW_LEFT8},  {"R3", Op::ROW_RIGHT3},
                     {"SP", Op::SLOT_PORT}, {"PN", Op::PORT_NUMBER}};
  for (const auto &row_number : row_numbers)
    if (r.take(row_number.token)) {
      step.op = row_number.op;
      return step;
    }
  if (r.take('_')) {
    step.op = Op::SPACES;
    step.n = r.count(MAX_COUNT);
  } else if (r.take('*')) {
    step.op = Op::STARS;
    step.n = r.count(MAX_COUNT);
  } else if (r.peek() == '\'') {
    step.op = Op::CHAR;
    step.n = r.character();
  } else if (r.take('T')) {
    step.op = Op::TEXT;
    step.n = r.text_id();
    step.pad_to = r.blank_column(MAX_COUNT);
  } else if (r.take('C')) {
    step.op = Op::CALL_NUMBER;
    r.expect('(');
    step.a = index_arg(r);
    r.expect(')');
  } else if (r.take('F')) {
    step.op = Op::FIELD;
    r.expect('(');
    r.skip_blanks();
    step.n = r.number();
    r.expect(',');
    step.a = index_arg(r);
    r.expect(',');
    step.b = index_arg(r);
    r.expect(')');
    column_rules(r, step);
  } else {
    notation_error("unknown step in a layout");
  }
  return step;
}

} // namespace layout_parser

consteval Layout parse_layout(const char *text) {
  Layout layout;
  NotationReader r{text};
  for (;;) {
    r.skip_blanks();
    if (r.at_end()) break;
    if (r.take("c=")) {
      /* c=0..m: */
      if (layout.repeats) notation_error("a layout repeats twice");
      uint16_t first = 0, last = 0;
      r.range(first, last, 255);
      if (first != 0) notation_error("a repeat starts at c=0");
      if (!r.take(':')) notation_error("a repeat is c=0..m:");
      layout.repeats = true;
      layout.repeat_from = layout.count;
      layout.repeat_last = (uint8_t)last;
      continue;
    }
    if (layout.count == MAX_LAYOUT_STEPS) notation_error("a layout has too many steps");
    layout.steps[layout.count++] = layout_parser::one_step(r);
    if (!r.at_step_end()) notation_error("junk after a step in a layout");
  }
  if (layout.repeats && layout.repeat_from == layout.count)
    notation_error("a repeat without steps");
  return layout;
}

} // namespace kds

#endif
