// Position-reporting JSON syntax check for documents the parser refused.
// Iterative (an explicit stack, no recursion) so deep nesting cannot exhaust
// the call stack.
#include "json_syntax.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kds {

namespace {

// Checks the text in one forward pass with the single cursor pos_; on a fault pos_ stays where the
// fault was found, and problem_ holds the message.
class Checker {
public:
  Checker(const char *text, std::size_t length, std::size_t max_depth)
      : p_(reinterpret_cast<const unsigned char *>(text)), n_(length), max_depth_(max_depth) {}

  bool run(SyntaxError &error) {
    bool bad = !document();
    if (bad) {
      error.line = 1;
      std::size_t line_start = 0;
      for (std::size_t i = 0; i < pos_ && i < n_; ++i) {
        if (p_[i] == '\n') {
          ++error.line;
          line_start = i + 1;
        }
      }
      // The column counts bytes, so a multi-byte UTF-8 character before the fault adds its full
      // length.
      error.column = pos_ - line_start + 1;
      error.offset = pos_;
      error.problem = problem_;
    }
    return bad;
  }

private:
  // Returns false so that callers can write `return fail(...)`; pos_ is left untouched and marks
  // the fault.
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }
  bool at_end() const { return pos_ >= n_; }
  // There is no bounds check here; every caller tests at_end() first, and scalar() is reached only
  // after document() has done so.
  unsigned char peek() const { return p_[pos_]; }

  // Printable ASCII is shown quoted and anything else as hex; a tab, for example, gives "byte
  // 0x09".
  std::string describe_here() const {
    if (at_end()) return "end of document";
    unsigned char c = peek();
    char buf[32];
    if (c >= 0x20 && c < 0x7F)
      std::snprintf(buf, sizeof buf, "'%c'", c);
    else
      std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
    return buf;
  }
  bool unexpected(const char *wanted) {
    return fail(std::string("expected ") + wanted + ", found " + describe_here());
  }

