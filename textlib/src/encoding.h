// Turns the UTF-8 strings of a catalog into the bytes the report prints:
// either "bytes" (each character U+0000..U+00FF is one byte) or a code page
// converted with iconv (on Windows, the iconv calls of win32_iconv.h).
#ifndef KDS_TEXTS_ENCODING_H
#define KDS_TEXTS_ENCODING_H

#if defined(_WIN32)
#include "win32_iconv.h"
#else
#include <iconv.h>
#endif

#include <memory>
#include <string>
#include <string_view>

#include "utf8.h"

namespace kds::texts {

class TextEncoder {
 public:
  // Opens the encoding called name. Returns null and sets problem when the
  // name is not usable (unknown to iconv, malformed, or not ASCII-compatible).
  static std::unique_ptr<TextEncoder> open(std::string_view name, std::string &problem);

  ~TextEncoder();
  TextEncoder(const TextEncoder &) = delete;
  TextEncoder &operator=(const TextEncoder &) = delete;

  // Converts utf8 into out. Returns false and sets problem (naming the
  // character) when a character cannot be written in this encoding.
  bool convert(std::string_view utf8, std::string &out, std::string &problem);

  const std::string &name() const { return name_; }

 private:
  TextEncoder(std::string name, iconv_t cd) : name_(std::move(name)), cd_(cd) {}
  bool convert_bytes(std::string_view utf8, std::string &out, std::string &problem);
  bool run_iconv(std::string_view utf8, std::string &out, std::size_t &irreversible,
                 std::string &problem);

  std::string name_;
  iconv_t cd_;  // (iconv_t)-1 for "bytes"
};

}  // namespace kds::texts

#endif
