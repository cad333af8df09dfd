// A small non-recursive JSON checker used only on the error path to find the
// line and column of a syntax error.
#include "json_locate.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "encoding.h"

namespace kds::texts {

namespace {

// Checks the document in a single pass with its own stack of open brackets rather than recursion,
// so deep nesting cannot exhaust the call stack. It stops at the first error it finds.
class Scanner {
public:
  Scanner(std::string_view s, std::size_t max_depth) : s_(s), max_depth_(max_depth) {}

  std::optional<JsonSyntaxError> run() {
    // VALUE_OR_END and KEY_OR_END hold only right after '[' or '{', which is where a closing
    // bracket may directly follow. AFTER_VALUE follows every complete value, nested containers
    // included.
    enum State { VALUE, VALUE_OR_END, KEY, KEY_OR_END, COLON, AFTER_VALUE };
    std::vector<char> stack; // '{' or '['
    State state = VALUE;
    for (;;) {
      skip_space();
      if (state == AFTER_VALUE) {
        if (stack.empty()) {
          if (pos_ < s_.size()) return fail("unexpected content after the end of the document");
          return std::nullopt;
        }
        if (pos_ >= s_.size()) return fail("unexpected end of file");
        const char c = s_[pos_];
        if (c == ',') {
          ++pos_;
          // After a comma inside an object a key must follow, so "{\"a\":1,}" fails with "expected
          // a key in double quotes" rather than accepting the '}'.
          state = stack.back() == '{' ? KEY : VALUE;
        } else if ((c == '}' && stack.back() == '{') || (c == ']' && stack.back() == '[')) {
          ++pos_;
          stack.pop_back();
        } else {
          return fail(stack.back() == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
        }
        continue;
      }
      // "document is empty" is reported only when the input has nothing but whitespace; "   "
      // gives it, while "[" or "{\"a\":" give "unexpected end of file".
      if (pos_ >= s_.size())
        return fail(stack.empty() && state == VALUE &&
                            s_.find_first_not_of(" \t\r\n") == std::string_view::npos
                        ? "document is empty"
                        : "unexpected end of file");
      const char c = s_[pos_];
      if (state == COLON) {
        if (c != ':') return fail("expected ':'");
        ++pos_;
        state = VALUE;
        continue;
      }
      if (state == KEY || state == KEY_OR_END) {
        // '}' is accepted only directly after '{', which makes "{}" valid.
        if (c == '}' && state == KEY_OR_END) {
          ++pos_;
          stack.pop_back();
          state = AFTER_VALUE;
          continue;
        }
        if (c != '"')
          return fail(state == KEY ? "expected a key in double quotes"
                                   : "expected a key in double quotes or '}'");
        if (auto e = string()) return e;
        state = COLON;
        continue;
      }
      // VALUE or VALUE_OR_END
      if (c == ']' && state == VALUE_OR_END) {
        // ']' is accepted only directly after '['; "[1,]" reaches the dispatch below in state
        // VALUE and fails with "expected a value".
        ++pos_;
        stack.pop_back();
        state = AFTER_VALUE;
        continue;
      }
      if (c == '{' || c == '[') {
        // The depth is checked before pushing, so with max_depth 2 the input "[[[" fails at its
        // third '[', column 3.
        if (stack.size() >= max_depth_) return fail("arrays and objects nested too deeply");
        stack.push_back(c);
        ++pos_;
        state = c == '{' ? KEY_OR_END : VALUE_OR_END;
        continue;
      }
      std::optional<JsonSyntaxError> e;
      // Each helper either moves pos_ past the whole token or returns an error without the state
      // changing.
      if (c == '"')
        e = string();
      else if (c == '-' || (c >= '0' && c <= '9'))
        e = number();
      else if (c == 't')
        e = literal("true");
      else if (c == 'f')
        e = literal("false");
      else if (c == 'n')
        e = literal("null");
      else
        e = fail(c == '}' || c == ']' || c == ',' ? "expected a value"
                                                  : "unexpected character, expected a value");
      if (e) return e;
      state = AFTER_VALUE;
    }
  }

private:
  void skip_space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  std::optional<JsonSyntaxError> fail(std::string what) { return fail_at(pos_, std::move(what)); }

  // Columns count characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so "é:"
  // puts the colon at column 2. A tab or '\r' counts as one column.
  std::optional<JsonSyntaxError> fail_at(std::size_t at, std::string what) {
    JsonSyntaxError e{1, 1, std::move(what)};
    for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c == '\n') {
        ++e.line;
        e.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++e.column;
      }
    }
    return e;
  }

