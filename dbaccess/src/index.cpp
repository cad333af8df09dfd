// Hash index of a loaded image: growth and insertion (lookups are inline in
// image.h so that the read path stays in one function); the zeroed pages
// behind the image's large arrays.
#include "image.h"

#include <bit>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <sys/mman.h>
#endif

namespace kds {

#if !defined(_WIN32)
namespace {

// The last few blocks of zero pages a thread freed, kept for its next image.
// A thread that loads image after image would otherwise map fresh pages and
// unmap them again for each one; on a virtual machine a fresh page costs more
// than zeroing it, and every unmapping interrupts each processor that runs
// another thread of the process (to flush its address translations). A block
// taken again is zeroed whole, which is cheaper than either. The record is
// plain thread-local data (nothing to register, which could fail for want of
// memory); a thread-specific key unmaps the blocks when the thread ends.
struct KeptPages {
  static constexpr int BLOCKS = 4;
  void *block[BLOCKS];
  std::size_t bytes[BLOCKS];
  bool registered;
};

thread_local KeptPages kept_pages;

pthread_once_t kept_once = PTHREAD_ONCE_INIT;
pthread_key_t kept_key;
bool kept_key_made = false;

extern "C" void drop_kept_pages(void *record) {
  KeptPages *kept = static_cast<KeptPages *>(record);
  for (int k = 0; k < KeptPages::BLOCKS; ++k) {
    if (kept->block[k] != nullptr) munmap(kept->block[k], kept->bytes[k]);
    kept->block[k] = nullptr;
  }
}

extern "C" void make_kept_key() {
  kept_key_made = pthread_key_create(&kept_key, drop_kept_pages) == 0;
}

// Whether this thread may keep blocks (its blocks are unmapped when it ends).
bool may_keep(KeptPages &kept) {
  if (kept.registered) return true;
  pthread_once(&kept_once, make_kept_key);
  if (!kept_key_made || pthread_setspecific(kept_key, &kept) != 0) return false;
  kept.registered = true;
  return true;
}

} // namespace
#endif

void *allocate_zero_pages(std::size_t bytes) {
#if defined(_WIN32)
  void *p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (p == nullptr) throw std::bad_alloc();
  return p;
#else
  KeptPages &kept = kept_pages;
  for (int k = 0; k < KeptPages::BLOCKS; ++k) {
    if (kept.block[k] != nullptr && kept.bytes[k] == bytes) {
      void *p = kept.block[k];
      kept.block[k] = nullptr;
      std::memset(p, 0, bytes);
      return p;
    }
  }
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
#endif
}

void free_zero_pages(void *p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(p, 0, MEM_RELEASE);
#else
  KeptPages &kept = kept_pages;
  for (int k = 0; k < KeptPages::BLOCKS && may_keep(kept); ++k) {
    if (kept.block[k] == nullptr) {
      kept.block[k] = p;
      kept.bytes[k] = bytes;
      return;
    }
  }
  munmap(p, bytes);
#endif
}

namespace {
constexpr std::size_t MIN_CAPACITY = 16;
}

Index::Index()
    : slots_(MIN_CAPACITY), mask_(MIN_CAPACITY - 1), shift_(64 - std::countr_zero(MIN_CAPACITY)) {}

void Index::rehash(const Entry *entries, std::size_t capacity) {
  ZeroedArray<std::uint32_t, false> old(capacity);
  old.swap(slots_);
  mask_ = capacity - 1;
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
  for (std::size_t k = 0; k < old.size(); ++k) {
    const std::uint32_t s = old[k];
    if (s == 0) continue;
    std::size_t i = home(entries[s - 1].address());
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}

std::uint32_t Index::insert(const Entry *entries, std::uint32_t n) {
  if ((count_ + 1) * 2 > slots_.size()) rehash(entries, slots_.size() * 2);
  const std::uint64_t key = entries[n].address();
  std::size_t i = home(key);
  for (;;) {
    std::uint32_t &s = slots_[i];
    if (s == 0) {
      s = n + 1;
      ++count_;
      return n;
    }
    if (entries[s - 1].address() == key) return s - 1;
    i = (i + 1) & mask_;
  }
}

std::uint32_t Index::insert_all(const Entry *entries, std::uint32_t first, std::uint32_t last) {
  const std::size_t wanted = std::bit_ceil((count_ + (last - first)) * 2 + 1);
  if (wanted > slots_.size()) rehash(entries, wanted);
  // Slots are spread over a large array; loading them a few items ahead
  // overlaps the cache misses instead of taking them one at a time.
  constexpr std::uint32_t AHEAD = 16;
  for (std::uint32_t n = first; n < last; ++n) {
#if defined(__GNUC__) || defined(__clang__)
    if (n + AHEAD < last) __builtin_prefetch(&slots_[home(entries[n + AHEAD].address())], 1);
#endif
    const std::uint32_t found = insert(entries, n);
    if (found != n) return n;
  }
  return last;
}

} // namespace kds
