/*
** The reason of the calling thread's last failed job (KDSLastError,
** KDSLastErrorMessage, KDSLastOSError) and the library's version.
*/
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "jobs/jobs.h"
#include "kdsprint.h"
#include "output/output.h"

namespace kds {

/* Per thread, as all job state. */
static thread_local int32_t last_code = KDS_OK;
// Holds the errno value only for KDS_ERROR_WRITE; set_job_error stores 0 for every other code.
static thread_local int last_os_error = 0;
// Rewritten by each set_job_error call and emptied by KDS_OK; snprintf truncates a longer message
// to 159 characters.
static thread_local char last_message[160];

/* The C library's text of an errno value, without its shared buffer. */
static void os_error_text(int error, char *text, size_t size) {
#if defined(_WIN32)
  if (strerror_s(text, size, error) != 0) std::snprintf(text, size, "error %d", error);
#elif defined(__GLIBC__) && defined(_GNU_SOURCE)
  // The GNU strerror_r may return a static string instead of filling text, so that string is
  // copied in.
  const char *s = strerror_r(error, text, size);
  if (s != text) std::snprintf(text, size, "%s", s);
#else
  // The POSIX form returns nonzero on failure, and the number is written instead, e.g. "error 5".
  if (strerror_r(error, text, size) != 0) std::snprintf(text, size, "error %d", error);
#endif
}

void set_job_error(int32_t code, int os_error) {
  last_code = code;
  last_os_error = code == KDS_ERROR_WRITE ? os_error : 0;
  char reason[112] = "";
  switch (code) {
  case KDS_OK: last_message[0] = '\0'; return;
  case KDS_ERROR_ARGUMENT:
    std::snprintf(last_message, sizeof last_message, "a file name is null");
    return;
  case KDS_ERROR_IMAGE:
    std::snprintf(last_message, sizeof last_message, "the image cannot be selected");
    return;
  case KDS_ERROR_MEMORY: std::snprintf(last_message, sizeof last_message, "out of memory"); return;
  default:
    // Any code other than the four above gets the write message; with errno 0 it reads "the report
    // cannot be written: write failed".
    if (os_error != 0)
      os_error_text(os_error, reason, sizeof reason);
    else
      std::snprintf(reason, sizeof reason, "write failed");
    std::snprintf(last_message, sizeof last_message, "the report cannot be written: %s", reason);
    return;
  }
}

void set_report_error() {
  const int error = report_error();
  // ENOMEM becomes KDS_ERROR_MEMORY, which keeps no OS error; any other value, including 0,
  // becomes KDS_ERROR_WRITE.
  set_job_error(error == ENOMEM ? KDS_ERROR_MEMORY : KDS_ERROR_WRITE, error);
}

int32_t job_error() { return last_code; }

} // namespace kds

extern "C" KDSPRINT_API const char *KDSVersion(void) { return KDSPRINT_VERSION; }
// These C entry points read the calling thread's values, so a job on another thread does not
// change them.
extern "C" KDSPRINT_API int32_t KDSLastError(void) { return kds::last_code; }
extern "C" KDSPRINT_API int32_t KDSLastOSError(void) { return kds::last_os_error; }
extern "C" KDSPRINT_API const char *KDSLastErrorMessage(void) { return kds::last_message; }
