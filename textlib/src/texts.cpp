// The exported text tables and the C interface that fills them: built-in
// texts from the start (the tables' initial values), catalogs loaded at run
// time, reset.
#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "catalog.h"
#include "kds_texts.h"
#include "text_model.h"

// The built-in texts (generated from catalogs/builtin by kds_textgen).
#include "builtin_texts.inc"

namespace kds::texts {
namespace {

constexpr char EMPTY[] = "";

consteval int builtin_language(std::string_view name) {
  for (int lang = 0; lang < LANGUAGE_COUNT; ++lang)
    if (LANGUAGE_NAMES[lang] == name) return lang;
  return -1;
}

// One language's array of one family as it starts: its built-in texts, ""
// elsewhere.
template <int LANGUAGE, int FAMILY> consteval std::array<const char *, TEXT_COUNT> builtin_array() {
  std::array<const char *, TEXT_COUNT> texts{};
  for (const char *&text : texts) text = EMPTY;
  for (std::size_t i = 0; i < BUILTIN_TEXT_COUNT; ++i) {
    const BuiltinText &t = BUILTIN_TEXTS[i];
    if (t.language == LANGUAGE && t.family == FAMILY && t.id < TEXT_COUNT) texts[t.id] = t.bytes;
  }
  return texts;
}
template <int LANGUAGE, int FAMILY> consteval const char *builtin_single() {
  const char *text = EMPTY;
  for (std::size_t i = 0; i < BUILTIN_TEXT_COUNT; ++i)
    if (BUILTIN_TEXTS[i].language == LANGUAGE && BUILTIN_TEXTS[i].family == FAMILY)
      text = BUILTIN_TEXTS[i].bytes;
  return text;
}

} // namespace
} // namespace kds::texts

// The exports. Each one's storage is a hidden array of the library's own,
// exported under its public name as an alias. A program that reads an export
// directly may get a copy of it in its own data (a copy relocation); the
// library's code then reaches that copy through the public name, while a
// reader that binds the library by dlsym() gets the library's own storage.
// So every write goes to both (they are one array when nothing was copied).
// They are initialised with the built-in texts, so a program that links the
// library statically finds them filled in its file and writes nothing at
// start-up.
static_assert(KDS_TEXT_COUNT == 2048, "KDS_ELEMENTS_2048 lists 2048 elements");
// clang-format off
#define KDS_E1(a, i) a[i],
#define KDS_E8(a, i)   KDS_E1(a, (i)*8 + 0) KDS_E1(a, (i)*8 + 1) KDS_E1(a, (i)*8 + 2) KDS_E1(a, (i)*8 + 3) \
                       KDS_E1(a, (i)*8 + 4) KDS_E1(a, (i)*8 + 5) KDS_E1(a, (i)*8 + 6) KDS_E1(a, (i)*8 + 7)
#define KDS_E64(a, i)  KDS_E8(a, (i)*8 + 0) KDS_E8(a, (i)*8 + 1) KDS_E8(a, (i)*8 + 2) KDS_E8(a, (i)*8 + 3) \
                       KDS_E8(a, (i)*8 + 4) KDS_E8(a, (i)*8 + 5) KDS_E8(a, (i)*8 + 6) KDS_E8(a, (i)*8 + 7)
#define KDS_E512(a, i) KDS_E64(a, (i)*8 + 0) KDS_E64(a, (i)*8 + 1) KDS_E64(a, (i)*8 + 2) KDS_E64(a, (i)*8 + 3) \
                       KDS_E64(a, (i)*8 + 4) KDS_E64(a, (i)*8 + 5) KDS_E64(a, (i)*8 + 6) KDS_E64(a, (i)*8 + 7)
#define KDS_ELEMENTS_2048(a) KDS_E512(a, 0) KDS_E512(a, 1) KDS_E512(a, 2) KDS_E512(a, 3)
// clang-format on

