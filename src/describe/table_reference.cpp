/*
** The table reference, built from the report library's own tables: the item
** table and print lists, the field rules and value-text maps, the row layouts
** and entry columns, the paired and choice rows, the tables the printers read
** by name (table_reads.def), the board tables, the label recipes and the menu
** tree. Nothing here is a copy of those tables; the prose below only says
** what each rule, value step and index letter means.
*/
#include "describe/table_reference.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "describe/json_text.h"
#include "items/items.h"
#include "jobs/print_lists.h"
#include "labels/label_recipes.h"
#include "platform/boards.h"
#include "platform/table_reads.h"
#include "sections/layout.h"
#include "sections/layout_tables.h"
#include "values/field_rule_names.h"
#include "sections/section_tables.h"
#include "sections/section_texts.h"
#include "texts/code_tree.h"
#include "values/rule_texts.h"
#include "values/value_text_maps.h"
#include "values/values.h"

namespace kds::reference {

namespace {

using describe::json_string;

/* ---- What the rules, value steps and forms mean ---- */

struct RuleText {
  const char *rule;
  const char *what;  /* how the entry is printed */
  const char *write; /* an example entry and what it prints */
};

constexpr RuleText rule_texts[] = {
    {"nothing", "read, nothing is printed (only whether the read succeeds can matter)",
     "any entry"},
    {"word_text",
     "a text of one character per 16-bit word (its low byte) from word 0; it ends at a word "
     "0xFFFF, a low byte 0xFF or after `result` words (default: the number of words given)",
     "`\"words\": [65, 66]` prints `AB`"},
    {"word_text_digits", "as a word text, but a low byte below 10 prints as its digit",
     "`\"words\": [1, 2, 65]` prints `12A`"},
    {"text_or_number",
     "by index 1: 0 prints the low byte of word 0 as two digits with a leading zero; 1 to 3 print "
     "a text of one character per word, ending at a word 0 or 0xFFFF; any other index prints "
     "nothing",
     "`{\"at\": [0], \"words\": [7]}` prints `07`; `{\"at\": [2, 0], \"words\": [65, 66]}` prints "
     "`AB`"},
    {"date",
     "the low bytes of words 0, 1, 2 are day, month and year, printed DD.MM.YY (MM.DD.YY when "
     "table 9 says so)",
     "`\"words\": [24, 12, 26]` prints `24.12.26`"},
    {"time",
     "the low bytes of words 1, 2, 3 are hours, minutes and seconds, printed HH:MM:SS; word 0 is "
     "not shown",
     "`\"words\": [0, 17, 47, 5]` prints `17:47:05`"},
    {"keyed_name",
     "keyed read by the entry number: word 0 as three digits, a blank, then the name from byte 6, "
     "one character per byte, ending at a byte 0xFF or after `result` bytes; an empty name hides "
     "the entry",
     "`{\"key\": 7, \"bytes\": [7, 0, 253, 255, 0, 0, 65, 66, 255], \"result\": 2}` (`result`: the "
     "number of characters) prints `007 AB`; a name shows only for an entry that table 83 lists"},
    {"numbered_switch",
     "@SWITCH_ROW@, the row number (index 1 + 1) in 3, three blanks, then word 0: @SWITCH_TEXTS@, "
     "anything else nothing",
     "`\"words\": [1]`"},
    {"numbered_digits",
     "@POSITION_ROW@, the row number (index 1 + 1) in 3, three blanks, then word 0 = 255 prints "
     "`-`, anything else the packed digit string (at most 10 words)",
     "`\"words\": [18, 52, 255]` prints `1234`"},
    {"numbered_slot_port",
     "@POSITION_ROW@, the row number (index 1 + 1) in 3, three blanks, then word 0 = 0xFFFF prints "
     "`-`, anything else is an entry of table 425 whose slot and port print as slot * 100 + port "
     "number + 1 (65535 when not found)",
     "`\"words\": [0]` with table 425 `{\"at\": [0], \"words\": [2, 5, 1]}` and a board in slot 2"},
    {"pair_row",
     "the row number (index 1 + 1), then words 0 and 1 as numbers (their last 3 digits), each in "
     "40 columns; 0xFFFF prints `-`",
     "`\"words\": [5, 65535]`"},
    {"digit_text_mark",
     "the low byte of word 0 as one digit, 17 blanks, the text that word 1 chooses (mark texts) in "
     "18 columns (18 blanks for any other value), then the low byte of word 2 as a character "
     "unless word 2 is 255",
     "`\"words\": [3, 1, 65]`"},
    {"digit_words",
     "a packed digit string from word 0: two digit codes per word's low byte, high half first; "
     "codes 0-9 are digits, 10 is `0`, 11 `*`, 12 `#`, 13 the first character of text @CODE_TEXT@, "
     "14 a blank, 15 ends the string; at most `result` words (default: the number of words given), "
     "or the rule's limit",
     "`\"words\": [18, 52, 95]` (0x12, 0x34, 0x5F) prints `12345`"},
    {"call_number",
     "word 0 is an entry number x; prints the call number of entry x (table 56) left-aligned in 6 "
     "columns; 0xFFFF prints `------`",
     "`\"words\": [3]` with table 56 `{\"at\": [3], \"words\": [18, 52, 95]}` prints `12345 `"},
    {"call_number_any", "as call_number, without the test for 0xFFFF", "`\"words\": [3]`"},
    {"keyed_digits",
     "keyed read by the entry number: a packed digit string in byte form from byte 6 (two codes "
     "per byte, `result` bytes), padded to 39 columns; byte 6 = 0xFF prints nothing",
     "`{\"key\": 7, \"bytes\": [7, 0, 253, 255, 0, 0, 18, 52, 95], \"result\": 3}` prints `12345`"},
    {"call_or_digits",
     "by word 17: 0 prints the call number of entry (word 18) and 18 blanks; 1 prints the packed "
     "digit string from word 19 (at most 12 words); anything else nothing",
     "word 17 = 0, word 18 = 3"},
    {"prefix_digits",
     "low byte of word 0 = 0xFF prints `-`; otherwise word 0 = v selects the prefix in table 96 "
     "(the first of (v, 0..9) whose byte 0 is not 0xFF, at most 4 words), followed by the entry's "
     "packed digits from word 1; no prefix prints nothing",
     "`\"words\": [1, 18, 52, 95]` with table 96 `{\"at\": [1, 0], \"words\": [144, 15]}` prints "
     "`9012345`"},
    {"destination",
     "by index 2: 4 prints word 0 as two digits (nothing for 0xFFFF); 5 prints the call number of "
     "entry (word 0) for values below 79, `*1` to `*4` for 84 to 87; 6: @DESTINATION_TEXTS@; any "
     "other index 2 prints the call number for values below 79, `#2` and two digits for 88 to 97, "
     "`#3` and 101 for 101, `*` for 60000, `#9` for 65534",
     "`{\"at\": [0, 0], \"words\": [3]}` prints the call number of entry 3"},
    {"hex_code",
     "word 0 (high byte) and the low byte of word 1 form a code of up to three hexadecimal digits, "
     "ending before the first `F`",
     "`\"words\": [18, 63]` prints `123`"},
    {"sub_entry_pairs",
     "word 0 = v: for k = 0 to 7, byte 0 of table 57 at (v, k) as two digits with a leading blank, "
     "`--` when there is no such entry, each followed by two blanks",
     "`\"words\": [1]` with table 57 `{\"at\": [1, 0], \"words\": [7]}` prints ` 7  --  ...`"},
    {"amount",
     "a 32-bit amount at byte 0, in 11 columns and a blank; whole units or two decimal places by "
     "table 72 entry 0, scaled by table 750",
     "`\"bytes\": [210, 4, 0, 0]` (1234)"},
    {"counter",
     "the counter of the row: ItemCode 8 prints table 72, ItemCode 11 table 250 (counter tables), "
     "at the row's instance: word 0 as a number without leading zeros (0 prints nothing)",
     "`\"words\": [1234]` prints `1234`"},
    {"small_number", "a one- or two-digit number of word 0, by the table's form", ""},
    {"two_pairs",
     "the low bytes of words 0 and 1, two digits each with leading zeros; word 0 = 0xFFFF prints "
     "`-`",
     "`\"words\": [7, 30]` prints `0730`"},
    {"four_digits",
     "word 0 as four digits, value / 100 and value mod 100 (930 prints `0930`); 0xFFFF prints "
     "`----`",
     "`\"words\": [930]` prints `0930`"},
    {"slot_port_digits",
     "word 0 is an entry of table 425: its slot and port number as four digits; `----` when it "
     "cannot be found",
     "`\"words\": [0]` with table 425 `{\"at\": [0], \"words\": [2, 5, 1]}` and board type 1 in "
     "slot 2 prints `0212`"},
    {"low_byte_decimal", "the low byte of word 0 as a decimal number",
     "`\"words\": [42]` prints `42`"},
    {"number_plus_one", "word 0 + 1 right-aligned in 3 columns; 0xFFFF prints nothing",
     "`\"words\": [8]` prints `  9`"},
    {"value_texts", "word 0 chooses a text by the table's map", "`\"words\": [0]`"},
    {"value_texts_at_instance", "word k chooses a text by the map, k being the row's instance",
     "`\"words\": [1, 2, 3]`"},
    {"text_or_nested",
     "word 0: 1 prints table 260 at the row's instance instead; any other value by the map",
     "`\"words\": [0]`"},
    {"texts_or_call_number",
     "index 2 = 8: word 0 chooses a text by the map; any other index 2: word 0 is an entry number "
     "whose call number is printed (0xFFFF: nothing)",
     "`{\"at\": [56, 0], \"words\": [3]}`"},
    {"number_or_texts",
     "by index 2: 0 prints word 0 + 1 as two digits (`--` for 0xFFFF); 1 and 2 choose a text by "
     "their maps (maps of table 169); any other index nothing",
     "`{\"at\": [0, 0], \"words\": [9]}` prints `10`"},
};

constexpr const char *small_number_texts[] = {
    "word 0 + 1 as two digits, a blank for a tens digit 0 (0 prints ` 1`); 0xFFFF prints nothing",
    "the low byte of word 0 as two digits with a leading zero",
    "word 0 + 1 as two digits with a leading zero; 0xFFFF prints `-`",
    "the low byte of word 0 as two digits with a leading zero; 0xFFFF prints `-`",
    "word 0 + 1 as two digits, a blank for a tens digit 0; 0xFFFF prints `--`",
    "the last digit of word 0 + 1; 0xFFFF prints `-`",
    "the low byte of word 0 as one digit; 0xFFFF prints `-`",
    "the low byte of word 0 as one digit; 0xFFFF and 1 print `-`",
};
static_assert(sizeof small_number_texts / sizeof small_number_texts[0] == SMALL_NUMBER_FORMS);

constexpr bool is_port_step(ValueStep s) {
  return s == ValueStep::PORT_ROW || s == ValueStep::LINE_PORT_ROW ||
         s == ValueStep::PHYSICAL_PORT_ROW || s == ValueStep::PHYSICAL_PORT_NUMBER_ROW ||
         s == ValueStep::BOARD_ROW;
}

/* ---- Small helpers ---- */

std::string num(long v) { return std::to_string(v); }

std::string range(long lo, long hi) { return lo == hi ? num(lo) : num(lo) + ".." + num(hi); }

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

bool in_list(const uint16_t *list, int count, uint16_t code) {
  return std::find(list, list + count, code) != list + count;
}

const RuleText *rule_text(std::string_view rule) {
  for (const RuleText &r : rule_texts)
    if (rule == r.rule) return &r;
  return nullptr;
}

const char *step_name(ValueStep s) { return value_step_names[(size_t)s]; }

/* The code path the label printer shows for a TextId: the menu numbers from
** the top down to the first node with the TextId (after the first node of
** the anchor), without the framing texts. Empty when the tree lacks it. */
std::string code_path(uint16_t text_id, uint16_t anchor) {
  int node = 0;
  if (anchor != NO_ANCHOR) {
    while (node < CODE_NODES && code_tree[node].text_id != anchor) node++;
    node++;
  }
  while (node < CODE_NODES && code_tree[node].text_id != text_id) node++;
  if (node >= CODE_NODES) return "";
  std::string path;
  for (int row = node; row >= 0; row = code_tree[row].parent)
    path = std::string(code_tree[row].name) + path;
  return path;
}

/* ---- The model ---- */

struct Read {
  std::string at;   /* the "at" form, or "key ..." */
  std::string note; /* for a read by name: what is taken */
  std::set<uint16_t> items;
  bool every_line = false;
};

struct Table {
  uint16_t id = 0;
  std::vector<Read> reads;
  std::set<uint16_t> items; /* every ItemCode whose lines it changes */
  bool keyed = false;
  bool printed = false; /* printed by its rule somewhere */
};

struct Model {
  std::map<uint16_t, Table> tables;
  std::vector<const TableReadRow *> by_name_rows;

