// Text encodings of a catalog: the "bytes" mapping and iconv code pages.
#include "encoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "text_model.h"
#include "utf8.h"

namespace kds::texts {

namespace {

constexpr std::size_t MAX_ENCODING_NAME_LENGTH = 64;
const iconv_t NO_ICONV = reinterpret_cast<iconv_t>(-1);

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
}

std::string quoted_name(std::string_view name) {
  std::string q = "\"" + message_text(name.substr(0, MAX_ENCODING_NAME_LENGTH), true);
  if (name.size() > MAX_ENCODING_NAME_LENGTH) q += "...";
  q += '"';
  return q;
}

// The code pages a catalog may name, each under the names that both iconv and
// the Windows conversion know (compared without regard to case): the code
// pages of the languages' built-in texts, and cp1251, which the catalog format
// names too. All of them are stateless, with one or two bytes a character;
// anything else is refused, above all the stateful encodings (ISO-2022-JP and
// the like), which would write escape sequences into the report.
struct AcceptedCodePage {
  const char *names[4]; // the first is the one messages show; null ends the list
};
constexpr AcceptedCodePage ACCEPTED_CODE_PAGES[] = {
    {{"CP1250", "WINDOWS-1250"}}, {{"CP1251", "WINDOWS-1251"}},
    {{"CP1252", "WINDOWS-1252"}}, {{"CP1253", "WINDOWS-1253"}},
    {{"CP1254", "WINDOWS-1254"}}, {{"CP1257", "WINDOWS-1257"}},
    {{"KOI8-R", "KOI8R"}},        {{"GBK", "CP936", "WINDOWS-936", "MS936"}},
};

constexpr bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 'a' + 'A') : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 'a' + 'A') : b[i];
    if (x != y) return false;
  }
  return true;
}

constexpr bool is_accepted(std::string_view name) {
  for (const AcceptedCodePage &page : ACCEPTED_CODE_PAGES)
    for (const char *n : page.names)
      if (n != nullptr && same_name(n, name)) return true;
  return false;
}

static_assert(
    [] {
      for (const CodePage &page : BUILTIN_CODE_PAGES)
        if (!is_accepted(page.iconv_name)) return false;
      return true;
    }(),
    "every language's code page must be accepted in a catalog");

// "CP1250 (WINDOWS-1250), ..., GBK (CP936, WINDOWS-936, MS936)"
std::string accepted_list() {
  std::string list;
  for (const AcceptedCodePage &page : ACCEPTED_CODE_PAGES) {
    if (!list.empty()) list += ", ";
    list += page.names[0];
    for (std::size_t k = 1; k < 4 && page.names[k] != nullptr; ++k)
      list += (k == 1 ? " (" : ", ") + std::string(page.names[k]);
    if (page.names[1] != nullptr) list += ')';
  }
  return list;
}

} // namespace

std::unique_ptr<TextEncoder> TextEncoder::open(std::string_view name, std::string &problem) {
  if (name == "bytes") return std::unique_ptr<TextEncoder>(new TextEncoder("bytes", NO_ICONV));
  if (name.empty()) {
    problem = "encoding name is empty";
    return nullptr;
  }
  if (name.size() > MAX_ENCODING_NAME_LENGTH) {
    problem = "encoding name " + quoted_name(name) + " is too long";
    return nullptr;
  }
  for (char c : name) {
    if (!is_name_char(c)) {
      // Also keeps out iconv's "//TRANSLIT" and "//IGNORE", which would
      // hide characters the code page cannot hold.
      problem =
          "encoding name " + quoted_name(name) + " may hold only letters, digits and - _ . : + ( )";
      return nullptr;
    }
  }
  if (!is_accepted(name)) {
    problem = "encoding " + quoted_name(name) +
              " is not accepted; expected \"bytes\" or a code page: " + accepted_list();
    return nullptr;
  }
  const std::string owned(name);
  iconv_t cd = iconv_open(owned.c_str(), "UTF-8");
  if (cd == NO_ICONV) {
    problem = "unknown encoding " + quoted_name(name);
    return nullptr;
  }
  std::unique_ptr<TextEncoder> enc(new TextEncoder(owned, cd));

  // The report relies on ASCII punctuation and on byte 0 ending a text, so
  // printable ASCII must come out unchanged (this rejects UTF-16 and the like).
  std::string ascii;
  for (char c = 0x20; c < 0x7f; ++c) ascii += c;
  std::string out, ignored;
  std::size_t irreversible = 0;
  if (!enc->run_iconv(ascii, out, irreversible, ignored) || irreversible != 0 || out != ascii) {
    problem =
        "encoding " + quoted_name(name) +
        " does not keep ASCII characters as they are; name a single- or double-byte code page";
    return nullptr;
  }
  return enc;
}

TextEncoder::~TextEncoder() {
  if (cd_ != NO_ICONV) iconv_close(cd_);
}

