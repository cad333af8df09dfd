/*
** The table reference, built from the report library's own tables: the item
** table and print lists, the field rules and value-text maps, the row layouts
** and entry columns, the paired and choice rows, the tables the printers read
** by name (table_reads.def), the board tables, the label recipes and the menu
** tree. Nothing here is a copy of those tables; what each rule and form
** prints is data beside them (rules.def, small_number_forms.def), and so is
** the rest of the reference's prose (reference_texts.def).
*/
#include "describe/describe.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "items/items.h"
#include "jobs/print_lists.h"
#include "labels/label_recipes.h"
#include "platform/boards.h"
#include "platform/table_reads.h"
#include "sections/layout.h"
#include "sections/layout_tables.h"
#include "sections/section_tables.h"
#include "sections/section_texts.h"
#include "texts/code_tree.h"
#include "values/rule_texts.h"
#include "values/small_numbers.h"
#include "values/rules.h"
#include "values/value_text_maps.h"
#include "values/values.h"

namespace kds::reference {

namespace {

using describe::json_string;

/* ---- What the rules, value steps and forms mean ---- */

/* The prose beside the tables (reference_texts.def). */
#define REFERENCE_TEXT(name, text) constexpr const char *name = text;
#include "describe/reference_texts.def"

// index_text gives items with these steps the fixed index range add..15+add instead of their own
// instance range.
constexpr bool is_port_step(ValueStep s) {
  return s == ValueStep::PORT_ROW || s == ValueStep::LINE_PORT_ROW ||
         s == ValueStep::PHYSICAL_PORT_ROW || s == ValueStep::PHYSICAL_PORT_NUMBER_ROW ||
         s == ValueStep::BOARD_ROW;
}

/* ---- Small helpers ---- */

std::string num(long v) { return std::to_string(v); }

// A single value prints alone, so range(3, 3) is "3" while range(0, 15) is "0..15".
std::string range(long lo, long hi) { return lo == hi ? num(lo) : num(lo) + ".." + num(hi); }

// Numbers go through num and strings are copied as they are; an empty vector gives "", and {4, 7}
// with ", " gives "4, 7".
template <typename T> std::string joined(const std::vector<T> &v, const char *sep) {
  std::string s;
  for (size_t k = 0; k < v.size(); k++) {
    if (k) s += sep;
    if constexpr (std::is_same_v<T, std::string>)
      s += v[k];
    else
      s += num(v[k]);
  }
  return s;
}

// Linear search over the first count codes only.
bool in_list(const uint16_t *list, int count, uint16_t code) {
  return std::find(list, list + count, code) != list + count;
}

const char *rule_name(const FieldRuleRow &row) { return facts_of(row).name; }

// The enum's value is used as the index, so value_step_names must list the names in the enum's
// order.
const char *step_name(ValueStep s) { return value_step_names[(size_t)s]; }

/* The code path the label printer shows for a TextId: the menu numbers from
** the top down to the first node with the TextId (after the first node of
** the anchor), without the framing texts. Empty when the tree lacks it. */
std::string code_path(uint16_t text_id, uint16_t anchor) {
  // A negative node means the text is not in the tree under the anchor, and the path is then
  // empty.
  const int node = find_code_node(text_id, anchor);
  if (node < 0) return "";
  char numbers[CODE_MAX_LEVELS * CODE_NAME_MAX + 1];
  // The buffer is returned as a C string, so code_path_numbers must end it with a NUL.
  code_path_numbers(node, numbers);
  return numbers;
}

/* ---- The model ---- */

struct Read {
  // Examples are "[0..15]", "[3, 0..7]" and "[]" (no index).
  std::string at;   /* the "at" form, or "key ..." */
  std::string note; /* for a read by name: what is taken */
  // A set, so each ItemCode appears once and in ascending order.
  std::set<uint16_t> items;
  // Set for "texts" readers; read_text then says "by every text of the report" instead of listing
  // items.
  bool every_line = false;
};

// One table as the report reads it, with every distinct place it is read at.
struct Table {
  uint16_t id = 0;
  std::vector<Read> reads;
  // The union of the items of all its reads, plus the items of each per-flag read.
  std::set<uint16_t> items; /* every ItemCode whose lines it changes */
  // Set when a by-name row with index1 "key" adds items to it.
  bool keyed = false;
  // Once true it stays true; the writers show rules, lines and guards only for printed tables.
  bool printed = false; /* printed by its rule somewhere */
};

// Tables sit in a std::map, so every writer lists them in ascending table id.
struct Model {
  std::map<uint16_t, Table> tables;
  std::vector<const TableReadRow *> by_name_rows;

