/* tls-after-signal N: a plain 32-bit Linux program, nothing of Wine or of
 * this project. N threads beside the main thread each keep their number in a
 * thread-local variable and check it 20,000 times, sending themselves a
 * signal every 100 checks. Prints how many checks found another thread's
 * value; status 1 when any did.
 *
 * Under qemu-i386 7.2 (Debian's qemu-user-static) N = 1 finds none and N = 2
 * finds 2,000 to 20,000 of its 40,000: after a signal handler returns, a
 * thread's %gs (its thread-local storage) may be another thread's. Wine's
 * 32-bit Unix side keeps its thread data the same way and takes signals all
 * the time, so a Windows process with two threads beside its main thread
 * ends in a segmentation fault of the emulator or spins until it is stopped,
 * while the main thread and one other run well. scripts/run-windows-tests
 * runs this program with N = 2 to learn how many threads the win32 tests may
 * run at once.
 *
 * Built with clang for i386 against the i386 C library that the 32-bit Wine
 * brings (libc6:i386), without its development files: the declarations are
 * written out here, and _start is glibc's own i386 start code. */
typedef unsigned long pthread_t;
extern int pthread_create(pthread_t *, const void *, void *(*)(void *), void *);
extern int pthread_join(pthread_t, void **);
extern int pthread_kill(pthread_t, int);
extern pthread_t pthread_self(void);
extern int printf(const char *, ...);
extern int atoi(const char *);
extern void (*signal(int, void (*)(int)))(int);
extern int sched_yield(void);
extern int __libc_start_main(int (*)(int, char **, char **), int, char **, void (*)(void),
                             void (*)(void), void (*)(void), void *);
int main(int argc, char **argv);
__asm__(".globl _start\n_start:\n xor %ebp,%ebp\n pop %esi\n mov %esp,%ecx\n and $-16,%esp\n"
        " push %eax\n push %esp\n push %edx\n push $0\n push $0\n push %ecx\n push %esi\n"
        " push $main\n call __libc_start_main\n hlt\n");

#define SIGUSR1     10
#define MAX_THREADS 16
static __thread long my_number = -1;
static volatile long wrong[MAX_THREADS];

static void on_signal(int s) { (void)s; }

static void *work(void *arg) {
  long number = (long)arg;
  my_number = number;
  for (int i = 0; i < 20000; i++) {
    if (i % 100 == 0) pthread_kill(pthread_self(), SIGUSR1);
    if (my_number != number) wrong[number]++;
    if (i % 1000 == 0) sched_yield();
  }
  return 0;
}

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 2;
  pthread_t threads[MAX_THREADS];
  long bad = 0;
  if (n < 1 || n > MAX_THREADS) return 2;
  signal(SIGUSR1, on_signal);
  for (long t = 0; t < n; t++) pthread_create(&threads[t], 0, work, (void *)t);
  for (int t = 0; t < n; t++) pthread_join(threads[t], 0);
  for (int t = 0; t < n; t++) bad += wrong[t];
  printf("%d threads beside the main one: %ld of %d reads of thread-local data found another "
         "thread's\n",
         n, bad, n * 20000);
  return bad != 0;
}
