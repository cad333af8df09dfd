/*
** The full print job (PrintKDS) and the job frame it shares with the
** difference print.
*/
#include "kdsprint.h"

#include "items/notices.h"
#include "jobs/jobs.h"
#include "kds_texts.h"
#include "platform/db.h"
#include "output/output.h"
#include "texts/texts.h"

namespace kds {

void set_up_job(int32_t mode) {
  if (mode == 1) {
    print_list = short_list;
    print_list_count = SHORT_LIST_COUNT;
  } else {
    print_list = main_list;
    print_list_count = MAIN_LIST_COUNT;
  }
  load_text_tables();
  reset_cursor();
}

/* Tells the observer of the item just composed. */
static void observe_item(const Observer *observer) {
  ComposedItem item = {current_item_code(), list_cursor.current, list_cursor.entry,
                       line_buffer.bytes, line_buffer.length};
  observer->item(observer->context, &item);
}

void print_first_item(const Observer *observer) {
  clear_line();
  end_line(); /* the report opens with an empty line */
  set_instances();
  print_item(); /* ItemCode 0 keeps the opening line end in its line */
  if (observer != nullptr) observe_item(observer);
  list_cursor.entry++;
  set_instances();
}

int32_t print_report(int32_t mode, void *image, const ReportOutput &to, const Observer *observer) {
  if (!open_report(to)) {
    set_report_error();
    return 0;
  }
  if (set_db_ptr(image) == 0) {
    abandon_report();
    set_job_error(KDS_ERROR_IMAGE, 0);
    return 0;
  }
  const bool held = kds_texts_hold() != 0; /* no catalog load while the texts are read */
  const Observer *items = observer != nullptr && observer->item != nullptr ? observer : nullptr;
  if (observer != nullptr && observer->notice != nullptr)
    set_notice_hook(observer->notice, observer->context);
  set_up_job(mode);
  print_first_item(items);
  flush_line();
  do {
    print_item();
    flush_line();
    if (items != nullptr) observe_item(items);
  } while (next_item());
  if (observer != nullptr && observer->walk_ended != nullptr)
    observer->walk_ended(observer->context);
  if (observer != nullptr && observer->notice != nullptr) set_notice_hook(nullptr, nullptr);
  if (held) kds_texts_release();
  if (!close_report()) {
    set_report_error();
    return 0;
  }
  set_job_error(KDS_OK, 0);
  return 1;
}

} // namespace kds

extern "C" KDSPRINT_API int32_t PrintKDS(int32_t mode, void *image, const char *file_name) {
  if (file_name == nullptr) {
    kds::set_job_error(KDS_ERROR_ARGUMENT, 0);
    return 0;
  }
  return kds::print_report(mode, image, kds::ReportOutput{file_name, nullptr, nullptr});
}
