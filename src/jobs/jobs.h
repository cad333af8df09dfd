/*
** Print jobs: the print lists, the list cursor with its instance limits, the
** item dispatcher and the job frame shared by the full and the difference
** print. All job state is module-level and per thread: one job runs at a
** time on each thread, and jobs on different threads share nothing but the
** constant tables and the loaded texts.
*/
#ifndef KDS_JOBS_H
#define KDS_JOBS_H

#include <cstddef>
#include <cstdint>

#include "items/cursor.h"
#include "jobs/observer.h" /* print_report, print_delta */
#include "jobs/print_lists.h"

namespace kds {

extern thread_local const uint16_t *print_list; /* the job's list */
extern thread_local uint16_t print_list_count;

/* Moving the cursor (items/cursor.h). */
void reset_cursor();
void set_instances();
int next_item();

void set_up_job(int32_t mode);
/* Tells the observer, when not null, of ItemCode 0 as composed. */
void print_first_item(const Observer *observer = nullptr);

void print_item();

/* Puts the cursor on the first entry of `item_code` in the job's list and
** sets its instances; false when the list does not hold the code. Used by
** tests and tools that print a single item. */
bool select_item(uint16_t item_code);

/* The reason of this thread's last job (KDSLastError): set_job_error with a
** KDS_ERROR_ code and, for KDS_ERROR_WRITE, the errno value;
** set_report_error from the report stream's report_error (). */
void set_job_error(int32_t code, int os_error);
void set_report_error();
int32_t job_error();

/* One flag per ItemCode: 1 for the heading lines the difference print keeps
** pending. */
bool is_heading(uint16_t item_code);

/* The difference print's title pieces. A file whose modification time cannot
** be read gives "--.--.----" and "--:--". */
void format_file_time(const char *file_name, char *date, size_t date_size, char *time_text,
                      size_t time_size);
void format_current_time(char *date, size_t date_size, char *time_text, size_t time_size);
/* Writes the title template to the report, "%s" by "%s" replaced by the six
** strings (later ones by nothing) and "%%" by "%"; nothing else is
** interpreted. */
void write_delta_title(const uint8_t *title, const char *const strings[6]);

} // namespace kds

#endif