  // Finds the read with the same "at" and note, or appends a new one; because of this,
  // build_model's repeated passes reuse reads rather than duplicating them.
  Read &read(uint16_t table_id, const std::string &at, const std::string &note) {
    Table &t = tables[table_id];
    // The map default-constructs a new Table with id 0, so the id is set on each call.
    t.id = table_id;
    for (Read &r : t.reads)
      if (r.at == at && r.note == note) return r;
    t.reads.push_back(Read{at, note, {}, false});
    return t.reads.back();
  }
  // Reads from layouts and item steps carry an empty note, so they merge only with other unnoted
  // reads at the same place.
  void add(uint16_t table_id, const std::string &at, uint16_t item, bool printed) {
    read(table_id, at, "").items.insert(item);
    tables[table_id].items.insert(item);
    if (printed) tables[table_id].printed = true;
  }
};

/* The instance range of an item, as [lo, hi]. */
struct Instances {
  // Both bounds are inclusive.
  long lo, hi;
  bool country;
};

// An item with limit 4 and start 1 gives [1, 3]; a FEAT limit gives FEAT_ROWS - 1 as the top; a
// COUNTRY start gives [0, 0] with the country mark, whatever its limit.
Instances instances_of(const ItemRow &row) {
  long hi = row.limit == FEAT ? FEAT_ROWS - 1 : (long)row.limit - 1;
  if (row.start == COUNTRY) return {0, 0, true};
  return {row.start, hi, false};
}

/* One index of a layout step as the image author writes it. */
std::string index_text(const Arg &arg, const ItemRow &item, const Layout &layout,
                       uint16_t first_entry) {
  // Each variable maps to the range of values it takes across the item's instances, shifted by
  // arg.add.
  const Instances in = instances_of(item);
  switch (arg.var) {
  // "65535" marks an absent index, which at_text drops from the brackets.
  case Var::NONE: return "65535";
  case Var::CONST: return num(arg.add);
  case Var::I:
    // With add 2 a port step gives "2..17".
    if (is_port_step(item.step)) return range(arg.add, 15 + arg.add); /* slot-0 port indices */
    return range(in.lo + arg.add, in.hi + arg.add);
  case Var::C: return range(arg.add, layout.repeat_last + arg.add);
  // Entry indices are offset by the row's first entry: instances 0..3, first_entry 10 and add 0
  // give "10..13".
  case Var::E: return range(in.lo + first_entry + arg.add, in.hi + first_entry + arg.add);
  case Var::L: return range(arg.add, LAST_LOGICAL_PORT - FIRST_LOGICAL_PORT + arg.add);
  case Var::S: return "slot";
  case Var::P: return "port index";
  }
  // Reached only if arg.var holds a value outside the listed cases.
  return "?";
}

// ("65535", "65535") gives "[]", ("4", "65535") gives "[4]", and ("4", "0..7") gives "[4, 0..7]".
std::string at_text(const std::string &a, const std::string &b) {
  if (a == "65535" && b == "65535") return "[]";
  if (b == "65535") return "[" + a + "]";
  return "[" + a + ", " + b + "]";
}

// Every FIELD step becomes a printed read of table s.n at its two indices; a CALL_NUMBER step only
// marks the item for the "layout:C" reader, and other ops add nothing.
void add_layout(Model &m, const Layout &layout, const ItemRow &item, uint16_t first_entry,
                std::set<uint16_t> &call_number_items) {
  for (int k = 0; k < layout.count; k++) {
    const Step &s = layout.steps[k];
    if (s.op == Op::CALL_NUMBER) call_number_items.insert(item.code);
    if (s.op != Op::FIELD) continue;
    m.add(s.n,
          at_text(index_text(s.a, item, layout, first_entry),
                  index_text(s.b, item, layout, first_entry)),
          item.code, true);
  }
}

// Returns the first row layout with this code, or nullptr when the item has none.
const Layout *layout_of(uint16_t code) {
  for (const LayoutRow &r : row_layouts)
    if (r.code == code) return &r.layout;
  return nullptr;
}

// Splits at spaces; runs of spaces yield no empty tokens, so "rule:x  flags" gives {"rule:x",
// "flags"}. text must not be null.
std::vector<std::string> tokens(const char *text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char *p = text;; p++) {
    if (*p == ' ' || *p == '\0') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur += *p;
    }
  }
  return out;
}

/* Every reader that table_reads.def names is one that build_model knows: a
** rule of rules.def, a value step, flags, texts or layout:C. */
constexpr bool reader_is_known(std::string_view reader) {
  // Same reader kinds that build_model's token chain recognises.
  if (reader == "flags" || reader == "texts" || reader == "layout:C") return true;
  if (reader.substr(0, 5) == "rule:") {
    for (const RuleFacts &r : rules)
      if (reader.substr(5) == r.name) return true;
  }
  if (reader.substr(0, 5) == "step:") {
    for (const char *name : value_step_names)
      if (reader.substr(5) == name) return true;
  }
  return false;
}

// Walks each space-separated reader of each by-name row; blank == 0 skips the empty piece that a
// leading or doubled space leaves.
constexpr bool readers_are_known() {
  for (const TableReadRow &row : table_reads) {
    std::string_view by = row.by;
    while (!by.empty()) {
      size_t blank = by.find(' ');
      if (blank != 0 && !reader_is_known(by.substr(0, blank))) return false;
      if (blank == std::string_view::npos) break;
      by.remove_prefix(blank + 1);
    }
  }
  return true;
}
// build_model skips tokens it does not recognise, so this compile-time check is what stops a
// misspelt reader from silently adding no read.
static_assert(readers_are_known(),
              "table_reads.def: a reader that is no rule, value step, flags, texts or layout:C");

/* The feature flags an item depends on. */
std::vector<std::string> item_guards(const ItemRow &item) {
  // Guards come in a fixed order: item flag, FEAT rows, label flag, country start, then the board
  // guard of its step; the vector is empty when none applies.
  std::vector<std::string> g;
  if (item.flag != 0)
    g.push_back("feature flag " + num(item.flag) + " (table 577 [" + num(item.flag) + "]) not 0");
  if (item.limit == FEAT)
    g.push_back(num(FEAT_ROWS) + " rows when feature flag " + num(FEAT_FLAG) + " is not 0, else 1");
  // Label recipes are indexed directly by ItemCode.
  const LabelRecipe &recipe = label_table.recipes[item.code];
  if (recipe.kind == LabelKind::GUARDED)
    g.push_back("label only when feature flag " + num(recipe.flag) + " is not 0");
  if (item.start == COUNTRY) g.push_back("read at the country code");
  switch (item.step) {
  case ValueStep::PORT_ROW:
    g.push_back("ports of the boards in slots 1..6 (table 424, logical_ports)");
    break;
  case ValueStep::LINE_PORT_ROW:
    g.push_back("ports of the line-port boards (table 424, logical_ports)");
    break;
  case ValueStep::PHYSICAL_PORT_ROW:
  case ValueStep::PHYSICAL_PORT_NUMBER_ROW:
    g.push_back("physical ports of the boards (table 424, physical_ports)");
    break;
  case ValueStep::BOARD_ROW: g.push_back("named boards in slots 2..5 (table 424)"); break;
  default: break;
  }
  return g;
}

