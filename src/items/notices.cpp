/*
** Notices of what can mislead a reader of the report (notices.h).
*/
#include "items/notices.h"

#include "items/cursor.h"
#include "output/output.h"

namespace kds {

/* Per thread, as all job state: a hook set on one thread hears that thread's
** report alone. */
thread_local NoticeHook notice_hook = nullptr;
static thread_local void *notice_context = nullptr;

/* The column notices of the item being composed, with the place in the line
** where their column ends. */
constexpr int MAX_PENDING_NOTICES = 32;
static thread_local Notice pending_notice[MAX_PENDING_NOTICES];
static thread_local uint8_t pending_end[MAX_PENDING_NOTICES];
static thread_local int pending_count = 0;

void set_notice_hook(NoticeHook hook, void *context) {
  notice_hook = hook;
  notice_context = context;
  pending_count = 0;
}

static Notice placed(Notice notice) {
  notice.item_code = current_item_code();
  notice.instance = list_cursor.current;
  return notice;
}

void note_column(NoticeKind kind, uint16_t table, uint16_t index1, uint16_t index2, bool keyed,
                 uint8_t length, uint8_t width) {
  if (notice_hook == nullptr || pending_count == MAX_PENDING_NOTICES) return;
  Notice n = {};
  n.kind = kind;
  n.keyed = keyed;
  n.table = table;
  n.index1 = index1;
  n.index2 = index2;
  n.length = length;
  n.width = width;
  pending_notice[pending_count] = placed(n);
  pending_end[pending_count] = line_buffer.length;
  pending_count++;
}

void note_now(Notice notice) {
  if (notice_hook == nullptr) return;
  Notice n = placed(notice);
  notice_hook(notice_context, &n);
}

/* Whether a value follows `from` on its line: anything but the blanks and
** dashes that stand for none. */
static bool printed_after(uint8_t from) {
  for (int k = from; k < line_buffer.length && line_buffer.bytes[k] != '\r'; k++)
    if (line_buffer.bytes[k] != ' ' && line_buffer.bytes[k] != '-') return true;
  return false;
}

/* Whether another column follows `from` on its line, printed or blank. */
static bool column_after(uint8_t from) {
  return from < line_buffer.length && line_buffer.bytes[from] != '\r';
}

/* An empty column misleads only when a value follows it; a wide value also
** when the columns after it are empty in this image: they stand moved under
** their headings all the same. */
void end_item_notices() {
  if (notice_hook == nullptr) return;
  for (int k = 0; k < pending_count; k++) {
    const bool told = pending_notice[k].kind == NoticeKind::WIDE_VALUE
                          ? column_after(pending_end[k])
                          : printed_after(pending_end[k]);
    if (told) notice_hook(notice_context, &pending_notice[k]);
  }
  pending_count = 0;
}

} // namespace kds
