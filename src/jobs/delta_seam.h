/*
** Internal, tests only: the difference print's former catch-up rule, which
** compared the current instances alone and so let the walks stand on
** different entries. The property test of the walk (tests/test_delta_walk.cpp)
** switches it on to show what the present rule mends. The variable exists
** only in the tests' build of delta.cpp (KDS_DELTA_TEST_SEAM, kdsprint_core);
** the shipped library and the Linux tool have no such switch.
*/
#ifndef KDS_JOBS_DELTA_SEAM_H
#define KDS_JOBS_DELTA_SEAM_H

namespace kds {

extern thread_local bool delta_catch_up_by_instance_only; /* per thread, as all job state */

} // namespace kds

#endif
