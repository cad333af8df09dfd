// Helpers shared by the database access tests: owning image handles and
// documents built from small JSON snippets.
#ifndef KDS_DB_TEST_UTIL_H
#define KDS_DB_TEST_UTIL_H

#include "kds_db.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct ImageDeleter {
  void operator()(kds_image *image) const { kds_image_free(image); }
};
using ImagePtr = std::unique_ptr<kds_image, ImageDeleter>;

using Record = std::array<std::uint8_t, KDS_RECORD_SIZE>;

// A whole document around the given top-level members (after format/version).
inline std::string image_doc(const std::string &members) {
  std::string doc = R"({"format": "kds-image", "version": 1)";
  if (!members.empty()) doc += ", " + members;
  return doc + "}";
}

// Parses a document that must be valid; reports the loader's message if not.
inline ImagePtr parse_ok(const std::string &json) {
  char error[512];
  ImagePtr image(kds_image_parse(json.data(), json.size(), "test.json", error, sizeof error));
  EXPECT_TRUE(image) << error << "\nin: " << json;
  return image;
}

// Parses a document that must be refused; returns the message.
inline std::string parse_error(const std::string &json, const char *name = "bad.json") {
  char error[512] = "untouched";
  ImagePtr image(kds_image_parse(json.data(), json.size(), name, error, sizeof error));
  EXPECT_FALSE(image) << "accepted: " << json;
  return error;
}

inline Record filled(std::uint8_t value) {
  Record r;
  r.fill(value);
  return r;
}

inline void set_word(Record &r, std::size_t word, std::uint16_t value) {
  r[2 * word] = static_cast<std::uint8_t>(value & 0xFF);
  r[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::uint16_t word_of(const Record &r, std::size_t word) {
  return static_cast<std::uint16_t>(r[2 * word] | (r[2 * word + 1] << 8));
}

// The record a table entry should hold: given bytes, then 0xFF.
inline Record expected_record(std::initializer_list<std::uint8_t> bytes) {
  Record r = filled(0xFF);
  std::size_t i = 0;
  for (std::uint8_t b : bytes) r[i++] = b;
  return r;
}

// Leaves no image selected after each test.
class DbTest : public ::testing::Test {
protected:
  void TearDown() override { set_db_ptr(nullptr); }
  ImagePtr select(const std::string &json) {
    ImagePtr image = parse_ok(json);
    set_db_ptr(image.get());
    return image;
  }
};

#endif