// Builds every table's reads from two sources: first each listed item's own value step, then the
// by-name rows of table_reads, which may refer to what the first part found.
Model build_model() {
  Model m;
  std::set<uint16_t> call_number_items;
  // A set, so a code in both lists is visited once and codes go in ascending order.
  std::set<uint16_t> listed;
  for (uint16_t code : main_list) listed.insert(code);
  for (uint16_t code : short_list) listed.insert(code);

  for (uint16_t code : listed) {
    const ItemRow &item = item_table[code];
    const Instances in = instances_of(item);
    switch (item.step) {
    case ValueStep::FIELD:
    case ValueStep::TEXT_FIELD:
    // These steps read the item's table with no index.
    case ValueStep::FIELD_END_LINE: m.add(item.table, "[]", code, true); break;
    case ValueStep::FIELD_CURRENT:
      m.add(item.table, in.country ? "[country code]" : "[" + range(in.lo, in.hi) + "]", code,
            true);
      break;
    // FIELD_FIXED reads one fixed index, item.index.
    case ValueStep::FIELD_FIXED: m.add(item.table, "[" + num(item.index) + "]", code, true); break;
    case ValueStep::ENTRY_ROW:
      for (const EntryRow &row : entry_rows) {
        if (row.code != code) continue;
        add_layout(m, row.prefix, item, row.first_entry, call_number_items);
        // Up to five column kinds follow the prefix, stopping at the first NO_KIND; each kind's
        // layout is added for every entry column with that kind.
        for (int k = 0; k < 5 && row.kinds[k] != NO_KIND; k++)
          for (const EntryColumn &c : entry_columns)
            if (c.kind == row.kinds[k])
              add_layout(m, c.layout, item, row.first_entry, call_number_items);
      }
      break;
    case ValueStep::PAIRED_ROW:
      for (const PairedTable &p : paired_tables) {
        if (p.code != code) continue;
        // Instance i uses entries 2i and 2i+1, so instances 0..3 give "0..7".
        std::string n = range(2 * in.lo, 2 * in.hi + 1);
        // BY_ENTRY rows have only the entry index; others also name a fixed column first.
        m.add(p.table, p.column == BY_ENTRY ? "[" + n + "]" : "[" + num(p.column) + ", " + n + "]",
              code, true);
      }
      break;
    case ValueStep::CHOICE_ROW:
      // Every choice layout is added for each CHOICE_ROW item, with no entry offset.
      for (const Layout &l : choice_rows) add_layout(m, l, item, 0, call_number_items);
      break;
    default:
      // Items with other steps read through their row layout, if they have one; with none they add
      // no read.
      if (const Layout *l = layout_of(code)) add_layout(m, *l, item, 0, call_number_items);
      break;
    }
  }

  /* The tables read by name; rules first found above may bring more tables
  ** (table 260 through table 24), so go over them until nothing changes. */
  for (int pass = 0; pass < 3; pass++) {
    for (const TableReadRow &row : table_reads) {
      std::string i1 = row.index1, i2 = row.index2;
      bool keyed = i1 == "key";
      // "-" in an index column means no index, shown through at_text's "65535" marker.
      std::string at = keyed ? "key" : at_text(i1 == "-" ? "65535" : i1, i2 == "-" ? "65535" : i2);
      for (const std::string &tok : tokens(row.by)) {
        std::set<uint16_t> items;
        if (tok.rfind("rule:", 0) == 0) {
          std::string rule = tok.substr(5);
          // Takes the items of every printed table whose rule has this name.
          for (const auto &[id, t] : m.tables) {
            const FieldRuleRow *r = rule_of(id);
            if (r != nullptr && rule == rule_name(*r) && t.printed)
              items.insert(t.items.begin(), t.items.end());
          }
        } else if (tok.rfind("step:", 0) == 0) {
          for (uint16_t code : listed)
            if (tok.substr(5) == step_name(item_table[code].step)) items.insert(code);
        } else if (tok == "layout:C") {
          items = call_number_items;
        } else if (tok == "flags") {
          /* Each flag that an item, a limit or a label depends on. */
          std::map<uint16_t, std::set<uint16_t>> flags;
          for (uint16_t code : listed) {
            const ItemRow &item = item_table[code];
            if (item.flag != 0) flags[item.flag].insert(code);
            if (item.limit == FEAT) flags[3].insert(code);
            const LabelRecipe &recipe = label_table.recipes[code];
            if (recipe.kind == LabelKind::GUARDED) flags[recipe.flag].insert(code);
          }
          for (const auto &[flag, codes] : flags) {
            Read &r = m.read(row.table_id, "[" + num(flag) + "]", row.what);
            r.items.insert(codes.begin(), codes.end());
            m.tables[row.table_id].items.insert(codes.begin(), codes.end());
          }
          // Skips the shared tail, so the flags reader never sets keyed or printed.
          continue;
        } else if (tok == "texts") {
          // "texts" marks one read as used by every line and adds no items.
          m.read(row.table_id, at, row.what).every_line = true;
          continue;
        }
        // A reader that matches nothing adds no read; a "rule:" reader may match on a later pass.
        if (items.empty()) continue;
        Read &r = m.read(row.table_id, at, row.what);
        r.items.insert(items.begin(), items.end());
        Table &t = m.tables[row.table_id];
        t.items.insert(items.begin(), items.end());
        if (keyed) t.keyed = true;
        /* A table read by name that has a rule is printed by it (the date and
        ** time, the keyed list, the nested texts). */
        if (rule_of(row.table_id) != nullptr &&
            std::string_view(row.by).find("step:") != std::string_view::npos)
          t.printed = true;
        // NESTED_TEXTS_TABLE counts as printed whenever one of its readers matched.
        if (row.table_id == NESTED_TEXTS_TABLE) t.printed = true;
      }
    }
  }
  // Keeps a pointer to every by-name row, in table_reads order.
  for (const TableReadRow &row : table_reads) m.by_name_rows.push_back(&row);
  return m;
}

