// libFuzzer target for kds_texts_parse: any input must either load, or be
// refused with a one-line message and leave every export as it was; no
// export may ever be null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kds_texts.h"

namespace {

// Calls f(pointer, count) for each export, in a fixed order.
template <typename F> void for_each_export(F f) {
#define KDS_FUZZ_VISIT(lang)                                                                       \
  f(texte_##lang, KDS_TEXT_COUNT);                                                                 \
  f(call_texte_##lang, KDS_TEXT_COUNT);                                                            \
  f(info_texte_##lang, KDS_TEXT_COUNT);                                                            \
  f(day_texts_##lang, KDS_TEXT_COUNT);                                                             \
  f(month_texts_##lang, KDS_TEXT_COUNT);                                                           \
  f(&co_lost_##lang, 1);                                                                           \
  f(&co_titel_delta_##lang, 1);                                                                    \
  f(&co_titel_neu_##lang, 1);
  KDS_TEXT_LANGUAGES(KDS_FUZZ_VISIT)
#undef KDS_FUZZ_VISIT
}

void take_snapshot(std::vector<const char *> &out) {
  out.clear();
  for_each_export([&](const char **p, std::size_t n) { out.insert(out.end(), p, p + n); });
}

bool unchanged_since(const std::vector<const char *> &snap) {
  std::size_t at = 0;
  bool same = true;
  for_each_export([&](const char **p, std::size_t n) {
    same = same && std::memcmp(p, snap.data() + at, n * sizeof *p) == 0;
    at += n;
  });
  return same;
}

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_texts: %s\n", what);
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The exports as the last successful load (or start-up) left them.
  static std::vector<const char *> expected;
  static bool started = false;
  if (!started) take_snapshot(expected), started = true;

  char error[256];
  std::memset(error, 'x', sizeof error);
  const int ok =
      kds_texts_parse(reinterpret_cast<const char *>(data), size, "fuzz.json", error, sizeof error);
  check(std::memchr(error, '\0', sizeof error) != nullptr, "message not terminated");
  check(std::strchr(error, '\n') == nullptr, "message has more than one line");
  if (!ok) {
    check(std::strncmp(error, "fuzz.json: ", 11) == 0, "message does not name the catalog");
    check(unchanged_since(expected), "a refused catalog changed the exports");
    return 0;
  }
  check(error[0] == '\0', "success left a message");
  take_snapshot(expected);
  std::size_t total = 0;
  for (const char *p : expected) {
    check(p != nullptr, "null export");
    total += std::strlen(p); // every text must be readable up to its 0
  }
  if (total == SIZE_MAX) std::puts(""); // keeps the reads from being optimised away
  return 0;
}
