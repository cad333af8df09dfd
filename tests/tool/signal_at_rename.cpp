// Loaded into kdsreport with LD_PRELOAD by the interrupt case of cases.sh:
// rename() first raises the signal named by KDS_SIGNAL_AT_RENAME, as if the
// user interrupted the command when the report was complete but not yet in
// place, then renames as usual (if the process still lives).
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int rename(const char *from,
                                                             const char *to) noexcept {
  if (const char *sig = std::getenv("KDS_SIGNAL_AT_RENAME")) std::raise(std::atoi(sig));
  using Rename = int (*)(const char *, const char *);
  const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}
