/*
** Texts and language: the binding to the text library's exports (TextTable),
** the report language from table 10, the lookups by TextId, and the
** administration code paths printed beside the labels.
*/
#ifndef KDS_TEXTS_TEXTS_H
#define KDS_TEXTS_TEXTS_H

#include <cstdint>

namespace kds {

constexpr uint16_t NO_ANCHOR = 0xFFFF;

/* A code path is framed by these two texts and never longer than
** PATH_BUFFER bytes in all. */
constexpr uint16_t TEXT_PATH_BEFORE = 1351;
constexpr uint16_t TEXT_PATH_AFTER = 1352;
constexpr uint8_t PATH_BUFFER = 20; /* the path writers' buffer and limit */

/* The most bytes of a texte text that the label lookups use, and the most
** bytes of a label text in a padded field. */
constexpr uint8_t WHOLE_TEXT_MAX = 48;
constexpr uint8_t PADDED_TEXT_MAX = 20;

/* A text ends at its first byte 0 or byte 255. */
inline bool is_text_end(uint8_t byte) { return byte == 0 || byte == 255; }

void load_text_tables();
uint8_t get_language();
uint8_t get_text(uint16_t text_id, uint8_t *dst, uint8_t max);
const uint8_t *get_text_ptr(uint8_t selector, uint16_t text_id);
const uint8_t *get_delta_title();
uint8_t get_label_text(uint16_t text_id, uint8_t *dst, uint8_t max);
uint8_t print_text(uint16_t text_id);
void print_text_padded(uint16_t text_id, uint8_t width);

/* Administration code paths (code_paths.cpp). */
uint8_t build_code_path(uint16_t text_id, uint16_t anchor, uint8_t *dst, uint8_t limit);
void print_path(uint16_t text_id);
void print_path_under(uint16_t text_id, uint16_t anchor);
void print_path_padded(uint16_t text_id, uint8_t width);
void print_path_padded_under(uint16_t text_id, uint16_t anchor, uint8_t width);
void print_text_and_path(uint16_t text_id, uint8_t width);
void print_text_and_path_under(uint16_t text_id, uint16_t anchor, uint8_t width);

} // namespace kds

#endif
