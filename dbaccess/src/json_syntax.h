// Finds where a document that the JSON parser refused goes wrong, so that a
// syntax error can be reported with a line and column. Only used on the error
// path; the parser itself says just "no" without a position.
#ifndef KDS_DB_JSON_SYNTAX_H
#define KDS_DB_JSON_SYNTAX_H

#include <cstddef>
#include <string>

namespace kds {

struct SyntaxError {
  std::size_t line = 0;   // 1-based
  std::size_t column = 0; // 1-based, in bytes
  std::size_t offset = 0; // 0-based byte offset of the fault
  std::string problem;
};

// Checks text against the JSON grammar (including UTF-8 in strings, nesting
// up to max_depth and integers that fit 64 bits). Returns true and fills
// error for the first fault found; false when the text looks well-formed.
bool find_syntax_error(const char *text, std::size_t length, std::size_t max_depth,
                       SyntaxError &error);

} // namespace kds

#endif
