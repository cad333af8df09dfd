/*
** kdsclient: a Windows program that uses the report library as the exchange's
** management application does. It loads the three DLLs by name at run time,
** binds PrintKDS, PrintDeltaKDS, kds_image_load and kds_image_free by name,
** and writes the full and the short report of every image given, and the
** difference report of the first two.
**
**   kdsclient OUT_DIR IMAGE_A IMAGE_B [IMAGE...]
**
** Writes OUT_DIR\NAME.full.txt and OUT_DIR\NAME.short.txt for each image
** (NAME: the image's file name) and OUT_DIR\delta.txt (A to B). Exits with 0
** when every report was written, 1 on any failure (one line on stderr).
*/
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef struct kds_image kds_image;
/* The exports: the C calling convention, undecorated names. */
typedef int32_t (*PrintKDS_fn)(int32_t mode, void *image, const char *file_name);
typedef int32_t (*PrintDeltaKDS_fn)(int32_t mode, void *image_a, void *image_b,
                                    const char *file_name_a, const char *file_name_b,
                                    const char *report_file_name);
typedef kds_image *(*kds_image_load_fn)(const char *path, char *error_text, size_t error_size);
typedef void (*kds_image_free_fn)(kds_image *image);

static PrintKDS_fn print_kds;
static PrintDeltaKDS_fn print_delta_kds;
static kds_image_load_fn image_load;
static kds_image_free_fn image_free;

static int fail(const char *what, const char *name) {
  fprintf(stderr, "kdsclient: %s %s\n", what, name);
  return 1;
}

static FARPROC bind_export(HMODULE dll, const char *dll_name, const char *name) {
  FARPROC p = GetProcAddress(dll, name);
  if (p == NULL) fprintf(stderr, "kdsclient: %s does not export %s\n", dll_name, name);
  return p;
}

/* The part of a path after its last \ / or :. */
static const char *base_name(const char *path) {
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  return base;
}

static int report_path(char *out, size_t size, const char *dir, const char *name,
                       const char *suffix) {
  int n = snprintf(out, size, "%s\\%s%s", dir, name, suffix);
  return n > 0 && (size_t)n < size;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: kdsclient OUT_DIR IMAGE_A IMAGE_B [IMAGE...]\n");
    return 2;
  }
  const char *out_dir = argv[1];

  /* By name, as the application finds them: beside the program. kdsprint.dll
  ** loads the other two itself; loading them first changes nothing. */
  HMODULE db = LoadLibraryA("kds_db.dll");
  if (db == NULL) return fail("cannot load", "kds_db.dll");
  HMODULE texts = LoadLibraryA("kds_texts.dll");
  if (texts == NULL) return fail("cannot load", "kds_texts.dll");
  HMODULE print = LoadLibraryA("kdsprint.dll");
  if (print == NULL) return fail("cannot load", "kdsprint.dll");
  print_kds = (PrintKDS_fn)(void (*)(void))bind_export(print, "kdsprint.dll", "PrintKDS");
  print_delta_kds =
      (PrintDeltaKDS_fn)(void (*)(void))bind_export(print, "kdsprint.dll", "PrintDeltaKDS");
  image_load = (kds_image_load_fn)(void (*)(void))bind_export(db, "kds_db.dll", "kds_image_load");
  image_free = (kds_image_free_fn)(void (*)(void))bind_export(db, "kds_db.dll", "kds_image_free");
  if (!print_kds || !print_delta_kds || !image_load || !image_free) return 1;

  int failed = 0;
  kds_image *first = NULL, *second = NULL;
  for (int i = 2; i < argc; i++) {
    char error[1024] = "";
    kds_image *image = image_load(argv[i], error, sizeof error);
    if (image == NULL) {
      fprintf(stderr, "kdsclient: %s\n", error);
      failed = 1;
      continue;
    }
    char path[MAX_PATH * 2];
    static const struct {
      int32_t mode;
      const char *suffix;
    } kinds[] = {{0, ".full.txt"}, {1, ".short.txt"}};
    for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; k++) {
      if (!report_path(path, sizeof path, out_dir, base_name(argv[i]), kinds[k].suffix) ||
          print_kds(kinds[k].mode, image, path) != 1)
        failed |= fail("cannot write the report", path);
    }
    if (i == 2)
      first = image;
    else if (i == 3)
      second = image;
    else
      image_free(image);
  }
  if (first != NULL && second != NULL) {
    char path[MAX_PATH * 2];
    if (!report_path(path, sizeof path, out_dir, "delta", ".txt") ||
        print_delta_kds(0, first, second, argv[2], argv[3], path) != 1)
      failed |= fail("cannot write the report", path);
  } else {
    failed = 1;
  }
  image_free(first);
  image_free(second);
  FreeLibrary(print);
  FreeLibrary(texts);
  FreeLibrary(db);
  return failed;
}
