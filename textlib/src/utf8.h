// Decoding and naming UTF-8 characters, for the catalog loader and kdsreport.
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

} // namespace kds::texts

#endif
