// Loaded into kdsreport with LD_PRELOAD by the memory cases of check.sh:
// from the allocation numbered KDS_FAIL_MALLOC_FROM on (counted from the
// process's start), every malloc, calloc and realloc fails, as when the
// address space is used up. With KDS_FAIL_MALLOC_COUNT naming a file, the
// number of allocations is written there at exit. With KDS_FAIL_THREADS_FROM
// set to N, pthread_create fails (EAGAIN) from its N-th call on, as when the
// process limit (ulimit -u) is reached.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> calls{0};
long fail_from = -1; // -1: not read yet; 0: never

long limit() {
  if (fail_from < 0) {
    const char *from = std::getenv("KDS_FAIL_MALLOC_FROM");
    fail_from = from != nullptr ? std::atol(from) : 0;
  }
  return fail_from;
}

bool fails() {
  long n = ++calls;
  long from = limit();
  if (from > 0 && n >= from) {
    errno = ENOMEM;
    return true;
  }
  return false;
}

using Malloc = void *(*)(size_t);
using Calloc = void *(*)(size_t, size_t);
using Realloc = void *(*)(void *, size_t);

// dlsym itself may call calloc before the real one is known: a small static
// area serves it.
alignas(16) char early[4096];
size_t early_used = 0;
bool resolving = false;

void *early_alloc(size_t n) {
  n = (n + 15) & ~size_t{15};
  if (early_used + n > sizeof early) return nullptr;
  void *p = early + early_used;
  early_used += n;
  return p;
}

struct Counter {
  ~Counter() {
    const char *file = std::getenv("KDS_FAIL_MALLOC_COUNT");
    if (file == nullptr) return;
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char text[32];
    int n = std::snprintf(text, sizeof text, "%ld\n", calls.load());
    if (n > 0 && write(fd, text, static_cast<size_t>(n)) < 0) n = 0;
    close(fd);
  }
} counter;

} // namespace

extern "C" {

__attribute__((visibility("default"))) void *malloc(size_t n) {
  static Malloc real = nullptr;
  if (real == nullptr) {
    if (resolving) return early_alloc(n);
    resolving = true;
    real = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    resolving = false;
  }
  return fails() ? nullptr : real(n);
}

__attribute__((visibility("default"))) void *calloc(size_t count, size_t size) {
  static Calloc real = nullptr;
  if (real == nullptr) {
    if (resolving) {
      void *p = early_alloc(count * size);
      if (p != nullptr) std::memset(p, 0, count * size);
      return p;
    }
    resolving = true;
    real = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
    resolving = false;
  }
  return fails() ? nullptr : real(count, size);
}

__attribute__((visibility("default"))) void *realloc(void *p, size_t n) {
  static Realloc real = nullptr;
  if (real == nullptr) real = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
  return fails() ? nullptr : real(p, n);
}

__attribute__((visibility("default"))) int
pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg) {
  using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  static std::atomic<long> created{0};
  const char *from = std::getenv("KDS_FAIL_THREADS_FROM");
  if (from != nullptr && ++created >= std::atol(from)) return EAGAIN;
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attr, start, arg);
}

__attribute__((visibility("default"))) void free(void *p) {
  using Free = void (*)(void *);
  static Free real = nullptr;
  if (p >= static_cast<void *>(early) && p < static_cast<void *>(early + sizeof early)) return;
  if (real == nullptr) real = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
  real(p);
}
}
