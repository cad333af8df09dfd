/*
** Row layouts of the section printers. A row is written down as it reads in
** the layout tables, e.g.
**
**     "Z2 _3 F(309, i, -){7}[19] F(310, i, -){6}[19] F(311, i, -){6}[19]"
**
** and parse_layout turns that text into steps at compile time; a malformed
** layout stops the build (the parser then calls layout_syntax_error, which
** is not constexpr). perform_layout runs the steps into the LineBuffer.
**
** Steps, separated by blanks:
**
**   Z2      i + 1 as two digits, 0 for a tens digit 0 (01, 02, ...)
**   N2      i + 1 as two digits, a blank for a tens digit 0
**   N1      the units digit of i + 1
**   L6      the digits of i + 1, then blanks up to 6 characters
**   L8      i + 1 as 1 to 3 digits, then blanks up to 8 characters
**   R3      the digits of i + 1 right-aligned in 3 characters
**   _k      k blanks
**   *k      k asterisks
**   'x'     the character x
**   SP      slot and port index + 1 as two two-digit numbers, two blanks
**   PN      slot and port index + 1 as two two-digit numbers
**   Tn      text n; Tn[w]: text n cut and padded to w characters
**   C(x)    the call number of entry x in 6 characters, and one blank
**   F(t, a, b)  the value of table t at indices a and b (print_field),
**           then its column rules, in this order when several are given:
**             {w}  dashes until the column holds w characters
**             ?k   k dashes when the value wrote nothing
**             !k   k dashes when the value wrote nothing, and no [w] then
**             [w]  blanks until the column holds w characters
**   c=0..m: the steps after it (up to the end of the layout) once for
**           each c = 0, 1, ..., m
**
** Indices: '-' for no index, a number, or one of the row's variables with an
** optional "+k": i (the current instance), c (the repeat counter), e (the
** row's entry index), u (i + 56, the upper entries), L (the logical port
** index), s (the slot), p (the port index).
*/
#ifndef KDS_SECTIONS_LAYOUT_H
#define KDS_SECTIONS_LAYOUT_H

#include <cstdint>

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
  CALL_NUMBER, /* C(x) */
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
  uint8_t dash_to = 0;   /* {w} */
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

/* The layout that row_layouts.def gives an ItemCode of the value step
** `step`, or null. */
const Layout *find_row_layout(uint16_t item_code, ValueStep step);

/* The decimal digits of value right-aligned in `width` characters (blanks
** first); a longer number is written whole. */
void put_decimal_right(uint32_t value, uint8_t width);

/* Not constexpr on purpose: reaching it while a layout is parsed at compile
** time makes the build fail at the malformed layout. */
inline void layout_syntax_error(const char *) {}

