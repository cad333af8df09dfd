/*
** Internal, tests only: switches of the difference print that exist only in
** the tests' build of delta.cpp (KDS_DELTA_TEST_SEAM, kdsprint_core); the
** shipped library and the Linux tool have no such switch.
**
** - The former catch-up rule, which compared the current instances alone and
**   so let the walks stand on different entries. The property test of the
**   walk (tests/test_delta_walk.cpp) switches it on to show what the present
**   rule mends.
** - A print list of the caller's in place of the job's: both walks go
**   through it instead of the main or the short list. Its first entry must be
**   ItemCode 0 (the report's first line). The fuzz target of the report
**   (fuzz/fuzz_report.cpp) walks a few entries of a list this way, where a
**   whole difference print would take too long for a fuzzer.
*/
#ifndef KDS_JOBS_DELTA_SEAM_H
#define KDS_JOBS_DELTA_SEAM_H

#include <cstdint>

namespace kds {

extern thread_local bool delta_catch_up_by_instance_only; /* per thread, as all job state */

/* The list that both walks go through, when not null. */
extern thread_local const uint16_t *delta_list_override;
extern thread_local uint16_t delta_list_override_count;

} // namespace kds

#endif
