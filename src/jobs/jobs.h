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

namespace kds {

constexpr uint16_t MAX_ITEM_CODE = 374;
constexpr int MAIN_LIST_COUNT = 355;
constexpr int SHORT_LIST_COUNT = 37;

extern const uint16_t main_list[];  /* MAIN_LIST_COUNT entries */
extern const uint16_t short_list[]; /* SHORT_LIST_COUNT entries */

/* The job's position in its print list. */
struct ListCursor {
  uint16_t entry;   /* position of the current entry in the list */
  uint16_t limit;   /* one more than the last instance number */
  uint16_t current; /* the current instance number */
};

extern thread_local const uint16_t *print_list; /* the job's list */
extern thread_local uint16_t print_list_count;
extern thread_local ListCursor list_cursor;
extern thread_local uint16_t listed_entry_number; /* key of ItemCode 19's keyed reads */

uint16_t current_item_code();
void reset_cursor();
void set_instances();
int next_item();
uint16_t get_feature_flag(uint16_t index);

void set_up_job(int32_t mode);
void print_first_item();

struct ReportOutput;
/* The full print (PrintKDS) into any destination of the report. */
int32_t print_report(int32_t mode, void *image, const ReportOutput &to);
void print_item();

/* Puts the cursor on the first entry of `item_code` in the job's list and
** sets its instances; false when the list does not hold the code. Used by
** tests and tools that print a single item. */
bool select_item(uint16_t item_code);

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
