/*
** The report file on the disk: where the bytes of the OutputBuffer go when a
** report is written to a file name.
**
** A regular file (or a name that does not exist yet) is never written in
** place. The report goes to a temporary file in the same directory, which is
** flushed to the disk and renamed over the target only when the report is
** complete; when anything fails the temporary file is removed and the old
** file stays as it was. On Linux the temporary file has no name while it is
** written (O_TMPFILE), so a process killed at any point of the writing leaves
** nothing; it gets its name just before the rename. A symbolic link named as
** the report stays, and the file it points to is replaced. The new file gets
** the permissions of a newly created file (0666 less the umask).
**
** Anything else that exists (a device such as /dev/null, a FIFO, a terminal)
** is written directly.
*/
#ifndef KDS_REPORT_FILE_H
#define KDS_REPORT_FILE_H

#include <cstddef>
#include <cstdint>

namespace kds {

struct ReportFile {
#if defined(_WIN32)
  void *handle;
  wchar_t *final_name; /* the file a temporary file replaces */
  wchar_t *temp_name;
#else
  int fd;
  char *final_name; /* the file a temporary file replaces */
  char *temp_name;  /* the temporary file's name once it has one */
  int slot;         /* its place among the names a signal handler removes */
  bool unnamed;     /* an O_TMPFILE file, named only when complete */
#endif
  bool replace; /* written to a temporary file that replaces final_name */
};

/* Opens the report file named file_name. Returns 0, or an errno value with
** nothing left open and nothing created. */
int open_report_file(ReportFile *file, const char *file_name);
/* Writes all n bytes. Returns 0 or an errno value. */
int write_report_file(ReportFile *file, const uint8_t *bytes, size_t n);
/* Ends the report file. With keep, a temporary file is flushed to the disk,
** closed and renamed over the target; without keep (or when one of these
** steps fails) it is removed. Returns 0, or the errno value of the failure. */
int close_report_file(ReportFile *file, bool keep);

} // namespace kds

#endif
