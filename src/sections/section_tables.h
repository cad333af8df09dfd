/*
** Tables of the small sections whose rows are not one layout per ItemCode:
** the paired rows (two entries to a row).
** small_sections.cpp prints by them; the tool's table reference describes
** them from the same rows.
*/
#ifndef KDS_SECTIONS_SECTION_TABLES_H
#define KDS_SECTIONS_SECTION_TABLES_H

#include <cstdint>

namespace kds {

inline constexpr uint16_t BY_ENTRY = 0xFFFF; /* indices (n, none) */

struct PairedTable {
  uint16_t code;
  uint16_t table;
  uint16_t column; /* first index, or BY_ENTRY */
  uint16_t entries;
};

/* Entry n is read at (n, none), or at (column, n). */
inline constexpr PairedTable paired_tables[] = {
    {54, 5, BY_ENTRY, 100}, {66, 6, BY_ENTRY, 50}, {56, 246, 0, 10}, {58, 246, 1, 10},
    {60, 246, 2, 10},       {62, 246, 3, 10},      {64, 246, 4, 10}, {68, 247, 0, 10},
    {70, 247, 1, 10},       {72, 247, 2, 10},      {74, 247, 3, 10}, {76, 247, 4, 10},
};

} // namespace kds

#endif
