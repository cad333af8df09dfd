// The report and the database reads allocate nothing per line or per read:
// a job allocates the same number of blocks whatever the image and however
// many lines it writes, and table reads allocate nothing at all. Counted with
// replaced global allocation functions (operator new, and on glibc without a
// sanitizer also malloc and its family).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "kds_db.h"
#include "kdsprint.h"

namespace {
// Allocations are counted only while g_counting is set. Relaxed order is enough, because only the
// total is read, after counting stops.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
inline void note() {
  if (g_counting.load(std::memory_order_relaxed))
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Only on glibc without ASan or TSan, which bring their own allocator, are the C functions
// replaced. They call glibc's __libc_ entry points, so C allocations made inside the library count
// as well.
#define KDS_COUNT_MALLOC 1
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t size) {
  note();
  return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size) {
  note();
  return __libc_calloc(n, size);
}
// Every call counts once, whether realloc grows, shrinks or starts from null.
void *realloc(void *p, std::size_t size) {
  note();
  return __libc_realloc(p, size);
}
void *memalign(std::size_t align, std::size_t size) {
  note();
  return __libc_memalign(align, size);
}
void *aligned_alloc(std::size_t align, std::size_t size) {
  note();
  return __libc_memalign(align, size);
}
int posix_memalign(void **out, std::size_t align, std::size_t size) {
  note();
  void *p = __libc_memalign(align, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
// Frees are not counted, since the tests compare only numbers of allocations.
void free(void *p) { __libc_free(p); }
}
#endif

// When malloc counts, operator new does not, so each allocation is counted once. A size of 0 asks
// for 1 byte so that a non-null pointer comes back.
void *operator new(std::size_t size) {
#ifndef KDS_COUNT_MALLOC
  note();
#endif
  if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The array and nothrow forms forward to the counted forms and do not count again.
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
#ifndef KDS_COUNT_MALLOC
  note();
#endif
  return std::malloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, const std::nothrow_t &t) noexcept {
  return operator new(size, t);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

// Constructing a Count zeroes the total and starts counting; stop ends counting and returns the
// total. Two counts cannot overlap.
struct Count {
  Count() {
    g_allocations = 0;
    g_counting = true;
  }
  long stop() {
    g_counting = false;
    return g_allocations.load();
  }
};

struct Image {
  explicit Image(const std::string &name) {
    const std::string path = std::string(KDS_SOURCE_DIR) + "/examples/" + name;
    char error[512];
    image = kds_image_load(path.c_str(), error, sizeof error);
    // Unlike a failed parse in the fixture, a failed load is recorded and the test goes on with a
    // null image.
    EXPECT_NE(image, nullptr) << error;
  }
  ~Image() { kds_image_free(image); }
  kds_image *image;
};

class Allocations : public ::testing::Test {
protected:
  void SetUp() override {
    // The directory name holds the random seed and the test's name, so each test writes its report
    // somewhere of its own.
    dir_ = std::filesystem::temp_directory_path() /
           ("kds_allocations_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    report_ = (dir_ / "report.txt").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  long print(kds_image *image, int mode) {
    Count count;
    // What is counted is the whole PrintKDS call: opening, writing and closing the report.
    EXPECT_EQ(PrintKDS(mode, image, report_.c_str()), 1);
    return count.stop();
  }
  long delta(kds_image *a, kds_image *b) {
    Count count;
    EXPECT_EQ(PrintDeltaKDS(0, a, b, "a.json", "b.json", report_.c_str()), 1);
    return count.stop();
  }
  std::uintmax_t report_size() const { return std::filesystem::file_size(report_); }

  std::filesystem::path dir_;
  std::string report_;
};

TEST_F(Allocations, EveryJobAllocatesTheSameWhateverItWrites) {
  Image example("example.kds.json"), plain("plain-settings.kds.json"),
      changed("example-changed.kds.json");
  // The first job's count is discarded, so that one-time setup does not enter the comparison.
  print(example.image, 0); // first job: anything set up once per process
  const long full = print(example.image, 0);
  const std::uintmax_t full_size = report_size();
  const long short_report = print(example.image, 1);
  // The short report is under a quarter of the full report's bytes, so equal counts show that the
  // count does not follow the number of lines.
  ASSERT_LT(report_size() * 4, full_size); // far fewer lines
  EXPECT_EQ(short_report, full);
  EXPECT_EQ(print(plain.image, 0), full);
  // Even a null image costs the same number of allocations as a full report.
  EXPECT_EQ(print(nullptr, 0), full);
  // A job allocates its few blocks (the report file, the staging block), not
  // one per line: the full report has thousands.
  EXPECT_LE(full, 8);
#ifdef KDS_COUNT_MALLOC
  EXPECT_GT(full, 0); // the counting works: creating the report file allocates
#endif

  // Identical images, a changed image and an unrelated pair must all give the same count for a
  // difference report.
  const long same = delta(example.image, example.image);
  EXPECT_EQ(delta(example.image, changed.image), same);
  EXPECT_EQ(delta(plain.image, example.image), same);
  EXPECT_LE(same, 8);
}

TEST_F(Allocations, TableReadsAllocateNothing) {
  Image example("example.kds.json");
  ASSERT_NE(example.image, nullptr);
  set_db_ptr(example.image);
  unsigned char record[KDS_RECORD_SIZE];
  std::uint32_t found = 0;
  Count count;
  // 700 tables times 40 indexes, with six reads each, make 168000 reads, all counted together.
  for (std::uint32_t table = 0; table < 700; ++table)
    for (std::uint32_t i = 0; i < 40; ++i) {
      found += db_rddtb(table, i, KDS_NO_INDEX, record) != 0;
      found += db_rddtb(table, KDS_NO_INDEX, KDS_NO_INDEX, record) != 0;
      // Before the third read, the record's first word is set to i (low byte first) and its next
      // two bytes are fixed, so that read takes record contents as input and not only indexes.
      record[0] = static_cast<unsigned char>(i);
      record[1] = 0;
      record[2] = 0xFD;
      record[3] = 0xFF;
      found += db_rddtb(table, KDS_NO_INDEX, KDS_NO_INDEX, record) != 0; // keyed read
      found += db_rddtb_device_typ(i) != 0xFF;
      found += db_calc_phy_to_log_port(table & 0xFF, i, 0, record) != 0;
      found += db_calc_slot_relport_phyport(table & 0xFF, i, record) != 0;
    }
  EXPECT_EQ(count.stop(), 0);
  // Over 100 hits show that the reads found data and were not all cheap misses.
  EXPECT_GT(found, 100u);
  // The image is deselected before it is freed at the end of the scope.
  set_db_ptr(nullptr);
}

} // namespace
