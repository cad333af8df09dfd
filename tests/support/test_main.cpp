// main() of every GoogleTest executable of the project.
//
// Each test runs with a temporary directory of its own: TMPDIR (and
// TEST_TMPDIR, which ::testing::TempDir() reads) name it while the test runs,
// and it is removed with everything in it when the test ends. Files the test
// process writes are limited in size, so that a runaway loop fails the test
// (the write fails, or SIGXFSZ ends the process) instead of filling the disk.
//
// `--update-golden` (never given by ctest) lets golden-file tests write their
// files instead of comparing; see kds_update_golden().
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <stdlib.h>
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

bool g_update_golden = false;

#if defined(_WIN32)
std::string make_temp_dir(const std::string &parent) {
  for (unsigned attempt = 0; attempt < 100; attempt++) {
    char name[64];
    std::snprintf(name, sizeof name, "\\kds-test-%lu-%lu-%u", GetCurrentProcessId(), GetTickCount(),
                  attempt);
    const std::string dir = parent + name;
    if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
  }
  std::fprintf(stderr, "kds tests: cannot make a temporary directory in %s\n", parent.c_str());
  std::exit(1);
}

void use_temp_dir(const std::string &dir) {
  _putenv_s("TMPDIR", dir.c_str());
  _putenv_s("TEST_TMPDIR", (dir + "\\").c_str());
}
#else
std::string make_temp_dir(const std::string &parent) {
  std::string pattern = parent + "/kds-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(("kds tests: cannot make a temporary directory in " + parent).c_str());
    std::exit(1);
  }
  return pattern;
}

void use_temp_dir(const std::string &dir) {
  ::setenv("TMPDIR", dir.c_str(), 1);
  ::setenv("TEST_TMPDIR", dir.c_str(), 1);
}
#endif

// The process's own directory (suite set-up writes there), removed at exit.
std::string g_process_dir;
void remove_process_dir() {
  std::error_code ec;
  std::filesystem::remove_all(g_process_dir, ec);
}

class PrivateTempDir : public ::testing::EmptyTestEventListener {
public:
  explicit PrivateTempDir(std::string parent) : parent_(std::move(parent)) {}
  void OnTestStart(const ::testing::TestInfo &) override {
    dir_ = make_temp_dir(parent_);
    use_temp_dir(dir_);
  }
  void OnTestEnd(const ::testing::TestInfo &) override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    use_temp_dir(parent_);
  }

private:
  std::string parent_, dir_;
};

} // namespace

bool kds_update_golden() { return g_update_golden; }

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], "--update-golden") == 0) g_update_golden = true;
#if defined(_WIN32)
  // Windows has no file size limit to set; the parent is its temporary folder.
  std::error_code ec;
  std::string parent = std::filesystem::temp_directory_path(ec).string();
  if (ec || parent.empty()) parent = ".";
  while (parent.size() > 3 && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
  g_process_dir = make_temp_dir(parent);
#else
  // 512 MiB per file is far above any report a test writes.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    rlim_t cap = rlim_t{512} << 20;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > cap) {
      limit.rlim_cur = cap;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
  }
  const char *parent = std::getenv("TMPDIR");
  g_process_dir = make_temp_dir(parent != nullptr && *parent ? parent : "/tmp");
#endif
  std::atexit(remove_process_dir);
  use_temp_dir(g_process_dir);
  ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateTempDir(g_process_dir));
  return RUN_ALL_TESTS();
}
