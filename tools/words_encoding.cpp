// Code pages for kdsreport, with iconv (or the Windows code page functions).
#include "words_encoding.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace kdsreport {

#if defined(_WIN32)

namespace {
// Maps an iconv name to a Windows code page number: two names by table, "CPnnn" by its digits
// (e.g. "CP1251" gives 1251), anything else 0, which callers take as an unknown page.
UINT windows_code_page(const std::string &name) {
  if (name == "GBK") return 936;
  if (name == "KOI8-R") return 20866;
  if (name.rfind("CP", 0) == 0) return static_cast<UINT>(std::stoul(name.substr(2)));
  return 0;
}
}  // namespace

// The conversion goes through UTF-16, and each pair of calls first measures and then fills. Empty
// input returns before any call, because a length of 0 makes the measuring call fail.
bool code_page_to_utf8(std::string_view bytes, const std::string &code_page, std::string &out,
                       std::string &error) {
  UINT cp = windows_code_page(code_page);
  if (cp == 0) {
    error = "unknown code page " + code_page;
    return false;
  }
  out.clear();
  if (bytes.empty()) return true;
  int wide = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), wide);
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data(), n, nullptr, nullptr);
  return true;
}

struct CharacterEncoder::State {
  UINT cp;
};

std::unique_ptr<CharacterEncoder> CharacterEncoder::open(const std::string &code_page, std::string &error) {
  UINT cp = windows_code_page(code_page);
  if (cp == 0) {
    error = "unknown code page " + code_page;
    return nullptr;
  }
  return std::unique_ptr<CharacterEncoder>(new CharacterEncoder(new State{cp}));
}

CharacterEncoder::~CharacterEncoder() { delete state_; }

// The character goes to at most four UTF-16 units, and invalid UTF-8 is rejected. It is then
// written to the code page with WC_NO_BEST_FIT_CHARS, and used_default is checked. A character the
// page lacks therefore fails, rather than becoming a look-alike or the default character.
bool CharacterEncoder::encode(std::string_view utf8_character, std::string &bytes) {
  wchar_t w[4];
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_character.data(),
                                 static_cast<int>(utf8_character.size()), w, 4);
  if (wide <= 0) return false;
  char buf[8];
  BOOL used_default = FALSE;
  int n = WideCharToMultiByte(state_->cp, WC_NO_BEST_FIT_CHARS, w, wide, buf, sizeof buf, nullptr,
                              &used_default);
  if (n <= 0 || used_default) return false;
  bytes.assign(buf, static_cast<std::size_t>(n));
  return true;
}

#else

namespace {
// iconv_open reports failure with (iconv_t)-1, and this constant names that value for the
// comparison.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);
}

// Output is gathered in 4096-byte chunks, and each call's output is appended. E2BIG only means the
// chunk filled, so the loop goes on. Any other error (a byte with no character, or a sequence cut
// short at the end) appends U+FFFD, skips one input byte and resets the shift state. Example: "A",
// such a byte, then "B" gives "A", U+FFFD, "B".
bool code_page_to_utf8(std::string_view bytes, const std::string &code_page, std::string &out,
                       std::string &error) {
  iconv_t cd = iconv_open("UTF-8", code_page.c_str());
  if (cd == kNoIconv) {
    error = "cannot convert from code page " + code_page;
    return false;
  }
  out.clear();
  out.reserve(bytes.size() * 2);
  char *in = const_cast<char *>(bytes.data());
  std::size_t in_left = bytes.size();
  char buf[4096];
  while (in_left > 0) {
    char *dst = buf;
    std::size_t dst_left = sizeof buf;
    std::size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // No character of the code page (or a lone lead byte): U+FFFD for one byte.
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return true;
}

struct CharacterEncoder::State {
  iconv_t cd;
};

// The direction is the reverse of code_page_to_utf8: from UTF-8 into the code page.
std::unique_ptr<CharacterEncoder> CharacterEncoder::open(const std::string &code_page, std::string &error) {
  iconv_t cd = iconv_open(code_page.c_str(), "UTF-8");
  if (cd == kNoIconv) {
    error = "cannot convert into code page " + code_page;
    return nullptr;
  }
  return std::unique_ptr<CharacterEncoder>(new CharacterEncoder(new State{cd}));
}

CharacterEncoder::~CharacterEncoder() {
  iconv_close(state_->cd);
  delete state_;
}

// The reset makes each character start from the initial shift state, so its bytes never depend on
// the character before. If either iconv call fails (no such character, or no room in 16 bytes),
// the result is false and bytes is left unchanged.
bool CharacterEncoder::encode(std::string_view utf8_character, std::string &bytes) {
  iconv(state_->cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(utf8_character.data());
  std::size_t in_left = utf8_character.size();
  char buf[16];
  char *dst = buf;
  std::size_t dst_left = sizeof buf;
  if (iconv(state_->cd, &in, &in_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) return false;
  // Flush a stateful encoder's shift sequence.
  if (iconv(state_->cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) return false;
  bytes.assign(buf, static_cast<std::size_t>(dst - buf));
  return true;
}

#endif

}  // namespace kdsreport