bool TextEncoder::convert(std::string_view utf8, std::string &out, std::string &problem) {
  if (cd_ == NO_ICONV) return convert_bytes(utf8, out, problem);

  std::size_t irreversible = 0;
  if (!run_iconv(utf8, out, irreversible, problem)) return false;
  const bool has_end_byte = out.find_first_of(std::string_view("\0\xFF", 2)) != std::string::npos;
  if (irreversible == 0 && !has_end_byte) return true;

  // iconv only counts inexact conversions, and an end byte may come from any
  // character: go character by character to name the first one at fault.
  std::string one;
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    std::size_t len = decode_utf8(utf8.substr(pos), cp);
    if (len == 0) len = 1;
    std::size_t n = 0;
    if (!run_iconv(utf8.substr(pos, len), one, n, problem)) return false;
    if (n != 0) {
      problem = "character " + describe_character(cp) + " has no exact equivalent in " + name_;
      return false;
    }
    // A text ends at its first byte 0 or 255: such a character would cut it
    // off there. Only "bytes" can write an end byte on purpose.
    for (char c : one) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u == 0x00 || u == 0xFF) {
        problem = "character " + describe_character(cp) + " is written as byte " +
                  std::to_string(u) + " in " + name_ +
                  ", which would end the text there (use \"encoding\": \"bytes\" to write an "
                  "end byte on purpose)";
        return false;
      }
    }
    pos += len;
  }
  return true;
}

bool TextEncoder::convert_exact(std::string_view utf8, std::string &out) {
  std::string problem;
  if (cd_ == NO_ICONV) return convert_bytes(utf8, out, problem);
  std::size_t irreversible = 0;
  return run_iconv(utf8, out, irreversible, problem) && irreversible == 0;
}

bool TextEncoder::convert_bytes(std::string_view utf8, std::string &out, std::string &problem) {
  out.clear();
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(utf8.substr(pos), cp);
    if (len == 0) {
      problem = "text is not valid UTF-8";
      return false;
    }
    if (cp > 0xFF) {
      problem = "character " + describe_character(cp) +
                " is outside U+0000..U+00FF, which is all encoding \"bytes\" can hold; "
                "set \"encoding\" to a code page";
      return false;
    }
    out += static_cast<char>(static_cast<unsigned char>(cp));
    pos += len;
  }
  return true;
}

bool TextEncoder::run_iconv(std::string_view utf8, std::string &out, std::size_t &irreversible,
                            std::string &problem) {
  iconv(cd_, nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
  out.assign(utf8.size() * 2 + 16, '\0');
  char *in = const_cast<char *>(utf8.data());
  std::size_t in_left = utf8.size();
  std::size_t used = 0;
  bool flushing = false;
  irreversible = 0;
  for (;;) {
    char *o = out.data() + used;
    std::size_t o_left = out.size() - used;
    const std::size_t r = flushing ? iconv(cd_, nullptr, nullptr, &o, &o_left)
                                   : iconv(cd_, &in, &in_left, &o, &o_left);
    const int err = errno;
    used = out.size() - o_left;
    if (r != static_cast<std::size_t>(-1)) {
      if (!flushing) {
        irreversible += r;
        flushing = true; // write the return to the initial shift state
        continue;
      }
      break;
    }
    if (err == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (err == EILSEQ) {
      char32_t cp = 0;
      const std::string_view rest(in, in_left);
      if (decode_utf8(rest, cp) == 0)
        problem = "text is not valid UTF-8";
      else
        problem = "character " + describe_character(cp) + " cannot be written in " + name_;
    } else if (err == EINVAL) {
      problem = "text ends inside a UTF-8 sequence";
    } else {
      problem = std::string("conversion to ") + name_ + " failed: " + std::strerror(err);
    }
    return false;
  }
  out.resize(used);
  return true;
}

#if defined(_WIN32)

bool code_page_to_utf8(std::string_view bytes, std::string_view code_page, std::string &utf8,
                       std::string &problem, bool *exact) {
  const unsigned cp = windows_code_page(std::string(code_page).c_str());
  if (cp == 0) {
    problem = "unknown code page " + quoted_name(code_page);
    return false;
  }
  utf8.clear();
  if (exact != nullptr) *exact = true;
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  int wide = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  DWORD flags = MB_ERR_INVALID_CHARS;
  if (wide <= 0) {
    // Not every byte is a character: the system's replacement for them.
    if (exact != nullptr) *exact = false;
    flags = 0;
    wide = MultiByteToWideChar(cp, 0, bytes.data(), size, nullptr, 0);
  }
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(cp, flags, bytes.data(), size, w.data(), wide);
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, utf8.data(), n, nullptr, nullptr);
  if (exact != nullptr && utf8.find("\xEF\xBF\xBD") != std::string::npos) *exact = false;
  return true;
}

#else

bool code_page_to_utf8(std::string_view bytes, std::string_view code_page, std::string &utf8,
                       std::string &problem, bool *exact) {
  iconv_t cd = iconv_open("UTF-8", std::string(code_page).c_str());
  if (cd == NO_ICONV) {
    problem = "unknown code page " + quoted_name(code_page);
    return false;
  }
  if (exact != nullptr) *exact = true;
  utf8.clear();
  utf8.reserve(bytes.size() * 2);
  char *in = const_cast<char *>(bytes.data());
  std::size_t in_left = bytes.size();
  char buf[4096];
  while (in_left > 0) {
    char *dst = buf;
    std::size_t dst_left = sizeof buf;
    const std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    const int err = errno;
    utf8.append(buf, static_cast<std::size_t>(dst - buf));
    if (r == static_cast<std::size_t>(-1) && err != E2BIG) {
      // No character of the code page (or a lone lead byte): U+FFFD for one byte.
      utf8 += "\xEF\xBF\xBD";
      if (exact != nullptr) *exact = false;
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

#endif

} // namespace kds::texts