  void skip_space() {
    while (!at_end()) {
      unsigned char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // The outer loop reads one scalar or opens one container. The inner loop runs after each
  // complete value and consumes closers and commas until another value is due, so nesting depth is
  // bounded only by max_depth_ and never by the call stack.
  bool document() {
    skip_space();
    if (at_end()) return fail("empty document");
    // Containers still open; 'o' object, 'a' array.
    std::vector<char> open;
    for (;;) {
      // One value, or the opening of a container whose first value
      // (or member name) follows.
      skip_space();
      if (at_end()) return unexpected("a value");
      unsigned char c = peek();
      bool opened = false;
      if (c == '{' || c == '[') {
        // The check comes before the push, so max_depth_ containers are allowed. With max_depth_
        // 2, "[[[" fails with pos_ on the third '['.
        if (open.size() >= max_depth_)
          return fail("nesting deeper than " + std::to_string(max_depth_) + " levels");
        open.push_back(c == '{' ? 'o' : 'a');
        ++pos_;
        skip_space();
        // For a non-empty object the first member name and its colon are read now, so the next
        // pass of the outer loop reads that member's value.
        if (c == '{') {
          if (!at_end() && peek() == '}') {
            ++pos_;
            open.pop_back();
          } else {
            if (!member_name()) return false;
            opened = true;
          }
        } else {
          if (!at_end() && peek() == ']') {
            ++pos_;
            open.pop_back();
          } else {
            opened = true;
          }
        }
      } else if (!scalar()) {
        return false;
      }
      // A container was opened and its first value has not been read yet, so there is no closing
      // to do.
      if (opened) continue;
      // After a complete value: close containers or move to the next one.
      for (;;) {
        skip_space();
        // An empty stack means the top value is complete; any non-blank byte after it is a fault.
        if (open.empty()) {
          if (!at_end()) return unexpected("end of document after the top value");
          return true;
        }
        if (at_end()) return unexpected(open.back() == 'o' ? "',' or '}'" : "',' or ']'");
        c = peek();
        // Inside an object the comma also consumes the next member name. A trailing comma then
        // fails on the next read: for "[1,]" scalar() reports "not a JSON value, found ']'".
        if (c == ',') {
          ++pos_;
          if (open.back() == 'o') {
            skip_space();
            if (!member_name()) return false;
          }
          break;
        }
        if (open.back() == 'o' && c == '}') {
          ++pos_;
          open.pop_back();
          continue;
        }
        if (open.back() == 'a' && c == ']') {
          ++pos_;
          open.pop_back();
          continue;
        }
        return unexpected(open.back() == 'o' ? "',' or '}'" : "',' or ']'");
      }
    }
  }

  // A member name and its colon; leaves pos_ before the value.
  bool member_name() {
    if (at_end() || peek() != '"') return unexpected("a member name in double quotes");
    if (!string()) return false;
    skip_space();
    if (at_end() || peek() != ':') return unexpected("':'");
    ++pos_;
    return true;
  }

  // On a mismatch pos_ is rewound to the start of the word, so "tru" is reported at its 't' rather
  // than at the end of the text.
  bool literal(const char *word) {
    std::size_t start = pos_;
    for (const char *w = word; *w; ++w, ++pos_) {
      if (at_end() || peek() != static_cast<unsigned char>(*w)) {
        pos_ = start;
        return fail("not a JSON value, found " + describe_here());
      }
    }
    return true;
  }

  bool scalar() {
    unsigned char c = peek();
    if (c == '"') return string();
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return fail("not a JSON value, found " + describe_here());
  }

  static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // The number's grammar is checked first and its range afterwards. A range fault rewinds pos_ to
  // the sign or first digit, so the whole number is the one reported.
  bool number() {
    std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
    }
    if (at_end() || !is_digit(peek())) return unexpected("a digit");
    std::size_t digits_start = pos_;
    if (peek() == '0') {
      ++pos_;
      // "0" may stand alone or before '.' or 'e'; "01" is rejected.
      if (!at_end() && is_digit(peek())) return fail("number with a leading zero");
    } else {
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    std::size_t digits_end = pos_;
    bool integer = true;
    bool negative_exponent = false;
    if (!at_end() && peek() == '.') {
      integer = false;
      ++pos_;
      if (at_end() || !is_digit(peek())) return unexpected("a digit after '.'");
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) {
        negative_exponent = peek() == '-';
        ++pos_;
      }
      if (at_end() || !is_digit(peek())) return unexpected("a digit in the exponent");
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!integer) {
      // The parser refuses numbers beyond the range of a double (but
      // takes ones too small as zero).
      double value = 0;
      auto [end, ec] = std::from_chars(reinterpret_cast<const char *>(p_ + start),
                                       reinterpret_cast<const char *>(p_ + pos_), value);
      (void)end;
      // Out of range with a negative exponent is an underflow and is accepted, so "1e-999" passes
      // and "1e999" fails. A minus sign on the mantissa does not count: "-1e999" fails.
      if (ec == std::errc::result_out_of_range && !negative_exponent) {
        pos_ = start;
        return fail("number too large for a double");
      }
    }
    if (integer) {
      // The parser keeps integers in 64 bits and refuses larger ones.
      std::uint64_t value = 0;
      bool overflow = false;
      // The check value > (MAX - d) / 10 rejects the step before value * 10 + d would wrap.
      // Positive values pass up to 18446744073709551615.
      for (std::size_t i = digits_start; i < digits_end; ++i) {
        std::uint64_t d = p_[i] - '0';
        if (value > (UINT64_MAX - d) / 10) {
          overflow = true;
          break;
        }
        value = value * 10 + d;
      }
      // A negative integer may reach 2^63 in magnitude, so "-9223372036854775808" passes and
      // "-9223372036854775809" fails.
      if (overflow || (negative && value > (std::uint64_t{1} << 63))) {
        pos_ = start;
        return fail("integer does not fit in 64 bits");
      }
    }
    return true;
  }

  // Expects pos_ on the opening quote. Control bytes fail, ASCII passes byte by byte, and bytes
  // from 0x80 up must form a whole UTF-8 character.
  bool string() {
    ++pos_; // opening quote
    for (;;) {
      if (at_end()) return fail("string not closed before the end of the document");
      unsigned char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character (byte 0x" + hex2(c) + ") inside a string");
      if (c == '\\') {
        ++pos_;
        if (at_end()) return fail("string not closed before the end of the document");
        c = peek();
        if (c == 'u') {
          // This is the position of the backslash, so surrogate faults point at the start of the
          // escape.
          std::size_t escape = pos_ - 1;
          unsigned unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            pos_ = escape;
            return fail("\\u escape is a low surrogate without a high one");
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (n_ - pos_ < 2 || p_[pos_] != '\\' || p_[pos_ + 1] != 'u' ||
                (pos_ += 1, !hex4(low)) || low < 0xDC00 || low > 0xDFFF) {
              pos_ = escape;
              return fail("\\u escape is a high surrogate not followed by a low one");
            }
          }
          continue;
        }
        if (c != '"' && c != '\\' && c != '/' && c != 'b' && c != 'f' && c != 'n' && c != 'r' &&
            c != 't')
          return fail("unknown escape \\" + describe_here());
        ++pos_;
        continue;
      }
      if (c < 0x80) {
        ++pos_;
        continue;
      }
      if (!utf8_sequence()) return false;
    }
  }

