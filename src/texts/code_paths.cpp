/*
** Administration code paths: the menu numbers from the top menu down to the
** menu item whose name is a given TextId, framed by texts 1351 and 1352, as
** the label printer shows them beside a label.
**
** The search walks the constant code tree (code_tree.h) in pre-order and
** takes the first node with the TextId; with an anchor, the first such node
** after the first node of the anchor. A TextId or anchor that the tree does
** not hold gives an empty path.
*/
#include "output/output.h"
#include "texts/code_tree.h"
#include "texts/texts.h"

namespace kds {

constexpr uint8_t FRAME_COPY = 48; /* how much of 1351 and 1352 is taken */

/* Appends text `text_id` (taken with get_text, so it ends at byte 0 or 255)
** to dst[n..limit). */
static uint8_t append_frame_text(uint16_t text_id, uint8_t *dst, uint8_t n, uint8_t limit) {
  uint8_t copy[FRAME_COPY];
  uint8_t len = get_text(text_id, copy, FRAME_COPY);
  for (uint8_t k = 0; k < len && n < limit; k++) dst[n++] = copy[k];
  return n;
}

uint8_t build_code_path(uint16_t text_id, uint16_t anchor, uint8_t *dst, uint8_t limit) {
  int found = find_code_node(text_id, anchor);
  if (found < 0) return 0;

  char numbers[CODE_MAX_LEVELS * CODE_NAME_MAX + 1];
  int len = code_path_numbers(found, numbers);

  uint8_t n = append_frame_text(TEXT_PATH_BEFORE, dst, 0, limit);
  for (int k = 0; k < len && n < limit; k++) dst[n++] = (uint8_t)numbers[k];
  n = append_frame_text(TEXT_PATH_AFTER, dst, n, limit);
  return n;
}

/* ---- writers ---- */

static void put_bytes(const uint8_t *bytes, uint8_t n) {
  for (uint8_t k = 0; k < n; k++) put_char(bytes[k]);
}

void print_path_under(uint16_t text_id, uint16_t anchor) {
  uint8_t path[PATH_BUFFER];
  put_bytes(path, build_code_path(text_id, anchor, path, PATH_BUFFER));
}

void print_path(uint16_t text_id) { print_path_under(text_id, NO_ANCHOR); }

void print_path_padded_under(uint16_t text_id, uint16_t anchor, uint8_t width) {
  uint8_t path[PATH_BUFFER];
  uint8_t n = build_code_path(text_id, anchor, path, PATH_BUFFER);
  if (n > width) n = width;
  put_bytes(path, n);
  put_spaces((uint8_t)(width - n));
}

void print_path_padded(uint16_t text_id, uint8_t width) {
  print_path_padded_under(text_id, NO_ANCHOR, width);
}

void print_text_and_path_under(uint16_t text_id, uint16_t anchor, uint8_t width) {
  uint8_t text[PADDED_TEXT_MAX];
  uint8_t n = get_label_text(text_id, text, sizeof text);
  if (n > width) n = width;
  put_bytes(text, n);
  /* The report always passes a width above 20, so the blank and at least
  ** one column of path follow; a smaller width still gets exactly `width`. */
  if (n < width) {
    put_char(' ');
    print_path_padded_under(text_id, anchor, (uint8_t)(width - n - 1));
  }
}

void print_text_and_path(uint16_t text_id, uint8_t width) {
  print_text_and_path_under(text_id, NO_ANCHOR, width);
}

} // namespace kds
