// Turns kds-image documents (files or memory) into kds_image objects.
// Failures throw LoadError carrying the one-line message the C interface
// hands to its caller.
#ifndef KDS_DB_LOADER_H
#define KDS_DB_LOADER_H

#include "image.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace kds {

class LoadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The longest document the loader takes: 4 GiB - 1 bytes (offsets into an
// image's byte store are 32 bits); 2 GiB - 1 in a 32-bit process.
inline constexpr std::size_t MAX_DOCUMENT =
    sizeof(std::size_t) > 4 ? std::size_t{0xFFFFFFFF} : std::size_t{0x7FFFFFFF};

// name is used in messages only. The text is copied.
std::unique_ptr<kds_image> parse_image(const char *json, std::size_t length,
                                       const std::string &name);

// The same for a text with a 0 byte at json[length], read where it lies.
std::unique_ptr<kds_image> parse_terminated_image(const char *json, std::size_t length,
                                                  const std::string &name);

std::unique_ptr<kds_image> load_image_file(const char *path);

// Makes a file or document name safe to put in a one-line message: a
// control character (below 0x20, and 0x7F) reads as '?', the rule of every
// message of the project (the text library's message_text).
std::string printable_name(const char *name);

} // namespace kds

#endif
