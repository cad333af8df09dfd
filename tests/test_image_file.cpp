// kdsreport's image files: a regular file read where it lies, or read into
// a buffer kept for the next image, gives what kds_image_load gives, the same
// image or the same message, whatever its size; anything that is not a regular file takes the ordinary load; and a
// file cut short while it is read ends the command with status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_file.h"
#include "kds_db.h"
#include "kdsprint.h"

namespace {

namespace fs = std::filesystem;

class ImageFile : public ::testing::Test {
protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kds-image-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string &name, const std::string &text) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string report_of(kds_image *image, const char *name) {
    const std::string out = (dir / name).string();
    EXPECT_EQ(PrintKDS(0, image, out.c_str()), 1);
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

const char *const IMAGE =
    R"({"format": "kds-image", "version": 1, "country_code": 49,
  "tables": {"56": [{"at": [0], "words": [1]}, {"at": [1], "words": [2]}, {"at": [2], "words": [3]},
                    {"at": [3], "words": [4]}, {"at": [4], "words": [5]}, {"at": [5], "words": [6]},
                    {"at": [6], "words": [7]}, {"at": [7], "words": [8]}, {"at": [8], "words": [9]}],
             "9": [{"at": [], "words": [41]}]}})";

// The text padded with blanks to `size` bytes (or cut to it).
std::string sized(std::string text, std::size_t size) {
  text.resize(size, ' ');
  return text;
}

TEST_F(ImageFile, SameImageOrMessageAsTheOrdinaryLoad) {
  const std::string image = IMAGE;
  struct Case {
    const char *name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain", image},
      {"one page exactly", sized(image, 4096)},
      {"two pages exactly", sized(image, 8192)},
      // Large enough that nothing else is mapped behind it: the 0 byte after
      // the text must be a page of its own.
      {"16 MiB exactly", sized(image, std::size_t{16} << 20)},
      {"one byte past a page", sized(image, 4097)},
      {"cut before its end", image.substr(0, image.size() - 1)},
      {"cut on a page boundary", sized(image, 4096).replace(4095, 1, "{")},
      {"open brace alone", "{"},
      {"blank", "   \n"},
      {"not an object", "[1, 2]"},
      {"zero byte inside", image.substr(0, 40) + std::string(1, '\0') + image.substr(40)},
      {"trailing text", image + " x"},
  };
  // One buffer for all cases, as a worker of a run of many images keeps it:
  // what a larger file left in it never shows in a smaller one.
  std::string buffer;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("image.json", c.text);
    char mapped_error[512] = "x", loaded_error[512] = "y", buffered_error[512] = "z";
    kds_image *mapped = kdsreport::load_image_file(path, mapped_error, sizeof mapped_error);
    kds_image *loaded = kds_image_load(path.c_str(), loaded_error, sizeof loaded_error);
    kds_image *buffered =
        kdsreport::load_image_buffered(path, buffer, buffered_error, sizeof buffered_error);
    ASSERT_EQ(mapped == nullptr, loaded == nullptr) << loaded_error;
    ASSERT_EQ(buffered == nullptr, loaded == nullptr) << loaded_error;
    EXPECT_STREQ(mapped_error, loaded_error);
    EXPECT_STREQ(buffered_error, loaded_error);
    if (mapped != nullptr) {
      const std::string report = report_of(loaded, "b.txt");
      EXPECT_EQ(report_of(mapped, "a.txt"), report);
      EXPECT_EQ(report_of(buffered, "c.txt"), report);
    }
    kds_image_free(mapped);
    kds_image_free(loaded);
    kds_image_free(buffered);
  }
}

// What is no regular file takes the ordinary load; a run of many images
// (the buffered load) refuses what is not a regular file without reading it.
TEST_F(ImageFile, WhatIsNoRegularFileTakesTheOrdinaryLoad) {
  const struct {
    std::string path;
    const char *refused_as; // by the buffered load; null: the ordinary load's message
  } cases[] = {
    {(dir / "missing.json").string(), nullptr},
    {write("empty.json", ""), nullptr},
#if !defined(_WIN32)
    {dir.string(), "a folder"},
    {"/dev/null", "a device"},
#endif
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    char mapped_error[512] = "x", loaded_error[512] = "y", buffered_error[512] = "z";
    std::string buffer;
    EXPECT_EQ(kdsreport::load_image_file(c.path, mapped_error, sizeof mapped_error), nullptr);
    EXPECT_EQ(kds_image_load(c.path.c_str(), loaded_error, sizeof loaded_error), nullptr);
    EXPECT_EQ(kdsreport::load_image_buffered(c.path, buffer, buffered_error, sizeof buffered_error),
              nullptr);
    EXPECT_STREQ(mapped_error, loaded_error);
    if (c.refused_as == nullptr)
      EXPECT_STREQ(buffered_error, loaded_error);
    else
      EXPECT_EQ(std::string(buffered_error),
                c.path + ": cannot read: " + c.refused_as +
                    ", not a regular file (a run of many images reads files only)");
  }
}

// Windows reads image files into memory, so this case is Linux's alone (and
// a skipped case ends the process under 32-bit Wine through the emulator).
#if !defined(_WIN32)
TEST_F(ImageFile, AFileCutShortWhileItIsReadEndsTheCommand) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = write("image.json", sized(IMAGE, 3 * 4096));
  char error[512];
  EXPECT_EXIT(
      kdsreport::load_image_file(path, error, sizeof error, [&] { fs::resize_file(path, 0); }),
      ::testing::ExitedWithCode(2),
      "image\\.json: cannot read: the file was cut short while it was read");
}
#endif

} // namespace
