/*
** The places of the printed texts, read from the report's own tables: the
** label recipes (label_recipes.h), the item table (items.def), the row
** layouts (row_layouts.def), the entry columns (entry_columns.def, entry_rows.def), the
** value-to-text maps (value_text_maps.def), the rule of each table
** (field_rules.def) with the texts each rule prints (rules.def) and the fixed texts of the rules and printers
** (rule_texts.h, section_texts.h), each as its own header expands it, so
** nothing is copied by hand.
*/
#include "describe/describe.h"

#include <cstring>

#include "items/items.h"
#include "jobs/jobs.h"
#include "labels/label_recipes.h"
#include "platform/boards.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "output/output.h"
#include "sections/layout.h"
#include "sections/layout_tables.h"
#include "sections/section_texts.h"
#include "texts/code_tree.h"
#include "texts/texts.h"
#include "values/rule_texts.h"
#include "values/rules.h"
#include "values/value_text_maps.h"
#include "values/values.h"

namespace kds {

namespace {

/* ---- Collecting ---- */

struct Collector {
  // The caller's array and its size; count goes on rising past capacity, so the result tells how
  // many places would have been stored.
  TextPlace *out;
  int capacity;
  int count;
};

// Two places are the same only when every field matches, the path compared as a NUL-ended string;
// add uses this to keep each place once.
bool same_place(const TextPlace &a, const TextPlace &b) {
  return a.family == b.family && a.text_id == b.text_id && a.kind == b.kind &&
         a.item_code == b.item_code && a.table_id == b.table_id && a.value == b.value &&
         a.other_values == b.other_values && a.index2 == b.index2 && a.width == b.width &&
         a.field == b.field && a.beside_text == b.beside_text && a.column == b.column &&
         std::strcmp(a.path, b.path) == 0 && a.note == b.note;
}

// Only stored places can be compared, so once the array is full each further place is counted
// without a duplicate check, and the count then can exceed the number of distinct places.
void add(Collector &c, const TextPlace &place) {
  int stored = c.count < c.capacity ? c.count : c.capacity;
  for (int k = 0; k < stored; k++)
    if (same_place(c.out[k], place)) return;
  if (c.count < c.capacity) c.out[c.count] = place;
  c.count++;
}

// Zero-filled, with index2 set to ANY_INDEX2 and beside_text 0xFFFF meaning no label text stands
// before it; callers overwrite only what their place needs.
TextPlace blank_place(PlaceKind kind, uint16_t item_code) {
  TextPlace p = {};
  p.family = PrintedFamily::TEXTE;
  p.kind = kind;
  p.item_code = item_code;
  p.index2 = ANY_INDEX2;
  p.beside_text = 0xFFFF;
  return p;
}

/* Label TextIds 1 and 2 stand for the co_lost and co_titel_neu texts. */
void set_label_text(TextPlace &p, uint16_t text_id) {
  // For these two the family alone names the text, so text_id is cleared to 0 and places of the
  // same family compare equal.
  if (text_id == 1 || text_id == 2) {
    p.family = text_id == 1 ? PrintedFamily::CO_LOST : PrintedFamily::CO_TITEL_NEU;
    p.text_id = 0;
  } else {
    p.text_id = text_id;
  }
}

uint8_t min8(int a, int b) { return (uint8_t)(a < b ? a : b); }

/* A text of print_text (width 0: whole) or print_text_padded. */
void add_text(Collector &c, PlaceKind kind, uint16_t item_code, uint16_t text_id,
              uint8_t pad_width) {
  TextPlace p = blank_place(kind, item_code);
  set_label_text(p, text_id);
  // A label-family text can fill the line less two bytes; a numbered text is bounded by
  // WHOLE_TEXT_MAX, and a padded one by the smaller of its pad and PADDED_TEXT_MAX.
  bool single = p.family != PrintedFamily::TEXTE;
  if (pad_width != 0)
    p.width = min8(PADDED_TEXT_MAX, pad_width);
  else
    p.width = single ? (uint8_t)(LINE_CAPACITY - 2) : WHOLE_TEXT_MAX;
  add(c, p);
}

/* The frame of a code path found for text_id after anchor, printed in at
** most `field` bytes (beside: the label text before it, or 0xFFFF). */
void add_path_frame(Collector &c, uint16_t item_code, uint16_t text_id, uint16_t anchor, int field,
                    uint16_t beside) {
  // A negative row means no code node was found.
  int row = find_code_node(text_id, anchor);
  if (row < 0) return; /* no path: nothing printed, not even the frame */
  // One place for the text before the path and one for the text after it, each carrying the same
  // path numbers.
  for (uint16_t frame : {TEXT_PATH_BEFORE, TEXT_PATH_AFTER}) {
    TextPlace p = blank_place(PlaceKind::PATH_FRAME, item_code);
    p.text_id = frame;
    p.path_length = (uint8_t)code_path_numbers(row, p.path);
    p.field = (uint8_t)field;
    p.beside_text = beside;
    // Room left for the frame text: the field, capped at PATH_BUFFER, less the path; beside a
    // label the field also loses one byte and PADDED_TEXT_MAX for the label. E.g. no label, field
    // 30, path length 4: room is 26 when PATH_BUFFER is at least 30; a negative room becomes 0.
    int room = (beside == 0xFFFF ? min8(PATH_BUFFER, field)
                                 : min8(PATH_BUFFER, field - 1 - PADDED_TEXT_MAX)) -
               p.path_length;
    p.width = (uint8_t)(room > 0 ? room : 0);
    add(c, p);
  }
}

void add_label_step(Collector &c, uint16_t code, PlaceKind kind, const LabelStep &step) {
  switch (step.op) {
  case StepOp::TEXT: add_text(c, kind, code, step.n, 0); break;
  case StepOp::TEXT_PADDED: add_text(c, kind, code, step.n, step.width); break;
  // A label text followed by its code path in a field of step.width bytes.
  case StepOp::TEXT_PATH: {
    TextPlace p = blank_place(kind, code);
    set_label_text(p, step.n);
    p.field = step.width;
    p.width = min8(PADDED_TEXT_MAX, step.width);
    int row = find_code_node(step.n, step.a);
    if (row >= 0) {
      p.path_length = (uint8_t)code_path_numbers(row, p.path);
      // The text gets what the path leaves, less one byte: width 20 and path length 5 leave 14, so
      // a text width above 14 shrinks to 14.
      int room = step.width - 1 - p.path_length;
      if (room < p.width) p.width = (uint8_t)(room > 0 ? room : 0);
    }
    add(c, p);
    // The frame texts stand beside this label text, so their room also reserves the label's bytes.
    add_path_frame(c, code, step.n, step.a, step.width, step.n);
    break;
  }
  case StepOp::PATH_PADDED: add_path_frame(c, code, step.n, step.a, step.width, 0xFFFF); break;
  // An unpadded path may use the whole path buffer as its field.
  case StepOp::PATH: add_path_frame(c, code, step.n, step.a, PATH_BUFFER, 0xFFFF); break;
  default: break;
  }
}

void add_labels(Collector &c) {
  for (uint16_t code = 0; code <= MAX_ITEM_CODE; code++) {
    const LabelRecipe &recipe = label_table.recipes[code];
    // Codes whose recipe is UNLISTED or NONE print no label text.
    if (recipe.kind == LabelKind::UNLISTED || recipe.kind == LabelKind::NONE) continue;
    PlaceKind kind = item_table[code].heading ? PlaceKind::HEADING : PlaceKind::LABEL;
    // A TWO recipe's other steps follow its first ones in the step table, so both are read as one
    // run from recipe.first.
    int steps = recipe.first_count + (recipe.kind == LabelKind::TWO ? recipe.other_count : 0);
    for (int k = 0; k < steps; k++)
      add_label_step(c, code, kind, label_table.steps[recipe.first + k]);
  }
}

/* The index 2 values that a read may use. */
struct Index2Set {
  // any true matches every index2; otherwise the closed range first..last.
  bool any;
  uint16_t first, last;
};

bool matches(const Index2Set &set, uint16_t index2) {
  return set.any || (index2 >= set.first && index2 <= set.last);
}

// Matches only index2 equal to NO_INDEX, so a plain read with no second index reaches none of the
// index2-bound texts.
constexpr Index2Set NO_INDEX2 = {false, NO_INDEX, NO_INDEX};

/* column: the width of the row's column that holds the value, 0 for none. */
void add_value_text(Collector &c, uint16_t code, uint16_t table_id, uint16_t value, bool other,
                    uint16_t index2, uint16_t text_id, uint8_t width, uint8_t column) {
  TextPlace p = blank_place(PlaceKind::VALUE_TEXT, code);
  p.column = column;
  p.text_id = text_id;
  p.table_id = table_id;
  p.value = value;
  p.other_values = other ? 1 : 0;
  p.index2 = index2;
  p.width = width;
  add(c, p);
}

void add_map(Collector &c, uint16_t code, uint16_t table_id, uint16_t map_id, uint16_t index2,
             uint8_t column) {
  // Map ids beyond the map table add nothing.
  if (map_id >= VALUE_TEXT_MAPS) return;
  const ValueTextMap &m = value_text_maps[map_id];
  uint8_t width = m.writer == MapWriter::PADDED ? min8(PADDED_TEXT_MAX, m.width) : WHOLE_TEXT_MAX;
  for (int k = 0; k < m.list.count; k++)
    add_value_text(c, code, table_id, m.list.pairs[k].value, false, index2, m.list.pairs[k].text_id,
                   width, column);
  // The text printed for every value the map does not list: value 0 with other_values set.
  if (m.other == MapOther::TEXT)
    add_value_text(c, code, table_id, 0, true, index2, m.other_text, width, column);
}

void add_field(Collector &c, uint16_t code, uint16_t table_id, const Index2Set &index2,
               uint8_t column, int depth) {
  const FieldRuleRow *row = rule_of(table_id);
  // Tables without a rule print no value texts; the depth limit bounds the nesting through
  // NESTED_TEXTS_TABLE.
  if (row == nullptr || depth > 2) return;
  switch (facts_of(*row).texts) {
  case RuleTexts::NONE: break;
  case RuleTexts::MAP: add_map(c, code, table_id, row->arg, ANY_INDEX2, column); break;
  case RuleTexts::MAP_AND_NESTED:
    add_map(c, code, table_id, row->arg, ANY_INDEX2, column);
    add_field(c, code, NESTED_TEXTS_TABLE, NO_INDEX2, column, depth + 1);
    break;
  case RuleTexts::MAP_AT_INDEX2:
    // Only reads whose index2 can be CODE_TEXTS_INDEX2 print these texts.
    if (matches(index2, CODE_TEXTS_INDEX2))
      add_map(c, code, table_id, row->arg, CODE_TEXTS_INDEX2, column);
    break;
  case RuleTexts::MAPS_BY_INDEX2:
    // Each map of this rule is bound to its own index2, and only those the read can reach are
    // added.
    for (const IndexMap &m : maps_of_169)
      if (matches(index2, m.index2)) add_map(c, code, table_id, m.map_id, m.index2, column);
    break;
  case RuleTexts::SWITCH:
    add_text(c, PlaceKind::ROW_TEXT, code, SWITCH_ROW_TEXT, SWITCH_ROW_WIDTH);
    for (const ValueText &t : switch_texts)
      add_value_text(c, code, table_id, t.value, false, ANY_INDEX2, t.text_id, WHOLE_TEXT_MAX,
                     column);
    break;
  case RuleTexts::POSITION:
    add_text(c, PlaceKind::ROW_TEXT, code, POSITION_ROW_TEXT, POSITION_ROW_WIDTH);
    break;
  case RuleTexts::MARKS:
    for (const ValueText &t : mark_texts)
      add_value_text(c, code, table_id, t.value, false, ANY_INDEX2, t.text_id,
                     min8(PADDED_TEXT_MAX, MARK_TEXT_WIDTH), column);
    break;
  case RuleTexts::DESTINATION:
    if (matches(index2, DESTINATION_TEXT_INDEX2))
      for (const ValueText &t : destination_texts)
        add_value_text(c, code, table_id, t.value, false, DESTINATION_TEXT_INDEX2, t.text_id,
                       WHOLE_TEXT_MAX, column);
    break;
  }
}

void add_layout(Collector &c, uint16_t code, const Layout &layout) {
  for (int k = 0; k < layout.count; k++) {
    const Step &step = layout.steps[k];
    if (step.op == Op::TEXT) {
      add_text(c, PlaceKind::ROW_TEXT, code, step.n, step.pad_to);
    } else if (step.op == Op::FIELD) {
      // A constant index gives one value; a counter in the repeating part spans
      // add..add+repeat_last (add 3, repeat_last 7 gives 3..10); any other variable may reach
      // every index2; no variable leaves NO_INDEX2.
      Index2Set set = NO_INDEX2;
      if (step.b.var == Var::CONST) {
        set = {false, step.b.add, step.b.add};
      } else if (step.b.var == Var::C && layout.repeats && k >= layout.repeat_from) {
        set = {false, step.b.add, (uint16_t)(step.b.add + layout.repeat_last)};
      } else if (step.b.var != Var::NONE) {
        set = {true, 0, 0};
      }
      /* The column the value is padded or dashed to. */
      add_field(c, code, step.n, set, step.pad_to != 0 ? step.pad_to : step.dash_to, 0);
    }
  }
}

void add_value_step(Collector &c, uint16_t code) {
  const ItemRow &row = item_table[code];
  switch (row.step) {
  case ValueStep::FIELD:
  case ValueStep::FIELD_CURRENT:
  case ValueStep::FIELD_FIXED:
  // These steps read row.table with no second index and no column.
  case ValueStep::FIELD_END_LINE: add_field(c, code, row.table, NO_INDEX2, 0, 0); break;
  case ValueStep::TEXT_FIELD:
    add_text(c, PlaceKind::LABEL, code, row.text, 0);
    add_field(c, code, row.table, NO_INDEX2, 0, 0);
    break;
  case ValueStep::DATE_TIME:
    // Two fixed tables, each read with no second index.
    add_field(c, code, 11, NO_INDEX2, 0, 0);
    add_field(c, code, 15, NO_INDEX2, 0, 0);
    break;
  case ValueStep::ENTRY_ROW:
    for (const EntryRow &e : entry_rows) {
      if (e.code != code) continue;
      add_layout(c, code, e.prefix);
      // The kinds end at the first NO_KIND or after MAX_ROW_KINDS + 1 entries; every entry column
      // of each kind adds its layout.
      for (int k = 0; k <= MAX_ROW_KINDS && e.kinds[k] != NO_KIND; k++)
        for (const EntryColumn &col : entry_columns)
          if (col.kind == e.kinds[k]) add_layout(c, code, col.layout);
    }
    break;
  case ValueStep::NEXT_ASSIGNED_ENTRY:
    add_text(c, PlaceKind::ROW_TEXT, code, ASSIGNED_ENTRY_TEXT, 0);
    break;
  case ValueStep::BOARD_ROW:
    for (const BoardText &b : board_texts)
      add_value_text(c, code, BOARD_TYPES_TABLE, b.board, false, ANY_INDEX2, b.text_id,
                     WHOLE_TEXT_MAX, 0);
    break;
  case ValueStep::CHOICE_ROW:
    for (const Layout &layout : choice_rows) add_layout(c, code, layout);
    break;
  default:
    // Other steps print the row layouts listed for the code, any number of them.
    for (const LayoutRow &l : row_layouts)
      if (l.code == code) add_layout(c, code, l.layout);
    break;
  }
}

} // namespace

int collect_text_places(TextPlace *out, int capacity) {
  // Labels first, then the value steps of every listed ItemCode, then the places tied to no item;
  // the result may exceed capacity, and then only the first capacity places are in out.
  Collector c = {out, capacity, 0};
  add_labels(c);
  for (uint16_t code = 0; code <= MAX_ITEM_CODE; code++)
    if (item_table[code].step != ValueStep::NOT_LISTED) add_value_step(c, code);

  TextPlace digit = blank_place(PlaceKind::CHARACTER, NO_PLACE_ITEM);
  digit.text_id = CODE_TEXT_ID;
  digit.width = 1;
  digit.note = "digit code 13 of the digit strings";
  add(c, digit);
  // A copy of the digit place with only the text and note changed.
  TextPlace separator = digit;
  separator.text_id = DECIMAL_SEPARATOR_TEXT;
  separator.note = "decimal separator of the amounts";
  add(c, separator);

  // The title of the difference print, named by its family alone.
  TextPlace title = blank_place(PlaceKind::TITLE, NO_PLACE_ITEM);
  title.family = PrintedFamily::CO_TITEL_DELTA;
  add(c, title);
  return c.count;
}

} // namespace kds