  Read &read(uint16_t table_id, const std::string &at, const std::string &note) {
    Table &t = tables[table_id];
    t.id = table_id;
    for (Read &r : t.reads)
      if (r.at == at && r.note == note) return r;
    t.reads.push_back(Read{at, note, {}, false});
    return t.reads.back();
  }
  void add(uint16_t table_id, const std::string &at, uint16_t item, bool printed) {
    read(table_id, at, "").items.insert(item);
    tables[table_id].items.insert(item);
    if (printed) tables[table_id].printed = true;
  }
};

/* The instance range of an item, as [lo, hi]. */
struct Instances {
  long lo, hi;
  bool country;
};

Instances instances_of(const ItemRow &row) {
  long hi = row.limit == FEAT ? 15 : (long)row.limit - 1;
  if (row.start == COUNTRY) return {0, 0, true};
  return {row.start, hi, false};
}

/* One index of a layout step as the image author writes it. */
std::string index_text(const Arg &arg, const ItemRow &item, const Layout &layout,
                       uint16_t first_entry) {
  const Instances in = instances_of(item);
  switch (arg.var) {
  case Var::NONE: return "65535";
  case Var::CONST: return num(arg.add);
  case Var::I:
    if (is_port_step(item.step)) return range(arg.add, 15 + arg.add); /* slot-0 port indices */
    return range(in.lo + arg.add, in.hi + arg.add);
  case Var::C: return range(arg.add, layout.repeat_last + arg.add);
  case Var::E: return range(in.lo + first_entry + arg.add, in.hi + first_entry + arg.add);
  case Var::L: return range(arg.add, 15 + arg.add);
  case Var::S: return "slot";
  case Var::P: return "port index";
  }
  return "?";
}

std::string at_text(const std::string &a, const std::string &b) {
  if (a == "65535" && b == "65535") return "[]";
  if (b == "65535") return "[" + a + "]";
  return "[" + a + ", " + b + "]";
}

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

const Layout *layout_of(uint16_t code) {
  for (const LayoutRow &r : row_layouts)
    if (r.code == code) return &r.layout;
  return nullptr;
}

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

/* The feature flags an item depends on. */
std::vector<std::string> item_guards(const ItemRow &item) {
  std::vector<std::string> g;
  if (item.flag != 0)
    g.push_back("feature flag " + num(item.flag) + " (table 577 [" + num(item.flag) + "]) not 0");
  if (item.limit == FEAT) g.push_back("16 rows when feature flag 3 is not 0, else 1");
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

Model build_model() {
  Model m;
  std::set<uint16_t> call_number_items;
  std::set<uint16_t> listed;
  for (uint16_t code : main_list) listed.insert(code);
  for (uint16_t code : short_list) listed.insert(code);

  for (uint16_t code : listed) {
    const ItemRow &item = item_table[code];
    const Instances in = instances_of(item);
    switch (item.step) {
    case ValueStep::FIELD:
    case ValueStep::TEXT_FIELD:
    case ValueStep::FIELD_END_LINE: m.add(item.table, "[]", code, true); break;
    case ValueStep::FIELD_CURRENT:
      m.add(item.table, in.country ? "[country code]" : "[" + range(in.lo, in.hi) + "]", code,
            true);
      break;
    case ValueStep::FIELD_FIXED: m.add(item.table, "[" + num(item.index) + "]", code, true); break;
    case ValueStep::ENTRY_ROW:
      for (const EntryRow &row : entry_rows) {
        if (row.code != code) continue;
        add_layout(m, row.prefix, item, row.first_entry, call_number_items);
        for (int k = 0; k < 5 && row.kinds[k] != NO_KIND; k++)
          for (const EntryColumn &c : entry_columns)
            if (c.kind == row.kinds[k])
              add_layout(m, c.layout, item, row.first_entry, call_number_items);
      }
      break;
    case ValueStep::PAIRED_ROW:
      for (const PairedTable &p : paired_tables) {
        if (p.code != code) continue;
        std::string n = range(2 * in.lo, 2 * in.hi + 1);
        m.add(p.table, p.column == BY_ENTRY ? "[" + n + "]" : "[" + num(p.column) + ", " + n + "]",
              code, true);
      }
      break;
    case ValueStep::CHOICE_ROW:
      for (const Layout &l : choice_rows) add_layout(m, l, item, 0, call_number_items);
      break;
    default:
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
      std::string at = keyed ? "key" : at_text(i1 == "-" ? "65535" : i1, i2 == "-" ? "65535" : i2);
      for (const std::string &tok : tokens(row.by)) {
        std::set<uint16_t> items;
        if (tok.rfind("rule:", 0) == 0) {
          std::string rule = tok.substr(5);
          for (const auto &[id, t] : m.tables) {
            const RuleRow *r = rule_of(id);
            if (r != nullptr && rule == r->rule && t.printed)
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
          continue;
        } else if (tok == "texts") {
          m.read(row.table_id, at, row.what).every_line = true;
          continue;
        }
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
        if (row.table_id == NESTED_TEXTS_TABLE) t.printed = true;
      }
    }
  }
  for (const TableReadRow &row : table_reads) m.by_name_rows.push_back(&row);
  return m;
}

const Model &model() {
  static const Model m = build_model();
  return m;
}

/* ---- Lines: the report lines of an ItemCode ---- */

struct Line {
  uint16_t code;
  std::string lists;
  std::vector<uint16_t> texts;    /* label TextIds */
  std::vector<std::string> paths; /* "TextId: path" */
  std::vector<uint16_t> headings; /* heading items whose labels stand above a labelless row */
  std::vector<std::string> guards;
};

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
  if (label_table.recipes[code].kind == LabelKind::NONE) {
    /* The heading lines right above the row in the full report. */
    /* The heading lines above the row in the full report; a row that follows
    ** another labelless row (ItemCode 107 after 106) stands under the same. */
    const uint16_t *at = std::find(std::begin(main_list), std::end(main_list), code);
    while (at != std::begin(main_list) && item_table[*(at - 1)].heading == 0 &&
           label_table.recipes[*(at - 1)].kind == LabelKind::NONE)
      --at;
    while (at != std::begin(main_list) && item_table[*(at - 1)].heading != 0) {
      --at;
      line.headings.insert(line.headings.begin(), *at);
    }
    for (uint16_t h : line.headings) label_texts(h, line.texts, line.paths);
  }
  line.guards = item_guards(item_table[code]);
  return line;
}

/* ---- Descriptions ---- */

std::string map_text(uint16_t map_id) {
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
  if (m.writer == MapWriter::PADDED) s += " (text cut and padded to " + num(m.width) + " columns)";
  return s;
}

/* The fixed texts that rules print, filled into their descriptions from the
** rules' own tables (rule_texts.h). */
std::string value_texts_text(const ValueText *rows, size_t n) {
  std::string s;
  for (size_t k = 0; k < n; k++)
    s += (k ? ", " : "") + num(rows[k].value) + " prints text " + num(rows[k].text_id);
  return s;
}

std::string with_texts(std::string s) {
  const std::pair<const char *, std::string> fills[] = {
      {"@SWITCH_ROW@",
       "text " + num(SWITCH_ROW_TEXT) + " in " + num(SWITCH_ROW_WIDTH) + " columns"},
      {"@POSITION_ROW@",
       "text " + num(POSITION_ROW_TEXT) + " in " + num(POSITION_ROW_WIDTH) + " columns"},
      {"@SWITCH_TEXTS@", value_texts_text(switch_texts, std::size(switch_texts))},
      {"@DESTINATION_TEXTS@", value_texts_text(destination_texts, std::size(destination_texts))},
      {"@CODE_TEXT@", num(CODE_TEXT_ID)},
  };
  for (const auto &[token, text] : fills)
    for (size_t at = s.find(token); at != std::string::npos; at = s.find(token))
      s.replace(at, strlen(token), text);
  return s;
}

std::string rule_description(uint16_t table_id) {
  const RuleRow *r = rule_of(table_id);
  if (r == nullptr) return "not printed: the printers take from it what the reads below say";
  std::string rule = r->rule;
  const RuleText *t = rule_text(rule);
  std::string s = rule + ": " + (t ? t->what : "");
  if (rule == "small_number" && r->arg < SMALL_NUMBER_FORMS)
    s = rule + ": " + small_number_texts[r->arg];
  if (rule == "digit_words" && r->arg != 0) s += " (at most " + num(r->arg) + " words)";
  if (rule == "value_texts" || rule == "value_texts_at_instance" || rule == "text_or_nested" ||
      rule == "texts_or_call_number")
    s += "; map: " + map_text(r->arg);
  if (rule == "number_or_texts")
    for (const IndexMap &im : maps_of_169)
      s += "; index 2 = " + num(im.index2) + ": " + map_text(im.map_id);
  if (rule == "digit_text_mark") {
    s += "; mark texts: ";
    for (size_t k = 0; k < std::size(mark_texts); k++)
      s += (k ? ", " : "") + num(mark_texts[k].value) + " → " + num(mark_texts[k].text_id);
  }
  if (rule == "counter") {
    s += "; counter tables: ";
    for (size_t k = 0; k < std::size(counter_tables); k++)
      s += (k ? ", " : "") + std::string("ItemCode ") + num(counter_tables[k].item_code) +
           " → table " + num(counter_tables[k].table_id);
  }
  if (t != nullptr && *t->write != '\0' && rule != "value_texts")
    s += std::string(". Example: ") + t->write;
  return with_texts(s);
}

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

std::string json_numbers(const std::vector<uint16_t> &v) { return "[" + joined(v, ", ") + "]"; }

std::string md_cell(std::string s) {
  std::string out;
  for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

std::string tsv_cell(std::string s) {
  for (char &c : s)
    if (c == '\t' || c == '\n') c = ' ';
  return s;
}

std::string line_text(const Line &l) {
  std::string s = num(l.code) + " (" + l.lists + ")";
  if (!l.headings.empty()) s += " under headings " + joined(l.headings, ", ");
  if (!l.texts.empty()) s += "; texts " + joined(l.texts, ", ");
  if (!l.paths.empty()) s += "; paths " + joined(l.paths, ", ");
  return s;
}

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
  std::string name;      /* TextId */
  std::string logical;   /* port indices and how they are asked */
  std::string physical;  /* physical ports per ItemCode */
  std::string numbering; /* table 425's port number */
  std::vector<uint16_t> sections;
};

std::vector<uint16_t> items_of_step(ValueStep step) {
  std::set<uint16_t> codes;
  for (uint16_t code : main_list)
    if (item_table[code].step == step) codes.insert(code);
  return std::vector<uint16_t>(codes.begin(), codes.end());
}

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
    const char *form = r.form == boards::PortForm::PAIRS      ? "port p / 2, subport p mod 2"
                       : r.form == boards::PortForm::SUBPORTS ? "port 0, subport p"
                                                              : "port p, subport 0";
    b.logical = num(r.port_indices) + " (p = 0.." + num(r.port_indices - 1) + ": " + form + ")";
    for (uint16_t c : items_of_step(ValueStep::PORT_ROW)) sections.insert(c);
    if (line)
      for (uint16_t c : items_of_step(ValueStep::LINE_PORT_ROW)) sections.insert(c);
  }
  if (line && b.logical.empty())
    b.logical = "none (in the line-port set, but without port indices)";
  for (const auto &r : boards::physical_ports) {
    if (r.board != board) continue;
    b.physical +=
        (b.physical.empty() ? "" : ", ") + num(r.ports) + " for ItemCode " + num(r.item_code);
    sections.insert(r.item_code);
  }
  b.numbering = "a";
  for (const auto &r : boards::board_port_forms)
    if (r.board_type == board) b.numbering = r.form == boards::SlotPortForm::B ? "b" : "a * 2 + b";
  b.sections.assign(sections.begin(), sections.end());
  return b;
}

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

std::vector<Special> specials() {
  const Model &m = model();
  std::vector<Special> out;
  auto items_of = [&](uint16_t id) {
    auto it = m.tables.find(id);
    return it == m.tables.end()
               ? std::vector<uint16_t>{}
               : std::vector<uint16_t>(it->second.items.begin(), it->second.items.end());
  };
  out.push_back({"table 10 [0]: report language",
                 std::string(by_name(LANGUAGE_TABLE)->what) +
                     "; every text of the report is taken in that language. Table 10 is also a "
                     "per-entry setting printed by its map",
                 items_of(LANGUAGE_TABLE)});
  out.push_back(
      {"table 9 []: date order", by_name(DATE_ORDER_TABLE)->what, items_of(DATE_ORDER_TABLE)});
  out.push_back(
      {"table 11 []: report date", by_name(REPORT_DATE_TABLE)->what, items_of(REPORT_DATE_TABLE)});
  out.push_back(
      {"table 15 []: report time", by_name(REPORT_TIME_TABLE)->what, items_of(REPORT_TIME_TABLE)});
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
    what.pop_back();
    out.push_back({"table 577 " + r.at + ": feature flag " + num(flag), what,
                   std::vector<uint16_t>(r.items.begin(), r.items.end())});
  }
  out.push_back({"table 424 [slot]: board types",
                 std::string(by_name(BOARD_TYPES_TABLE)->what) +
                     "; slots 1..6 for the port sections (slot 6: port index 0 only), slot 0 for "
                     "ItemCodes 121, 196 and 199, "
                     "slots 2..5 for the board list; see the board types below",
                 items_of(BOARD_TYPES_TABLE)});
  out.push_back({"device_types",
                 "devices 0..38 that have a type (not 255) and are not excluded by table 132 are "
                 "counted when "
                 "tables 156 or 157 show them in use",
                 items_of_step(ValueStep::DEVICE_COUNT)});
  std::vector<uint16_t> logical = items_of_step(ValueStep::PORT_ROW);
  for (uint16_t c : items_of_step(ValueStep::LINE_PORT_ROW)) logical.push_back(c);
  for (uint16_t c : items_of_step(ValueStep::PHYSICAL_PORT_NUMBER_ROW)) logical.push_back(c);
  std::sort(logical.begin(), logical.end());
  out.push_back({"logical_ports",
                 "asked for (slot, port, subport) of every port index of a board (see the board "
                 "types); an answer "
                 "with result 1 and words [not 0, 40..55] gives the port a row, and L = the second "
                 "word - 40 is the "
                 "index of the port's tables; ItemCode 182 asks (slot, port index, 0) and shows "
                 "the call number "
                 "of entry (second word) when it is 39 or less",
                 logical});
  std::vector<uint16_t> physical = items_of_step(ValueStep::PHYSICAL_PORT_ROW);
  for (uint16_t c : items_of_step(ValueStep::PHYSICAL_PORT_NUMBER_ROW)) physical.push_back(c);
  out.push_back({"physical_ports",
                 "asked for (slot, port index) for the physical ports of a board (see the board "
                 "types); a listed "
                 "pair with a first word other than 65535 gives a row; the first port index "
                 "without one ends the "
                 "slot",
                 physical});
  out.push_back({"country_code",
                 "ItemCodes 169 and 170 read their tables at the index of the country code",
                 items_with_start_country()});
  return out;
}