const Model &model() {
  // Built once on the first call (thread-safe local static initialisation) and shared by all
  // writers and queries.
  static const Model m = build_model();
  return m;
}

/* ---- Lines: the report lines of an ItemCode ---- */

struct Line {
  // The ItemCode of the line.
  uint16_t code;
  // "full", or "full, short" when the code is also in the short list.
  std::string lists;
  std::vector<uint16_t> texts;    /* label TextIds */
  std::vector<std::string> paths; /* "TextId: path" */
  std::vector<uint16_t> headings; /* heading items whose labels stand above a labelless row */
  std::vector<std::string> guards;
};

// Walks the recipe's first_count + other_count steps from recipe.first; a TEXT_PATH step counts as
// both a text and a path. Both vectors are appended to and kept free of duplicates, so heading
// labels added later do not repeat.
void label_texts(uint16_t code, std::vector<uint16_t> &texts, std::vector<std::string> &paths) {
  const LabelRecipe &recipe = label_table.recipes[code];
  int count = recipe.first_count + recipe.other_count;
  for (int k = 0; k < count; k++) {
    const LabelStep &s = label_table.steps[recipe.first + k];
    bool text = s.op == StepOp::TEXT || s.op == StepOp::TEXT_PADDED || s.op == StepOp::TEXT_PATH;
    bool path = s.op == StepOp::TEXT_PATH || s.op == StepOp::PATH || s.op == StepOp::PATH_PADDED;
    if (text && std::find(texts.begin(), texts.end(), s.n) == texts.end()) texts.push_back(s.n);
    if (path) {
      std::string p = code_path(s.n, s.a);
      // A path shows as "TextId: numbers", or "TextId: (none)" when the tree lacks the text.
      std::string shown = num(s.n) + ": " + (p.empty() ? "(none)" : p);
      if (std::find(paths.begin(), paths.end(), shown) == paths.end()) paths.push_back(shown);
    }
  }
}

Line line_of(uint16_t code) {
  Line line;
  line.code = code;
  line.lists = in_list(short_list, SHORT_LIST_COUNT, code) ? "full, short" : "full";
  label_texts(code, line.texts, line.paths);
  // A labelless row borrows the labels of the heading rows above it.
  if (label_table.recipes[code].kind == LabelKind::NONE) {
    /* The heading lines right above the row in the full report. */
    /* The heading lines above the row in the full report; a row that follows
    ** another labelless row (ItemCode 107 after 106) stands under the same. */
    const uint16_t *at = std::find(std::begin(main_list), std::end(main_list), code);
    // Steps back over labelless non-heading rows first; with main_list ... H1 H2 106 107, for 107
    // this stops at 106.
    while (at != std::begin(main_list) && item_table[*(at - 1)].heading == 0 &&
           label_table.recipes[*(at - 1)].kind == LabelKind::NONE)
      --at;
    while (at != std::begin(main_list) && item_table[*(at - 1)].heading != 0) {
      --at;
      // Inserting at the front keeps the headings top-down: the walk meets H2 then H1 and stores
      // {H1, H2}.
      line.headings.insert(line.headings.begin(), *at);
    }
    for (uint16_t h : line.headings) label_texts(h, line.texts, line.paths);
  }
  line.guards = item_guards(item_table[code]);
  return line;
}

/* ---- Descriptions ---- */

std::string map_text(uint16_t map_id) {
  // Pairs {(1, 200), (2, 201)} with other TEXT 300 give "1 → 200, 2 → 201, any other → 300".
  const ValueTextMap &m = value_text_maps[map_id];
  std::string s;
  for (int k = 0; k < m.list.count; k++)
    s +=
        (s.empty() ? "" : ", ") + num(m.list.pairs[k].value) + " → " + num(m.list.pairs[k].text_id);
  if (m.other == MapOther::TEXT)
    s += ", any other → " + num(m.other_text);
  else if (m.other == MapOther::BLANKS)
    s += ", any other → " + num(m.width) + " blanks";
  else
    s += ", any other → nothing";
  // A PADDED writer adds the width the text is cut and padded to.
  if (m.writer == MapWriter::PADDED) s += " (text cut and padded to " + num(m.width) + " columns)";
  return s;
}

/* The fixed texts that rules print, filled into their descriptions from the
** rules' own tables (rule_texts.h). */
std::string value_texts_text(const ValueText *rows, size_t n) {
  // {(0, 40), (1, 41)} gives "0 prints text 40, 1 prints text 41".
  std::string s;
  for (size_t k = 0; k < n; k++)
    s += (k ? ", " : "") + num(rows[k].value) + " prints text " + num(rows[k].text_id);
  return s;
}

// Replaces each @TOKEN@ placeholder of the prose with text built from the tables' own constants;
// each token is replaced at every occurrence before the next token is searched.
std::string with_texts(std::string s) {
  const std::pair<const char *, std::string> fills[] = {
      {"@SWITCH_ROW@",
       "text " + num(SWITCH_ROW_TEXT) + " in " + num(SWITCH_ROW_WIDTH) + " columns"},
      {"@POSITION_ROW@",
       "text " + num(POSITION_ROW_TEXT) + " in " + num(POSITION_ROW_WIDTH) + " columns"},
      {"@SWITCH_TEXTS@", value_texts_text(switch_texts, std::size(switch_texts))},
      {"@DESTINATION_TEXTS@", value_texts_text(destination_texts, std::size(destination_texts))},
      {"@CODE_TEXT@", num(CODE_TEXT_ID)},
      {"@LOGICAL_PORTS@", range(FIRST_LOGICAL_PORT, LAST_LOGICAL_PORT)},
      {"@FIRST_LOGICAL_PORT@", num(FIRST_LOGICAL_PORT)},
      {"@LAST_PORT_SLOT@", num(LAST_PORT_SLOT)},
  };
  for (const auto &[token, text] : fills)
    for (size_t at = s.find(token); at != std::string::npos; at = s.find(token))
      s.replace(at, strlen(token), text);
  return s;
}

