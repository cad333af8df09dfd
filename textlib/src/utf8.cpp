// UTF-8 for the catalog loader's messages and checks, also compiled into
// kdsreport (which checks catalogs against the texts' code pages).
#include "utf8.h"

#include <cstdio>

namespace kds::texts {

// Reads only as many bytes as the lead byte announces. For "é", C3 A9: lead C3 gives len 2 and cp
// 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least the 0x80 minimum, so 2 is returned.
std::size_t decode_utf8(std::string_view s, char32_t &cp) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t len;
  char32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of s also gives 0, the same as a malformed one; iconv tells the
  // two apart by padding the input.
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // The per-length minimum catches overlong forms that E0 and F0 leads allow: E0 80 80 decodes to
  // 0, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string describe_character(char32_t cp) {
  char buf[16];
  // At least four hex digits, so U+10FFFF gives "U+10FFFF", which still fits in buf.
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  std::string s = buf;
  // Show the character itself when it is printable.
  if (cp >= 0xA0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0x2028 &&
      cp != 0x2029) {
    // Encodes cp back into UTF-8 by hand. The zeroed fifth byte ends the string for the append,
    // and cp is at least 0xA0 here, so no one-byte form is needed.
    char u[5] = {};
    if (cp < 0x800) {
      u[0] = char(0xC0 | (cp >> 6)), u[1] = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      u[0] = char(0xE0 | (cp >> 12)), u[1] = char(0x80 | ((cp >> 6) & 0x3F)),
      u[2] = char(0x80 | (cp & 0x3F));
    } else {
      u[0] = char(0xF0 | (cp >> 18)), u[1] = char(0x80 | ((cp >> 12) & 0x3F)),
      u[2] = char(0x80 | ((cp >> 6) & 0x3F)), u[3] = char(0x80 | (cp & 0x3F));
    }
    s += " (";
    s += u;
    s += ')';
  }
  return s;
}

std::string message_text(std::string_view text, bool escape_quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (escape_quotes && (c == '"' || c == '\\')) out += '\\';
    out += message_char(c);
  }
  return out;
}

} // namespace kds::texts
