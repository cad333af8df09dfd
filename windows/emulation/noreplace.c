/* Preloaded into the 32-bit Wine processes that run under qemu-i386 (see
 * in-namespace.sh): gives mmap() with MAP_FIXED_NOREPLACE the kernel's
 * meaning, which the emulator lacks.
 *
 * Wine reserves the Windows address space at its start with
 * MAP_FIXED_NOREPLACE, halving any range it does not get at once. The
 * emulator takes the address as a mere hint and maps the range elsewhere;
 * Wine then keeps some of those stray ranges and halves the rest down to
 * 64 KiB: 65,000 mmap calls and about a minute of CPU at every program
 * start. With the flag kept, a start takes about 200 calls and 2 s.
 *
 * Built with clang for i386 without a C library of its own (the symbols
 * come from the process's libc), so that only Debian's clang is needed. */
typedef unsigned int size_t;
typedef long long off64_t;

#define MAP_FIXED_NOREPLACE 0x100000
#define EEXIST              17
#define RTLD_NEXT           ((void *)-1l)
#define MAP_FAILED          ((void *)-1)

extern void *dlsym(void *handle, const char *name);
extern int *__errno_location(void);
extern int munmap(void *addr, size_t length);

typedef void *mmap64_fn(void *, size_t, int, int, int, off64_t);
static mmap64_fn *real_mmap64;

void *mmap64(void *addr, size_t length, int prot, int flags, int fd, off64_t offset) {
  if (!real_mmap64) real_mmap64 = (mmap64_fn *)dlsym(RTLD_NEXT, "mmap64");
  void *got = real_mmap64(addr, length, prot, flags, fd, offset);
  if ((flags & MAP_FIXED_NOREPLACE) && got != MAP_FAILED && got != addr) {
    /* The range is taken: fail as the kernel does, mapping nothing. */
    munmap(got, length);
    *__errno_location() = EEXIST;
    return MAP_FAILED;
  }
  return got;
}

void *mmap(void *addr, size_t length, int prot, int flags, int fd, long offset) {
  return mmap64(addr, length, prot, flags, fd, offset);
}
