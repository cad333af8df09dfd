/*
** The board types (boards.def, one row per BoardType) and the views the
** printers search: the logical ports of the port sections, the physical
** ports, the line-port boards, the port numbering of table 425 and the board
** names. ports.cpp and numbers.cpp print by them; the describing code reads
** the same rows.
*/
#ifndef KDS_PLATFORM_BOARDS_H
#define KDS_PLATFORM_BOARDS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace kds {

/* The second word of a logical_ports answer that numbers the port: the
** logical port L is the word - FIRST_LOGICAL_PORT. */
constexpr uint16_t FIRST_LOGICAL_PORT = 40;
constexpr uint16_t LAST_LOGICAL_PORT = 55;
/* The last slot to which the port sections' searches go on. */
constexpr uint16_t LAST_PORT_SLOT = 6;

namespace boards {

/* How port index p becomes the port and subport passed to the calculation. */
enum class PortForm : uint8_t {
  NONE,     /* no port indices */
  PAIRS,    /* port p / 2, subport p mod 2 */
  SUBPORTS, /* port 0, subport p */
  PORTS,    /* port p, subport 0 */
};

/* How a board type numbers its ports from the values a and b of a port
** entry of table 425 (get_slot_port). */
enum class SlotPortForm : uint8_t { A, A_TWICE_PLUS_B, B };

struct BoardRow {
  uint16_t board;
  uint16_t name_text; /* 0: none */
  uint8_t port_indices;
  PortForm form;
  bool line_ports;
  SlotPortForm numbering;
  uint8_t physical_ports; /* ItemCodes 178 and 182 */
  uint8_t numbered_ports; /* ItemCode 180 */
};

inline constexpr BoardRow board_rows[] = {
#define BOARD(type, name, ports, form, line, numbering, physical, numbered)                        \
  {type, name, ports, PortForm::form, line##_LINE, SlotPortForm::numbering, physical, numbered},
#define YES_LINE true
#define NO_LINE  false
#include "platform/boards.def"
#undef YES_LINE
#undef NO_LINE
};

/* Each BoardType has one row. */
static_assert([] {
  for (const BoardRow &a : board_rows)
    for (const BoardRow &b : board_rows)
      if (&a != &b && a.board == b.board) return false;
  return true;
}());
/* Port indices are the last two digits of an instance, and a form goes with
** them. */
static_assert([] {
  for (const BoardRow &r : board_rows)
    if (r.port_indices > 100 || (r.port_indices == 0) != (r.form == PortForm::NONE)) return false;
  return true;
}());

template <typename Keep> constexpr size_t count_rows(Keep keep) {
  size_t n = 0;
  for (const BoardRow &r : board_rows)
    if (keep(r)) n++;
  return n;
}

/* The logical-port sections' view of each BoardType. */
struct BoardPorts {
  uint16_t board;
  uint8_t port_indices;
  PortForm form;
};

inline constexpr auto board_ports = [] {
  std::array<BoardPorts, count_rows([](const BoardRow &r) { return r.port_indices != 0; })> out{};
  size_t n = 0;
  for (const BoardRow &r : board_rows)
    if (r.port_indices != 0) out[n++] = {r.board, r.port_indices, r.form};
  return out;
}();

/* The physical-port sections' view: it depends on the ItemCode. */
struct PhysicalPorts {
  uint16_t item_code;
  uint16_t board;
  uint8_t ports;
};

inline constexpr auto physical_ports = [] {
  constexpr size_t physical = count_rows([](const BoardRow &r) { return r.physical_ports != 0; });
  constexpr size_t numbered = count_rows([](const BoardRow &r) { return r.numbered_ports != 0; });
  std::array<PhysicalPorts, 2 * physical + numbered> out{};
  size_t n = 0;
  for (uint16_t item_code : {178, 182})
    for (const BoardRow &r : board_rows)
      if (r.physical_ports != 0) out[n++] = {item_code, r.board, r.physical_ports};
  for (const BoardRow &r : board_rows)
    if (r.numbered_ports != 0) out[n++] = {180, r.board, r.numbered_ports};
  return out;
}();

/* The boards whose ports the line-port sections list. */
inline constexpr auto line_port_boards = [] {
  std::array<uint16_t, count_rows([](const BoardRow &r) { return r.line_ports; })> out{};
  size_t n = 0;
  for (const BoardRow &r : board_rows)
    if (r.line_ports) out[n++] = r.board;
  return out;
}();

/* The port numbering of table 425 of the board types that do not number by a. */
struct BoardPortForm {
  uint16_t board_type;
  SlotPortForm form;
};

inline constexpr auto board_port_forms = [] {
  std::array<BoardPortForm,
             count_rows([](const BoardRow &r) { return r.numbering != SlotPortForm::A; })>
      out{};
  size_t n = 0;
  for (const BoardRow &r : board_rows)
    if (r.numbering != SlotPortForm::A) out[n++] = {r.board, r.numbering};
  return out;
}();

} // namespace boards

/* The TextId that names each BoardType in the board section. */
struct BoardText {
  uint16_t board;
  uint16_t text_id;
};

inline constexpr auto board_texts = [] {
  std::array<BoardText,
             boards::count_rows([](const boards::BoardRow &r) { return r.name_text != 0; })>
      out{};
  size_t n = 0;
  for (const boards::BoardRow &r : boards::board_rows)
    if (r.name_text != 0) out[n++] = {r.board, r.name_text};
  return out;
}();

} // namespace kds

#endif
