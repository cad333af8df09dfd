// The iconv calls the text encodings use, for Windows, where the C runtime
// has no iconv: UTF-8 into a code page through the Windows API
// (WideCharToMultiByte with the code page's number), with iconv's results
// and errno values, so that the encodings behave and report the same on
// every platform. Only conversions from "UTF-8" are offered.
#ifndef KDS_TEXTS_WIN32_ICONV_H
#define KDS_TEXTS_WIN32_ICONV_H

#include <cstddef>

namespace kds::texts {

struct Win32Converter;
using iconv_t = Win32Converter *;

// Opens a converter from UTF-8 (fromcode) into tocode: a code page by name
// (cp1252, CP1252, windows-1252, IBM850, ISO-8859-2, latin1, GBK, BIG5,
// Shift_JIS, KOI8-R, US-ASCII, ...), UTF-8, or UTF-16/UTF-32 and their
// byte orders. Returns (iconv_t)-1 with errno EINVAL for any other name or
// a code page this system does not have.
iconv_t iconv_open(const char *tocode, const char *fromcode);

// As POSIX iconv: converts whole characters, stopping with errno E2BIG (no
// room), EILSEQ (a character the code page has no exact byte form for, or
// malformed UTF-8: *in is left at it) or EINVAL (the input ends inside a
// character). Returns 0 (every conversion is exact) or (size_t)-1. A null
// in or *in resets the state, which these encodings do not have.
std::size_t iconv(iconv_t cd, char **in, std::size_t *in_left, char **out, std::size_t *out_left);

int iconv_close(iconv_t cd);

// The Windows number of a code page named as iconv_open takes it ("CP1252",
// "KOI8-R", "GBK": 1252, 20866, 936); 0 for a name that is no code page this
// system has.
unsigned windows_code_page(const char *name);

} // namespace kds::texts

#endif
