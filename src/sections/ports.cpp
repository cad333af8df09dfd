/*
** Slot and port numbering. The port sections run over slot-port instances
** (slot * 100 + port index); most of them name no port, so before each row
** a search moves the cursor's current instance onto the next port that
** exists and has a number, or ends the series. The board tables say how
** many ports each kind of board has and how a port index becomes the port
** and subport of the database's port calculation.
*/

#include "items/cursor.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "platform/boards.h"
#include "sections/section_texts.h"
#include "sections/sections.h"

namespace kds {

namespace {

constexpr uint16_t NO_BOARD = 0xFFFF;
constexpr uint8_t NO_PORT = 255;    /* get_logical_port: no port here */
constexpr uint8_t UNNUMBERED = 254; /* the port has no usable logical number */

using namespace boards;

/* The BoardType in a slot; NO_BOARD for an empty slot or a failed read. */
uint16_t board_in_slot(uint16_t slot) {
  Record rec;
  if (read_record(BOARD_TYPES_TABLE, slot, NO_INDEX, rec) == 0) return NO_BOARD;
  return rec.word(0);
}

const BoardPorts *find_board_ports(uint16_t board) {
  for (const BoardPorts &row : board_ports)
    if (row.board == board) return &row;
  return nullptr;
}

} // namespace

bool is_line_port_board(uint16_t board) {
  for (uint16_t b : line_port_boards)
    if (b == board) return true;
  return false;
}

uint8_t get_logical_port(uint16_t slot, uint16_t port_index) {
  uint16_t board = board_in_slot(slot);
  if (board == NO_BOARD) return NO_PORT;
  const BoardPorts *ports = find_board_ports(board);
  if (ports == nullptr || port_index >= ports->port_indices) return NO_PORT;
  uint8_t port = 0, subport = 0;
  switch (ports->form) {
  case PortForm::PAIRS:
    port = (uint8_t)(port_index / 2);
    subport = (uint8_t)(port_index % 2);
    break;
  case PortForm::SUBPORTS: subport = (uint8_t)port_index; break;
  case PortForm::PORTS: port = (uint8_t)port_index; break;
  case PortForm::NONE: return NO_PORT; /* not in board_ports */
  }
  Record rec;
  rec.fill(0xFF);
  uint32_t result = db_calc_phy_to_log_port((uint8_t)slot, port, subport, rec.bytes);
  if ((uint16_t)result != 1) return NO_PORT;
  if (rec.word(0) == 0) return UNNUMBERED;
  uint16_t number = rec.word(1);
  if (number < FIRST_LOGICAL_PORT || number > LAST_LOGICAL_PORT) return UNNUMBERED;
  return (uint8_t)(number - FIRST_LOGICAL_PORT);
}

uint8_t find_next_port() {
  ListCursor &cur = list_cursor;
  while (cur.current < cur.limit) {
    uint16_t slot = cur.current / 100;
    uint8_t r = get_logical_port(slot, cur.current % 100);
    if (r <= LAST_LOGICAL_PORT - FIRST_LOGICAL_PORT) return r;
    if (r == NO_PORT) {
      /* The rest of the slot holds no port: go on with the next slot. The
      ** jump may pass the limit (slot-0 items), which ends the series too. */
      if (slot < LAST_PORT_SLOT) {
        cur.current = (uint16_t)((slot + 1) * 100);
        continue;
      }
      cur.current = (uint16_t)(cur.limit - 1);
      return NO_PORT;
    }
    cur.current++; /* a port without a number */
  }
  return NO_PORT;
}

uint8_t find_next_line_port() {
  ListCursor &cur = list_cursor;
  for (;;) {
    uint8_t r = find_next_port();
    if (r == NO_PORT) return NO_PORT;
    /* The last instance is taken whatever its board. */
    if (cur.current == (uint16_t)(cur.limit - 1)) return r;
    if (is_line_port_board(board_in_slot(cur.current / 100))) return r;
    cur.current++;
  }
}

uint16_t get_physical_port(uint16_t slot, uint16_t port_index) {
  uint16_t board = board_in_slot(slot);
  if (board == NO_BOARD) return 0xFFFF;
  const uint16_t code = current_item_code();
  uint8_t ports = 0;
  for (const PhysicalPorts &row : physical_ports)
    if (row.item_code == code && row.board == board) ports = row.ports;
  if (port_index >= ports) return 0xFFFF;
  Record rec;
  rec.fill(0xFF);
  /* Whether the call succeeded is not looked at: the record decides. */
  db_calc_slot_relport_phyport((uint8_t)slot, (uint8_t)port_index, rec.bytes);
  return rec.word(0);
}

uint16_t find_next_physical_port() {
  ListCursor &cur = list_cursor;
  while (cur.current < cur.limit) {
    uint16_t slot = cur.current / 100;
    uint16_t r = get_physical_port(slot, cur.current % 100);
    if (r != 0xFFFF) return r;
    /* The first port index without a physical port ends the slot. */
    if (slot < LAST_PORT_SLOT) {
      cur.current = (uint16_t)((slot + 1) * 100);
      continue;
    }
    cur.current = (uint16_t)(cur.limit - 1);
    return 0xFFFF;
  }
  return 0xFFFF;
}

uint16_t get_board_text_id() {
  uint16_t board = board_in_slot(list_cursor.current);
  if (board == NO_BOARD) return 0xFFFF;
  for (const BoardText &row : board_texts)
    if (row.board == board) return row.text_id;
  return 0xFFFF;
}

uint16_t find_next_board() {
  ListCursor &cur = list_cursor;
  for (; cur.current < cur.limit; cur.current++) {
    uint16_t text_id = get_board_text_id();
    if (text_id != 0xFFFF) return text_id;
  }
  return 0xFFFF;
}

} // namespace kds
