/*
** Report library: the configuration report of an exchange's database image.
**
** PrintKDS writes the full report (mode other than 1) or the short report
** (mode 1) of one image. PrintDeltaKDS writes only the lines of image B that
** differ from image A, below a title naming both. Both return 1 when the report
** was written and 0 when it could not be (file not created, memory, or a write,
** flush, close or rename error).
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

KDSPRINT_API int32_t PrintKDS(int32_t mode, void *image, const char *file_name);

KDSPRINT_API int32_t PrintDeltaKDS(int32_t mode, void *image_a, void *image_b,
                                   const char *file_name_a, const char *file_name_b,
                                   const char *report_file_name);

#ifdef __cplusplus
}
#endif

#endif
