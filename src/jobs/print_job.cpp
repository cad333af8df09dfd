/*
** The full print job (PrintKDS) and the job frame it shares with the
** difference print.
*/
#include "kdsprint.h"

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

void print_first_item() {
  clear_line();
  end_line(); /* the report opens with an empty line */
  set_instances();
  print_item(); /* ItemCode 0 keeps the opening line end in its line */
  list_cursor.entry++;
  set_instances();
}

int32_t print_report(int32_t mode, void *image, const ReportOutput &to) {
  if (!open_report(to)) return 0;
  const bool held = kds_texts_hold() != 0; /* no catalog load while the texts are read */
  set_db_ptr(image);
  set_up_job(mode);
  print_first_item();
  flush_line();
  do {
    print_item();
    flush_line();
  } while (next_item());
  if (held) kds_texts_release();
  return close_report() ? 1 : 0;
}

} // namespace kds

extern "C" KDSPRINT_API int32_t PrintKDS(int32_t mode, void *image, const char *file_name) {
  if (file_name == nullptr) return 0;
  return kds::print_report(mode, image, kds::ReportOutput{file_name, nullptr, nullptr});
}
