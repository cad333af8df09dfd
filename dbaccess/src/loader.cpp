// Loader for kds-image version 1 documents. The document is walked once, in
// order, by a parser made for this format: it reads the members and values an
// image may hold where they may stand, checks every value against the format
// as it is met and puts it straight into the entry list and the byte store of
// a kds_image; the hash index is built at the end, when the number of entries
// is known. Any fault stops the load with a message naming the document, the
// JSON path of the faulty value and what is wrong. Syntax faults are told by
// the position-reporting syntax checker, which also runs over the whole text
// before a content fault is reported: a document that is not JSON at all is
// told so rather than getting a complaint about its content.
//
// The text is followed by one byte 0 (a sentinel): a 0 byte ends every scan
// (it is neither blank, nor a digit, nor allowed in a string), so the scans
// need no bounds checks, and a 0 byte before the end is a syntax fault.
#include "loader.h"

#include "json_syntax.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

namespace kds {

namespace {

constexpr std::size_t MAX_WORDS = RECORD_SIZE / 2;
// Longest key or string quoted in a message; longer ones are cut.
constexpr std::size_t QUOTE_LIMIT = 48;
constexpr std::size_t MAX_DEPTH = 1024;

// Character classes of the scans.
enum : std::uint8_t { BLANK = 1, DIGIT = 2, PLAIN = 4 };
constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> c{};
  c[' '] = c['\t'] = c['\n'] = c['\r'] = BLANK;
  for (int d = '0'; d <= '9'; ++d) c[d] |= DIGIT;
  // Bytes a string holds as they are: not a quote, backslash, control
  // byte or the start of a multi-byte UTF-8 character.
  for (int b = 0x20; b < 0x80; ++b)
    if (b != '"' && b != '\\') c[b] |= PLAIN;
  return c;
}
constexpr std::array<std::uint8_t, 256> CLASS = make_classes();

inline unsigned char byte(char c) { return static_cast<unsigned char>(c); }
inline bool is_blank(char c) { return CLASS[byte(c)] & BLANK; }
inline bool is_digit(char c) { return CLASS[byte(c)] & DIGIT; }

std::string quote(std::string_view text) {
  std::string out = "\"";
  std::size_t shown = 0;
  for (unsigned char c : text) {
    if (shown == QUOTE_LIMIT) {
      out += "...";
      break;
    }
    ++shown;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool is_identifier(std::string_view key) {
  if (key.empty() || key.size() > QUOTE_LIMIT) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

LoadError too_large(const std::string &name, std::size_t length) {
  return LoadError(name + ": document too large (" + std::to_string(length) + " bytes; at most " +
                   std::to_string(MAX_DOCUMENT) + ")");
}

LoadError syntax_message(const std::string &name, const SyntaxError &where) {
  return LoadError(name + ": line " + std::to_string(where.line) + ", column " +
                   std::to_string(where.column) + ": not valid JSON: " + where.problem);
}

// Throws the syntax error of a document if it has one.
void check_syntax(const char *json, std::size_t length, const std::string &name) {
  SyntaxError where;
  if (find_syntax_error(json, length, MAX_DEPTH, where)) throw syntax_message(name, where);
}

// What a value is, told by its first byte (the top-level wording).
const char *top_type_name(char c) {
  switch (c) {
  case '[': return "a list";
  case '{': return "an object";
  case '"': return "a string";
  case 't':
  case 'f': return "true/false";
  case 'n': return "null";
  default: return (c == '-' || is_digit(c)) ? "a number" : nullptr;
  }
}

// Walks a number's grammar from q; false when it breaks it. Says whether it
// has a fraction or an exponent.
bool scan_number(const char *&q, bool &fractional) {
  fractional = false;
  if (*q == '-') ++q;
  if (!is_digit(*q)) return false;
  if (*q == '0') {
    ++q;
    if (is_digit(*q)) return false;
  } else {
    while (is_digit(*q)) ++q;
  }
  if (*q == '.') {
    fractional = true;
    ++q;
    if (!is_digit(*q)) return false;
    while (is_digit(*q)) ++q;
  }
  if (*q == 'e' || *q == 'E') {
    fractional = true;
    ++q;
    if (*q == '+' || *q == '-') ++q;
    if (!is_digit(*q)) return false;
    while (is_digit(*q)) ++q;
  }
  return true;
}

// The digits from q as a 64-bit value; false when they do not fit.
bool digits_value(const char *q, std::uint64_t &value) {
  value = 0;
  for (; is_digit(*q); ++q) {
    const std::uint64_t d = static_cast<std::uint64_t>(*q - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

// A word or index in its common form at q: 1 to 5 digits without a leading
// zero, at most 65535. Returns the byte behind the digits, or null for
// anything else. The caller checks the byte behind (a 0 followed by a digit,
// or a sixth digit, then fails that check).
inline const char *quick_u16(const char *q, std::uint32_t &value) {
  auto d = static_cast<unsigned>(byte(q[0]) - '0');
  if (d > 9) return nullptr;
  std::uint32_t v = d;
  if (d != 0) {
    for (int i = 1; i < 5; ++i) {
      d = static_cast<unsigned>(byte(q[i]) - '0');
      if (d > 9) {
        value = v;
        return q + i;
      }
      v = v * 10 + d;
    }
    if (v > 0xFFFF) return nullptr;
    q += 4;
  }
  value = v;
  return q + 1;
}

// `"name":N` at q in a quick read, N in quick_u16's form and at most max,
// followed by the byte `after`. Returns the byte behind that, or null.
inline const char *quick_member(const char *q, std::string_view head, std::uint32_t max, char after,
                                std::uint32_t &value) {
  if (std::memcmp(q, head.data(), head.size()) != 0) return nullptr;
  q = quick_u16(q + head.size(), value);
  if (q == nullptr || value > max || *q != after) return nullptr;
  return q + 1;
}

// A key of an object used as a map (table ids, device numbers): always shown
// as ["56"], unlike member names such as .words.
struct MapKey {
  std::string_view text;
};

// The JSON path of the value being checked, kept as a stack of steps; it is
// turned into text only when something is wrong. Images nest six deep.
class Path {
public:
  enum class Kind : std::uint8_t { member, map_key, index };
  struct Part {
    Kind kind;
    std::string_view key;
    std::size_t index;
  };
  void push(std::string_view member) { parts_[depth_++] = Part{Kind::member, member, 0}; }
  void push(MapKey key) { parts_[depth_++] = Part{Kind::map_key, key.text, 0}; }
  void push(std::size_t index) { parts_[depth_++] = Part{Kind::index, {}, index}; }
  void pop() { --depth_; }

  std::string text() const {
    std::string out = "$";
    for (std::size_t i = 0; i < depth_; ++i) {
      const Part &p = parts_[i];
      if (p.kind == Kind::index) {
        out += '[' + std::to_string(p.index) + ']';
      } else if (p.kind == Kind::member && is_identifier(p.key)) {
        out += '.';
        out += p.key;
      } else {
        out += '[' + quote(p.key) + ']';
      }
    }
    return out;
  }

private:
  std::array<Part, 8> parts_;
  std::size_t depth_ = 0;
};

class Step {
public:
  template <typename T> Step(Path &path, T where) : path_(path) { path_.push(where); }
  ~Step() { path_.pop(); }
  Step(const Step &) = delete;
  Step &operator=(const Step &) = delete;

private:
  Path &path_;
};

// Member names an object may have.
template <std::size_t N> struct Members {
  const std::array<std::string_view, N> &names;
  const char *owner; // "an entry", ... for the unknown-key message
};

const std::array<std::string_view, 7> TOP_NAMES = {"format",        "version", "country_code",
                                                   "device_types",  "tables",  "logical_ports",
                                                   "physical_ports"};
enum { FORMAT, VERSION, COUNTRY, DEVICES, TABLES, LOGICAL, PHYSICAL };
const std::array<std::string_view, 5> ENTRY_NAMES = {"at", "key", "words", "bytes", "result"};
enum { AT, KEY, WORDS, BYTES, RESULT };
const std::array<std::string_view, 5> LOGICAL_NAMES = {"slot", "port", "subport", "words",
                                                       "result"};
const std::array<std::string_view, 3> PHYSICAL_NAMES = {"slot", "port", "words"};
enum { SLOT, PORT, SUBPORT };

// Containers open around the values of each place (top object = 1), for the
// nesting limit of values that are skipped.
constexpr std::size_t TOP_DEPTH = 1;
constexpr std::size_t ENTRY_LIST_DEPTH = 5; // top, tables, table, entry, list

class Builder {
public:
  // text[length] must be 0. owned, if given, holds the text and is freed
  // once the walk no longer needs it.
  Builder(const char *text, std::size_t length, std::string name, PodArray<char> *owned)
      : begin_(text), end_(text + length), p_(text), name_(std::move(name)), owned_(owned),
        image_(new kds_image) {}

  std::unique_ptr<kds_image> build();

private:
  // A fault of the JSON syntax at p_: the syntax checker says where and what.
  [[noreturn]] void broken() const;
  [[noreturn]] void fail(const std::string &problem) const {
    check_syntax(begin_, static_cast<std::size_t>(end_ - begin_), name_);
    throw LoadError(name_ + ": " + path_.text() + ": " + problem);
  }
  template <typename T> [[noreturn]] void fail_at(T where, const std::string &problem) {
    Step step(path_, where);
    fail(problem);
  }

  void blanks() {
    while (is_blank(*p_)) ++p_;
  }
  // After '[' or '{': whether another element or member follows (leaving
  // p_ on it) or the list or object ends (consumed).
  bool next_element(bool &first) {
    blanks();
    if (first) {
      first = false;
      if (*p_ == ']') {
        ++p_;
        return false;
      }
      return true;
    }
    if (*p_ == ',') {
      ++p_;
      blanks();
      return true;
    }
    if (*p_ == ']') {
      ++p_;
      return false;
    }
    broken();
  }
  bool next_member(bool &first) {
    blanks();
    if (first) {
      first = false;
      if (*p_ == '}') {
        ++p_;
        return false;
      }
    } else if (*p_ == ',') {
      ++p_;
      blanks();
    } else if (*p_ == '}') {
      ++p_;
      return false;
    } else {
      broken();
    }
    if (*p_ != '"') broken();
    return true;
  }
  // The member name at p_ and its colon; leaves p_ on the value.
  std::string_view member_name(std::string &scratch) {
    std::string_view name = read_string(scratch);
    blanks();
    if (*p_ != ':') broken();
    ++p_;
    blanks();
    return name;
  }
  // The string at p_ (on its opening quote), unescaped: a view of the text
  // itself when it has no escapes and only ASCII, else of scratch.
  std::string_view read_string(std::string &scratch) {
    const char *start = ++p_;
    while (CLASS[byte(*p_)] & PLAIN) ++p_;
    if (*p_ == '"') return std::string_view(start, static_cast<std::size_t>(p_++ - start));
    return read_string_slowly(start, scratch);
  }
  std::string_view read_string_slowly(const char *start, std::string &scratch);
  void skip_value(std::size_t depth);
  void skip_literal(const char *word);

  std::string type_name();
  void expect_object() {
    if (*p_ != '{') fail("expected an object, got " + type_name());
    ++p_;
  }
  void expect_array() {
    if (*p_ != '[') fail("expected a list, got " + type_name());
    ++p_;
  }
  // An integer 0..max at p_. The common case is a short run of digits.
  bool try_uint(std::uint64_t max, std::uint64_t &value) {
    const char *q = p_;
    auto d = static_cast<unsigned>(byte(*q) - '0');
    if (d > 9) return false;
    std::uint64_t u = d;
    ++q;
    if (d != 0) {
      while ((d = static_cast<unsigned>(byte(*q) - '0')) <= 9) {
        if (q - p_ >= 19) return false; // may not fit: the slow path decides
        u = u * 10 + d;
        ++q;
      }
    }
    if (u > max || *q == '.' || *q == 'e' || *q == 'E' || is_digit(*q)) return false;
    p_ = q;
    value = u;
    return true;
  }
  std::uint64_t expect_uint(std::uint64_t max) {
    std::uint64_t u;
    if (!try_uint(max, u)) bad_uint(max);
    return u;
  }
  // The same for element number `index` of the list at the current path;
  // the index joins the path only when the value is wrong.
  std::uint64_t expect_uint_at(std::uint64_t max, std::size_t index) {
    std::uint64_t u;
    if (try_uint(max, u)) return u;
    Step step(path_, index);
    bad_uint(max);
  }
  [[noreturn]] void bad_uint(std::uint64_t max);

  // Which of the names a member has (its index), or a failure naming the
  // unknown or repeated key.
  template <std::size_t N>
  std::size_t member(std::string_view name, Members<N> members, unsigned &seen) {
    std::size_t i = 0;
    while (i < N && members.names[i] != name) ++i;
    if (i == N) {
      std::string known;
      for (std::string_view n : members.names)
        known += (known.empty() ? "" : ", ") + std::string(n);
      fail_at(name, std::string("unknown key; ") + members.owner + " has " + known);
    }
    if (seen & (1u << i)) fail_at(members.names[i], "duplicate key");
    seen |= 1u << i;
    return i;
  }

  std::uint16_t parse_number_key(std::string_view key, const char *what);

  // The bytes from p_ that quick_entry may look at: no entry it takes is
  // longer, so that further from the end than this it needs no bounds checks.
  static constexpr std::size_t QUICK_WINDOW = 512;
  bool quick_entry(std::uint8_t *record, std::uint16_t *index, std::size_t &words);
  bool quick_logical_port();
  bool quick_physical_port();
  bool add_port(const Entry &port);
  void add_entry(std::uint64_t address, std::size_t length, std::uint32_t result,
                 std::uint32_t offset) {
    image_->content.grow_by(length);
    image_->entries.push_back(Entry{address | (std::uint64_t{length} << 56), result, offset});
  }

  void read_format_and_version();
  void read_tables();
  void read_table(std::uint16_t id);
  std::size_t read_words(std::uint8_t *record);
  std::size_t read_bytes(std::uint8_t *record);
  void read_device_types();
  std::size_t read_port_words(std::uint16_t *words, std::size_t keep);
  void read_logical_ports();
  void read_physical_ports();
  void index_entries();
  bool make_direct(std::uint32_t begin, std::uint32_t end);
  std::uint32_t fill_direct(std::uint32_t begin, std::uint32_t end);

  const char *begin_;
  const char *end_;
  const char *p_;
  std::string name_;
  PodArray<char> *owned_;
  Path path_;
  std::unique_ptr<kds_image> image_;
  std::string name_scratch_, key_scratch_, value_scratch_;
};

void Builder::broken() const {
  check_syntax(begin_, static_cast<std::size_t>(end_ - begin_), name_);
  // The checker has found nothing: should not happen; say where anyway.
  SyntaxError where;
  where.line = 1 + static_cast<std::size_t>(std::count(begin_, p_, '\n'));
  const char *line_start = p_;
  while (line_start > begin_ && line_start[-1] != '\n') --line_start;
  where.column = static_cast<std::size_t>(p_ - line_start) + 1;
  where.problem = "unexpected input";
  throw syntax_message(name_, where);
}

std::string_view Builder::read_string_slowly(const char *start, std::string &scratch) {
  scratch.assign(start, p_);
  auto append_utf8 = [&](std::uint32_t cp) {
    if (cp < 0x80) {
      scratch += static_cast<char>(cp);
    } else if (cp < 0x800) {
      scratch += static_cast<char>(0xC0 | (cp >> 6));
      scratch += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      scratch += static_cast<char>(0xE0 | (cp >> 12));
      scratch += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      scratch += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      scratch += static_cast<char>(0xF0 | (cp >> 18));
      scratch += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      scratch += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      scratch += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  // Four hex digits at q (stops at the first byte that is not one, so the
  // sentinel ends it).
  auto hex4 = [&](const char *q, std::uint32_t &unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex_value(q[i]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<std::uint32_t>(h);
    }
    return true;
  };
  for (;;) {
    const unsigned char c = byte(*p_);
    if (CLASS[c] & PLAIN) {
      scratch += static_cast<char>(c);
      ++p_;
    } else if (c == '"') {
      ++p_;
      return scratch;
    } else if (c < 0x20) {
      broken(); // control byte, or the end of the text
    } else if (c == '\\') {
      const char e = p_[1];
      switch (e) {
      case '"':
      case '\\':
      case '/': scratch += e; break;
      case 'b': scratch += '\b'; break;
      case 'f': scratch += '\f'; break;
      case 'n': scratch += '\n'; break;
      case 'r': scratch += '\r'; break;
      case 't': scratch += '\t'; break;
      case 'u': {
        std::uint32_t unit = 0;
        if (!hex4(p_ + 2, unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) broken();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          std::uint32_t low = 0;
          if (p_[6] != '\\' || p_[7] != 'u' || !hex4(p_ + 8, low) || low < 0xDC00 || low > 0xDFFF)
            broken();
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          p_ += 6;
        }
        append_utf8(unit);
        p_ += 4;
        break;
      }
      default: broken();
      }
      p_ += 2;
    } else {
      // One multi-byte UTF-8 character: shortest form, no surrogates,
      // at most U+10FFFF.
      std::size_t length;
      std::uint32_t cp;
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
        broken();
      }
      for (std::size_t i = 1; i < length; ++i) {
        const unsigned char cc = byte(p_[i]);
        if ((cc & 0xC0) != 0x80) broken();
        cp = (cp << 6) | (cc & 0x3F);
      }
      if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
          (cp >= 0xD800 && cp <= 0xDFFF))
        broken();
      scratch.append(p_, length);
      p_ += length;
    }
  }
}

void Builder::skip_literal(const char *word) {
  for (; *word; ++word, ++p_)
    if (*p_ != *word) broken();
}

// Skips the value at p_, whatever it holds (depth: containers open around
// it). Used only before the members are read in earnest.
void Builder::skip_value(std::size_t depth) {
  std::vector<char> open; // 'o' object, 'a' list
  for (;;) {
    blanks();
    const char c = *p_;
    bool opened = false;
    if (c == '{' || c == '[') {
      if (depth + open.size() >= MAX_DEPTH) broken();
      ++p_;
      blanks();
      if (c == '{') {
        if (*p_ == '}') {
          ++p_;
        } else {
          if (*p_ != '"') broken();
          member_name(value_scratch_);
          open.push_back('o');
          opened = true;
        }
      } else if (*p_ == ']') {
        ++p_;
      } else {
        open.push_back('a');
        opened = true;
      }
    } else if (c == '"') {
      read_string(value_scratch_);
    } else if (c == '-' || is_digit(c)) {
      bool fractional;
      if (!scan_number(p_, fractional)) broken();
    } else if (c == 't') {
      skip_literal("true");
    } else if (c == 'f') {
      skip_literal("false");
    } else if (c == 'n') {
      skip_literal("null");
    } else {
      broken();
    }
    if (opened) continue;
    for (;;) {
      if (open.empty()) return;
      blanks();
      if (*p_ == ',') {
        ++p_;
        if (open.back() == 'o') {
          blanks();
          if (*p_ != '"') broken();
          member_name(value_scratch_);
        }
        break;
      }
      if ((*p_ == '}' && open.back() == 'o') || (*p_ == ']' && open.back() == 'a')) {
        ++p_;
        open.pop_back();
        continue;
      }
      broken();
    }
  }
}

std::string Builder::type_name() {
  const char c = *p_;
  if (c == '-' || is_digit(c)) {
    const char *q = p_;
    bool fractional;
    if (!scan_number(q, fractional)) broken();
    return fractional ? "a number with a fraction or exponent" : "an integer";
  }
  const char *name = top_type_name(c);
  if (name == nullptr) broken();
  return name;
}

void Builder::bad_uint(std::uint64_t max) {
  const std::string range = "0.." + std::to_string(max);
  const char c = *p_;
  if (c != '-' && !is_digit(c)) fail("expected an integer " + range + ", got " + type_name());
  const char *q = p_;
  bool fractional;
  if (!scan_number(q, fractional)) broken();
  if (fractional)
    fail("expected an integer " + range + ", got a number with a fraction or exponent");
  const bool negative = c == '-';
  std::uint64_t magnitude = 0;
  if (!digits_value(p_ + (negative ? 1 : 0), magnitude)) broken();
  if (negative) {
    if (magnitude > (std::uint64_t{1} << 63)) broken();
    // The format writes numbers without a sign; -0 is no exception.
    if (magnitude == 0) fail("-0 has a sign; expected " + range);
    fail("-" + std::to_string(magnitude) + " is negative; expected " + range);
  }
  fail(std::to_string(magnitude) + " is out of range " + range);
}

std::uint16_t Builder::parse_number_key(std::string_view key, const char *what) {
  bool ok = !key.empty() && key.size() <= 5 && !(key.size() > 1 && key[0] == '0');
  std::uint32_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') ok = false;
    if (!ok) break;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (!ok || v > 0xFFFF)
    fail(std::string(what) + " must be a decimal number 0..65535 without sign or leading zeros");
  return static_cast<std::uint16_t>(v);
}

// Format and version are checked before anything else: a document of another
// kind should be told so, not get a complaint about its first key. Writers
// put them first, so this looks at two members; otherwise it skips ahead.
void Builder::read_format_and_version() {
  bool format = false, version = false;
  bool first = true;
  while (next_member(first)) {
    const std::string_view name = member_name(name_scratch_);
    const bool is_format = name == "format", is_version = name == "version";
    if ((!is_format && !is_version) || (is_format && format) || (is_version && version)) {
      skip_value(TOP_DEPTH); // another member, or a repeated one: reported later
      continue;
    }
    if (is_format) {
      format = true;
      Step step(path_, "format");
      if (*p_ != '"') fail("expected the string \"kds-image\", got " + type_name());
      const std::string_view text = read_string(value_scratch_);
      if (text != "kds-image") fail("expected \"kds-image\", got " + quote(text));
    } else {
      version = true;
      Step step(path_, "version");
      const char c = *p_;
      const char *q = p_;
      bool fractional = true;
      if ((c != '-' && !is_digit(c)) || !scan_number(q, fractional) || fractional)
        fail("expected the integer 1, got " + type_name());
      const bool negative = c == '-';
      std::uint64_t number = 0;
      if (!digits_value(p_ + (negative ? 1 : 0), number) ||
          (negative && number > (std::uint64_t{1} << 63)))
        broken();
      if (negative || number != 1)
        fail("unsupported version " + std::string(negative ? "-" : "") + std::to_string(number) +
             "; this library reads version 1");
      p_ = q;
    }
    if (format && version) break;
  }
  if (!format) fail("missing \"format\" (must be \"kds-image\")");
  if (!version) fail("missing \"version\" (must be 1)");
}

std::unique_ptr<kds_image> Builder::build() {
  blanks();
  if (*p_ != '{') {
    if (p_ == end_) broken(); // empty document
    const char *type = top_type_name(*p_);
    if (type == nullptr) broken();
    fail(std::string("expected an object at the top, got ") + type);
  }
  const char *top = ++p_;
  read_format_and_version();
  p_ = top;

  const Members<TOP_NAMES.size()> members{TOP_NAMES, "the top level"};
  unsigned seen = 0;
  bool first = true;
  while (next_member(first)) {
    const std::size_t i = member(member_name(name_scratch_), members, seen);
    switch (i) {
    case COUNTRY: {
      Step step(path_, "country_code");
      image_->country_code = static_cast<std::uint32_t>(expect_uint(0xFF));
      break;
    }
    case DEVICES: read_device_types(); break;
    case TABLES: read_tables(); break;
    case LOGICAL: read_logical_ports(); break;
    case PHYSICAL: read_physical_ports(); break;
    default: skip_value(TOP_DEPTH); break; // format and version: checked already
    }
  }
  blanks();
  if (p_ != end_) broken(); // anything after the top object
  // The text is no longer needed: the index may have its memory.
  if (owned_ != nullptr) owned_->clear_and_free();
  index_entries();
  return std::move(image_);
}

void Builder::read_device_types() {
  Step step(path_, "device_types");
  expect_object();
  std::vector<bool> seen(TABLE_COUNT);
  bool first = true;
  while (next_member(first)) {
    const std::string_view key = member_name(name_scratch_);
    Step at(path_, MapKey{key});
    const std::uint16_t device = parse_number_key(key, "device number");
    if (seen[device]) fail("device " + std::to_string(device) + " is listed twice");
    seen[device] = true;
    image_->set_device_type(device, static_cast<std::uint8_t>(expect_uint(0xFF)));
  }
}

void Builder::read_tables() {
  Step step(path_, "tables");
  expect_object();
  // A first guess at the number of entries and content bytes, so that large
  // images do not start from tiny buffers; the buffers grow when it is short.
  const auto length = static_cast<std::size_t>(end_ - begin_);
  image_->entries.reserve(image_->entries.size() +
                          std::min<std::size_t>(length / 128, std::size_t{1} << 22));
  image_->content.reserve(image_->content.size() +
                          std::min<std::size_t>(length / 4, std::size_t{1} << 28));

  std::vector<bool> seen(TABLE_COUNT);
  bool first = true;
  while (next_member(first)) {
    // The table's entries use name_scratch_; a table id with escapes
    // keeps its own copy for the path.
    const std::string_view key = member_name(key_scratch_);
    Step at(path_, MapKey{key});
    const std::uint16_t id = parse_number_key(key, "table id");
    if (seen[id]) fail("table " + std::to_string(id) + " is listed twice");
    seen[id] = true;
    expect_array();
    read_table(id);
  }
}

// The common entry, {"at":[...],"words":[...]} written without blanks, with
// at most 2 indices and 52 words in their common form (quick_u16), read in
// one go. p_ is on the '{'. Returns false for an entry of any other form,
// having written nothing but record bytes: the general walk then reads it
// (and says what is wrong, if anything), and writes its own record bytes.
bool Builder::quick_entry(std::uint8_t *record, std::uint16_t *index, std::size_t &words) {
  const char *q = p_;
  if (static_cast<std::size_t>(end_ - q) < QUICK_WINDOW || std::memcmp(q, "{\"at\":[", 7) != 0)
    return false;
  q += 7;
  std::uint32_t value = 0;
  std::uint16_t at[2] = {NO_INDEX, NO_INDEX};
  if (*q != ']') {
    for (std::size_t k = 0;; ++k) {
      if (k == 2 || (q = quick_u16(q, value)) == nullptr) return false;
      at[k] = static_cast<std::uint16_t>(value);
      if (*q == ']') break;
      if (*q++ != ',') return false;
    }
  }
  if (std::memcmp(q + 1, ",\"words\":[", 10) != 0) return false;
  q += 11;
  std::size_t n = 0;
  if (*q != ']') {
    for (;;) {
      if (n == MAX_WORDS || (q = quick_u16(q, value)) == nullptr) return false;
      record[2 * n] = static_cast<std::uint8_t>(value & 0xFF);
      record[2 * n + 1] = static_cast<std::uint8_t>(value >> 8);
      ++n;
      if (*q == ']') break;
      if (*q++ != ',') return false;
    }
  }
  if (q[1] != '}') return false;
  p_ = q + 2;
  index[0] = at[0];
  index[1] = at[1];
  words = n;
  return true;
}

void Builder::read_table(std::uint16_t id) {
  TableKind kind = TableKind::none;
  const Members<ENTRY_NAMES.size()> members{ENTRY_NAMES, "an entry"};
  std::size_t n = 0;
  bool first_entry = true;
  while (next_element(first_entry)) {
    if (kind != TableKind::keyed && *p_ == '{') {
      image_->content.make_room(RECORD_SIZE);
      const auto offset = static_cast<std::uint32_t>(image_->content.size());
      std::uint16_t index[2];
      std::size_t words;
      if (quick_entry(image_->content.data() + offset, index, words)) {
        kind = TableKind::plain;
        add_entry(plain_entry_key(id, index[0], index[1]), 2 * words,
                  words == 0 ? 1 : static_cast<std::uint32_t>(words), offset);
        ++n;
        continue;
      }
    }
    Step step(path_, n);
    expect_object();

    image_->content.make_room(RECORD_SIZE);
    const auto offset = static_cast<std::uint32_t>(image_->content.size());
    std::uint8_t *record = image_->content.data() + offset;
    std::uint16_t index[2] = {NO_INDEX, NO_INDEX};
    std::uint16_t key = 0;
    std::size_t given = 0, length = 0;
    std::uint32_t result = 0;

    unsigned seen = 0;
    bool first = true;
    while (next_member(first)) {
      const std::size_t i = member(member_name(name_scratch_), members, seen);
      if ((i == AT || i == KEY) && (seen & (1u << AT)) && (seen & (1u << KEY)))
        fail("more than one address: an entry has either \"at\" or \"key\"");
      if ((i == WORDS || i == BYTES) && (seen & (1u << WORDS)) && (seen & (1u << BYTES)))
        fail("more than one content: an entry has either \"words\" or \"bytes\"");
      switch (i) {
      case AT: {
        Step at(path_, "at");
        expect_array();
        std::size_t count = 0;
        bool first_index = true;
        while (next_element(first_index)) {
          if (count < 2)
            index[count] = static_cast<std::uint16_t>(expect_uint_at(0xFFFF, count));
          else
            skip_value(ENTRY_LIST_DEPTH);
          ++count;
        }
        if (count > 2) fail("at most 2 indices, found " + std::to_string(count));
        break;
      }
      case KEY: {
        Step at(path_, "key");
        key = static_cast<std::uint16_t>(expect_uint(0xFFFF));
        break;
      }
      case WORDS:
        given = read_words(record);
        length = 2 * given;
        break;
      case BYTES:
        given = read_bytes(record);
        length = given;
        break;
      case RESULT: {
        Step at(path_, "result");
        result = static_cast<std::uint32_t>(expect_uint(0xFFFFFFFFu));
        break;
      }
      }
    }
    if (!(seen & ((1u << AT) | (1u << KEY)))) fail("no address: an entry needs \"at\" or \"key\"");
    const TableKind entry_kind = (seen & (1u << KEY)) ? TableKind::keyed : TableKind::plain;
    if (kind == TableKind::none) kind = entry_kind;
    if (entry_kind != kind)
      fail(std::string("table mixes \"key\" and \"at\" entries: entry [0] uses ") +
           (kind == TableKind::keyed ? "\"key\"" : "\"at\""));
    if (!(seen & (1u << RESULT))) result = given == 0 ? 1 : static_cast<std::uint32_t>(given);

    add_entry(kind == TableKind::plain ? plain_entry_key(id, index[0], index[1])
                                       : keyed_entry_key(id, key),
              length, result, offset);
    ++n;
  }
  image_->tables[id].kind = static_cast<std::uint8_t>(kind);
}

std::size_t Builder::read_words(std::uint8_t *record) {
  Step step(path_, "words");
  expect_array();
  std::size_t n = 0;
  bool first = true;
  while (next_element(first)) {
    if (n < MAX_WORDS) {
      auto value = static_cast<std::uint16_t>(expect_uint_at(0xFFFF, n));
      record[2 * n] = static_cast<std::uint8_t>(value & 0xFF);
      record[2 * n + 1] = static_cast<std::uint8_t>(value >> 8);
    } else {
      skip_value(ENTRY_LIST_DEPTH); // past 52 only counted, for the message
    }
    ++n;
  }
  if (n > MAX_WORDS)
    fail("content longer than 104 bytes: " + std::to_string(n) + " words, at most 52");
  return n;
}

std::size_t Builder::read_bytes(std::uint8_t *record) {
  Step step(path_, "bytes");
  if (*p_ == '"') {
    const std::string_view hex = read_string(value_scratch_);
    if (hex.size() % 2 != 0)
      fail("odd number of hex digits (" + std::to_string(hex.size()) + "); bytes are digit pairs");
    if (hex.size() / 2 > RECORD_SIZE)
      fail("content longer than 104 bytes: " + std::to_string(hex.size() / 2) + " bytes");
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
      if (high < 0 || low < 0) {
        const std::size_t at = high < 0 ? i : i + 1;
        const auto c = byte(hex[at]);
        char shown[16];
        if (c >= 0x20 && c < 0x7F)
          std::snprintf(shown, sizeof shown, "'%c'", c);
        else
          std::snprintf(shown, sizeof shown, "byte 0x%02X", c);
        fail("character " + std::to_string(at + 1) + " (" + shown + ") is not a hex digit");
      }
      record[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return hex.size() / 2;
  }
  if (*p_ != '[') fail("expected a list of bytes or a hex string, got " + type_name());
  ++p_;
  std::size_t n = 0;
  bool first = true;
  while (next_element(first)) {
    if (n < RECORD_SIZE)
      record[n] = static_cast<std::uint8_t>(expect_uint_at(0xFF, n));
    else
      skip_value(ENTRY_LIST_DEPTH); // past 104 only counted, for the message
    ++n;
  }
  if (n > RECORD_SIZE) fail("content longer than 104 bytes: " + std::to_string(n) + " bytes");
  return n;
}

void Builder::index_entries() {
  const auto count = static_cast<std::uint32_t>(image_->entries.size());
  const Entry *entries = image_->entries.data();
  // Entries in load order: each table's entries one run, ports between.
  // Runs go in in that order, so that of two entries at one address the
  // later one is named, as the index alone would name it.
  std::uint32_t at = count;
  for (std::uint32_t begin = 0, end; begin < count && at == count; begin = end) {
    const std::uint64_t key = entries[begin].address();
    end = begin + 1;
    if ((key >> 48) == 0) {
      while (end < count && (entries[end].address() >> 32) == (key >> 32)) ++end;
    } else {
      while (end < count && (entries[end].address() >> 48) != 0) ++end;
    }
    // Ports are in the index already and go in again as themselves.
    const std::uint32_t stop = (key >> 48) == 0 && make_direct(begin, end)
                                   ? fill_direct(begin, end)
                                   : image_->index.insert_all(entries, begin, end);
    if (stop != end) at = stop;
  }
  if (at == count) return;
  // Two entries at one address: name both by their place in the table.
  const std::uint64_t key = entries[at].address();
  const std::uint16_t table = table_of(key);
  // The table's entries are one run (a table is listed once).
  std::uint32_t base = at;
  while (base > 0 && (entries[base - 1].address() >> 32) == (key >> 32)) --base;
  const Entry *first = image_->find(key);
  const std::string what = is_keyed_entry_key(key)
                               ? "key " + std::to_string(key & 0xFFFF)
                               : "address (" + std::to_string((key >> 16) & 0xFFFF) + ", " +
                                     std::to_string(key & 0xFFFF) + ")";
  throw LoadError(name_ + ": $.tables[\"" + std::to_string(table) + "\"][" +
                  std::to_string(at - base) + "]: " + what + " is already used by entry [" +
                  std::to_string(static_cast<std::uint32_t>(first - entries) - base) +
                  "] of this table");
}

// Entries begin..end-1 are one plain table's. Its entries with an index 1
// span rows 0..max; either all of them have an index 2 (columns 0..max) or
// none has. When that rectangle is worth it, the table becomes direct.
bool Builder::make_direct(std::uint32_t begin, std::uint32_t end) {
  const Entry *entries = image_->entries.data();
  std::uint32_t rows = 0, columns = 0, inside = 0;
  bool with_index2 = false, without_index2 = false;
  for (std::uint32_t n = begin; n < end; ++n) {
    const std::uint64_t key = entries[n].address();
    const auto index1 = static_cast<std::uint16_t>(key >> 16),
               index2 = static_cast<std::uint16_t>(key);
    if (index1 == NO_INDEX) continue; // outside any rectangle: in the index
    ++inside;
    rows = std::max<std::uint32_t>(rows, index1 + 1u);
    if (index2 == NO_INDEX) {
      without_index2 = true;
    } else {
      with_index2 = true;
      columns = std::max<std::uint32_t>(columns, index2 + 1u);
    }
  }
  if (with_index2 && without_index2) return false;
  if (!direct_is_worth_it(rows, columns, inside)) return false;
  image_->make_direct(table_of(entries[begin].address()), rows, columns);
  return true;
}

// Places a direct table's entries begin..end-1. Returns end, or the first
// entry whose address an earlier one has.
std::uint32_t Builder::fill_direct(std::uint32_t begin, std::uint32_t end) {
  for (std::uint32_t n = begin; n < end; ++n)
    if (image_->place(n) != n) return n;
  return end;
}

// A port's list of words: the first `keep` of them go into words. Returns
// how many the list has.
std::size_t Builder::read_port_words(std::uint16_t *words, std::size_t keep) {
  expect_array();
  std::size_t count = 0;
  bool first_word = true;
  while (next_element(first_word)) {
    const auto value = static_cast<std::uint16_t>(expect_uint_at(0xFFFF, count));
    if (count < keep) words[count] = value;
    ++count;
  }
  return count;
}

// Adds a port read by a quick read to the entries and the index; false,
// having added nothing, when its address is taken (the general walk then
// reads it again and says so).
bool Builder::add_port(const Entry &port) {
  image_->entries.push_back(port);
  const auto self = static_cast<std::uint32_t>(image_->entries.size() - 1);
  if (image_->index.insert(image_->entries.data(), self) == self) return true;
  image_->entries.shrink_by(1);
  return false;
}

// The common logical port, {"slot":S,"port":P,"subport":U,"words":[W,W]}
// written without blanks, read in one go; false for any other form (the
// general walk then reads it).
bool Builder::quick_logical_port() {
  const char *q = p_;
  if (static_cast<std::size_t>(end_ - q) < QUICK_WINDOW || *q != '{') return false;
  std::uint32_t slot = 0, port = 0, subport = 0, word0 = 0, word1 = 0;
  if ((q = quick_member(q + 1, "\"slot\":", 0xFF, ',', slot)) == nullptr ||
      (q = quick_member(q, "\"port\":", 0xFF, ',', port)) == nullptr ||
      (q = quick_member(q, "\"subport\":", 0xFF, ',', subport)) == nullptr ||
      (q = quick_member(q, "\"words\":[", 0xFFFF, ',', word0)) == nullptr ||
      (q = quick_u16(q, word1)) == nullptr || q[0] != ']' || q[1] != '}')
    return false;
  const Entry port_entry{logical_port_key(static_cast<std::uint8_t>(slot),
                                          static_cast<std::uint8_t>(port),
                                          static_cast<std::uint8_t>(subport)),
                         1, word0 | (word1 << 16)};
  if (!add_port(port_entry)) return false;
  p_ = q + 2;
  return true;
}

// The common physical port, {"slot":S,"port":P,"words":[W,...]} written
// without blanks, with at most 52 words; false for any other form.
bool Builder::quick_physical_port() {
  const char *q = p_;
  if (static_cast<std::size_t>(end_ - q) < QUICK_WINDOW || *q != '{') return false;
  std::uint32_t slot = 0, port = 0, word = 0, value = 0;
  if ((q = quick_member(q + 1, "\"slot\":", 0xFF, ',', slot)) == nullptr ||
      (q = quick_member(q, "\"port\":", 0xFF, ',', port)) == nullptr ||
      std::memcmp(q, "\"words\":[", 9) != 0 || (q = quick_u16(q + 9, word)) == nullptr)
    return false;
  for (std::size_t n = 1; *q == ','; ++n)
    if (n == MAX_WORDS || (q = quick_u16(q + 1, value)) == nullptr) return false;
  if (q[0] != ']' || q[1] != '}') return false;
  if (!add_port(
          Entry{physical_port_key(static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(port)),
                1, word}))
    return false;
  p_ = q + 2;
  return true;
}

void Builder::read_logical_ports() {
  enum { LOGICAL_WORDS = 3, LOGICAL_RESULT = 4 };
  Step step(path_, "logical_ports");
  expect_array();
  const Members<LOGICAL_NAMES.size()> members{LOGICAL_NAMES, "a logical port"};
  const auto first_port = static_cast<std::uint32_t>(image_->entries.size());
  std::size_t n = 0;
  bool first_item = true;
  while (next_element(first_item)) {
    if (quick_logical_port()) {
      ++n;
      continue;
    }
    Step at(path_, n);
    expect_object();
    std::uint8_t part[3] = {0, 0, 0};
    std::uint16_t words[2] = {0, 0};
    std::uint32_t result = 1;
    unsigned seen = 0;
    bool first = true;
    while (next_member(first)) {
      const std::size_t i = member(member_name(name_scratch_), members, seen);
      Step inner(path_, LOGICAL_NAMES[i]);
      if (i == LOGICAL_WORDS) {
        const std::size_t count = read_port_words(words, 2);
        if (count != 2) fail("a logical port has exactly 2 words, found " + std::to_string(count));
      } else if (i == LOGICAL_RESULT) {
        result = static_cast<std::uint32_t>(expect_uint(0xFFFFFFFFu));
      } else {
        part[i] = static_cast<std::uint8_t>(expect_uint(0xFF));
      }
    }
    for (std::size_t i : {0, 1, 2, 3})
      if (!(seen & (1u << i)))
        fail("missing \"" + std::string(LOGICAL_NAMES[i]) + "\"" +
             (i == LOGICAL_WORDS ? " (two values)" : ""));

    const std::uint64_t key = logical_port_key(part[SLOT], part[PORT], part[SUBPORT]);
    image_->entries.push_back(Entry{key, result, words[0] | (std::uint32_t{words[1]} << 16)});
    const auto self = static_cast<std::uint32_t>(image_->entries.size() - 1);
    const std::uint32_t found = image_->index.insert(image_->entries.data(), self);
    if (found != self)
      fail("slot " + std::to_string(part[SLOT]) + ", port " + std::to_string(part[PORT]) +
           ", subport " + std::to_string(part[SUBPORT]) + " is already listed at [" +
           std::to_string(found - first_port) + "]");
    ++n;
  }
}

void Builder::read_physical_ports() {
  enum { PHYSICAL_WORDS = 2 };
  Step step(path_, "physical_ports");
  expect_array();
  const Members<PHYSICAL_NAMES.size()> members{PHYSICAL_NAMES, "a physical port"};
  const auto first_port = static_cast<std::uint32_t>(image_->entries.size());
  std::size_t n = 0;
  bool first_item = true;
  while (next_element(first_item)) {
    if (quick_physical_port()) {
      ++n;
      continue;
    }
    Step at(path_, n);
    expect_object();
    std::uint8_t part[2] = {0, 0};
    std::uint16_t word = 0;
    unsigned seen = 0;
    bool first = true;
    while (next_member(first)) {
      const std::size_t i = member(member_name(name_scratch_), members, seen);
      Step inner(path_, PHYSICAL_NAMES[i]);
      if (i == PHYSICAL_WORDS) {
        if (read_port_words(&word, 1) == 0) fail("a physical port needs at least 1 word");
      } else {
        part[i] = static_cast<std::uint8_t>(expect_uint(0xFF));
      }
    }
    for (std::size_t i : {0, 1, 2})
      if (!(seen & (1u << i)))
        fail("missing \"" + std::string(PHYSICAL_NAMES[i]) + "\"" +
             (i == PHYSICAL_WORDS ? " (at least one value)" : ""));

    const std::uint64_t key = physical_port_key(part[SLOT], part[PORT]);
    image_->entries.push_back(Entry{key, 1, word});
    const auto self = static_cast<std::uint32_t>(image_->entries.size() - 1);
    const std::uint32_t found = image_->index.insert(image_->entries.data(), self);
    if (found != self)
      fail("slot " + std::to_string(part[SLOT]) + ", port " + std::to_string(part[PORT]) +
           " is already listed at [" + std::to_string(found - first_port) + "]");
    ++n;
  }
}

} // namespace

std::string printable_name(const char *name) {
  if (name == nullptr) return "(document)";
  std::string out;
  for (const char *p = name; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  return out;
}

std::unique_ptr<kds_image> parse_image(const char *json, std::size_t length,
                                       const std::string &name) try {
  if (json == nullptr && length > 0) throw LoadError(name + ": no document given");
  if (length > MAX_DOCUMENT) throw too_large(name, length);
  // The walk needs the sentinel byte behind the text: work on a copy.
  PodArray<char> text;
  text.reserve(length + 1);
  if (length != 0) std::memcpy(text.data(), json, length);
  text.grow_by(length);
  text[length] = '\0';
  return Builder(text.data(), length, name, &text).build();
} catch (const std::bad_alloc &) {
  throw LoadError(name + ": out of memory while loading the image");
}

std::unique_ptr<kds_image> parse_terminated_image(const char *json, std::size_t length,
                                                  const std::string &name) try {
  if (json == nullptr || json[length] != '\0') return parse_image(json, length, name);
  if (length > MAX_DOCUMENT) throw too_large(name, length);
  return Builder(json, length, name, nullptr).build();
} catch (const std::bad_alloc &) {
  throw LoadError(name + ": out of memory while loading the image");
}

std::unique_ptr<kds_image> load_image_file(const char *path) {
  if (path == nullptr) throw LoadError("(no file name): cannot open: no file name given");
  std::string name = printable_name(path);
  auto io_error = [&](const char *doing, int err) {
    return LoadError(name + ": cannot " + doing + ": " +
                     std::error_code(err, std::generic_category()).message());
  };

  std::FILE *file = std::fopen(path, "rb");
  if (file == nullptr) {
    const int err = errno;
    // Windows opens no directory as a file; say what reading one says elsewhere.
    std::error_code dir_ec;
    if (std::filesystem::is_directory(path, dir_ec)) throw io_error("read", EISDIR);
    throw io_error("open", err);
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> closer(file, &std::fclose);

  // Read the whole file into one buffer with room for the sentinel byte.
  // Only a regular file's size is a useful hint (a directory reports a
  // meaningless one, a pipe none). A stream is read only as far as the
  // size limit, and only while it can still be an image: its first byte
  // that is not blank must open an object.
  std::size_t known_size = 0;
  bool sized = false;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    auto size = std::filesystem::file_size(path, ec);
    if (!ec) {
      if (size > MAX_DOCUMENT)
        throw too_large(name, static_cast<std::size_t>(std::min<std::uintmax_t>(size, SIZE_MAX)));
      known_size = static_cast<std::size_t>(size);
      sized = true;
    }
  }
  PodArray<char> text;
  try {
    // One byte more than the size, so that the first read can reach the end.
    text.reserve(sized ? known_size + 2 : std::size_t{1} << 16);
    bool started = false;
    for (;;) {
      if (text.capacity() - text.size() < 2) {
        if (text.size() > MAX_DOCUMENT) throw too_large(name, text.size());
        text.reserve(std::min(text.capacity() * 2, MAX_DOCUMENT + 2));
      }
      errno = 0;
      const std::size_t before = text.size();
      const std::size_t got =
          std::fread(text.data() + before, 1, text.capacity() - before - 1, file);
      text.grow_by(got);
      if (got == 0) {
        if (std::ferror(file)) throw io_error("read", errno != 0 ? errno : EIO);
        break;
      }
      if (text.size() > MAX_DOCUMENT) throw too_large(name, text.size());
      if (!started) {
        const char *p = text.data() + before;
        const char *end = text.data() + text.size();
        while (p < end && is_blank(*p)) ++p;
        if (p == end) continue;
        started = true;
        if (*p == '{' || (sized && text.size() >= known_size)) continue;
        // Not an image, and more may follow: tell what is known now. A
        // syntax fault before the end of what was read stands as it is.
        SyntaxError where;
        if (find_syntax_error(text.data(), text.size(), MAX_DEPTH, where) &&
            where.offset < text.size())
          throw syntax_message(name, where);
        const char *type = top_type_name(*p);
        throw LoadError(name + ": $: expected an object at the top, got " +
                        (type ? type : "a value"));
      }
    }
  } catch (const std::bad_alloc &) {
    throw LoadError(name + ": out of memory while reading the file");
  }
  closer.reset();
  text[text.size()] = '\0';
  try {
    return Builder(text.data(), text.size(), name, &text).build();
  } catch (const std::bad_alloc &) {
    throw LoadError(name + ": out of memory while loading the image");
  }
}

} // namespace kds
