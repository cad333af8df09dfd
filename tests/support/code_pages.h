// The text library's code pages for the tests: a report's or a text's bytes
// into UTF-8 and back, each false when any byte or character has no exact
// form (textlib/src/encoding.h).
#ifndef KDS_TEST_CODE_PAGES_H
#define KDS_TEST_CODE_PAGES_H

#include <string>

#include "encoding.h"

namespace kdstest {

inline bool to_utf8(const std::string &bytes, const char *code_page, std::string &utf8) {
  std::string problem;
  bool exact = false;
  return kds::texts::code_page_to_utf8(bytes, code_page, utf8, problem, &exact) && exact;
}

inline bool from_utf8(const std::string &utf8, const char *code_page, std::string &bytes) {
  std::string problem;
  auto encoder = kds::texts::TextEncoder::open(code_page, problem);
  return encoder != nullptr && encoder->convert_exact(utf8, bytes);
}

} // namespace kdstest

#endif
