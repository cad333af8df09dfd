/*
 * Writes text as one quoted JSON string, escaping quotes, backslashes and every byte below 0x20,
 * and passing all other bytes through unchanged.
 */
#include "describe/describe.h"

namespace kds::describe {

std::string json_string(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const unsigned char byte = (unsigned char)c;
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    default:
      if (byte < 0x20) {
        out += "\\u00";
        out += hex[byte >> 4];
        out += hex[byte & 15];
      } else {
        out += c;
      }
    }
  }
  return out + "\"";
}

} // namespace kds::describe
