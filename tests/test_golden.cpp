/*
** The golden-file check: a difference or a missing file fails the test and
** leaves the file as it was; nothing but --update-golden rewrites it.
*/
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/fixture.h"

namespace {

using kdstest::expect_matches_golden;
using kdstest::read_file;

void set_variable(const char *name, const char *value) {
#if defined(_WIN32)
  _putenv_s(name, value != nullptr ? value : ""); // "" removes it
#else
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
#endif
}

const std::string GOLDEN = std::string(KDS_SOURCE_DIR) + "/tests/golden/labels_main.txt";

TEST(GoldenFile, ADifferenceFailsAndLeavesTheFile) {
  std::string before = read_file(GOLDEN);
  ASSERT_FALSE(before.empty());
  std::string changed = before;
  changed[changed.size() / 2] ^= 1;
  /* Also when the environment variable of earlier versions is set. */
  set_variable("KDS_UPDATE_GOLDEN", "1");
  EXPECT_NONFATAL_FAILURE(expect_matches_golden(changed, "labels_main.txt"), "differs from");
  EXPECT_NONFATAL_FAILURE(expect_matches_golden(before + "x", "labels_main.txt"), "differs from");
  EXPECT_NONFATAL_FAILURE(expect_matches_golden(before, "no-such-golden.txt"),
                          "missing golden file");
  set_variable("KDS_UPDATE_GOLDEN", nullptr);
  EXPECT_EQ(read_file(GOLDEN), before);
  EXPECT_FALSE(kds_update_golden());
}

TEST(GoldenFile, TheSameBytesPass) { expect_matches_golden(read_file(GOLDEN), "labels_main.txt"); }

} // namespace
