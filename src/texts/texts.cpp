/*
** The report language and the text lookups.
**
** The TextTable binds, at every job start, the text library's exports of all
** 27 languages: a row per text family, a slot per language. The language is
** read from table 10 for every lookup, so each text comes out in the language
** of the image selected at that moment. A language number of 27 or more uses
** language 0.
*/
#include "texts/texts.h"

#include "kds_texts.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"

namespace kds {

constexpr int LANGUAGES = KDS_TEXT_LANGUAGE_COUNT;
constexpr int TEXT_SLOTS = 32;

/* Rows of the TextTable. */
enum TextRow {
#define TEXT_ROW(name, tag, _) ROW_##tag,
  KDS_TEXT_FAMILIES(TEXT_ROW, )
#undef TEXT_ROW
      TEXT_ROWS
};

/* Array rows hold the address of a language's array of text pointers; single
** rows hold the text pointer itself, as the export held it at job start. */
static thread_local const void *text_table[TEXT_ROWS][TEXT_SLOTS];

void load_text_tables() {
  int slot = 0;
#define BIND_FAMILY(name, tag, lang) text_table[ROW_##tag][slot] = name##_##lang;
#define BIND_LANGUAGE(lang)                                                                        \
  KDS_TEXT_FAMILIES(BIND_FAMILY, lang)                                                             \
  slot++;
  KDS_TEXT_LANGUAGES(BIND_LANGUAGE)
#undef BIND_LANGUAGE
#undef BIND_FAMILY
  assert(slot == LANGUAGES);
}

uint8_t get_language() {
  Record rec;
  if (read_record(LANGUAGE_TABLE, 0, NO_INDEX, rec) == 0) return 0;
  return rec.byte(0);
}

static int language_slot() {
  uint8_t lang = get_language();
  return lang < LANGUAGES ? lang : 0;
}

static const uint8_t *empty_text() {
  static const uint8_t empty[1] = {0};
  return empty;
}

static const uint8_t *array_text(TextRow row, uint16_t text_id) {
  const char *const *array = (const char *const *)text_table[row][language_slot()];
  if (array == nullptr || text_id >= KDS_TEXT_COUNT || array[text_id] == nullptr)
    return empty_text();
  return (const uint8_t *)array[text_id];
}

static const uint8_t *single_text(TextRow row) {
  const uint8_t *text = (const uint8_t *)text_table[row][language_slot()];
  return text != nullptr ? text : empty_text();
}

uint8_t get_text(uint16_t text_id, uint8_t *dst, uint8_t max) {
  const uint8_t *src = array_text(ROW_TEXTE, text_id);
  uint8_t n = 0;
  while (n < max && !is_text_end(src[n])) {
    dst[n] = src[n];
    n++;
  }
  if (n < max) dst[n] = src[n]; /* the end byte as found */
  return n;
}

const uint8_t *get_text_ptr(uint8_t selector, uint16_t text_id) {
  switch (selector) {
  case 0: return array_text(ROW_TEXTE, text_id);
  case 3: return single_text(ROW_CO_TITEL_NEU);
  case 4: return single_text(ROW_CO_LOST);
  case 5: return array_text(ROW_MONTH_TEXTS, text_id);
  case 6: return array_text(ROW_DAY_TEXTS, text_id);
  default: return nullptr;
  }
}

const uint8_t *get_delta_title() { return single_text(ROW_CO_TITEL_DELTA); }

uint8_t get_label_text(uint16_t text_id, uint8_t *dst, uint8_t max) {
  uint8_t copy[WHOLE_TEXT_MAX];
  const uint8_t *src;
  int available;
  if (text_id == 1 || text_id == 2) {
    src = get_text_ptr(text_id == 1 ? 4 : 3, 0);
    available = 255;
  } else {
    available = get_text(text_id, copy, sizeof copy);
    src = copy;
  }
  uint8_t n = 0;
  while (n < max && n < available && !is_text_end(src[n])) {
    dst[n] = src[n];
    n++;
  }
  return n;
}

uint8_t print_text(uint16_t text_id) {
  uint8_t text[LINE_CAPACITY];
  uint8_t n = get_label_text(text_id, text, LINE_CAPACITY);
  for (uint8_t k = 0; k < n; k++) put_char(text[k]);
  return n;
}

void print_text_padded(uint16_t text_id, uint8_t width) {
  uint8_t text[PADDED_TEXT_MAX];
  uint8_t n = get_label_text(text_id, text, sizeof text);
  if (n > width) n = width;
  for (uint8_t k = 0; k < n; k++) put_char(text[k]);
  put_spaces((uint8_t)(width - n));
}

} // namespace kds
