/*
** The label recipes as data: label_recipes.def, one row per ItemCode in the
** table notation (platform/notation.h), read at compile time into one pool
** of compact steps and a recipe per ItemCode that points into it.
**
** A step string that does not follow the notation, an ItemCode above 374 or
** with two rows, or a No label list of other than 104 codes fails the build.
** That every ItemCode of the print lists has a row is checked by
** tests/test_labels.cpp (the lists live in another translation unit).
*/
#ifndef KDS_LABELS_LABEL_RECIPES_H
#define KDS_LABELS_LABEL_RECIPES_H

#include <array>
#include <cstdint>
#include <utility>

#include "items/items.h"
#include "platform/notation.h"
#include "texts/texts.h"

namespace kds {

enum class StepOp : uint8_t {
  TEXT,         /* Tn        print_text(n) */
  TEXT_PADDED,  /* Tn[w]     print_text_padded(n, w) */
  TEXT_PATH,    /* TPn[w], TPn^a[w]  print_text_and_path(_under) */
  PATH_PADDED,  /* Pn[w], Pn^a[w]    print_path_padded(_under) */
  PATH,         /* Pn, Pn^a          print_path(_under) */
  SPACES,       /* _k        put_spaces(k) */
  CHAR,         /* 'x'       put_char(x) */
  END_LINE,     /* EOL       end_line() */
  CRLF,         /* CRLF      put_char(13), put_char(10) */
  NUMBERS,      /* N2(a..b)[w]  two digits, tens 0 as a blank, w - 2 blanks */
  ZERO_NUMBERS, /* Z2(a..b)[w]  two digits, tens 0 as "0", w - 2 blanks */
  UNITS,        /* N1(a..b)[w]  the units digit, w - 1 blanks */
};

struct LabelStep {
  StepOp op;
  uint8_t width; /* w of [w], k of _k, the blanks behind each number */
  uint16_t n;    /* TextId, the character, or the first number a */
  uint16_t a;    /* anchor (NO_ANCHOR when none), or the last number b */
};

enum class LabelKind : uint8_t {
  UNLISTED, /* in neither print list: no row */
  NONE,     /* No label */
  ONE,      /* one list of steps */
  TWO,      /* a list for instance 0, another for the other instances */
  GUARDED,  /* one list, only when get_feature_flag(flag) is not 0 */
};

struct LabelRecipe {
  LabelKind kind;
  uint8_t flag;        /* the entry of table 577 of a GUARDED recipe */
  uint16_t first;      /* pool offset of the (first) list */
  uint8_t first_count; /* its steps */
  uint8_t other_count; /* steps of the other list, right behind the first */
};

namespace label_detail {

/* A row of label_recipes.def. */
struct Row {
  uint16_t code;
  LabelKind kind;
  uint8_t flag;
  const char *first;
  const char *other;
};

inline constexpr Row rows[] = {
#define LABEL(code, steps)          {code, LabelKind::ONE, 0, steps, ""},
#define LABEL2(code, first, other)  {code, LabelKind::TWO, 0, first, other},
#define GUARDED(code, entry, steps) {code, LabelKind::GUARDED, entry, steps, ""},
#define NO_LABEL(code)              {code, LabelKind::NONE, 0, "", ""},
#include "labels/label_recipes.def"
#undef LABEL
#undef LABEL2
#undef GUARDED
#undef NO_LABEL
};

constexpr int ROWS = sizeof rows / sizeof rows[0];
constexpr int MAX_STEPS = 255; /* steps of one list */
constexpr int MAX_WIDTH = 133; /* a line's bytes before its CR LF */

/* Reads one list of steps. With out == nullptr it only counts them. */
class StepParser {
public:
  constexpr StepParser(const char *text, LabelStep *out) : r{text}, out(out) {}

  constexpr int run() {
    r.skip_blanks();
    while (!r.at_end()) {
      step();
      if (!r.at_step_end()) notation_error("label recipe: steps must be separated by blanks");
      r.skip_blanks();
    }
    return count;
  }

private:
  NotationReader r;
  LabelStep *out;
  int count = 0;

  constexpr void emit(StepOp op, uint8_t w, uint16_t n, uint16_t a) {
    if (count >= MAX_STEPS) notation_error("label recipe: too many steps");
    if (out != nullptr) out[count] = LabelStep{op, w, n, a};
    count++;
  }
  constexpr uint16_t anchor() { return r.take('^') ? r.text_id() : NO_ANCHOR; }

  /* "(a..b)[w]" of N2, Z2 and N1, numbers of `digits` digits: b at most
  ** `last`, w at least `digits`; the step keeps the blanks behind each. */
  constexpr void numbers(StepOp op, uint32_t last, int digits) {
    r.expect('(');
    uint16_t a = 0, b = 0;
    r.range(a, b, last);
    r.expect(')');
    uint8_t w = r.blank_column(MAX_WIDTH);
    if (w < digits) notation_error("label recipe: numbers need a column as wide as their digits");
    emit(op, (uint8_t)(w - digits), a, b);
  }

