/*
** The row layouts (row_layouts.def), the entry columns (entry_columns.def)
** and rows (entry_rows.def) and the rows of ItemCode 326, parsed once: the
** section printers run them, the table reference and the list of text
** places read them.
*/
#ifndef KDS_SECTIONS_LAYOUT_TABLES_H
#define KDS_SECTIONS_LAYOUT_TABLES_H

#include <cstdint>

#include "items/items.h"
#include "sections/layout.h"
#include "sections/section_texts.h"

namespace kds {

struct LayoutRow {
  uint16_t code; /* its value step is the ItemCode's (items.def) */
  Layout layout;
};

inline constexpr LayoutRow row_layouts[] = {
#define LAYOUT(code, text) {code, parse_layout(text)},
#include "sections/row_layouts.def"
#undef LAYOUT
};

/* Entry columns: a column kind and its layout. */
struct EntryColumn {
  uint8_t kind;
  Layout layout;
};

inline constexpr EntryColumn entry_columns[] = {
#define ENTRY_COLUMN(kind, text) {kind, parse_layout(text)},
#include "sections/entry_columns.def"
#undef ENTRY_COLUMN
};

/* Entry rows: an ItemCode's first entry, the layout in front of its columns
** and the kinds of its columns, ended by NO_KIND. */
inline constexpr uint8_t NO_KIND = 0xFF;
inline constexpr int MAX_ROW_KINDS = 4;

struct EntryRow {
  uint16_t code;
  uint16_t first_entry;
  Layout prefix;
  uint8_t kinds[MAX_ROW_KINDS + 1];
};

inline constexpr EntryRow entry_rows[] = {
#define ENTRY_ROW(code, first, prefix, ...)                                                        \
  {code, first, parse_layout(prefix), {__VA_ARGS__, NO_KIND}},
#include "sections/entry_rows.def"
#undef ENTRY_ROW
};

/* ItemCode 326: one row per instance. */
inline constexpr Layout choice_rows[] = {
    parse_layout(choice_row_steps[0]),
    parse_layout(choice_row_steps[1]),
    parse_layout(choice_row_steps[2]),
};
static_assert(sizeof choice_rows / sizeof choice_rows[0] ==
              sizeof choice_row_steps / sizeof choice_row_steps[0]);

} // namespace kds

#endif
