// Where the library writes a report: a regular file is replaced whole or not
// at all (temporary file, flush to the disk, rename), devices and FIFOs are
// written directly, and a writer of the caller's gets the same bytes.
//
// The failures of a full disk, of the flush and of the close come from
// support/fail_io.cpp, linked into this test on Linux: its write, fsync,
// close and open stand in for the C library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "jobs/jobs.h"
#include "kdsprint.h"
#include "output/output.h"
#include "output/report_file.h"
#if !defined(_WIN32)
#include "report_target.h" /* the tool's table of temporaries, POSIX only */
#endif
#include "support/fixture.h"

namespace fs = std::filesystem;
using namespace kds;

namespace {

int keep_block(void *context, const uint8_t *bytes, size_t n) {
  static_cast<std::string *>(context)->append((const char *)bytes, n);
  return 0;
}

kds_image *example() { return kdstest::load_example("example.kds.json"); }

// The full report of the example, as a writer receives it.
const std::string &expected_report() {
  static const std::string report = [] {
    std::string bytes;
    EXPECT_EQ(print_report(0, example(), ReportOutput{nullptr, keep_block, &bytes}), 1);
    return bytes;
  }();
  return report;
}

// A directory of the test's own, and what it holds.
struct Dir {
  fs::path path;
  explicit Dir(const char *name) : path(kdstest::temp_path(name)) { fs::create_directories(path); }
  std::string operator/(const char *name) const { return (path / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &entry : fs::directory_iterator(path))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An old report of 40,000 bytes that a failed write must leave as it was.
const std::string OLD_REPORT = std::string(39999, 'o') + "\n";

} // namespace

TEST(ReportFile, WriterGetsTheReportAndItsFailureFailsTheCall) {
  EXPECT_GT(expected_report().size(), 40000u) << "the example's report spans more than one block";
  struct Refusing {
    int calls = 0;
    static int write(void *context, const uint8_t *, size_t) {
      static_cast<Refusing *>(context)->calls++;
      return EPIPE;
    }
  } refusing;
  EXPECT_EQ(print_report(0, example(), ReportOutput{nullptr, Refusing::write, &refusing}), 0);
  EXPECT_EQ(report_error(), EPIPE);
  EXPECT_EQ(refusing.calls, 1) << "no block is offered after a failure";
}

TEST(ReportFile, NewAndOldFilesGetTheWholeReportAndNothingIsLeft) {
  Dir dir("d");
  write_file(dir / "old.txt", OLD_REPORT);
  for (const char *name : {"new.txt", "old.txt"}) {
    ASSERT_EQ(PrintKDS(0, example(), (dir / name).c_str()), 1) << name;
    EXPECT_EQ(kdstest::read_file(dir / name), expected_report()) << name;
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"new.txt", "old.txt"}));
  ASSERT_EQ(PrintDeltaKDS(0, example(), example(), "a", "b", (dir / "old.txt").c_str()), 1);
  EXPECT_NE(kdstest::read_file(dir / "old.txt"), expected_report())
      << "replaced by the difference report";
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST(ReportFile, FailureToCreateOrRenameLeavesEverythingAsItWas) {
  Dir dir("d");
  fs::create_directory(dir / "sub");
  write_file(dir / "sub/inside.txt", "x");
#if defined(_WIN32)
  const int not_a_directory = ENOENT;
#else
  const int not_a_directory = ENOTDIR;
#endif
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {dir / "sub", EISDIR},
      {dir / "missing/report.txt", ENOENT},
      {dir / "sub/inside.txt/report.txt", not_a_directory},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PrintKDS(0, example(), c.name.c_str()), 0) << c.name;
    EXPECT_EQ(report_error(), c.error) << c.name;
  }
  // The target becomes a directory while the report is written: the rename
  // fails, and the temporary file goes.
  ASSERT_TRUE(open_report((dir / "late").c_str()));
  put_long_bytes_out((const uint8_t *)OLD_REPORT.data(), OLD_REPORT.size());
  fs::create_directory(dir / "late");
  write_file(dir / "late/x", "x");
  EXPECT_FALSE(close_report());
  EXPECT_NE(report_error(), 0);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"late", "sub"}));
  EXPECT_EQ(kdstest::read_file(dir / "sub/inside.txt"), "x");
}

