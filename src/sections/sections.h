/*
** Section printers: the rows of the report's tables and lists, the column
** rules they share, and the slot and port numbering of the port sections.
** None of them ends a line; the dispatcher does.
*/
#ifndef KDS_SECTIONS_H
#define KDS_SECTIONS_H

#include <cstdint>

namespace kds {

/* Column rules. */
void pad_column(uint8_t width, uint8_t n);
void dash_fill(uint8_t width, uint8_t n);

/* Numbered tables. */
void print_numbered_row();

/* Slot and port numbering. */
uint8_t get_logical_port(uint16_t slot, uint16_t port_index);
uint8_t find_next_port();
uint8_t find_next_line_port();
/* Whether the line-port sections list the ports of a BoardType. */
bool is_line_port_board(uint16_t board);
uint16_t get_physical_port(uint16_t slot, uint16_t port_index);
uint16_t find_next_physical_port();
uint16_t get_board_text_id();
uint16_t find_next_board();

/* Port and board sections. */
void print_port_row();
void print_line_port_row();
void print_physical_port_row();
void print_physical_port_number_row();
void print_board_row();

/* Entry tables. */
void print_entry_row();
void print_entry_column(uint8_t kind);
void print_upper_entry_row();
void print_next_assigned_entry();

/* Sparse lists, paired rows and small sections. */
void print_next_listed_entry();
void print_next_numbered_entry();
void print_paired_row();
void print_choice_row();
void print_named_number_row();
void print_counted_row();
uint8_t count_used_devices();

} // namespace kds

#endif
