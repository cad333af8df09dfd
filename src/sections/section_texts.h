/*
** The texts that the section printers print themselves, outside the row
** layouts: the names of the boards, the rows of ItemCode 326 and the word
** of the assigned-entry list. The printers print them from here, and the
** list of printed texts (describe/text_places.cpp) reads them from here too.
*/
#ifndef KDS_SECTIONS_SECTION_TEXTS_H
#define KDS_SECTIONS_SECTION_TEXTS_H

#include <cstdint>

namespace kds {

struct BoardText {
  uint16_t board;
  uint16_t text_id;
};

/* The TextId that names each BoardType (table 424, first word of a slot's
** entry) in the board section. */
inline constexpr BoardText board_texts[] = {
    {1, 1286},   {2, 1285},   {3, 1278},   {4, 1283},   {5, 1282},   {6, 1281},
    {7, 1780},   {8, 1293},   {9, 1277},   {10, 1822},  {11, 1823},  {12, 1291},
    {13, 1292},  {14, 1275},  {15, 1276},  {16, 1294},  {23, 1280},  {24, 1279},
    {67, 1751},  {127, 1295}, {134, 1289}, {136, 1288}, {210, 1751}, {226, 1290},
    {138, 1511}, {140, 1510}, {144, 1284}, {146, 1268}, {152, 1269}, {161, 1270},
    {162, 1589}, {169, 1272}, {173, 1287}, {177, 1271}, {187, 1274}, {230, 1304},
    {235, 1273},
};

/* The table whose first word names the board of a slot. */
constexpr uint16_t BOARD_TYPE_TABLE = 424;

/* ItemCode 326: one row per instance, each in the layout notation. */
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
