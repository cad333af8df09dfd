/*
** The notation of the tables that are written as text and read at compile
** time: the row layouts (sections/row_layouts.def, entry_columns.def,
** entry_rows.def), the label recipes (labels/label_recipes.def) and the menu
** tree (texts/code_tree.def). A token means the same wherever it is used, and
** two meanings never share a spelling; each table admits the tokens listed
** for it. NotationReader below reads the tokens; the parsers in
** sections/layout.h, labels/label_recipes.h and texts/code_tree.h put them
** together, and a malformed text stops the build at its row.
**
** In every table
**   Tn          text n: a TextId, 0 to 2047
**   blanks      separate steps (and, in the menu tree, nodes); line breaks
**               count as blanks
**   ( , )       the arguments of a step, separated by commas; blanks may
**               stand around the commas
**   a..b        the numbers a to b, both included
**
** Steps of the row layouts and the label recipes
**   Tn[w]       text n cut or padded with blanks to exactly w characters
**   _k          k blanks
**   'x'         the character x
**   [w]         behind a step: blanks until its column holds w characters
**   N2 Z2 N1    a number as two digits with a blank for a tens 0 (N2), as
**               two digits (Z2), or as its units digit (N1): written alone,
**               the row number i + 1 (row layouts); N2(a..b)[w], each
**               number from a to b in a column of w characters (labels)
**
** Only in the row layouts (sections/layout.h)
**   L6          the digits of the row number, then blanks up to 6 characters
**   L8          the row number as 1 to 3 digits, then blanks up to 8
**   R3          the digits of the row number right-aligned in 3 characters
**   *k          k asterisks
**   SP          slot and port index + 1 as two two-digit numbers, two blanks
**   PN          slot and port index + 1 as two two-digit numbers
**   C(a)        the call number of entry a in 6 characters, and one blank
**   F(t, a, b)  the value of table t at indices a and b (print_field), then
**               its column rules, in this order when several are given:
**                 [w'-']  dashes until the column holds w characters
**                 ?k      k dashes when the value wrote nothing
**                 !k      k dashes when the value wrote nothing, and no [w]
**                 [w]     blanks until the column holds w characters
**   c=0..m:     the steps after it (to the end of the layout) once for each
**               c = 0, 1, ..., m
**   indices     of C and F: '-' for none, a number, or one of the row's
**               variables with an optional "+ k": i (the current instance),
**               c (the repeat counter), e (the row's entry index), u (i + 56,
**               the upper entries), L (the logical port index), s (the
**               slot), p (the port index)
**
** Only in the label recipes (labels/label_recipes.h)
**   TPn[w]      text n, a blank and the code path of n, in exactly w (w > 20)
**   Pn  Pn[w]   the code path of n; in exactly w characters
**   ^a          behind the n of TPn or Pn: the path found after text a
**   EOL         the end of the line (end_line)
**   CRLF        the bytes 13 and 10
**
** Only in the menu tree (texts/code_tree.h)
**   name=Tn     a menu item: its menu number (1 to 4 digits, leading zeros
**               kept) and its text
**   { , }       behind a menu item: its children, in menu order
*/
#ifndef KDS_PLATFORM_NOTATION_H
#define KDS_PLATFORM_NOTATION_H

#include <cstdint>

namespace kds {

/* TextIds of the text catalogs. */
constexpr uint16_t NOTATION_MAX_TEXT_ID = 2047;

/* Not constexpr on purpose: reaching it while a table is read at compile
** time stops the build, and the compiler's message shows `what` and the
** row that was being read. */
inline void notation_error(const char *what) { (void)what; }

/* Reads the tokens of a table text. Every reader fails through
** notation_error; none of them skips blanks unless it says so. */
struct NotationReader {
  const char *s;
  int pos = 0;

  static constexpr bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
  static constexpr bool is_blank(char ch) {
    return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t';
  }

  constexpr char peek(int ahead = 0) const { return s[pos + ahead]; }
  constexpr bool at_end() const { return s[pos] == '\0'; }
  constexpr bool at_step_end() const { return at_end() || is_blank(s[pos]); }
  constexpr void skip_blanks() {
    while (is_blank(s[pos])) pos++;
  }

  /* Takes `word` when the text goes on with it. */
  constexpr bool take(const char *word) {
    int k = 0;
    while (word[k] != '\0' && s[pos + k] == word[k]) k++;
    if (word[k] != '\0') return false;
    pos += k;
    return true;
  }
  constexpr bool take(char ch) {
    if (s[pos] != ch) return false;
    pos++;
    return true;
  }
  /* The separators of argument lists and of the menu tree: blanks before
  ** `ch` are skipped. */
  constexpr void expect(char ch) {
    skip_blanks();
    if (!take(ch)) notation_error("unexpected character");
  }

  /* A decimal number up to `max`. */
  constexpr uint16_t number(uint32_t max = 0xFFFF) {
    if (!is_digit(s[pos])) notation_error("a number is missing");
    uint32_t v = 0;
    while (is_digit(s[pos])) {
      v = v * 10 + (uint32_t)(s[pos++] - '0');
      if (v > max) notation_error("a number is out of range");
    }
    return (uint16_t)v;
  }
  /* k of _k and *k, w of [w]: 1 to max. */
  constexpr uint8_t count(uint32_t max) {
    uint16_t v = number(max);
    if (v == 0) notation_error("a width or count of 0");
    return (uint8_t)v;
  }
  /* The n of Tn, Pn, ^a, after its letters. */
  constexpr uint16_t text_id() { return number(NOTATION_MAX_TEXT_ID); }
  /* 'x': the character x. */
  constexpr uint8_t character() {
    if (!take('\'') || s[pos] == '\0' || s[pos + 1] != '\'')
      notation_error("a character is one character in single quotes");
    uint8_t ch = (uint8_t)s[pos];
    pos += 2;
    return ch;
  }
  /* [w] or [w'x'] when the text goes on with one, else 0; `fill` gets x, a
  ** blank for [w]. */
  constexpr uint8_t column(uint32_t max, char &fill) {
    fill = ' ';
    if (!take('[')) return 0;
    uint8_t w = count(max);
    if (peek() == '\'') fill = (char)character();
    expect(']');
    return w;
  }
  /* [w] when the text goes on with one, else 0. */
  constexpr uint8_t blank_column(uint32_t max) {
    char fill = ' ';
    uint8_t w = column(max, fill);
    if (fill != ' ') notation_error("only blanks fill this column");
    return w;
  }
  /* a..b with a <= b <= max. */
  constexpr void range(uint16_t &a, uint16_t &b, uint32_t max) {
    a = number(max);
    if (!take("..")) notation_error("a range is a..b");
    b = number(max);
    if (a > b) notation_error("a range a..b with a above b");
  }
};

} // namespace kds

#endif