  // Reads "u" and four hex digits at pos_ (which is on the 'u').
  bool hex4(unsigned &unit) {
    ++pos_;
    unit = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      if (at_end() || !is_hex(peek())) return unexpected("four hex digits after \\u");
      unsigned char c = peek();
      // c | 0x20 folds 'A'..'F' to lowercase: 'B' becomes 'b', which gives 11.
      unit = unit * 16 + (is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
  }

  static bool is_hex(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  static std::string hex2(unsigned char c) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", c);
    return buf;
  }

  // One multi-byte UTF-8 character: shortest form, no surrogates, at most U+10FFFF.
  bool utf8_sequence() {
    unsigned char c = peek();
    std::size_t length;
    std::uint32_t cp;
    // The lead byte fixes the length and the payload bits. 0xC0 and 0xC1 are excluded because they
    // can only start overlong two-byte forms, and 0xF5 and above because they would start
    // characters past U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
    } else {
      return fail("invalid UTF-8 (byte 0x" + hex2(c) + ")");
    }
    // The length is checked before any continuation byte is read, so a character cut off at the
    // end of the text never reads past n_.
    if (n_ - pos_ < length) return fail("invalid UTF-8 (sequence cut off)");
    for (std::size_t i = 1; i < length; ++i) {
      unsigned char cc = p_[pos_ + i];
      if ((cc & 0xC0) != 0x80)
        return fail("invalid UTF-8 (byte 0x" + hex2(c) + " not followed by continuation bytes)");
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Examples: E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800,
    // a surrogate; F4 90 80 80 decodes to 0x110000, beyond the limit.
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return fail("invalid UTF-8 (overlong form, surrogate or beyond U+10FFFF)");
    pos_ += length;
    return true;
  }

  // Bytes are held unsigned, so the comparisons against 0x80 and above work on every platform.
  const unsigned char *p_;
  std::size_t n_;
  std::size_t max_depth_;
  std::size_t pos_ = 0;
  std::string problem_;
};

} // namespace

// Builds a new Checker for each call and returns true when a fault is found.
bool find_syntax_error(const char *text, std::size_t length, std::size_t max_depth,
                       SyntaxError &error) {
  return Checker(text, length, max_depth).run(error);
}

} // namespace kds
