/*
** The two print lists (main_list.def, short_list.def), expanded once for the
** job's walk and the describing code.
*/
#ifndef KDS_JOBS_PRINT_LISTS_H
#define KDS_JOBS_PRINT_LISTS_H

#include <cstdint>
#include <iterator>

namespace kds {

inline constexpr uint16_t main_list[] = {
#include "jobs/main_list.def"
};

inline constexpr uint16_t short_list[] = {
#include "jobs/short_list.def"
};

constexpr int MAIN_LIST_COUNT = (int)std::size(main_list);
constexpr int SHORT_LIST_COUNT = (int)std::size(short_list);

} // namespace kds

#endif
