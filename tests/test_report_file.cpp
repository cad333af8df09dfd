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
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
  struct stat st;
  ASSERT_EQ(stat((dir / "unnamed.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a new file: 0666 less the umask";
}

TEST(ReportFile, ReplacedReportKeepsItsModeAndOwner) {
  Dir dir("d");
  mode_t old_mask = umask(022);
  const bool root = geteuid() == 0;
  struct stat st;
  for (const char *tmpfile : {"unnamed", "named"}) {
    for (mode_t mode : {0600u, 0640u, 0604u, 0444u}) {
      SCOPED_TRACE(std::string(tmpfile) + " temporary file, mode " + std::to_string(mode));
      write_file(dir / "report.txt", OLD_REPORT);
      ASSERT_EQ(chmod((dir / "report.txt").c_str(), mode), 0);
      if (root) { ASSERT_EQ(chown((dir / "report.txt").c_str(), 65534, 65534), 0); }
      std::vector<std::pair<const char *, const char *>> faults;
      if (std::string(tmpfile) == "named") faults.push_back({"KDS_NO_TMPFILE", "1"});
      ASSERT_EQ(with_faults(faults, print_full, dir / "report.txt"), 1);
      EXPECT_EQ(kdstest::read_file(dir / "report.txt"), expected_report());
      ASSERT_EQ(stat((dir / "report.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << "not 0644 of the umask";
      if (root) {
        EXPECT_EQ(st.st_uid, 65534u) << "root keeps the user's file the user's";
        EXPECT_EQ(st.st_gid, 65534u);
      }
      EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"});
      std::remove((dir / "report.txt").c_str());
    }
  }
  umask(old_mask);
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

namespace {

// A descriptor open on something other than a regular file we can name, and
// how to read back what went through it.
struct Opened {
  int fd = -1;    // what the report is written through
  int other = -1; // the reading end of a pipe or socket
  std::string got;
  std::thread reader;
  void read_other() {
    reader = std::thread([this] {
      char buf[65536];
      ssize_t n;
      while ((n = read(other, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) got.append(buf, (size_t)n);
    });
  }
  // Everything written through fd, once it is closed.
  std::string finish() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (reader.joinable()) reader.join();
    if (other >= 0) close(other);
    other = -1;
    return got;
  }
};

const std::string LOG = "LOG LINE 1\nLOG LINE 2\n";

} // namespace

TEST(ReportFile, DescriptorNamesAreWrittenThroughTheirDescriptor) {
  Dir dir("d");
  fs::create_symlink("/dev/fd/" + std::to_string(9), dir / "to-fd");
  struct Kind {
    const char *what;
    void (*open)(Opened &, const Dir &);
    std::string before; // what the target held before the report
  } kinds[] = {
      {"a file opened for appending",
       [](Opened &o, const Dir &d) {
         write_file(d / "log.txt", LOG);
         o.fd = open((d / "log.txt").c_str(), O_WRONLY | O_APPEND);
         o.other = open((d / "log.txt").c_str(), O_RDONLY);
       },
       LOG},
      {"a deleted file",
       [](Opened &o, const Dir &d) {
         o.fd = open((d / "gone.txt").c_str(), O_RDWR | O_CREAT, 0600);
         o.other = open((d / "gone.txt").c_str(), O_RDONLY);
         unlink((d / "gone.txt").c_str());
       },
       ""},
      {"a pipe",
       [](Opened &o, const Dir &) {
         int ends[2];
         ASSERT_EQ(pipe(ends), 0);
         o.other = ends[0], o.fd = ends[1];
         o.read_other();
       },
       ""},
      {"a socket",
       [](Opened &o, const Dir &) {
         int ends[2];
         ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
         o.other = ends[0], o.fd = ends[1];
         o.read_other();
       },
       ""},
  };
  for (const Kind &kind : kinds) {
    for (const char *form : {"/dev/fd/%d", "/proc/self/fd/%d", "//dev/./fd/%d", "link",
                             "/dev/stdout", "/dev/stderr"}) {
      SCOPED_TRACE(std::string(kind.what) + " as " + form);
      Opened o;
      kind.open(o, dir);
      ASSERT_GE(o.fd, 0);
      // The descriptor at 9 (the link's), or at 1 or 2 for /dev/stdout and
      // /dev/stderr, with the test's own saved meanwhile.
      int at = std::string(form) == "/dev/stdout" ? 1 : std::string(form) == "/dev/stderr" ? 2 : 9;
      std::fflush(nullptr);
      int saved = dup(at);
      ASSERT_EQ(dup2(o.fd, at), at);
      char name[64];
      std::snprintf(name, sizeof name, form, at);
      std::string path = std::string(form) == "link" ? dir / "to-fd" : std::string(name);
      int32_t result = PrintKDS(0, example(), path.c_str());
      dup2(saved, at);
      close(saved);
      EXPECT_EQ(result, 1);
      if (kind.before == LOG || std::string(kind.what) == "a deleted file") {
        // Read back through the reader's own descriptor.
        close(o.fd);
        o.fd = -1;
        lseek(o.other, 0, SEEK_SET);
        o.read_other();
      }
      EXPECT_EQ(o.finish(), kind.before + expected_report());
      std::vector<std::string> want{"to-fd"};
      if (kind.before == LOG) want.insert(want.begin(), "log.txt");
      EXPECT_EQ(dir.names(), want) << "nothing made beside the target";
      std::remove((dir / "log.txt").c_str());
    }
  }
  // A name of a descriptor that is not open: nothing is created.
  EXPECT_EQ(PrintKDS(0, example(), "/dev/fd/987"), 0);
  EXPECT_EQ(report_error(), EBADF);
}

namespace {

// Runs `body` in a child process as a user who may not write `dir` (root
// becomes nobody, 65534; another user gets dir's write permission taken
// away), returning what the child returned.
int as_user_without(const Dir &dir, int (*body)(const Dir &)) {
  const bool root = geteuid() == 0;
  if (root) {
    // The way down to dir is open to nobody.
    for (fs::path p = dir.path; !p.empty() && p != p.root_path(); p = p.parent_path()) {
      struct stat st;
      if (stat(p.c_str(), &st) == 0 && (st.st_mode & 0001) == 0)
        chmod(p.c_str(), st.st_mode | 0001);
    }
  } else {
    chmod(dir.path.c_str(), 0555);
  }
  pid_t child = fork();
  if (child == 0) {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(body(dir));
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!root) chmod(dir.path.c_str(), 0755);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The file's identity, to tell a file written in place from a replaced one.
ino_t inode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(ReportFile, ReportInAFolderThatCannotTakeAFileIsWrittenInPlace) {
  Dir dir("d");
  write_file(dir / "report.txt", OLD_REPORT);
  write_file(dir / "locked.txt", OLD_REPORT);
  chmod((dir / "report.txt").c_str(), 0666);
  chmod((dir / "locked.txt").c_str(), 0444);
  const ino_t inode = inode_of(dir / "report.txt");
  // 1: written; 2: its bytes are not the report; 3: the unwritable file was
  // not refused.
  EXPECT_EQ(as_user_without(dir,
                            [](const Dir &d) {
                              if (PrintKDS(0, example(), (d / "report.txt").c_str()) != 1) return 1;
                              if (kdstest::read_file(d / "report.txt") != expected_report())
                                return 2;
                              if (PrintKDS(0, example(), (d / "locked.txt").c_str()) != 0 ||
                                  report_error() != EACCES)
                                return 3;
                              return 0;
                            }),
            0);
  EXPECT_EQ(inode_of(dir / "report.txt"), inode) << "the same file, written in place";
  EXPECT_EQ(kdstest::read_file(dir / "locked.txt"), OLD_REPORT);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"locked.txt", "report.txt"}));

  // A write that fails when the file passes 100,000 bytes puts the old bytes
  // back; also when the new report is shorter than the old one and the file
  // is cut after it.
  for (const std::string &old : {OLD_REPORT, std::string(150000, 'p') + "\n"}) {
    SCOPED_TRACE(old.size());
    write_file(dir / "report.txt", old);
    chmod((dir / "report.txt").c_str(), 0666);
    EXPECT_EQ(as_user_without(dir,
                              [](const Dir &d) {
                                signal(SIGXFSZ, SIG_IGN);
                                struct rlimit limit = {100000, 100000};
                                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
                                if (PrintKDS(0, example(), (d / "report.txt").c_str()) != 0)
                                  return 1;
                                return report_error() == EFBIG ? 0 : 2;
                              }),
              0);
    EXPECT_EQ(kdstest::read_file(dir / "report.txt"), old);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"locked.txt", "report.txt"}));
  }
  // The flush to the disk fails: the old bytes go back too.
  write_file(dir / "report.txt", OLD_REPORT);
  chmod((dir / "report.txt").c_str(), 0666);
  EXPECT_EQ(as_user_without(dir,
                            [](const Dir &d) {
                              setenv("KDS_FAIL_FSYNC", "EIO", 1);
                              if (PrintKDS(0, example(), (d / "report.txt").c_str()) != 0) return 1;
                              return report_error() == EIO ? 0 : 2;
                            }),
            0);
  EXPECT_EQ(kdstest::read_file(dir / "report.txt"), OLD_REPORT);
}

TEST(ReportFile, ReportOfAnotherUserInASharedStickyFolderIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root";
  Dir dir("d");
  write_file(dir / "report.txt", OLD_REPORT);
  chmod((dir / "report.txt").c_str(), 0666);
  chown((dir / "report.txt").c_str(), 1, 1); // another user's shared report
  chmod(dir.path.c_str(), 01777);
  const ino_t inode = inode_of(dir / "report.txt");
  EXPECT_EQ(as_user_without(dir,
                            [](const Dir &d) {
                              return PrintKDS(0, example(), (d / "report.txt").c_str()) == 1 ? 0
                                                                                             : 1;
                            }),
            0);
  EXPECT_EQ(kdstest::read_file(dir / "report.txt"), expected_report());
  EXPECT_EQ(inode_of(dir / "report.txt"), inode);
  struct stat st;
  ASSERT_EQ(stat((dir / "report.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1u) << "still the other user's";
  EXPECT_EQ(dir.names(), std::vector<std::string>{"report.txt"});
}

namespace {

// Opens and writes the example's report to path as a folder run does.
int open_and_write(ReportFile &file, const std::string &path) {
  if (int err = open_report_file(&file, path.c_str())) return err;
  return write_report_file(&file, (const uint8_t *)expected_report().data(),
                           expected_report().size());
}

} // namespace

TEST(ReportFile, HeldReportsArePutInPlaceTogether) {
  Dir dir("d");
  fs::create_directory(dir / "sub");
  const std::vector<std::string> paths = {dir / "a.txt", dir / "b.txt", dir / "sub/c.txt",
                                          dir / "new.txt", "/dev/null"};
  for (const char *faults : {"", "KDS_FAIL_FSYNC"}) {
    SCOPED_TRACE(faults);
    for (int k = 0; k < 3; k++) write_file(paths[(size_t)k], OLD_REPORT);
    std::remove(paths[3].c_str());
    std::vector<ReportFile> files(paths.size());
    for (size_t k = 0; k < paths.size(); k++) {
      ASSERT_EQ(open_and_write(files[k], paths[k]), 0) << paths[k];
      ASSERT_EQ(hold_report_file(&files[k]), 0) << paths[k];
    }
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(kdstest::read_file(paths[(size_t)k]), OLD_REPORT) << "in place before the commit";
    EXPECT_FALSE(fs::exists(paths[3]));
    if (*faults != '\0') setenv(faults, "EIO", 1);
    std::vector<int> errors(paths.size(), -1);
    commit_report_files(files.data(), files.size(), errors.data());
    if (*faults != '\0') unsetenv(faults);
    for (size_t k = 0; k + 1 < paths.size(); k++) {
      EXPECT_EQ(errors[k], *faults ? EIO : 0) << paths[k];
      if (k < 3) {
        EXPECT_EQ(kdstest::read_file(paths[k]), *faults ? OLD_REPORT : expected_report())
            << paths[k];
      }
    }
    EXPECT_EQ(errors[4], 0) << "/dev/null was written when held";
    EXPECT_EQ(fs::exists(paths[3]), *faults == '\0');
    EXPECT_EQ(Dir("d/sub").names(), std::vector<std::string>{"c.txt"});
    for (const ReportFile &file : files) EXPECT_EQ(file.fd, -1) << "every file ended";
  }
}

TEST(ReportFile, StaleTemporariesOfAKilledWriterAreRemoved) {
  Dir dir("d");
  // A process that has ended, whose number names no process for now.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const time_t started = time(nullptr);
  struct Case {
    const char *name;
    long pid; // the writer the mark names; 0: no mark
    bool old; // last written before the run
    bool removed;
  } cases[] = {
      {".kdsreport-Ab3xYz", dead, true, true},
      {".kdsreport-unmark", 0, true, false},
      {".kdsreport-living", (long)getppid(), true, false},
      {".kdsreport-mine00", (long)getpid(), true, false},
      {".kdsreport-fresh0", dead, false, false},
      {".kdsreport-short", dead, true, false},
      {".kdsreport-toolong", dead, true, false},
      {"kdsreport-Ab3xYz", dead, true, false},
      {".kdsreport-a-b_cd", dead, true, false},
  };
  for (const Case &c : cases) {
    write_file(dir / c.name, "partial report\r\n");
    if (c.pid != 0) {
      std::string mark = "temporary report of process " + std::to_string(c.pid);
      if (setxattr((dir / c.name).c_str(), "user.kdsreport", mark.data(), mark.size(), 0) != 0)
        GTEST_SKIP() << "the file system has no user extended attributes";
    }
    if (c.old) {
      struct timespec times[2] = {{started - 60, 0}, {started - 60, 0}};
      utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0);
    } else {
      struct timespec times[2] = {{started + 1, 0}, {started + 1, 0}};
      utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0);
    }
  }
  // A second link: a file someone keeps.
  write_file(dir / ".kdsreport-linked", "x");
  std::string mark = "temporary report of process " + std::to_string(dead);
  setxattr((dir / ".kdsreport-linked").c_str(), "user.kdsreport", mark.data(), mark.size(), 0);
  fs::create_hard_link(dir / ".kdsreport-linked", dir / "kept.txt");
  struct timespec times[2] = {{started - 60, 0}, {started - 60, 0}};
  utimensat(AT_FDCWD, (dir / ".kdsreport-linked").c_str(), times, 0);

  EXPECT_EQ(remove_stale_report_temporaries(dir.path.c_str(), started), 1);
  for (const Case &c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::exists(dir / ".kdsreport-linked"));
}

#else

TEST(ReportFile, DevicesAreWrittenDirectly) { EXPECT_EQ(PrintKDS(0, example(), "NUL"), 1); }

#endif