/* "table T[ at ItemCode c[, instance i]]: `entry`[ with `tables`] prints `x`[ and blanks to
** n columns][ note]" */
std::string example_text(const RuleExample &e) {
  // 0xFFFF as item means the example is tied to no ItemCode, and instance 0 is left unsaid; empty
  // with, prints and note strings are left out or shown as "prints nothing".
  std::string s = "table " + num(e.table);
  if (e.item != 0xFFFF) {
    s += " at ItemCode " + num(e.item);
    if (e.instance != 0) s += ", instance " + num(e.instance);
  }
  s += std::string(": `") + e.entry + "`";
  if (*e.with != '\0') s += std::string(" with `") + e.with + "`";
  s += *e.prints == '\0' ? std::string(" prints nothing")
                         : std::string(" prints `") + e.prints + "`";
  if (e.width != 0) s += " and blanks to " + num(e.width) + " columns";
  if (*e.note != '\0') s += std::string(" ") + e.note;
  return s;
}

std::string rule_description(uint16_t table_id) {
  const FieldRuleRow *r = rule_of(table_id);
  // Tables without a rule are described as not printed.
  if (r == nullptr) return "not printed: the printers take from it what the reads below say";
  const RuleFacts &facts = facts_of(*r);
  std::string rule = facts.name;
  std::string s = rule + ": " + facts.what;
  // A small-number rule with an in-range form takes the form's own text in place of the rule's
  // general text.
  if (r->call == rule_small_number && r->arg < SMALL_NUMBER_FORMS)
    s = rule + ": " + small_numbers[r->arg].what;
  // A non-zero arg of the digit-words rule is its word limit.
  if (r->call == rule_digit_words && r->arg != 0) s += " (at most " + num(r->arg) + " words)";
  // Appends the value-text maps or mark texts that the rule prints, by the kind of texts it uses.
  switch (facts.texts) {
  case RuleTexts::MAP:
  case RuleTexts::MAP_AND_NESTED:
  case RuleTexts::MAP_AT_INDEX2: s += "; map: " + map_text(r->arg); break;
  case RuleTexts::MAPS_BY_INDEX2:
    for (const IndexMap &im : maps_of_169)
      s += "; index 2 = " + num(im.index2) + ": " + map_text(im.map_id);
    break;
  case RuleTexts::MARKS:
    s += "; mark texts: ";
    for (size_t k = 0; k < std::size(mark_texts); k++)
      s += (k ? ", " : "") + num(mark_texts[k].value) + " → " + num(mark_texts[k].text_id);
    break;
  default: break;
  }
  // The counter rule also lists which table each ItemCode counts.
  if (r->call == rule_counter) {
    s += "; counter tables: ";
    for (size_t k = 0; k < std::size(counter_tables); k++)
      s += (k ? ", " : "") + std::string("ItemCode ") + num(counter_tables[k].item_code) +
           " → table " + num(counter_tables[k].table_id);
  }
  // A zero example table means the rule has no example.
  if (facts.example.table != 0) s += ". Example: " + example_text(facts.example);
  // Placeholders are filled last, so they work in the rule text, the form text and the example
  // alike.
  return with_texts(s);
}

// A read used by every line says so instead of listing items; items show in ascending order, and a
// note follows in parentheses.
std::string read_text(const Read &r) {
  std::string s = r.at;
  if (r.every_line)
    s += " by every text of the report";
  else if (!r.items.empty())
    s += " by ItemCode " + joined(std::vector<uint16_t>(r.items.begin(), r.items.end()), ", ");
  if (!r.note.empty()) s += " (" + r.note + ")";
  return s;
}

/* ---- Writers ---- */

std::string json_strings(const std::vector<std::string> &v) {
  std::string s = "[";
  for (size_t k = 0; k < v.size(); k++) s += (k ? ", " : "") + json_string(v[k]);
  return s + "]";
}

// {3, 9} gives "[3, 9]".
std::string json_numbers(const std::vector<uint16_t> &v) { return "[" + joined(v, ", ") + "]"; }

