// Finds where a JSON document goes wrong, so that a syntax error can name a
// line and column (the DOM parser only says what kind of error it saw).
#ifndef KDS_TEXTS_JSON_LOCATE_H
#define KDS_TEXTS_JSON_LOCATE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kds::texts {

struct JsonSyntaxError {
  std::size_t line;   // 1-based
  std::size_t column; // 1-based, in characters
  std::string what;
};

// The first syntax error in json, or nothing if this scanner finds none.
// max_depth is the deepest nesting of arrays and objects allowed.
std::optional<JsonSyntaxError> find_json_syntax_error(std::string_view json, std::size_t max_depth);

} // namespace kds::texts

#endif