#if !defined(_WIN32)

extern "C" void kds_fail_io_reset();

namespace {

// Runs a report with the variables of the shim set, then clears them.
int32_t with_faults(const std::vector<std::pair<const char *, const char *>> &faults,
                    int32_t (*print)(const char *), const std::string &path) {
  kds_fail_io_reset();
  for (const auto &f : faults) setenv(f.first, f.second, 1);
  int32_t result = print(path.c_str());
  for (const auto &f : faults) unsetenv(f.first);
  return result;
}

int32_t print_full(const char *path) { return PrintKDS(0, example(), path); }
int32_t print_delta_of_example(const char *path) {
  return PrintDeltaKDS(0, example(), example(), "a", "b", path);
}

} // namespace

TEST(ReportFile, FullDiskFailedFlushOrCloseKeepTheOldReportAndLeaveNothing) {
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, const char *>> faults;
    int32_t (*print)(const char *);
    int error;
  } cases[] = {
      {"disk full at once", {{"KDS_FULL_AFTER", "0"}}, print_full, ENOSPC},
      {"disk full after 40,000 bytes", {{"KDS_FULL_AFTER", "40000"}}, print_full, ENOSPC},
      {"difference report, disk full", {{"KDS_FULL_AFTER", "0"}}, print_delta_of_example, ENOSPC},
      {"flush to the disk fails", {{"KDS_FAIL_FSYNC", "EIO"}}, print_full, EIO},
      {"close fails", {{"KDS_FAIL_CLOSE", "EIO"}}, print_full, EIO},
      {"named temporary file, disk full",
       {{"KDS_NO_TMPFILE", "1"}, {"KDS_FULL_AFTER", "40000"}},
       print_full,
       ENOSPC},
      {"named temporary file, flush fails",
       {{"KDS_NO_TMPFILE", "1"}, {"KDS_FAIL_FSYNC", "EIO"}},
       print_full,
       EIO},
      {"named temporary file, close fails",
       {{"KDS_NO_TMPFILE", "1"}, {"KDS_FAIL_CLOSE", "EIO"}},
       print_full,
       EIO},
  };
  Dir dir("d");
  for (const Case &c : cases) {
    write_file(dir / "report.txt", OLD_REPORT);
    EXPECT_EQ(with_faults(c.faults, c.print, dir / "report.txt"), 0) << c.what;
    EXPECT_EQ(report_error(), c.error) << c.what;
    EXPECT_EQ(kdstest::read_file(dir / "report.txt"), OLD_REPORT) << c.what;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"}) << c.what;
    // A new report that cannot be written leaves no file either.
    EXPECT_EQ(with_faults(c.faults, c.print, dir / "new.txt"), 0) << c.what;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"}) << c.what;
  }
}

TEST(ReportFile, NamedTemporaryFileWhereTheFileSystemHasNoUnnamedOnes) {
  Dir dir("d");
  write_file(dir / "report.txt", OLD_REPORT);
  mode_t old_mask = umask(027);
  EXPECT_EQ(with_faults({{"KDS_NO_TMPFILE", "1"}}, print_full, dir / "report.txt"), 1);
  EXPECT_EQ(with_faults({}, print_full, dir / "unnamed.txt"), 1);
  umask(old_mask);
  EXPECT_EQ(kdstest::read_file(dir / "report.txt"), expected_report());
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"report.txt", "unnamed.txt"}));
  for (const char *name : {"report.txt", "unnamed.txt"}) {
    struct stat st;
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name << ": 0666 less the umask";
  }
}

TEST(ReportFile, KilledDuringTheWriteLeavesNothing) {
  Dir dir("d");
  write_file(dir / "report.txt", OLD_REPORT);
  std::string marker = kdstest::temp_path("writing");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("KDS_STALL_WRITE", marker.c_str(), 1);
    _exit(PrintKDS(0, example(), (dir / "report.txt").c_str()) == 1 ? 0 : 1);
  }
  for (int k = 0; k < 2000 && !fs::exists(marker); k++) usleep(5000);
  ASSERT_TRUE(fs::exists(marker)) << "the child never wrote";
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(kdstest::read_file(dir / "report.txt"), OLD_REPORT);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"});
}

