/*
** Notices: the places where a report prints something that can mislead its
** reader although every byte is as it should be - a column that slides under
** the heading of another, a call number cut to its column, a word that shows
** only its low byte. A tool (kdsreport check) sets a hook and is told of each
** while the report is written; without a hook a printer pays one test.
*/
#ifndef KDS_JOBS_NOTICES_H
#define KDS_JOBS_NOTICES_H

#include <cstdint>

namespace kds {

enum class NoticeKind : uint8_t {
  EMPTY_COLUMN,    /* a column without blanks of its own printed nothing, and
                   ** the columns after it in the row move left */
  WIDE_VALUE,      /* a value longer than its column, and the columns after it
                   ** in the row move right */
  CALL_NUMBER_CUT, /* a call number longer than the characters its column shows */
  WIDE_WORD,       /* a word above 255 in a text of one character per word:
                   ** only its low byte is printed */
  UNKNOWN_VALUE,   /* a value that the setting's value texts do not name: the
                   ** report prints nothing or blanks for it */
  DECIMAL_DIGITS,  /* a byte of a call number that reads as two decimal digits
                   ** (10..99) but holds a code 10..14 in its low half */
};

struct Notice {
  NoticeKind kind;
  bool keyed;         /* the entry is the keyed one of key index1 */
  uint16_t item_code; /* where: the ItemCode and instance being printed */
  uint16_t instance;
  uint16_t table; /* the entry: table and indices (NO_INDEX for none) */
  uint16_t index1, index2;
  /* WIDE_WORD: the word's value and its place in the entry; UNKNOWN_VALUE:
  ** the value (place 0); DECIMAL_DIGITS: the byte and its word's place */
  uint16_t word;
  uint8_t word_place;
  uint8_t length; /* WIDE_VALUE: the value's characters; CALL_NUMBER_CUT: its digits */
  uint8_t width;  /* the column's width; UNKNOWN_VALUE: the blanks printed
                  ** instead of a text (0: nothing) */
};

using NoticeHook = void (*)(void *context, const Notice *notice);

extern thread_local NoticeHook notice_hook; /* per thread, as all job state */

/* Null stops the notices of this thread's reports. */
void set_notice_hook(NoticeHook hook, void *context);

/* A column's notice (EMPTY_COLUMN, WIDE_VALUE) for the line as composed so
** far: it is told when the item is complete and a value follows it on the
** same line (anything but blanks and dashes; end_item_notices), else
** dropped. */
void note_column(NoticeKind kind, uint16_t table, uint16_t index1, uint16_t index2, bool keyed,
                 uint8_t length, uint8_t width);
/* A notice told at once (CALL_NUMBER_CUT, WIDE_WORD, UNKNOWN_VALUE,
** DECIMAL_DIGITS); item and instance are
** filled in. */
void note_now(Notice notice);
/* Called by the dispatcher once an item's lines are composed. */
void end_item_notices();

} // namespace kds

#endif
