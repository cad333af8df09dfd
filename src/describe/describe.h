/*
** The describing room's one interface, for the tool (kdsreport tables list,
** check, texts list, texts check): what the report library says about itself,
** read from its constant tables without running a report.
**
** - The table reference: which database tables the report reads, at which
**   indices, how it prints each one and from which report lines (items.def,
**   field_rules.def, value_text_maps.def, row_layouts.def, entry_columns.def,
**   entry_rows.def, table_reads.def, the board and section tables, the label
**   recipes and the menu tree).
** - The places where the report prints a text of the text library: which
**   TextId of which family is printed at which ItemCode, as what (a label, a
**   column heading, a text of a section row, the value text of a table for a
**   value, the frame of a code path, a one-character text, the title of the
**   difference report), and how many of its bytes fit there. They are read
**   from the label recipes, the item table, the row layouts and entry
**   columns, the value-to-text maps, the field rules and the fixed texts of
**   the rules and section printers, so the list follows every change of them.
** - The one JSON string writer of the describing code and the tool: a string
**   in quotes, with '"' and '\' escaped and every control character below
**   0x20 written as an escape (\n, \t, else \u00XX), so that any text is one
**   valid JSON string. Bytes from 0x20 up pass unchanged (the texts are UTF-8).
*/
#ifndef KDS_DESCRIBE_DESCRIBE_H
#define KDS_DESCRIBE_DESCRIBE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kds_texts.h"       /* KDS_TEXT_SINGLE_FAMILIES */
#include "texts/code_tree.h" /* CODE_MAX_LEVELS, CODE_NAME_MAX */

/* The table reference. */

namespace kds::reference {

enum class Format { MARKDOWN, TSV, JSON };

/* The whole reference in one format. */
std::string table_list(Format format);

/* Every TableId that a report can read, in ascending order. */
std::vector<uint16_t> table_ids();

/* Whether the report reads the table as a keyed table. */
bool is_keyed(uint16_t table_id);

/* One line on where the report reads a table, e.g. "read at [0] (the report
** language) and [0..39] (ItemCode 45)"; empty when it never reads it. */
std::string where_read(uint16_t table_id);

} // namespace kds::reference

/* The places of the printed texts. */

namespace kds {

/* The text families the report prints from: texte and the single texts. */
enum class PrintedFamily : uint8_t {
  TEXTE,
#define KDS_PRINTED_FAMILY(name, tag, _) tag,
  KDS_TEXT_SINGLE_FAMILIES(KDS_PRINTED_FAMILY, )
#undef KDS_PRINTED_FAMILY
};

enum class PlaceKind : uint8_t {
  LABEL,      /* a text of the label column or before a value */
  HEADING,    /* a text of a heading line (column headings) */
  ROW_TEXT,   /* a fixed text inside a row of a section */
  VALUE_TEXT, /* the text that a value of a table prints */
  PATH_FRAME, /* texts 1351 and 1352 around a code path */
  CHARACTER,  /* a text of which one character is used */
  TITLE,      /* the title template of the difference report */
};

constexpr uint16_t NO_PLACE_ITEM = 0xFFFF;
constexpr uint16_t ANY_INDEX2 = 0xFFFF;
constexpr int PATH_NUMBERS_MAX = CODE_MAX_LEVELS * CODE_NAME_MAX;

struct TextPlace {
  PrintedFamily family;
  uint16_t text_id; /* 0 for the single-text families */
  PlaceKind kind;
  uint16_t item_code; /* NO_PLACE_ITEM for CHARACTER and TITLE */
  /* VALUE_TEXT: the table, the value (or every value the map does not name)
  ** and the index 2 that selects the map (ANY_INDEX2 when it does not). */
  uint16_t table_id;
  uint16_t value;
  uint8_t other_values;
  uint16_t index2;
  /* The most bytes of the text printed here; 0: the whole text, as long as
  ** it is (the difference title). For a text beside its code path, the most
  ** bytes that leave the whole path of bare menu numbers; for a path frame,
  ** the bytes that texts 1351 and 1352 have together. */
  uint8_t width;
  /* A text beside its code path: the field of text, blank and path; a path
  ** frame: the bytes the whole path may take. 0 otherwise. */
  uint8_t field;
  uint16_t beside_text; /* a path frame beside a label text: its TextId */
  /* A value text in a column of a section row: the column's width, which a
  ** longer text overflows (the row's later columns move right); 0 when the
  ** value ends the row or has no column. */
  uint8_t column;
  uint8_t path_length;
  char path[PATH_NUMBERS_MAX + 1]; /* menu numbers of the code path, or "" */
  const char *note;                /* CHARACTER: what the character stands for */
};

/* Writes the places, each once, into out (at most `capacity` of them) and
** returns how many there are, which may be more than capacity. */
int collect_text_places(TextPlace *out, int capacity);

} // namespace kds

/* The JSON string writer. */

namespace kds::describe {

std::string json_string(std::string_view text);

} // namespace kds::describe

#endif
