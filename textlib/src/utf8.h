// Decoding and naming UTF-8 characters, and showing input in messages, for the
// catalog loader and kdsreport.
#ifndef KDS_TEXTS_UTF8_H
#define KDS_TEXTS_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kds::texts {

// Decodes one UTF-8 sequence at the start of s. Returns its length (0 when
// s is empty or the sequence is malformed: overlong, a surrogate, beyond
// U+10FFFF) and stores the code point.
std::size_t decode_utf8(std::string_view s, char32_t &code_point);

// "U+00E9 (é)" style description of a character for messages; the character
// itself only when it is printable and no line break.
std::string describe_character(char32_t code_point);

// The one rule of every message of the project for what it takes from the
// input (file names, keys, names): a control character (below 0x20, and
// 0x7F) reads as '?', so that a message stays one line. The image loader,
// a library of its own, follows the same rule.
constexpr char message_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 || u == 0x7F) ? '?' : c;
}

// The text with message_char applied to each byte; " and \ escaped with a
// backslash when escape_quotes.
std::string message_text(std::string_view text, bool escape_quotes = false);

} // namespace kds::texts

#endif
