/*
** The texts that the section printers print themselves, outside the row
** layouts: the rows of ItemCode 326 and the word of the assigned-entry
** list (the names of the boards are in platform/boards.def). The printers
** print them from here, and the list of printed texts (describe/text_places.cpp) reads them from here too.
*/
#ifndef KDS_SECTIONS_SECTION_TEXTS_H
#define KDS_SECTIONS_SECTION_TEXTS_H

#include <cstdint>

namespace kds {

/* The names of the boards: board_texts (platform/boards.h). */

/* ItemCode 326: one row per instance, each a row layout (platform/notation.h). */
inline constexpr const char *choice_row_steps[] = {
    "T1423[20] F(515, 1, -)",
    "T1435[20] F(515, 0, -)",
    "T1424[20] F(515, 2, -)",
};

/* ItemCode 36: the call number of an assigned entry, this text, a blank and
** the two-digit group. */
constexpr uint16_t ASSIGNED_ENTRY_TEXT = 700;

} // namespace kds

#endif
