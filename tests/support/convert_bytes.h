// Converts bytes between two encodings for the tests: with iconv on Linux,
// through UTF-16 with the Windows API on Windows (code pages by the names
// the built-in catalogs use: cpNNNN, GBK, GB18030, KOI8-R, UTF-8). Returns
// false when any byte or character has no exact form.
#ifndef KDS_TEST_CONVERT_BYTES_H
#define KDS_TEST_CONVERT_BYTES_H

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace kdstest {

#if defined(_WIN32)
inline unsigned code_page_number(const std::string &name) {
  if (name == "UTF-8") return CP_UTF8;
  if (name == "GBK" || name == "gbk") return 936;
  if (name == "GB18030") return 54936;
  if (name == "KOI8-R" || name == "koi8-r") return 20866;
  if (name.size() > 2 && (name.compare(0, 2, "cp") == 0 || name.compare(0, 2, "CP") == 0))
    return unsigned(std::stoul(name.substr(2)));
  return 0;
}

inline bool convert_bytes(const std::string &in, const char *from, const char *to, std::string &out) {
  const unsigned cp_from = code_page_number(from), cp_to = code_page_number(to);
  if (cp_from == 0 || cp_to == 0) return false;
  std::wstring wide(in.size() * 2 + 2, L'\0');
  const int n = MultiByteToWideChar(cp_from, MB_ERR_INVALID_CHARS, in.data(), int(in.size()),
                                    wide.data(), int(wide.size()));
  if (n <= 0 && !in.empty()) return false;
  out.assign(in.size() * 4 + 16, '\0');
  BOOL used_default = FALSE;
  const bool plain = cp_to == CP_UTF8 || cp_to == 54936;
  const int m = WideCharToMultiByte(cp_to, plain ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), n,
                                    out.data(), int(out.size()), nullptr,
                                    plain ? nullptr : &used_default);
  if ((m <= 0 && n > 0) || used_default) return false;
  out.resize(std::size_t(m > 0 ? m : 0));
  return true;
}
#else
inline bool convert_bytes(const std::string &in, const char *from, const char *to, std::string &out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(in.size() * 4 + 16, '\0');
  char *src = const_cast<char *>(in.data());
  size_t src_left = in.size();
  char *dst = out.data();
  size_t dst_left = out.size();
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return r == 0 && src_left == 0;
}
#endif

}  // namespace kdstest

#endif
