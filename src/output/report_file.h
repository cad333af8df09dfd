/*
** The report file on the disk: where the bytes of the OutputBuffer go when a
** report is written to a file name.
**
** A regular file (or a name that does not exist yet) is replaced: the report
** goes to a temporary file in the same directory, which is flushed to the
** disk and renamed over the target only when the report is complete, and the
** directory is flushed after the rename; when anything fails the temporary
** file is removed and the old file stays as it was. On Linux the temporary
** file has no name while it is written (O_TMPFILE), so a process killed at
** any point of the writing leaves nothing; it gets its name just before the
** rename. A symbolic link named as the report stays, and the file it points
** to is replaced. A new file gets the permissions of a newly created file
** (0666 less the umask); a replaced one keeps its mode, and its owner and
** group as far as the process may set them.
**
** A regular file that the process may write but cannot replace (its
** directory is not writable, or is sticky and belongs to someone else, as
** the file does) is written in place: the new report is gathered in memory
** and the old bytes read before either is written over the file, and when
** the writing fails the old bytes are put back.
**
** A name of an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N,
** /proc/self/fd/N, also reached through a symbolic link) is written through
** that descriptor, at its offset and with its flags (an O_APPEND file is
** appended to), never replaced. Anything else that exists (a device such as
** /dev/null, a FIFO, a terminal) is opened and written directly.
*/
#ifndef KDS_REPORT_FILE_H
#define KDS_REPORT_FILE_H

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace kds {

struct ReportFile {
#if defined(_WIN32)
  void *handle;
  wchar_t *final_name; /* the file a temporary file replaces */
  wchar_t *temp_name;
#else
  int fd;
  char *final_name; /* the file a temporary file replaces, or the one written in place */
  char *temp_name;  /* the temporary file's name once it has one */
  int slot;         /* its place among the names a signal handler removes */
  bool unnamed;     /* an O_TMPFILE file, named only when complete */
  bool in_place;    /* written over final_name's own bytes when complete */
  uint8_t *bytes;   /* in place: the new report, gathered until then */
  size_t length, capacity;
#endif
  bool replace; /* written to a temporary file that replaces final_name */
};

/* Opens the report file named file_name. Returns 0, or an errno value with
** nothing left open and nothing created. */
int open_report_file(ReportFile *file, const char *file_name);
/* Writes all n bytes. Returns 0 or an errno value. */
int write_report_file(ReportFile *file, const uint8_t *bytes, size_t n);
/* Ends the report file. With keep, a temporary file is flushed to the disk,
** closed and renamed over the target, and the directory flushed (a file
** written in place gets its bytes now); without keep (or when one of these
** steps fails) it is removed. Returns 0, or the errno value of the failure. */
int close_report_file(ReportFile *file, bool keep);

/*
** Many reports made durable together: a folder run flushes the disk once for
** a batch of reports rather than once for each. hold_report_file ends the
** writing of a complete report that replaces its target and keeps it open,
** not yet in place (a report written directly or in place is completed by
** it, as close_report_file does), and starts its way to the disk.
** commit_report_files then flushes every held file to the disk (an fsync of
** each, one after the other once all are written: the first commits the file
** system's journal for all of them), renames each into place and flushes
** each directory once. A crash at any moment leaves each report old or new.
*/
/* Returns 0, or an errno value with the file removed (as close_report_file). */
int hold_report_file(ReportFile *file);
/* Ends all n files (held or already ended); errors[k] is 0 or the errno value
** of the failure that left files[k]'s target as it was. */
void commit_report_files(ReportFile *files, size_t n, int *errors);

/* The descriptor that file_name names (/dev/stdin, /dev/stdout, /dev/stderr,
** /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N with
** this process's PID), or -1. (Always -1 on Windows.) */
int descriptor_named(const char *file_name);

/* Removes the named temporary files of reports in `folder` that a writer
** killed before the rename left behind (kill -9, a power cut): files of the
** temporaries' name pattern, regular with one link, of this user, last
** written before `started`, carrying the mark each temporary file gets while
** it is written, whose writing process no longer runs. Files without the
** mark (a file system without user extended attributes) stay. Returns how
** many were removed. (No-op on Windows.) */
int remove_stale_report_temporaries(const char *folder, time_t started);

} // namespace kds

#endif
