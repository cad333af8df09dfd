/*
** Report library: the configuration report of an exchange's database image.
**
** PrintKDS writes the full report (KDS_REPORT_FULL, or any mode other than 1)
** or the short report (KDS_REPORT_SHORT, 1) of one image. PrintDeltaKDS writes only the lines of image B that
** differ from image A, below a title naming both. Both return 1 when the report
** was written and 0 when it could not be (file not created, memory, or a write,
** flush, close or rename error); KDSLastError (below) tells which.
**
** Threads: PrintKDS and PrintDeltaKDS may run on several threads at once, in
** any mix, each call with its own report file. Every thread has its own job
** state (list cursor, line and output buffers, value buffers, the difference
** walk and the image selected in the database access library), so a call
** shares nothing with the calls of other threads but the images and the texts
** it reads. Images passed to calls that run at once may be the same image,
** provided that no thread writes it (db_wrdtb) or logs its reads meanwhile. A
** call holds the text library's texts while it runs: loading or replacing a
** catalog (kds_texts_load, kds_texts_parse, kds_texts_reset) is the one thing
** that must not overlap a report, and the text library refuses it (returns 0,
** changes nothing) while any report runs. A call changes the calling thread's
** image selection (set_db_ptr) and no other thread's.
**
** The report file is never left half-written:
** - A regular file, or a name that does not exist yet, gets the report whole
**   or not at all. The report is written to a temporary file in the same
**   directory (".kdsreport-" and six characters), flushed to the disk and
**   renamed over the name only when it is complete. When anything fails (disk
**   full, an I/O error at the flush or the close, the rename) the call returns
**   0, the temporary file is removed and an existing file stays as it was, byte
**   for byte. The directory must be writable. The new file gets the
**   permissions of a newly created file (on Linux 0666 less the umask), not
**   those of the old one; other hard links of the old file keep the old
**   report. On Linux a symbolic link named as the report stays and the file
**   it points to is replaced; on Windows the link itself is replaced.
** - On Linux the temporary file has no name while it is written (O_TMPFILE):
**   a process killed at any moment of the writing, even by SIGKILL, leaves
**   nothing. It is named only for the rename, between the flush and the
**   rename. Where the file system has no unnamed files (or /proc is not
**   mounted) the temporary file is named from the start; a process killed
**   then leaves it behind.
** - A device, a FIFO or a terminal (/dev/null, NUL, a named pipe) is written
**   directly.
**
** File names are passed to the C runtime as they are: on Windows they are in
** the process's ANSI code page (not UTF-8); on Linux they are bytes.
**
** The report's bytes are in the code page of its language's texts: Windows
** code pages 1250, 1252, 1253, 1254 and 1257, GBK (936) for Chinese, and
** KOI8-R, Windows code page 20866, for Russian (not 1251).
*/
#ifndef KDSPRINT_H
#define KDSPRINT_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(KDSPRINT_BUILD)
#define KDSPRINT_API __declspec(dllexport)
#else
#define KDSPRINT_API __declspec(dllimport)
#endif
#else
#define KDSPRINT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The report modes, the first argument of PrintKDS and PrintDeltaKDS (any
** value other than KDS_REPORT_SHORT gives the full report). */
#define KDS_REPORT_FULL  0
#define KDS_REPORT_SHORT 1

KDSPRINT_API int32_t PrintKDS(int32_t mode, void *image, const char *file_name);

KDSPRINT_API int32_t PrintDeltaKDS(int32_t mode, void *image_a, void *image_b,
                                   const char *file_name_a, const char *file_name_b,
                                   const char *report_file_name);

/* The version of the library this header belongs to, and the version of the
** library that runs (KDSVersion: "major.minor.patch", a constant string that
** any thread may read at any time). */
#define KDSPRINT_VERSION "1.0.0"
KDSPRINT_API const char *KDSVersion(void);

/* Why the calling thread's last PrintKDS or PrintDeltaKDS returned 0.
**
** KDSLastError gives the code, KDSLastErrorMessage a one-line text in
** English, KDSLastOSError the operating system's error number (errno) of a
** KDS_ERROR_WRITE (0 otherwise). Each call of PrintKDS or PrintDeltaKDS sets
** them anew: after a call that returned 1 the code is KDS_OK, the message ""
** and the number 0. They are the calling thread's own: a call on another
** thread changes nothing of them, and they may be read while other threads
** write reports. The message is in a buffer of the calling thread, valid
** until that thread's next PrintKDS or PrintDeltaKDS (or until it ends). */
#define KDS_OK             0
#define KDS_ERROR_ARGUMENT 1 /* a file name the call needs is null */
#define KDS_ERROR_IMAGE    2 /* the database access library did not select the image */
#define KDS_ERROR_WRITE                                                                            \
  3                        /* the report file could not be created, written,
                             ** flushed, closed or renamed; KDSLastOSError says why */
#define KDS_ERROR_MEMORY 4 /* out of memory */
KDSPRINT_API int32_t KDSLastError(void);
KDSPRINT_API int32_t KDSLastOSError(void);
KDSPRINT_API const char *KDSLastErrorMessage(void);

#ifdef __cplusplus
}
#endif

#endif