/* ---- The three formats ---- */

std::string write_markdown() {
  const Model &m = model();
  std::string s;
  s += "### Tables\n\n";
  s += "One row per table the report reads. *Read at* gives the `at` of the entries (or `key` for "
       "a keyed "
       "table) and who reads them; *Printed as* the rule by which its value is printed, and so how "
       "to "
       "write the entry; *Lines* the ItemCodes whose lines show it, with the lists they stand in, "
       "the "
       "label TextIds, and the code path of each label text (menu numbers without the framing "
       "texts); "
       "*Guard* what else must hold for the line to show.\n\n";
  s += "| Table | Read at | Printed as | Lines | Guard |\n|---|---|---|---|---|\n";
  for (const auto &[id, t] : m.tables) {
    std::vector<std::string> reads;
    for (const Read &r : t.reads) reads.push_back(read_text(r));
    std::vector<std::string> lines;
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

std::string write_tsv() {
  const Model &m = model();
  std::string s =
      "table\tkeyed\trule\tread_at\titem_code\tlists\tlabel_texts\tcode_paths\tguards\n";
  for (const auto &[id, t] : m.tables) {
    const RuleRow *r = rule_of(id);
    std::string rule = t.printed && r != nullptr ? r->rule : "-";
    for (const Read &rd : t.reads) {
      std::vector<uint16_t> codes(rd.items.begin(), rd.items.end());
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

std::string maps_json(uint16_t table_id) {
  const RuleRow *r = rule_of(table_id);
  if (r == nullptr) return "[]";
  std::string rule = r->rule;
  if (rule == "value_texts" || rule == "value_texts_at_instance" || rule == "text_or_nested")
    return "[" + map_json(r->arg, "null") + "]";
  if (rule == "texts_or_call_number") return "[" + map_json(r->arg, "8") + "]";
  if (rule == "number_or_texts") {
    std::string s = "[";
    for (size_t k = 0; k < std::size(maps_of_169); k++)
      s += (k ? ", " : "") + map_json(maps_of_169[k].map_id, num(maps_of_169[k].index2).c_str());
    return s + "]";
  }
  return "[]";
}

std::string write_json() {
  const Model &m = model();
  std::string s = "{\n  \"tables\": [\n";
  bool first = true;
  for (const auto &[id, t] : m.tables) {
    const RuleRow *r = rule_of(id);
    s += first ? "" : ",\n";
    first = false;
    s += "    {\"table\": " + num(id) + ", \"keyed\": " + (t.keyed ? "true" : "false") +
         ", \"rule\": " + (t.printed && r != nullptr ? json_string(r->rule) : "null") +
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
  return "";
}

std::vector<uint16_t> table_ids() {
  std::vector<uint16_t> ids;
  for (const auto &[id, t] : model().tables) ids.push_back(id);
  return ids;
}

bool is_keyed(uint16_t table_id) {
  auto it = model().tables.find(table_id);
  return it != model().tables.end() && it->second.keyed;
}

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

/* Every rule of field_rules.def and every name in the "read by" column of
** table_reads.def is described here; a test checks it. */
std::vector<std::string> undescribed() {
  std::vector<std::string> missing;
  for (const RuleRow &r : field_rule_names)
    if (rule_text(r.rule) == nullptr) missing.push_back(std::string("rule ") + r.rule);
  for (const TableReadRow &row : table_reads)
    for (const std::string &tok : tokens(row.by)) {
      bool ok = tok == "flags" || tok == "texts" || tok == "layout:C";
      if (tok.rfind("rule:", 0) == 0) ok = rule_text(tok.substr(5)) != nullptr;
      if (tok.rfind("step:", 0) == 0)
        for (const char *name : value_step_names) ok = ok || tok.substr(5) == name;
      if (!ok) missing.push_back(std::string(row.name) + ": " + tok);
    }
  return missing;
}

} // namespace kds::reference
