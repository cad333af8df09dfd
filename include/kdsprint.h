/*
** Report library: the configuration report of an exchange's database image.
**
** PrintKDS writes the full report (mode other than 1) or the short report
** (mode 1) of one image. PrintDeltaKDS writes only the lines of image B that
** differ from image A, below a title naming both. Both return 1 when the report
** was written and 0 when it could not be (file not created, memory, or a write
** or close error). The library keeps one job state: calls must not overlap.
**
** File names are passed to the C runtime as they are: on Windows they are in
** the process's ANSI code page (not UTF-8); on Linux they are bytes.
*/
#ifndef KDSPRINT_H
#define KDSPRINT_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(KDSPRINT_BUILD)
#    define KDSPRINT_API __declspec(dllexport)
#  else
#    define KDSPRINT_API __declspec(dllimport)
#  endif
#else
#  define KDSPRINT_API __attribute__((visibility("default")))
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
