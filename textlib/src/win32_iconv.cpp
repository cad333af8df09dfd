// UTF-8 into code pages with the Windows API, behind the iconv calls (see
// win32_iconv.h).
#include "win32_iconv.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "encoding.h"

namespace kds::texts {

// The Bom forms write little-endian units after a 0xFEFF mark; the LE and BE forms write no mark.
enum class Form { CodePage, Utf8, Utf16LE, Utf16BE, Utf16Bom, Utf32LE, Utf32BE, Utf32Bom };

// The state behind an iconv_t, created by iconv_open and freed by iconv_close; bom_due is the only
// field that changes during conversion.
struct Win32Converter {
  Form form;
  UINT code_page;
  bool bom_due; // UTF-16 and UTF-32 without a byte order start with a mark
};

namespace {

// The name in upper case without - _ . : and blanks: "windows-1252" -> "WINDOWS1252".
std::string normalized(const char *name) {
  std::string n;
  for (const char *p = name; *p; ++p) {
    const char c = *p;
    if (c == '-' || c == '_' || c == '.' || c == ':' || c == ' ') continue;
    n += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  return n;
}

// Accepts the prefix followed by one to five digits and nothing else. "CP1252" with "CP" gives
// 1252, while "CP", "CP12a" or six digits fail; five digits keep number below 100000.
bool digits_after(const std::string &n, const char *prefix, unsigned &number) {
  const std::size_t len = std::strlen(prefix);
  if (n.size() <= len || n.size() > len + 5 || n.compare(0, len, prefix) != 0) return false;
  number = 0;
  for (std::size_t i = len; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return false;
    number = number * 10 + unsigned(n[i] - '0');
  }
  return true;
}

struct Alias {
  const char *name;
  Form form;
  UINT code_page;
};

// Names are matched in normalized form. The code page matters only for CodePage and Utf8, so the
// UTF-16/32 entries carry 0. UCS4 is written big-endian without a mark, while UTF32 gets a mark.
const Alias ALIASES[] = {
    {"UTF8", Form::Utf8, CP_UTF8},      {"UTF16", Form::Utf16Bom, 0},
    {"UTF16LE", Form::Utf16LE, 0},      {"UTF16BE", Form::Utf16BE, 0},
    {"UCS2", Form::Utf16Bom, 0},        {"UCS2LE", Form::Utf16LE, 0},
    {"UCS2BE", Form::Utf16BE, 0},       {"UTF32", Form::Utf32Bom, 0},
    {"UTF32LE", Form::Utf32LE, 0},      {"UTF32BE", Form::Utf32BE, 0},
    {"UCS4", Form::Utf32BE, 0},         {"ASCII", Form::CodePage, 20127},
    {"USASCII", Form::CodePage, 20127}, {"LATIN1", Form::CodePage, 28591},
    {"LATIN2", Form::CodePage, 28592},  {"GBK", Form::CodePage, 936},
    {"GB18030", Form::CodePage, 54936}, {"BIG5", Form::CodePage, 950},
    {"SHIFTJIS", Form::CodePage, 932},  {"SJIS", Form::CodePage, 932},
    {"UHC", Form::CodePage, 949},       {"EUCKR", Form::CodePage, 51949},
    {"EUCJP", Form::CodePage, 20932},   {"KOI8R", Form::CodePage, 20866},
    {"KOI8U", Form::CodePage, 21866},
};

// The alias table is searched first, and a hit returns without any system check. Otherwise
// numbered names are tried: "ISO-8859-2" normalizes to "ISO88592", and number 2 gives 28590 + 2 =
// 28592.
bool find_form(const char *name, Form &form, UINT &code_page) {
  const std::string n = normalized(name);
  for (const Alias &a : ALIASES) {
    if (n == a.name) {
      form = a.form, code_page = a.code_page;
      return true;
    }
  }
  unsigned number = 0;
  form = Form::CodePage;
  if (digits_after(n, "CP", number) || digits_after(n, "WINDOWS", number) ||
      digits_after(n, "IBM", number) || digits_after(n, "MS", number)) {
    code_page = number;
  } else if (digits_after(n, "ISO8859", number) && number >= 1 && number <= 15) {
    code_page = 28590 + number;
  } else {
    return false;
  }
  // A numbered name for the UTF-8 page, such as CP65001, takes the direct UTF-8 path instead of
  // WideCharToMultiByte.
  if (code_page == CP_UTF8) form = Form::Utf8;
  // "CP0" parses to 0 and is refused here. IsValidCodePage drops pages this system lacks, which
  // iconv_open then reports as EINVAL.
  return code_page != 0 && IsValidCodePage(code_page);
}

// Code pages whose conversions take no flags and no default character.
bool takes_no_flags(UINT cp) {
  // For these pages used_default stays FALSE, so exactness rests on the read-back check alone.
  return cp == CP_UTF8 || cp == 54936 || (cp >= 50220 && cp <= 50229) ||
         (cp >= 57002 && cp <= 57011);
}

// The bytes of one character in a code page; false when the code page has
// no exact form for it.
bool encode_in_code_page(UINT cp, char32_t c, char *bytes, int &length) {
  wchar_t w[2];
  int units = 1;
  // wchar_t is 16 bits on Windows, so characters above U+FFFF become a surrogate pair. U+1F600
  // minus 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives
  // DE00.
  if (c >= 0x10000) {
    w[0] = wchar_t(0xD800 + ((c - 0x10000) >> 10));
    w[1] = wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    units = 2;
  } else {
    w[0] = wchar_t(c);
  }
  BOOL used_default = FALSE;
  const bool plain = takes_no_flags(cp);
  // WC_NO_BEST_FIT_CHARS stops look-alike substitutions, and used_default reports a character
  // replaced by the default character.
  length = WideCharToMultiByte(cp, plain ? 0 : WC_NO_BEST_FIT_CHARS, w, units, bytes, 8, nullptr,
                               plain ? nullptr : &used_default);
  if (length <= 0 || used_default) return false;
  // Exact means the bytes read back as the same character.
  wchar_t back[4];
  // Converting back with MB_ERR_INVALID_CHARS must give exactly the same units, so any
  // substitution that slipped past the flags fails here.
  const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, length, back, 4);
  return n == units && std::memcmp(back, w, sizeof(wchar_t) * unsigned(units)) == 0;
}

// Appends size bytes of value at bytes[length] and advances length. 0xFEFF with size 2 gives FF FE
// little-endian or FE FF big-endian.
void put_unit(char *bytes, int &length, std::uint32_t value, int size, bool big_endian) {
  for (int i = 0; i < size; ++i) {
    const int shift = big_endian ? 8 * (size - 1 - i) : 8 * i;
    bytes[length++] = char((value >> shift) & 0xFF);
  }
}

} // namespace

// Only code pages and UTF-8 give a number; UTF-16/32 names give 0 even though iconv_open accepts
// them.
unsigned windows_code_page(const char *name) {
  Form form;
  UINT code_page = 0;
  return find_form(name, form, code_page) && (form == Form::CodePage || form == Form::Utf8)
             ? code_page
             : 0;
}

iconv_t iconv_open(const char *tocode, const char *fromcode) {
  Form form;
  UINT code_page = 0;
  // fromcode is compared after normalization, so "utf-8", "UTF8" and "utf_8" all pass. Any other
  // source gives EINVAL before tocode is looked at.
  if (normalized(fromcode) != "UTF8" || !find_form(tocode, form, code_page)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  return new Win32Converter{form, code_page, form == Form::Utf16Bom || form == Form::Utf32Bom};
}

int iconv_close(iconv_t cd) {
  delete cd;
  return 0;
}

std::size_t iconv(iconv_t cd, char **in, std::size_t *in_left, char **out, std::size_t *out_left) {
  // Reset call. With out also null, it sets bom_due again for the mark forms; either way nothing
  // is written, since these forms have no shift state.
  if (in == nullptr || *in == nullptr) {
    if (out == nullptr) cd->bom_due = cd->form == Form::Utf16Bom || cd->form == Form::Utf32Bom;
    return 0;
  }
  while (*in_left > 0) {
    char32_t c = 0;
    const std::string_view rest(*in, *in_left);
    std::size_t len = decode_utf8(rest, c);
    if (len == 0) {
      // Cut short at the end of the input, or malformed.
      char32_t ignored;
      bool cut = false;
      // Pads the rest with one to three continuation bytes. If a padded copy under 4 bytes decodes
      // completely, the input was cut short (EINVAL): E2 82 plus one 80 decodes to U+2080.
      // Otherwise the input is malformed (EILSEQ), and *in stays at the bad character.
      for (std::size_t more = 1; more <= 3 && !cut; ++more) {
        std::string probe(rest);
        probe.append(more, '\x80');
        cut = rest.size() < 4 && decode_utf8(probe, ignored) == probe.size();
      }
      errno = cut ? EINVAL : EILSEQ;
      return std::size_t(-1);
    }
    // One character needs at most 8 bytes here: a mark plus a surrogate pair, a mark plus a UTF-32
    // unit, or the 8 bytes allowed to WideCharToMultiByte.
    char bytes[16];
    int length = 0;
    switch (cd->form) {
    case Form::CodePage:
      if (!encode_in_code_page(cd->code_page, c, bytes, length)) {
        errno = EILSEQ;
        return std::size_t(-1);
      }
      break;
    case Form::Utf8:
      // The input bytes are copied as they are, since decode_utf8 has already checked them.
      std::memcpy(bytes, *in, len);
      length = int(len);
      break;
    case Form::Utf16LE:
    case Form::Utf16BE:
    case Form::Utf16Bom: {
      const bool be = cd->form == Form::Utf16BE;
      if (cd->bom_due) put_unit(bytes, length, 0xFEFF, 2, be);
      if (c >= 0x10000) {
        put_unit(bytes, length, 0xD800 + ((c - 0x10000) >> 10), 2, be);
        put_unit(bytes, length, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, be);
      } else {
        put_unit(bytes, length, c, 2, be);
      }
      break;
    }
    case Form::Utf32LE:
    case Form::Utf32BE:
    case Form::Utf32Bom: {
      const bool be = cd->form == Form::Utf32BE;
      if (cd->bom_due) put_unit(bytes, length, 0xFEFF, 4, be);
      put_unit(bytes, length, c, 4, be);
      break;
    }
    }
    // A character that does not fit is not written in part. Both pointers stay before it, so the
    // caller can drain out and call again.
    if (std::size_t(length) > *out_left) {
      errno = E2BIG;
      return std::size_t(-1);
    }
    std::memcpy(*out, bytes, std::size_t(length));
    *out += length;
    *out_left -= std::size_t(length);
    *in += len;
    *in_left -= len;
    // The mark is cleared only once a character has been written, so after E2BIG on the first
    // character it is still due on the retry.
    cd->bom_due = false;
  }
  return 0;
}

} // namespace kds::texts
