/* Placeholder until the code tree lands; replaced by code_paths.cpp. */
#include "output/output.h"
#include "texts/texts.h"
namespace kds {
// A path of length 0 is what build_code_path also returns when the code tree does not hold the
// TextId.
uint8_t build_code_path(uint16_t, uint16_t, uint8_t *, uint8_t) { return 0; }
void print_path(uint16_t) {}
void print_path_under(uint16_t, uint16_t) {}
// The padded forms still write `width` blanks, so the columns that follow keep their place.
void print_path_padded(uint16_t, uint8_t width) { put_spaces(width); }
void print_path_padded_under(uint16_t, uint16_t, uint8_t width) { put_spaces(width); }
void print_text_and_path(uint16_t, uint8_t width) { put_spaces(width); }
void print_text_and_path_under(uint16_t, uint16_t, uint8_t width) { put_spaces(width); }
}
