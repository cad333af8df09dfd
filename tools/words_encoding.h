// Code pages for kdsreport: converting a report to UTF-8, and asking
// whether a character exists in a code page.
#ifndef KDSREPORT_WORDS_ENCODING_H
#define KDSREPORT_WORDS_ENCODING_H

#include <memory>
#include <string>
#include <string_view>

namespace kdsreport {

// Converts bytes in code page `code_page` to UTF-8; a byte (or byte pair) that
// is no character there becomes U+FFFD. False when the code page is unknown.
bool code_page_to_utf8(std::string_view bytes, const std::string &code_page, std::string &out,
                       std::string &error);

// Writes single characters into one code page.
class CharacterEncoder {
 public:
  static std::unique_ptr<CharacterEncoder> open(const std::string &code_page, std::string &error);
  ~CharacterEncoder();
  CharacterEncoder(const CharacterEncoder &) = delete;
  CharacterEncoder &operator=(const CharacterEncoder &) = delete;

  // The bytes of one UTF-8 character in the code page; false when the code
  // page has no such character.
  bool encode(std::string_view utf8_character, std::string &bytes);

 private:
  struct State;
  explicit CharacterEncoder(State *state) : state_(state) {}
  State *state_;
};

}  // namespace kdsreport

#endif