  static bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  std::optional<JsonSyntaxError> string() {
    // The start is kept so that an unclosed string is reported at its opening quote.
    const std::size_t start = pos_;
    ++pos_; // opening quote
    while (pos_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return std::nullopt;
      }
      if (c < 0x20) return fail("control character in a string must be written as an escape");
      if (c == '\\') {
        // A backslash as the last byte leaves the loop and reports the string as not closed.
        if (pos_ + 1 >= s_.size()) break;
        const char e = s_[pos_ + 1];
        if (e == 'u') {
          for (std::size_t i = 2; i < 6; ++i)
            if (pos_ + i >= s_.size() || !is_hex(s_[pos_ + i]))
              return fail("\\u must be followed by four hex digits");
          // All four characters were checked to be hex digits, so strtoul reads exactly the
          // escape's value.
          const unsigned v =
              unsigned(std::strtoul(std::string(s_.substr(pos_ + 2, 4)).c_str(), nullptr, 16));
          if (v >= 0xDC00 && v <= 0xDFFF) return fail("unpaired surrogate in \\u escape");
          if (v >= 0xD800 && v <= 0xDBFF) {
            const std::size_t lo = pos_ + 6;
            bool paired = lo + 6 <= s_.size() && s_[lo] == '\\' && s_[lo + 1] == 'u';
            for (std::size_t i = 2; paired && i < 6; ++i) paired = is_hex(s_[lo + i]);
            if (paired) {
              const unsigned w =
                  unsigned(std::strtoul(std::string(s_.substr(lo + 2, 4)).c_str(), nullptr, 16));
              paired = w >= 0xDC00 && w <= 0xDFFF;
            }
            if (!paired) return fail("unpaired surrogate in \\u escape");
            pos_ += 6;
          }
          pos_ += 6;
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
            e != 't')
          return fail("unknown escape in a string");
        pos_ += 2;
        continue;
      }
      if (c >= 0x80) {
        char32_t cp = 0;
        // A zero length from decode_utf8 is treated as a malformed sequence; otherwise the whole
        // multi-byte character is skipped.
        const std::size_t len = decode_utf8(s_.substr(pos_), cp);
        if (len == 0) return fail("string is not valid UTF-8");
        pos_ += len;
        continue;
      }
      ++pos_;
    }
    return fail_at(start, "string is not closed");
  }

  std::optional<JsonSyntaxError> number() {
    const std::size_t start = pos_;
    const auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (s_[pos_] == '-') ++pos_;
    if (!digit()) return fail_at(start, "malformed number");
    // A leading 0 must stand alone: "0.5" passes, "012" fails, and "-" alone fails as malformed.
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit()) return fail_at(start, "number with a leading zero");
    } else {
      while (digit()) ++pos_;
    }
    bool integer = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integer = false;
      ++pos_;
      if (!digit()) return fail_at(start, "malformed number");
      while (digit()) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integer = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit()) return fail_at(start, "malformed number");
      while (digit()) ++pos_;
    }
    const std::string text(s_.substr(start, pos_ - start));
    // errno is cleared because strtoll and strtoull set it only on overflow.
    errno = 0;
    // A negative integer must fit a signed 64-bit value and any other a unsigned 64-bit one;
    // 18446744073709551616 fails. A float fails only if it overflows to infinity, as 1e400 does,
    // while 1e-400 passes.
    if (integer) {
      if (text[0] == '-')
        (void)std::strtoll(text.c_str(), nullptr, 10);
      else
        (void)std::strtoull(text.c_str(), nullptr, 10);
      if (errno == ERANGE) return fail_at(start, "number out of range");
    } else {
      const double d = std::strtod(text.c_str(), nullptr);
      if (std::isinf(d)) return fail_at(start, "number out of range");
    }
    return std::nullopt;
  }

  std::optional<JsonSyntaxError> literal(std::string_view word) {
    // Only the exact word is matched; "nul" fails at its first letter, and for "trueX" the 'X' is
    // caught afterwards in AFTER_VALUE.
    if (s_.substr(pos_, word.size()) != word) return fail("unexpected word, expected a value");
    pos_ += word.size();
    return std::nullopt;
  }

  std::string_view s_;
  std::size_t max_depth_;
  // pos_ is the byte offset of the next unread byte; fail() reports the error at this offset.
  std::size_t pos_ = 0;
};

} // namespace

std::optional<JsonSyntaxError> find_json_syntax_error(std::string_view json,
                                                      std::size_t max_depth) {
  return Scanner(json, max_depth).run();
}

} // namespace kds::texts
