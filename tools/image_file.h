// Loading an image file for kdsreport. A regular file is mapped into memory
// and read where it lies; everything else goes through kds_image_load.
#ifndef KDSREPORT_IMAGE_FILE_H
#define KDSREPORT_IMAGE_FILE_H

#include <cstddef>
#include <functional>
#include <string>

#include "kds_db.h"

namespace kdsreport {

// The largest image file kdsreport reads (256 MiB, some 200 times the
// densest image the tests know; a report needs about four times the image's
// size in memory): a larger regular file is refused before it is read. A
// regular file whose first byte that is not blank (within its first 64 KiB)
// cannot begin an image is refused after that block, whatever its size.
inline constexpr unsigned long long IMAGE_FILE_LIMIT = 256ull << 20;

// The image in the file, or null with the loader's message in error (the
// same message kds_image_load gives). The path "-" reads standard input to
// its end; its messages name "standard input". A file cut short while it is read ends
// the process with status 2 and a one-line message on standard error.
// after_mapping, when given, runs once the file is mapped and before it is
// read (a test changes the file there).
kds_image *load_image_file(const std::string &path, char *error, std::size_t error_size,
                           const std::function<void()> &after_mapping = nullptr);

// The same image or message, read into `buffer`, which the caller keeps for
// its next image: a run of many images reuses the memory it already has
// instead of mapping each file, and any number of threads may call this at
// once, each with its own buffer. A file cut short while it is read is read
// as far as it goes (the loader then names what is missing). Only regular
// files are read: a FIFO, a device or a socket is refused without waiting
// for it.
kds_image *load_image_buffered(const std::string &path, std::string &buffer, char *error,
                               std::size_t error_size);

} // namespace kdsreport

#endif