  constexpr void step() {
    if (r.take("EOL")) {
      emit(StepOp::END_LINE, 0, 0, 0);
    } else if (r.take("CRLF")) {
      emit(StepOp::CRLF, 0, 0, 0);
    } else if (r.take("N2")) {
      numbers(StepOp::NUMBERS, 99, 2);
    } else if (r.take("Z2")) {
      numbers(StepOp::ZERO_NUMBERS, 99, 2);
    } else if (r.take("N1")) {
      numbers(StepOp::UNITS, 9, 1);
    } else if (r.take("TP")) {
      uint16_t n = r.text_id();
      uint16_t a = anchor();
      uint8_t w = r.blank_column(MAX_WIDTH);
      if (w <= 20) notation_error("label recipe: TPn[w] needs a width above 20");
      emit(StepOp::TEXT_PATH, w, n, a);
    } else if (r.take('T')) {
      uint16_t n = r.text_id();
      uint8_t w = r.blank_column(MAX_WIDTH);
      emit(w != 0 ? StepOp::TEXT_PADDED : StepOp::TEXT, w, n, NO_ANCHOR);
    } else if (r.take('P')) {
      uint16_t n = r.text_id();
      uint16_t a = anchor();
      uint8_t w = r.blank_column(MAX_WIDTH);
      emit(w != 0 ? StepOp::PATH_PADDED : StepOp::PATH, w, n, a);
    } else if (r.take('_')) {
      emit(StepOp::SPACES, r.count(MAX_WIDTH), 0, 0);
    } else if (r.peek() == '\'') {
      emit(StepOp::CHAR, 0, r.character(), 0);
    } else {
      notation_error("label recipe: unknown step");
    }
  }
};

constexpr int count_steps(const char *text) { return StepParser(text, nullptr).run(); }

/* Each row checked on its own, in a template instantiated with its ItemCode,
** so that the compiler's message for a malformed recipe names the ItemCode
** ("RecipeOfItemCode<123, ...>") before build() below fails without naming
** it. */
constexpr bool parses(const char *text) { return count_steps(text) >= 0; }

template <uint16_t CODE, int ROW> struct RecipeOfItemCode {
  static_assert(parses(rows[ROW].first) && parses(rows[ROW].other), "malformed label recipe");
  static constexpr bool OK = true;
};

/* The rows are instantiated in an array, not in a fold expression, whose
** nesting some compilers limit to 256 operands. */
template <int... ROW> consteval bool check_rows(std::integer_sequence<int, ROW...>) {
  constexpr bool ok[] = {RecipeOfItemCode<rows[ROW].code, ROW>::OK...};
  for (bool b : ok)
    if (!b) return false;
  return true;
}
static_assert(check_rows(std::make_integer_sequence<int, ROWS>{}));

consteval int pool_size() {
  int n = 0;
  for (const Row &row : rows) n += count_steps(row.first) + count_steps(row.other);
  return n;
}

constexpr int POOL = pool_size();

struct Table {
  std::array<LabelRecipe, MAX_ITEM_CODE + 1> recipes{};
  std::array<LabelStep, POOL> steps{};
};

inline void duplicate_label_row(uint16_t) {}
inline void label_row_out_of_range(uint16_t) {}

consteval Table build() {
  Table t{};
  int used = 0;
  for (const Row &row : rows) {
    if (row.code > MAX_ITEM_CODE) label_row_out_of_range(row.code);
    LabelRecipe &r = t.recipes[row.code];
    if (r.kind != LabelKind::UNLISTED) duplicate_label_row(row.code);
    r.kind = row.kind;
    r.flag = row.flag;
    r.first = (uint16_t)used;
    r.first_count = (uint8_t)StepParser(row.first, t.steps.data() + used).run();
    used += r.first_count;
    r.other_count = (uint8_t)StepParser(row.other, t.steps.data() + used).run();
    used += r.other_count;
    if (row.kind == LabelKind::TWO && r.other_count == 0) notation_error("LABEL2 needs two lists");
    if (row.kind != LabelKind::NONE && r.first_count == 0) notation_error("a recipe without steps");
  }
  return t;
}

} // namespace label_detail

/* The recipes, indexed by ItemCode, and the pool of their steps. */
inline constexpr label_detail::Table label_table = label_detail::build();

/* Every listed ItemCode has a row (LABEL, LABEL2 or NO_LABEL), and only these:
** a new ItemCode without its label does not build. */
static_assert(
    [] {
      for (uint16_t code = 0; code <= MAX_ITEM_CODE; code++)
        if (is_listed(code) != (label_table.recipes[code].kind != LabelKind::UNLISTED))
          return false;
      return true;
    }(),
    "an ItemCode of the lists has no label row, or a label row names an unlisted ItemCode");

} // namespace kds

#endif