// Escapes '|' so the text stays in one Markdown table cell.
std::string md_cell(std::string s) {
  std::string out;
  for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

// Tabs and newlines become spaces, so each TSV row keeps its columns and stays on one line.
std::string tsv_cell(std::string s) {
  for (char &c : s)
    if (c == '\t' || c == '\n') c = ' ';
  return s;
}

// For example "107 (full) under headings 105, 106; texts 12, 13".
std::string line_text(const Line &l) {
  std::string s = num(l.code) + " (" + l.lists + ")";
  if (!l.headings.empty()) s += " under headings " + joined(l.headings, ", ");
  if (!l.texts.empty()) s += "; texts " + joined(l.texts, ", ");
  if (!l.paths.empty()) s += "; paths " + joined(l.paths, ", ");
  return s;
}

// Guards of all the table's items, each prefixed with its ItemCode; the set sorts them as text and
// drops repeats.
std::vector<std::string> table_guards(const Table &t) {
  std::set<std::string> g;
  for (uint16_t code : t.items)
    for (const std::string &s : item_guards(item_table[code]))
      g.insert("ItemCode " + num(code) + ": " + s);
  return std::vector<std::string>(g.begin(), g.end());
}

/* The board types that any board table names, in order. */
std::vector<uint16_t> known_boards() {
  std::set<uint16_t> b;
  for (const auto &r : boards::board_ports) b.insert(r.board);
  for (const auto &r : boards::physical_ports) b.insert(r.board);
  for (uint16_t r : boards::line_port_boards) b.insert(r);
  for (const auto &r : board_texts) b.insert(r.board);
  for (const auto &r : boards::board_port_forms) b.insert(r.board_type);
  return std::vector<uint16_t>(b.begin(), b.end());
}

struct BoardInfo {
  uint16_t board;
  // The TextId as text, empty when board_texts has no row for the board.
  std::string name;      /* TextId */
  std::string logical;   /* port indices and how they are asked */
  std::string physical;  /* physical ports per ItemCode */
  std::string numbering; /* table 425's port number */
  std::vector<uint16_t> sections;
};

// Only the full list is searched; the result is ascending and without repeats.
std::vector<uint16_t> items_of_step(ValueStep step) {
  std::set<uint16_t> codes;
  for (uint16_t code : main_list)
    if (item_table[code].step == step) codes.insert(code);
  return std::vector<uint16_t>(codes.begin(), codes.end());
}

// Gathers a board's facts from every board table; its sections are the items whose steps or rows
// this board's entries reach.
BoardInfo board_info(uint16_t board) {
  BoardInfo b;
  b.board = board;
  std::set<uint16_t> sections;
  for (const auto &r : board_texts)
    if (r.board == board) {
      b.name = num(r.text_id);
      for (uint16_t c : items_of_step(ValueStep::BOARD_ROW)) sections.insert(c);
    }
  bool line = std::find(std::begin(boards::line_port_boards), std::end(boards::line_port_boards),
                        board) != std::end(boards::line_port_boards);
  for (const auto &r : boards::board_ports) {
    if (r.board != board) continue;
    // With PAIRS, p = 5 is asked as port 2, subport 1.
    const char *form = r.form == boards::PortForm::PAIRS      ? "port p / 2, subport p mod 2"
                       : r.form == boards::PortForm::SUBPORTS ? "port 0, subport p"
                                                              : "port p, subport 0";
    // 8 port indices give "8 (p = 0..7: ...)".
    b.logical = num(r.port_indices) + " (p = 0.." + num(r.port_indices - 1) + ": " + form + ")";
    for (uint16_t c : items_of_step(ValueStep::PORT_ROW)) sections.insert(c);
    if (line)
      for (uint16_t c : items_of_step(ValueStep::LINE_PORT_ROW)) sections.insert(c);
  }
  // A line-port board with no board_ports row is still shown, with this note.
  if (line && b.logical.empty())
    b.logical = "none (in the line-port set, but without port indices)";
  for (const auto &r : boards::physical_ports) {
    if (r.board != board) continue;
    b.physical +=
        (b.physical.empty() ? "" : ", ") + num(r.ports) + " for ItemCode " + num(r.item_code);
    sections.insert(r.item_code);
  }
  // "a" unless a board_port_forms row names the board; the last matching row decides.
  b.numbering = "a";
  for (const auto &r : boards::board_port_forms)
    if (r.board_type == board) b.numbering = r.form == boards::SlotPortForm::B ? "b" : "a * 2 + b";
  b.sections.assign(sections.begin(), sections.end());
  return b;
}

// The first by-name row of the table, or nullptr when it has none.
const TableReadRow *by_name(uint16_t table_id) {
  for (const TableReadRow &r : table_reads)
    if (r.table_id == table_id) return &r;
  return nullptr;
}

std::vector<uint16_t> items_with_start_country() {
  std::vector<uint16_t> v;
  for (uint16_t code : main_list)
    if (item_table[code].start == COUNTRY) v.push_back(code);
  return v;
}

/* The special tables and calls: which lines each one changes. */
struct Special {
  std::string name;
  std::string what;
  std::vector<uint16_t> items;
};

// Lists the special tables and calls, each with its meaning and the ItemCodes it affects,
// ascending table and call order as pushed here.
std::vector<Special> specials() {
  const Model &m = model();
  std::vector<Special> out;
  // Tables missing from the model give an empty item list.
  auto items_of = [&](uint16_t id) {
    auto it = m.tables.find(id);
    return it == m.tables.end()
               ? std::vector<uint16_t>{}
               : std::vector<uint16_t>(it->second.items.begin(), it->second.items.end());
  };
  out.push_back({"table 10 [0]: report language",
                 std::string(by_name(LANGUAGE_TABLE)->what) + LANGUAGE_MEANS,
                 items_of(LANGUAGE_TABLE)});
  out.push_back(
      {"table 9 []: date order", by_name(DATE_ORDER_TABLE)->what, items_of(DATE_ORDER_TABLE)});
  out.push_back(
      {"table 11 []: report date", by_name(REPORT_DATE_TABLE)->what, items_of(REPORT_DATE_TABLE)});
  out.push_back(
      {"table 15 []: report time", by_name(REPORT_TIME_TABLE)->what, items_of(REPORT_TIME_TABLE)});
  // The flags reader made one read per flag at "[flag]", so each read here is one flag.
  for (const Read &r : m.tables.at(FEATURE_FLAGS_TABLE).reads) {
    /* What the flag switches on each of its lines. */
    const long flag = std::stol(r.at.substr(1, r.at.size() - 2));
    std::string what = r.note + ". It turns on:";
    for (uint16_t code : r.items) {
      const ItemRow &item = item_table[code];
      std::vector<std::string> parts;
      if (item.flag == flag) parts.push_back("its value and line end");
      if (item.limit == FEAT && flag == 3) parts.push_back("16 rows instead of 1");
      if (label_table.recipes[code].kind == LabelKind::GUARDED &&
          label_table.recipes[code].flag == flag)
        parts.push_back("its label");
      what += " ItemCode " + num(code) + ": " + joined(parts, " and ") + ";";
    }
    // Drops the ";" after the last item.
    what.pop_back();
    out.push_back({"table 577 " + r.at + ": feature flag " + num(flag), what,
                   std::vector<uint16_t>(r.items.begin(), r.items.end())});
  }
  out.push_back({"table 424 [slot]: board types",
                 with_texts(std::string(by_name(BOARD_TYPES_TABLE)->what) + BOARD_TYPES_MEAN),
                 items_of(BOARD_TYPES_TABLE)});
  out.push_back({"device_types", DEVICE_TYPES_MEAN, items_of_step(ValueStep::DEVICE_COUNT)});
  std::vector<uint16_t> logical = items_of_step(ValueStep::PORT_ROW);
  for (uint16_t c : items_of_step(ValueStep::LINE_PORT_ROW)) logical.push_back(c);
  for (uint16_t c : items_of_step(ValueStep::PHYSICAL_PORT_NUMBER_ROW)) logical.push_back(c);
  std::sort(logical.begin(), logical.end());
  out.push_back({"logical_ports", with_texts(LOGICAL_PORTS_MEAN), logical});
  std::vector<uint16_t> physical = items_of_step(ValueStep::PHYSICAL_PORT_ROW);
  for (uint16_t c : items_of_step(ValueStep::PHYSICAL_PORT_NUMBER_ROW)) physical.push_back(c);
  out.push_back({"physical_ports", PHYSICAL_PORTS_MEAN, physical});
  out.push_back({"country_code", COUNTRY_CODE_MEANS, items_with_start_country()});
  return out;
}

/* ---- The three formats ---- */

std::string write_markdown() {
  const Model &m = model();
  std::string s;
  s += "### Tables\n\n";
  s += std::string(TABLES_INTRO) + "\n\n";
  s += "| Table | Read at | Printed as | Lines | Guard |\n|---|---|---|---|---|\n";
  for (const auto &[id, t] : m.tables) {
    std::vector<std::string> reads;
    for (const Read &r : t.reads) reads.push_back(read_text(r));
    std::vector<std::string> lines;
    // Unprinted tables show a fixed note instead of lines, and no guards.
    if (t.printed)
      for (uint16_t code : t.items) lines.push_back(line_text(line_of(code)));
    else
      lines.push_back("consulted for the lines under *Read at*");
    std::string rule = t.printed ? rule_description(id)
                                 : "not printed: the printers take from it what *Read at* says";
    s += "| " + num(id) + (t.keyed ? " (keyed)" : "") + " | " + md_cell(joined(reads, "; ")) +
         " | " + md_cell(rule) + " | " + md_cell(joined(lines, "<br>")) + " | " +
         md_cell(t.printed ? joined(table_guards(t), "; ") : "") + " |\n";
  }
  s += "\n### Special tables and calls\n\n| What | Meaning | Lines (ItemCodes) |\n|---|---|---|\n";
  for (const Special &sp : specials())
    s += "| " + md_cell(sp.name) + " | " + md_cell(sp.what) + " | " + joined(sp.items, ", ") +
         " |\n";
  s += "\n### Board types (table 424, word 0)\n\n";
  s += "| BoardType | Name (TextId) | Port indices, asked as | Physical ports | Port number of "
       "table 425 | Sections (ItemCodes) |\n";
  s += "|---|---|---|---|---|---|\n";
  for (uint16_t b : known_boards()) {
    BoardInfo info = board_info(b);
    s += "| " + num(b) + " | " + (info.name.empty() ? "-" : info.name) + " | " +
         (info.logical.empty() ? "-" : info.logical) + " | " +
         (info.physical.empty() ? "-" : info.physical) + " | " + info.numbering + " | " +
         joined(info.sections, ", ") + " |\n";
  }
  return s;
}

// One row per table, read and ItemCode; a read with no items gets a single row with dashes, its
// note (or "every text") going in the last column.
std::string write_tsv() {
  const Model &m = model();
  std::string s =
      "table\tkeyed\trule\tread_at\titem_code\tlists\tlabel_texts\tcode_paths\tguards\n";
  for (const auto &[id, t] : m.tables) {
    const FieldRuleRow *r = rule_of(id);
    std::string rule = t.printed && r != nullptr ? rule_name(*r) : "-";
    for (const Read &rd : t.reads) {
      std::vector<uint16_t> codes(rd.items.begin(), rd.items.end());
      // 0xFFFF marks that row with no ItemCode.
      if (codes.empty()) codes.push_back(0xFFFF);
      for (uint16_t code : codes) {
        s += num(id) + "\t" + (t.keyed ? "yes" : "no") + "\t" + rule + "\t" + tsv_cell(rd.at);
        if (code == 0xFFFF) {
          s += "\t-\t-\t-\t-\t" + tsv_cell(rd.every_line ? "every text" : rd.note) + "\n";
          continue;
        }
        Line l = line_of(code);
        s += "\t" + num(code) + "\t" + l.lists + "\t" + joined(l.texts, " ") + "\t" +
             tsv_cell(joined(l.paths, "; ")) + "\t" + tsv_cell(joined(l.guards, "; ")) + "\n";
      }
    }
  }
  return s;
}

/* The value-text maps of a table's rule, for machine readers. */
std::string map_json(uint16_t map_id, const char *index2) {
  const ValueTextMap &m = value_text_maps[map_id];
  std::string s = std::string("{\"index2\": ") + index2 + ", \"pairs\": [";
  for (int k = 0; k < m.list.count; k++)
    s += (k ? ", " : "") + std::string("[") + num(m.list.pairs[k].value) + ", " +
         num(m.list.pairs[k].text_id) + "]";
  s += "], \"other\": " +
       (m.other == MapOther::TEXT     ? num(m.other_text)
        : m.other == MapOther::BLANKS ? std::string("\"blanks\"")
                                      : std::string("null")) +
       ", \"width\": " + num(m.width) + "}";
  return s;
}

// The JSON twin of rule_description's map part: tables without a rule or without maps give "[]".
std::string maps_json(uint16_t table_id) {
  const FieldRuleRow *r = rule_of(table_id);
  if (r == nullptr) return "[]";
  switch (facts_of(*r).texts) {
  case RuleTexts::MAP:
  case RuleTexts::MAP_AND_NESTED: return "[" + map_json(r->arg, "null") + "]";
  case RuleTexts::MAP_AT_INDEX2:
    return "[" + map_json(r->arg, num(CODE_TEXTS_INDEX2).c_str()) + "]";
  case RuleTexts::MAPS_BY_INDEX2: {
    std::string s = "[";
    for (size_t k = 0; k < std::size(maps_of_169); k++)
      s += (k ? ", " : "") + map_json(maps_of_169[k].map_id, num(maps_of_169[k].index2).c_str());
    return s + "]";
  }
  default: return "[]";
  }
}

// Writes one JSON object holding the tables, the specials and the boards; first, f2 and k put the
// commas between items only.
std::string write_json() {
  const Model &m = model();
  std::string s = "{\n  \"tables\": [\n";
  bool first = true;
  for (const auto &[id, t] : m.tables) {
    const FieldRuleRow *r = rule_of(id);
    s += first ? "" : ",\n";
    first = false;
    s += "    {\"table\": " + num(id) + ", \"keyed\": " + (t.keyed ? "true" : "false") +
         ", \"rule\": " + (t.printed && r != nullptr ? json_string(rule_name(*r)) : "null") +
         ", \"printed_as\": " + json_string(t.printed ? rule_description(id) : "") +
         ", \"maps\": " + (t.printed ? maps_json(id) : "[]") + ",\n     \"reads\": [";
    for (size_t k = 0; k < t.reads.size(); k++) {
      const Read &rd = t.reads[k];
      s += (k ? ", " : "") + std::string("{\"at\": ") + json_string(rd.at) +
           ", \"items\": " + json_numbers(std::vector<uint16_t>(rd.items.begin(), rd.items.end())) +
           ", \"every_text\": " + (rd.every_line ? "true" : "false") +
           ", \"note\": " + json_string(rd.note) + "}";
    }
    s += "],\n     \"lines\": [";
    bool f2 = true;
    for (uint16_t code : t.items) {
      Line l = line_of(code);
      // "short" is true whenever lists is anything but exactly "full".
      s += (f2 ? "" : ", ") + std::string("{\"item\": ") + num(code) +
           ", \"short\": " + (l.lists == "full" ? "false" : "true") +
           ", \"headings\": " + json_numbers(l.headings) + ", \"texts\": " + json_numbers(l.texts) +
           ", \"paths\": " + json_strings(l.paths) + ", \"guards\": " + json_strings(l.guards) +
           "}";
      f2 = false;
    }
    s += "]}";
  }
  s += "\n  ],\n  \"special\": [\n";
  std::vector<Special> sp = specials();
  for (size_t k = 0; k < sp.size(); k++)
    s += std::string(k ? ",\n" : "") + "    {\"name\": " + json_string(sp[k].name) +
         ", \"meaning\": " + json_string(sp[k].what) + ", \"items\": " + json_numbers(sp[k].items) +
         "}";
  s += "\n  ],\n  \"boards\": [\n";
  std::vector<uint16_t> bl = known_boards();
  for (size_t k = 0; k < bl.size(); k++) {
    BoardInfo b = board_info(bl[k]);
    // name_text is the TextId written as a bare number, or null.
    s += std::string(k ? ",\n" : "") + "    {\"board\": " + num(b.board) +
         ", \"name_text\": " + (b.name.empty() ? "null" : b.name) +
         ", \"port_indices\": " + json_string(b.logical) +
         ", \"physical_ports\": " + json_string(b.physical) +
         ", \"port_number\": " + json_string(b.numbering) +
         ", \"sections\": " + json_numbers(b.sections) + "}";
  }
  s += "\n  ]\n}\n";
  return s;
}

} // namespace

