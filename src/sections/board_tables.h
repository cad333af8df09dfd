/*
** The board tables: what each BoardType (word 0 of table 424 at the slot)
** means to the port and board sections and to the slot-port numbers of table
** 425. ports.cpp and numbers.cpp print by them; the table reference of the
** tool describes them from the same rows.
*/
#ifndef KDS_SECTIONS_BOARD_TABLES_H
#define KDS_SECTIONS_BOARD_TABLES_H

#include <cstddef>
#include <cstdint>

namespace kds::boards {

/* How port index p becomes the port and subport passed to the calculation. */
enum class PortForm : uint8_t {
  PAIRS,    /* port p / 2, subport p mod 2 */
  SUBPORTS, /* port 0, subport p */
  PORTS,    /* port p, subport 0 */
};

struct BoardPorts {
  uint16_t board;
  uint8_t port_indices;
  PortForm form;
};

/* The logical-port sections' view of each BoardType. */
inline constexpr BoardPorts board_ports[] = {
    {1, 8, PortForm::PAIRS},      {2, 4, PortForm::PAIRS},      {144, 16, PortForm::PAIRS},
    {3, 30, PortForm::SUBPORTS},  {146, 30, PortForm::SUBPORTS},
    {9, 8, PortForm::PORTS},      {169, 8, PortForm::PORTS},
    {15, 4, PortForm::PORTS},     {161, 4, PortForm::PORTS},    {177, 4, PortForm::PORTS},
    {14, 2, PortForm::PORTS},
    {235, 1, PortForm::PORTS},
};

struct PhysicalPorts {
  uint16_t item_code;
  uint16_t board;
  uint8_t ports;
};

/* The physical-port sections' view: it depends on the ItemCode. */
inline constexpr PhysicalPorts physical_ports[] = {
    {178, 1, 4}, {178, 2, 2}, {178, 144, 8},
    {182, 1, 4}, {182, 2, 2}, {182, 144, 8},
    {180, 3, 1}, {180, 146, 1},
};

/* The boards whose ports the line-port sections list. */
inline constexpr uint16_t line_port_boards[] = {4, 9, 14, 15, 23, 24, 152, 161, 169, 177, 187};

/* The names of the boards: board_texts (section_texts.h). */

/* How a board type numbers its ports from the values a and b of a port
** entry of table 425 (get_slot_port). */
enum class SlotPortForm : uint8_t { A, A_TWICE_PLUS_B, B };

struct BoardPortForm {
  uint16_t board_type;
  SlotPortForm form;
};

inline constexpr BoardPortForm board_port_forms[] = {
    {1, SlotPortForm::A_TWICE_PLUS_B},   {2, SlotPortForm::A_TWICE_PLUS_B},   {5, SlotPortForm::A_TWICE_PLUS_B},
    {6, SlotPortForm::A_TWICE_PLUS_B},   {16, SlotPortForm::A_TWICE_PLUS_B},  {134, SlotPortForm::A_TWICE_PLUS_B},
    {136, SlotPortForm::A_TWICE_PLUS_B}, {144, SlotPortForm::A_TWICE_PLUS_B}, {3, SlotPortForm::B},
    {4, SlotPortForm::B},                {146, SlotPortForm::B},              {152, SlotPortForm::B},
    {226, SlotPortForm::B},
    /* every other board type: a */
};

template <typename Row, size_t N, typename Key>
constexpr bool keys_unique(const Row (&rows)[N], Key key) {
  for (size_t a = 0; a < N; a++)
    for (size_t b = a + 1; b < N; b++)
      if (key(rows[a]) == key(rows[b])) return false;
  return true;
}
static_assert(keys_unique(board_ports, [](const BoardPorts &r) { return r.board; }));
static_assert(keys_unique(physical_ports, [](const PhysicalPorts &r) { return r.item_code * 1000 + r.board; }));
static_assert(keys_unique(line_port_boards, [](uint16_t b) { return b; }));
static_assert(keys_unique(board_port_forms, [](const BoardPortForm &r) { return r.board_type; }));
/* Port indices are the last two digits of an instance. */
static_assert([] {
  for (const BoardPorts &r : board_ports)
    if (r.port_indices > 100) return false;
  return true;
}());

} // namespace kds::boards

#endif