namespace layout_parser {

struct Cursor {
  const char *text;
  int pos;
};

constexpr char peek(const Cursor &c) { return c.text[c.pos]; }

constexpr bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

constexpr void skip_blanks(Cursor &c) {
  while (peek(c) == ' ') c.pos++;
}

constexpr void expect(Cursor &c, char ch) {
  skip_blanks(c);
  if (peek(c) != ch) layout_syntax_error("unexpected character in a layout");
  c.pos++;
}

constexpr uint16_t number(Cursor &c) {
  skip_blanks(c);
  if (!is_digit(peek(c))) layout_syntax_error("a number is missing in a layout");
  uint32_t v = 0;
  while (is_digit(peek(c))) {
    v = v * 10 + (uint32_t)(peek(c) - '0');
    if (v > 0xFFFF) layout_syntax_error("a number in a layout is too large");
    c.pos++;
  }
  return (uint16_t)v;
}

constexpr uint8_t small_number(Cursor &c) {
  uint16_t v = number(c);
  if (v == 0 || v > 255) layout_syntax_error("a width or count in a layout is out of range");
  return (uint8_t)v;
}

constexpr Arg index_arg(Cursor &c) {
  skip_blanks(c);
  Arg arg;
  char ch = peek(c);
  if (ch == '-') {
    c.pos++;
    return arg;
  }
  if (is_digit(ch)) {
    arg.var = Var::CONST;
    arg.add = number(c);
    return arg;
  }
  switch (ch) {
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
  default: layout_syntax_error("unknown index in a layout");
  }
  c.pos++;
  skip_blanks(c);
  if (peek(c) == '+') {
    c.pos++;
    arg.add = (uint16_t)(arg.add + number(c));
  }
  return arg;
}

/* The column rules after F(...), in their fixed order. */
constexpr void column_rules(Cursor &c, Step &step) {
  if (peek(c) == '{') {
    c.pos++;
    step.dash_to = small_number(c);
    expect(c, '}');
  }
  if (peek(c) == '?') {
    c.pos++;
    step.mark = small_number(c);
  } else if (peek(c) == '!') {
    c.pos++;
    step.bare_mark = small_number(c);
  }
  if (peek(c) == '[') {
    c.pos++;
    step.pad_to = small_number(c);
    expect(c, ']');
  }
}

constexpr bool at_step_end(const Cursor &c) { return peek(c) == ' ' || peek(c) == '\0'; }

constexpr Step row_number(Cursor &c, Op op) {
  c.pos += 2;
  Step step;
  step.op = op;
  return step;
}

constexpr Step one_step(Cursor &c) {
  Step step;
  const char ch = peek(c);
  const char next = c.text[c.pos + 1];
  if (ch == 'Z' && next == '2') return row_number(c, Op::ROW_ZERO2);
  if (ch == 'N' && next == '2') return row_number(c, Op::ROW_BLANK2);
  if (ch == 'N' && next == '1') return row_number(c, Op::ROW_UNITS);
  if (ch == 'L' && next == '6') return row_number(c, Op::ROW_LEFT6);
  if (ch == 'L' && next == '8') return row_number(c, Op::ROW_LEFT8);
  if (ch == 'R' && next == '3') return row_number(c, Op::ROW_RIGHT3);
  if (ch == 'S' && next == 'P') return row_number(c, Op::SLOT_PORT);
  if (ch == 'P' && next == 'N') return row_number(c, Op::PORT_NUMBER);
  switch (ch) {
  case '_':
  case '*':
    c.pos++;
    step.op = ch == '_' ? Op::SPACES : Op::STARS;
    step.n = small_number(c);
    return step;
  case '\'':
    if (next == '\0' || c.text[c.pos + 2] != '\'')
      layout_syntax_error("bad character step in a layout");
    step.op = Op::CHAR;
    step.n = (uint8_t)next;
    c.pos += 3;
    return step;
  case 'T':
    c.pos++;
    step.op = Op::TEXT;
    step.n = number(c);
    if (peek(c) == '[') {
      c.pos++;
      step.pad_to = small_number(c);
      expect(c, ']');
    }
    return step;
  case 'C':
    c.pos++;
    step.op = Op::CALL_NUMBER;
    expect(c, '(');
    step.a = index_arg(c);
    expect(c, ')');
    return step;
  case 'F':
    c.pos++;
    step.op = Op::FIELD;
    expect(c, '(');
    step.n = number(c);
    expect(c, ',');
    step.a = index_arg(c);
    expect(c, ',');
    step.b = index_arg(c);
    expect(c, ')');
    column_rules(c, step);
    return step;
  default: layout_syntax_error("unknown step in a layout");
  }
  return step;
}

} // namespace layout_parser

consteval Layout parse_layout(const char *text) {
  using namespace layout_parser;
  Layout layout;
  Cursor c{text, 0};
  for (;;) {
    skip_blanks(c);
    if (peek(c) == '\0') break;
    if (peek(c) == 'c' && c.text[c.pos + 1] == '=') {
      /* c=0..m: */
      if (layout.repeats) layout_syntax_error("a layout repeats twice");
      c.pos += 2;
      if (number(c) != 0) layout_syntax_error("a repeat starts at c=0");
      expect(c, '.');
      expect(c, '.');
      uint16_t last = number(c);
      if (last > 255) layout_syntax_error("a repeat is too long");
      expect(c, ':');
      layout.repeats = true;
      layout.repeat_from = layout.count;
      layout.repeat_last = (uint8_t)last;
      continue;
    }
    if (layout.count == MAX_LAYOUT_STEPS) layout_syntax_error("a layout has too many steps");
    layout.steps[layout.count++] = one_step(c);
    if (!at_step_end(c)) layout_syntax_error("junk after a step in a layout");
  }
  if (layout.repeats && layout.repeat_from == layout.count)
    layout_syntax_error("a repeat without steps");
  return layout;
}

} // namespace kds

#endif
