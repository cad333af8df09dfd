/*
** Text library: every word of the report, per language and text family.
**
** For each of the 27 languages (suffixes below, in LanguageIndex order) it
** exports five arrays of KDS_TEXT_COUNT text pointers (texte, call_texte,
** info_texte, day_texts, month_texts), never null (an empty text where there
** is none), and three single text pointers (co_lost, co_titel_delta,
** co_titel_neu). A text is a byte string that ends at its first byte 0 or 255.
**
** Threads: once loaded, the texts are shared read-only, and any number of
** threads may read the exports and call kds_texts_code_page,
** kds_texts_encoding, kds_texts_hold and kds_texts_release at once. Loading
** or replacing texts (kds_texts_load, kds_texts_parse, kds_texts_reset) must
** not overlap a report: a report holds the texts while it runs
** (kds_texts_hold), and a load or reset during a hold is refused (it returns
** 0, says so in its message and changes nothing). Loads and resets on
** several threads at once are serialised; kds_texts_encoding's result of a
** language stays valid until the next load or reset.
*/
#ifndef KDS_TEXTS_H
#define KDS_TEXTS_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(KDS_TEXTS_BUILD)
#define KDS_TEXTS_API __declspec(dllexport)
#else
#define KDS_TEXTS_API __declspec(dllimport)
#endif
#else
#define KDS_TEXTS_API __attribute__((visibility("default")))
#endif

#define KDS_TEXT_COUNT 2048

/* The languages in LanguageIndex order (0 = brd ... 26 = kat). */
// clang-format off
#define KDS_TEXT_LANGUAGES(X)                                                   \
  X(brd) X(usa) X(fra) X(gbr) X(spa) X(itl) X(ndl) X(por) X(fin) X(tsc) X(dan) \
  X(swe) X(nor) X(tur) X(tlk) X(pol) X(hun) X(rus) X(gre) X(slo) X(cro) X(chn) \
  X(lit) X(let) X(est) X(slw) X(kat)
// clang-format on

/* The number of languages, counted from the list above (27). */
#define KDS_TEXT_LANGUAGE_ONE(lang) +1
#define KDS_TEXT_LANGUAGE_COUNT     (0 KDS_TEXT_LANGUAGES(KDS_TEXT_LANGUAGE_ONE))

/* The text families, in family order: X(name, TAG, arg) for each, where name
** is the export prefix and the catalog key, TAG a name for an enumerator and
** arg is passed through. The array families (KDS_TEXT_COUNT texts each) come
** first, then the families of a single text. */
#define KDS_TEXT_ARRAY_FAMILIES(X, arg)                                                            \
  X(texte, TEXTE, arg)                                                                             \
  X(call_texte, CALL_TEXTE, arg)                                                                   \
  X(info_texte, INFO_TEXTE, arg)                                                                   \
  X(day_texts, DAY_TEXTS, arg)                                                                     \
  X(month_texts, MONTH_TEXTS, arg)
#define KDS_TEXT_SINGLE_FAMILIES(X, arg)                                                           \
  X(co_lost, CO_LOST, arg)                                                                         \
  X(co_titel_delta, CO_TITEL_DELTA, arg)                                                           \
  X(co_titel_neu, CO_TITEL_NEU, arg)
#define KDS_TEXT_FAMILIES(X, arg) KDS_TEXT_ARRAY_FAMILIES(X, arg) KDS_TEXT_SINGLE_FAMILIES(X, arg)

#ifdef __cplusplus
extern "C" {
#endif

#define KDS_DECLARE_TEXT_ARRAY(name, tag, lang)                                                    \
  extern KDS_TEXTS_API const char *name##_##lang[KDS_TEXT_COUNT];
#define KDS_DECLARE_TEXT_SINGLE(name, tag, lang) extern KDS_TEXTS_API const char *name##_##lang;
#define KDS_DECLARE_TEXT_EXPORTS(lang)                                                             \
  KDS_TEXT_ARRAY_FAMILIES(KDS_DECLARE_TEXT_ARRAY, lang)                                            \
  KDS_TEXT_SINGLE_FAMILIES(KDS_DECLARE_TEXT_SINGLE, lang)
KDS_TEXT_LANGUAGES(KDS_DECLARE_TEXT_EXPORTS)
#undef KDS_DECLARE_TEXT_EXPORTS
#undef KDS_DECLARE_TEXT_SINGLE
#undef KDS_DECLARE_TEXT_ARRAY

/* Loads a kds-texts catalog file over the built-in texts ("base": "builtin")
** or in place of all texts ("base": "empty"). Returns 1; on a bad file returns
** 0, changes nothing and writes a one-line message naming the file, the JSON
** path and what is wrong into error_text (zero-terminated if error_size > 0).
** While a report holds the texts it returns 0 and changes nothing ("NAME: the
** texts are in use by a report being written; ..."). */
KDS_TEXTS_API int kds_texts_load(const char *path, char *error_text, size_t error_size);

/* The same for a catalog already in memory; name is used in messages. */
KDS_TEXTS_API int kds_texts_parse(const char *json, size_t length, const char *name,
                                  char *error_text, size_t error_size);

/* Puts every export back to the built-in texts. Returns 1, or 0 (and changes
** nothing) while a report holds the texts. */
KDS_TEXTS_API int kds_texts_reset(void);

/* A report's hold on the texts: kds_texts_hold before it reads the first text,
** kds_texts_release after the last; load and reset refuse while any hold is
** taken. Holds count: every hold needs its release. kds_texts_hold returns 1
** (0 only when the library's lock is broken; the caller then holds nothing). */
KDS_TEXTS_API int kds_texts_hold(void);
KDS_TEXTS_API void kds_texts_release(void);

/* The code page in which the built-in texts of a language are stored, by
** LanguageIndex (0 = brd ... 26 = kat): returns its name as iconv knows it
** ("CP1252", "CP1250", "CP1253", "CP1254", "CP1257", "KOI8-R" or "GBK") and
** stores its Windows code page number (1252, ..., 20866 for KOI8-R, 936 for
** GBK) in *windows_code_page unless that is null. A language outside 0..26
** gives null and the number 0. The name is a constant of the library. */
KDS_TEXTS_API const char *kds_texts_code_page(int language, int *windows_code_page);

/* The encoding the texts of a language are in now: the code page of the
** built-in texts, or, after a catalog was loaded that has a block for the
** language, the "encoding" that block names as written there (any iconv name,
** or "bytes" when the catalog gave the bytes themselves). Null for a language
** outside 0..26. Valid until the next load or reset. With "base": "builtin" a
** catalog whose encoding differs from the built-in code page leaves the
** built-in texts it does not replace in the built-in code page. */
KDS_TEXTS_API const char *kds_texts_encoding(int language);

#ifdef __cplusplus
}
#endif

#endif
