/*
** Dates and times: eight characters each, always with leading zeros. The
** first word of table 9 set to 41 puts the month before the day.
*/
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"

namespace kds {

void put_date(uint8_t day, uint8_t month, uint8_t year) {
  Record rec;
  bool month_first =
      read_record(DATE_ORDER_TABLE, NO_INDEX, NO_INDEX, rec) != 0 && rec.word(0) == 41;
  if (month_first) {
    put_two_digits(month, '.', 1);
    put_two_digits(day, '.', 1);
  } else {
    put_two_digits(day, '.', 1);
    put_two_digits(month, '.', 1);
  }
  put_two_digits(year, NO_SEPARATOR, 1);
}

void put_time(uint8_t hours, uint8_t minutes, uint8_t seconds) {
  put_two_digits(hours, ':', 1);
  put_two_digits(minutes, ':', 1);
  put_two_digits(seconds, NO_SEPARATOR, 1);
}

} // namespace kds
