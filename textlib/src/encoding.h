// The code pages of the project, in one place: the UTF-8 strings of a catalog
// turned into the bytes the report prints, either "bytes" (each character
// U+0000..U+00FF is one byte) or a code page converted with iconv (on Windows,
// the iconv calls of win32_iconv.h); and a report's bytes turned back into
// UTF-8 (the tool's --encoding utf-8, texts check, the tests).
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

  // Converts utf8 into out when every character has an exact form in this
  // encoding, whatever its bytes (an end byte included); false when not.
  bool convert_exact(std::string_view utf8, std::string &out);

  const std::string &name() const { return name_; }

private:
  TextEncoder(std::string name, iconv_t cd) : name_(std::move(name)), cd_(cd) {}
  bool convert_bytes(std::string_view utf8, std::string &out, std::string &problem);
  bool run_iconv(std::string_view utf8, std::string &out, std::size_t &irreversible,
                 std::string &problem);

  std::string name_;
  iconv_t cd_; // (iconv_t)-1 for "bytes"
};

// Converts bytes of a code page (an iconv name, as kds_texts_code_page gives
// it: "CP1252", "KOI8-R", "GBK") into UTF-8. A byte, or byte pair, that is no
// character of the code page becomes U+FFFD; *exact, when given, tells
// whether every byte was a character. False with a message in problem when
// the code page is unknown.
bool code_page_to_utf8(std::string_view bytes, std::string_view code_page, std::string &utf8,
                       std::string &problem, bool *exact = nullptr);

} // namespace kds::texts

#endif
