/*
** Internal, tests only: a switch of the difference print that exists only in
** the tests' build of delta.cpp (KDS_DELTA_TEST_SEAM, kdsprint_core); the
** shipped library and the tool (kdsprint_tool_core) have no such switch.
**
** A print list of the caller's in place of the job's: both walks go through
** it instead of the main or the short list. Its first entry must be ItemCode
** 0 (the report's first line). The fuzz target of the report
** (fuzz/fuzz_report.cpp) walks a few entries of a list this way, where a
** whole difference print would take too long for a fuzzer.
*/
#ifndef KDS_JOBS_DELTA_SEAM_H
#define KDS_JOBS_DELTA_SEAM_H

#include <cstdint>

namespace kds {

/* The list that both walks go through, when not null. */
extern thread_local const uint16_t *delta_list_override;
extern thread_local uint16_t delta_list_override_count;

} // namespace kds

#endif
