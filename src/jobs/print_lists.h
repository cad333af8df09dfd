/*
** The two print lists (main_list.def, short_list.def), expanded once for the
** job's walk and the describing code.
*/
#ifndef KDS_JOBS_PRINT_LISTS_H
#define KDS_JOBS_PRINT_LISTS_H

#include <cstdint>

#include "items/cursor.h"

namespace kds {

inline constexpr uint16_t main_list[] = {
#include "jobs/main_list.def"
};

inline constexpr uint16_t short_list[] = {
#include "jobs/short_list.def"
};

static_assert(sizeof main_list / sizeof main_list[0] == MAIN_LIST_COUNT,
              "main list has 355 entries");
static_assert(sizeof short_list / sizeof short_list[0] == SHORT_LIST_COUNT,
              "short list has 37 entries");

} // namespace kds

#endif