extern "C" {
#if defined(_WIN32)
// A DLL's data exports are reached through the import table, never copied:
// the library's own storage is the export itself.
#define KDS_DEFINE_ARRAY(name, lang, family)                                                       \
  static constexpr auto kds_init_##name =                                                          \
      kds::texts::builtin_array<kds::texts::builtin_language(#lang), kds::texts::family>();        \
  const char *name[KDS_TEXT_COUNT] = {KDS_ELEMENTS_2048(kds_init_##name)};                         \
  constexpr auto &kds_own_##name = name;
#define KDS_DEFINE_SINGLE(name, lang, family)                                                      \
  const char *name =                                                                               \
      kds::texts::builtin_single<kds::texts::builtin_language(#lang), kds::texts::family>();       \
  constexpr auto &kds_own_##name = name;
#else
#define KDS_DEFINE_ARRAY(name, lang, family)                                                       \
  static constexpr auto kds_init_##name =                                                          \
      kds::texts::builtin_array<kds::texts::builtin_language(#lang), kds::texts::family>();        \
  [[gnu::visibility("hidden")]] const char *kds_own_##name[KDS_TEXT_COUNT] = {                     \
      KDS_ELEMENTS_2048(kds_init_##name)};                                                         \
  extern const char *name[KDS_TEXT_COUNT] __attribute__((alias("kds_own_" #name)));
#define KDS_DEFINE_SINGLE(name, lang, family)                                                      \
  [[gnu::visibility("hidden")]] const char *kds_own_##name =                                       \
      kds::texts::builtin_single<kds::texts::builtin_language(#lang), kds::texts::family>();       \
  extern const char *name __attribute__((alias("kds_own_" #name)));
#endif
// The single texts of all languages first, so that they lie side by side:
// a job start reads every language's pointer of each, and interleaved with
// the 16 KiB arrays they would take a page each.
#define KDS_DEFINE_SINGLE_OF(name, tag, lang) KDS_DEFINE_SINGLE(name##_##lang, lang, tag)
#define KDS_DEFINE_ARRAY_OF(name, tag, lang)  KDS_DEFINE_ARRAY(name##_##lang, lang, tag)
#define KDS_DEFINE_TEXT_SINGLES(lang)         KDS_TEXT_SINGLE_FAMILIES(KDS_DEFINE_SINGLE_OF, lang)
#define KDS_DEFINE_TEXT_ARRAYS(lang)          KDS_TEXT_ARRAY_FAMILIES(KDS_DEFINE_ARRAY_OF, lang)
KDS_TEXT_LANGUAGES(KDS_DEFINE_TEXT_SINGLES)
KDS_TEXT_LANGUAGES(KDS_DEFINE_TEXT_ARRAYS)
#undef KDS_DEFINE_TEXT_ARRAYS
#undef KDS_DEFINE_TEXT_SINGLES
#undef KDS_DEFINE_ARRAY_OF
#undef KDS_DEFINE_SINGLE_OF
#undef KDS_DEFINE_SINGLE
#undef KDS_DEFINE_ARRAY
}

namespace kds::texts {
namespace {

// Where each language's exports live, in Family order: through the public
// names (bound) and the library's own storage (own).
struct ExportSet {
  const char **arrays[ARRAY_FAMILY_COUNT];
  const char **singles[FAMILY_COUNT - ARRAY_FAMILY_COUNT];
};
struct LanguageExports {
  ExportSet bound;
  ExportSet own;
};

constexpr LanguageExports EXPORTS[LANGUAGE_COUNT] = {
#define KDS_EXPORT_SET(prefix, lang)                                                               \
  {                                                                                                \
    {prefix##texte_##lang, prefix##call_texte_##lang, prefix##info_texte_##lang,                   \
     prefix##day_texts_##lang, prefix##month_texts_##lang},                                        \
    {                                                                                              \
      &prefix##co_lost_##lang, &prefix##co_titel_delta_##lang, &prefix##co_titel_neu_##lang        \
    }                                                                                              \
  }
#define KDS_EXPORT_ROW(lang) {KDS_EXPORT_SET(, lang), KDS_EXPORT_SET(kds_own_, lang)},
    KDS_TEXT_LANGUAGES(KDS_EXPORT_ROW)
#undef KDS_EXPORT_ROW
#undef KDS_EXPORT_SET
};

// Serialises load, reset and the holds of running reports, and owns the
// bytes of the loaded texts.
std::mutex g_mutex;
std::vector<char> g_loaded; // texts of the last load, each followed by a 0
// Reports that are reading the exports now (kds_texts_hold); while there are
// any, load and reset refuse to change a text.
std::size_t g_readers = 0;

constexpr const char *IN_USE = "the texts are in use by a report being written; a catalog can be "
                               "loaded only while no report runs";

// The encoding of each language's current texts, as kds_texts_encoding()
// tells it; "" stands for the built-in code page. Encoding names are at most
// 64 characters (TextEncoder refuses longer ones).
char g_encodings[LANGUAGE_COUNT][72];

void set_encodings(const Catalog *catalog) noexcept {
  for (int lang = 0; lang < LANGUAGE_COUNT; ++lang) {
    char *dst = g_encodings[lang];
    dst[0] = '\0';
    if (!catalog || catalog->encodings.size() != std::size_t(LANGUAGE_COUNT)) continue;
    const std::string &name = catalog->encodings[lang];
    if (name.empty() || name.size() >= sizeof g_encodings[lang]) continue;
    std::memcpy(dst, name.c_str(), name.size() + 1);
  }
}

// Sets one text in both the bound and the own exports.
void set_text(int language, int family, int id, const char *text) noexcept {
  for (const ExportSet *set : {&EXPORTS[language].own, &EXPORTS[language].bound}) {
    if (is_array_family(family))
      set->arrays[family][id] = text;
    else
      *set->singles[family - ARRAY_FAMILY_COUNT] = text;
  }
}

// Sets every text to "".
void install_empty() noexcept {
  for (const LanguageExports &exports : EXPORTS) {
    for (const ExportSet *set : {&exports.own, &exports.bound}) {
      for (const char **array : set->arrays)
        for (int id = 0; id < TEXT_COUNT; ++id) array[id] = EMPTY;
      for (const char **single : set->singles) *single = EMPTY;
    }
  }
}

// Puts the built-in texts straight into the exports; allocates nothing.
void install_builtin() noexcept {
  install_empty();
  for (std::size_t i = 0; i < BUILTIN_TEXT_COUNT; ++i) {
    const BuiltinText &t = BUILTIN_TEXTS[i];
    set_text(t.language, t.family, t.id, t.bytes);
  }
}

void write_error(char *error_text, std::size_t error_size, const std::string &message) {
  if (!error_text || error_size == 0) return;
  std::size_t n = message.size() < error_size - 1 ? message.size() : error_size - 1;
  // Do not cut a UTF-8 character in two.
  if (n < message.size())
    while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
  std::memcpy(error_text, message.data(), n);
  error_text[n] = '\0';
}

// Parses and converts everything and copies the texts into their final
// storage first; only then, with nothing left that can fail, puts them into
// the exports. A bad catalog thus leaves the exports as they were.
bool load_catalog(std::string_view json, std::string_view name, std::string &error) {
  Catalog catalog;
  if (!parse_catalog(json, name, CatalogOptions{}, catalog, error)) return false;

  std::size_t total = 0;
  for (const TextEntry &e : catalog.entries) total += e.bytes.size() + 1;
  std::vector<char> bytes(total); // zero-filled: every text gets its 0
  std::vector<std::size_t> offsets;
  offsets.reserve(catalog.entries.size());
  std::size_t at = 0;
  for (const TextEntry &e : catalog.entries) {
    if (!e.bytes.empty()) std::memcpy(bytes.data() + at, e.bytes.data(), e.bytes.size());
    offsets.push_back(at);
    at += e.bytes.size() + 1;
  }

  std::lock_guard lock(g_mutex);
  if (g_readers > 0) {
    error = one_line(name) + ": " + IN_USE;
    return false;
  }
  if (catalog.base_empty)
    install_empty();
  else
    install_builtin();
  for (std::size_t i = 0; i < catalog.entries.size(); ++i) {
    const TextEntry &e = catalog.entries[i];
    set_text(e.language, e.family, e.id, bytes.data() + offsets[i]);
  }
  g_loaded.swap(bytes); // the old texts go when bytes does
  set_encodings(&catalog);
  return true;
}

// Far more than all texts of all languages take; guards against reading a
// wrong, huge file into memory.
constexpr std::size_t MAX_CATALOG_SIZE = std::size_t{256} << 20;

// Reads a whole regular file. Anything else (a directory, a pipe, a device
// such as /dev/zero) is refused rather than read, so a wrong path can neither
// block nor fill memory.
#if defined(_WIN32)
bool read_file(const char *path, std::string &data, std::string &problem) {
  // Windows opens no directory as a file, so the kind is asked first.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    problem = "is a directory, not a catalog file";
    return false;
  }
  const int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    problem = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  bool ok = false;
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!(st.st_mode & _S_IFREG)) {
    problem = "is not a regular file";
  } else if (std::uint64_t(st.st_size) > MAX_CATALOG_SIZE) {
    problem = "file is larger than 256 MiB, too large for a text catalog";
  } else {
    data.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    ok = true;
    while (done < data.size()) {
      const std::size_t chunk = std::min<std::size_t>(data.size() - done, 1u << 30);
      const int n = ::_read(fd, data.data() + done, unsigned(chunk));
      if (n < 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break; // the file shrank while being read
      done += std::size_t(n);
    }
    data.resize(done);
  }
  ::_close(fd);
  return ok;
}
#else
bool read_file(const char *path, std::string &data, std::string &problem) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  bool ok = false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = "is a directory, not a catalog file";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not a regular file";
  } else if (std::uint64_t(st.st_size) > MAX_CATALOG_SIZE) {
    problem = "file is larger than 256 MiB, too large for a text catalog";
  } else {
    data.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    ok = true;
    while (done < data.size()) {
      const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break; // the file shrank while being read
      done += std::size_t(n);
    }
    data.resize(done);
  }
  ::close(fd);
  return ok;
}
#endif

} // namespace
} // namespace kds::texts

using namespace kds::texts;

namespace {

// For the paths where building a message could itself fail: no allocation.
void write_plain_error(char *error_text, size_t error_size, const char *name,
                       const char *what) noexcept {
  if (error_text && error_size > 0) std::snprintf(error_text, error_size, "%s: %s", name, what);
}

} // namespace

extern "C" KDS_TEXTS_API int kds_texts_parse(const char *json, size_t length, const char *name,
                                             char *error_text, size_t error_size) {
  if (!name) name = "(catalog)";
  try {
    if (!json && length > 0) {
      write_error(error_text, error_size, one_line(name) + ": no catalog text given");
      return 0;
    }
    std::string error;
    if (!load_catalog(std::string_view(json ? json : "", length), name, error)) {
      write_error(error_text, error_size, error);
      return 0;
    }
    write_error(error_text, error_size, "");
    return 1;
  } catch (const std::bad_alloc &) {
    write_plain_error(error_text, error_size, name, "out of memory");
  } catch (...) { write_plain_error(error_text, error_size, name, "internal error while loading"); }
  return 0;
}

extern "C" KDS_TEXTS_API int kds_texts_load(const char *path, char *error_text, size_t error_size) {
  if (!path || !*path) {
    write_plain_error(error_text, error_size, "kds_texts_load", "no file name given");
    return 0;
  }
  try {
    std::string data, problem;
    if (!read_file(path, data, problem)) {
      write_error(error_text, error_size, one_line(path) + ": " + problem);
      return 0;
    }
    return kds_texts_parse(data.data(), data.size(), path, error_text, error_size);
  } catch (const std::bad_alloc &) {
    write_plain_error(error_text, error_size, path, "out of memory");
  } catch (...) { write_plain_error(error_text, error_size, path, "internal error while loading"); }
  return 0;
}

extern "C" KDS_TEXTS_API int kds_texts_reset(void) {
  try {
    std::lock_guard lock(g_mutex);
    if (g_readers > 0) return 0;
    install_builtin();
    set_encodings(nullptr);
    std::vector<char>().swap(g_loaded);
    return 1;
  } catch (...) {
    // Locking fails only on a broken mutex; then no report can hold the
    // texts either.
    return 0;
  }
}

extern "C" KDS_TEXTS_API int kds_texts_hold(void) {
  try {
    std::lock_guard lock(g_mutex);
    ++g_readers;
    return 1;
  } catch (...) { return 0; }
}

extern "C" KDS_TEXTS_API void kds_texts_release(void) {
  try {
    std::lock_guard lock(g_mutex);
    if (g_readers > 0) --g_readers;
  } catch (...) {}
}

extern "C" KDS_TEXTS_API const char *kds_texts_code_page(int language, int *windows_code_page) {
  if (language < 0 || language >= LANGUAGE_COUNT) {
    if (windows_code_page) *windows_code_page = 0;
    return nullptr;
  }
  // The names are string literals, so their data ends with a 0.
  const CodePage &page = BUILTIN_CODE_PAGES[language];
  if (windows_code_page) *windows_code_page = page.windows_number;
  return page.iconv_name.data();
}

extern "C" KDS_TEXTS_API const char *kds_texts_encoding(int language) {
  if (language < 0 || language >= LANGUAGE_COUNT) return nullptr;
  if (g_encodings[language][0] == '\0') return kds_texts_code_page(language, nullptr);
  return g_encodings[language];
}
