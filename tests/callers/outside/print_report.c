/*
** print_report IMAGE REPORT [full|short [CATALOG]]
** Loads a kds-image file and writes its full report (or its short report)
** into REPORT, as an application calling the report library does; with a
** CATALOG, loads that kds-texts catalog over the built-in texts first.
** Exit status 0 when the report was written, else 1 with a message.
*/
#include <stdio.h>
#include <string.h>

#include <kds_db.h>
#include <kds_texts.h>
#include <kdsprint.h>

int main(int argc, char **argv) {
  if (argc < 3 || argc > 5 ||
      (argc >= 4 && strcmp(argv[3], "full") != 0 && strcmp(argv[3], "short") != 0)) {
    fprintf(stderr, "usage: print_report IMAGE REPORT [full|short [CATALOG]]\n");
    return 1;
  }
  char error[512];
  if (argc == 5 && !kds_texts_load(argv[4], error, sizeof error)) {
    fprintf(stderr, "%s\n", error);
    return 1;
  }
  kds_image *image = kds_image_load(argv[1], error, sizeof error);
  if (!image) {
    fprintf(stderr, "%s\n", error);
    return 1;
  }
  int32_t mode = argc >= 4 && strcmp(argv[3], "short") == 0 ? 1 : 0; /* 1: short report */
  int32_t ok = PrintKDS(mode, image, argv[2]);
  kds_image_free(image);
  if (ok != 1) {
    fprintf(stderr, "cannot write the report to %s\n", argv[2]);
    return 1;
  }
  return 0;
}