// The names a signal handler removes: each temporary file being written has
// a slot of its own, given back when its report ends, so that any number of
// reports one after another stay removable; and a temporary name that needs
// every byte of a slot and one more (its end) is not registered, leaving the
// slot after it alone.
TEST(ReportFile, SignalHandlerRemovesEveryTemporaryFileBeingWritten) {
  Dir dir("d");
  setenv("KDS_NO_TMPFILE", "1", 1); // named from the start, so a signal finds a file
  kds_fail_io_reset();
  kdsreport::watch_temporaries(); // the tool's table, which the library tells the names
  const uint8_t bytes[] = "x\n";
  for (int k = 0; k < 40; k++) {
    ReportFile done;
    ASSERT_EQ(open_report_file(&done, (dir / "report.txt").c_str()), 0) << "report " << k;
    ASSERT_EQ(write_report_file(&done, bytes, 2), 0);
    ASSERT_EQ(close_report_file(&done, true), 0);
  }
  ReportFile first, second, third;
  ASSERT_EQ(open_report_file(&first, (dir / "a.txt").c_str()), 0);
  ASSERT_EQ(open_report_file(&second, (dir / "b.txt").c_str()), 0);
  ASSERT_EQ(open_report_file(&third, (dir / "c.txt").c_str()), 0);
  close_report_file(&second, false); // a free slot between two that are in use
  // A folder part of 4,079 bytes: ".kdsreport-" and six characters make a
  // temporary name of 4,096 bytes, its end the 4,097th.
  std::string folder = dir.path.string() + "/";
  while (folder.size() < 4079)
    folder += std::string(std::min<size_t>(200, 4079 - folder.size() - 1), 'f') + "/";
  ASSERT_EQ(folder.size(), 4079u);
  ReportFile too_long;
  EXPECT_NE(open_report_file(&too_long, (folder + "r.txt").c_str()), 0);
  EXPECT_EQ(dir.names().size(), 3u) << "report.txt and two temporary files";
  kdsreport::remove_report_temporaries();
  EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"});
  close_report_file(&first, false);
  close_report_file(&third, false);
  unsetenv("KDS_NO_TMPFILE");
}

TEST(ReportFile, DevicesAndFifosAreWrittenDirectly) {
  Dir dir("d");
  EXPECT_EQ(PrintKDS(0, example(), "/dev/null"), 1);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(PrintKDS(0, example(), "/dev/full"), 0);
  EXPECT_EQ(report_error(), ENOSPC);

  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::string got;
  std::thread read_all([&] {
    // Opening waits for the writer, as the writer's open waits for this.
    int reader = open((dir / "fifo").c_str(), O_RDONLY);
    if (reader < 0) return;
    char buf[65536];
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) got.append(buf, (size_t)n);
    close(reader);
  });
  EXPECT_EQ(PrintKDS(0, example(), (dir / "fifo").c_str()), 1);
  read_all.join();
  EXPECT_EQ(got, expected_report());
  ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"fifo"});
}

TEST(ReportFile, SymbolicLinkStaysAndTheFileItNamesIsReplaced) {
  Dir dir("d");
  fs::create_directory(dir / "real");
  write_file(dir / "real/report.txt", OLD_REPORT);
  fs::create_symlink("real/report.txt", dir / "link.txt");
  fs::create_symlink("real/new.txt", dir / "dangling.txt");
  for (const char *name : {"link.txt", "dangling.txt"}) {
    ASSERT_EQ(PrintKDS(0, example(), (dir / name).c_str()), 1) << name;
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    EXPECT_EQ(kdstest::read_file(dir / name), expected_report()) << name;
  }
  EXPECT_EQ(Dir("d/real").names(), (std::vector<std::string>{"new.txt", "report.txt"}));
}

#else

TEST(ReportFile, DevicesAreWrittenDirectly) { EXPECT_EQ(PrintKDS(0, example(), "NUL"), 1); }

#endif