std::string table_list(Format format) {
  switch (format) {
  case Format::MARKDOWN: return write_markdown();
  case Format::TSV: return write_tsv();
  case Format::JSON: return write_json();
  }
  // Reached only for a Format value outside the three cases.
  return "";
}

// Ascending, because the model keeps its tables in a std::map.
std::vector<uint16_t> table_ids() {
  std::vector<uint16_t> ids;
  for (const auto &[id, t] : model().tables) ids.push_back(id);
  return ids;
}

// False for a table the model does not know.
bool is_keyed(uint16_t table_id) {
  auto it = model().tables.find(table_id);
  return it != model().tables.end() && it->second.keyed;
}

// Empty for an unknown table; otherwise each read's place, with at most its first six ItemCodes
// and "..." when there are more.
std::string where_read(uint16_t table_id) {
  auto it = model().tables.find(table_id);
  if (it == model().tables.end()) return "";
  std::vector<std::string> parts;
  for (const Read &r : it->second.reads) {
    std::string p = r.at;
    if (r.every_line)
      p += " (the report language)";
    else if (!r.items.empty()) {
      std::vector<uint16_t> codes(r.items.begin(), r.items.end());
      if (codes.size() > 6) {
        codes.resize(6);
        p += " (ItemCode " + joined(codes, ", ") + ", ...)";
      } else {
        p += " (ItemCode " + joined(codes, ", ") + ")";
      }
    }
    parts.push_back(p);
  }
  return "read at " + joined(parts, ", ");
}

} // namespace kds::reference
