/* Placeholder until the section printers land; replaced by their sources. */
#include "sections/sections.h"
namespace kds {
void pad_column(uint8_t, uint8_t) {}
void dash_fill(uint8_t, uint8_t) {}
void print_numbered_row() {}
// 255 is the NO_PORT value of ports.cpp, so the port searches report no port and print_port_row
// and print_line_port_row return without writing.
uint8_t get_logical_port(uint16_t, uint16_t) { return 255; }
uint8_t find_next_port() { return 255; }
uint8_t find_next_line_port() { return 255; }
// 0xFFFF is the value on which print_physical_port_row, print_physical_port_number_row and
// print_board_row stop, so their sections print no rows.
uint16_t get_physical_port(uint16_t, uint16_t) { return 0xFFFF; }
uint16_t find_next_physical_port() { return 0xFFFF; }
uint16_t get_board_text_id() { return 0xFFFF; }
uint16_t find_next_board() { return 0xFFFF; }
void print_port_row() {}
void print_line_port_row() {}
void print_physical_port_row() {}
void print_physical_port_number_row() {}
void print_board_row() {}
void print_entry_row() {}
void print_entry_column(uint8_t) {}
void print_upper_entry_row() {}
void print_next_assigned_entry() {}
void print_next_listed_entry() {}
void print_next_numbered_entry() {}
void print_paired_row() {}
void print_choice_row() {}
void print_named_number_row() {}
void print_counted_row() {}
// A count of 0, as when every device is skipped or unused.
uint8_t count_used_devices() { return 0; }
}
