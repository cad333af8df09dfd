// The difference report of the bundled example image against a copy with
// three changed settings shows exactly those settings, each under the
// heading lines of its table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "jobs/jobs.h"
#include "kds_db.h"
#include "kdsprint.h"
#include "support/fixture.h"

namespace {

kds_image *load(const char *name) {
  char error[512] = "";
  std::string path = std::string(KDS_SOURCE_DIR) + "/examples/" + name;
  kds_image *image = kds_image_load(path.c_str(), error, sizeof error);
  EXPECT_NE(image, nullptr) << error;
  return image;
}

// The line that image B composes for an ItemCode's instance.
std::string line_of(kds_image *image, uint16_t code, uint16_t instance) {
  set_db_ptr(image);
  kds::set_up_job(0);
  EXPECT_TRUE(kds::select_item(code));
  kds::list_cursor.current = instance;
  kds::print_item();
  return kdstest::line();
}

} // namespace

TEST(DeltaExample, ShowsTheChangedSettingsUnderTheirHeadings) {
  kdstest::use_numbered_texts();
  kds_image *a = load("example.kds.json");
  kds_image *b = load("example-changed.kds.json");
  ASSERT_TRUE(a && b);
  // Changed: counter row 3 (ItemCode 8, table 72), the name of the exchange
  // (ItemCode 12, table 73) and the name of entry 1 (ItemCode 30, table 55).
  std::string expected = "\r\n" + line_of(b, 6, 0) + line_of(b, 7, 0) + line_of(b, 8, 2) +
                         line_of(b, 12, 0) + "\r\n" + line_of(b, 28, 0) + line_of(b, 29, 0) +
                         line_of(b, 30, 1);
  EXPECT_NE(line_of(a, 8, 2), line_of(b, 8, 2));

  std::string path = kdstest::temp_path("delta-example.txt");
  ASSERT_EQ(PrintDeltaKDS(0, a, b, "a.kds.json", "b.kds.json", path.c_str()), 1);
  std::string report = kdstest::read_file(path);
  std::remove(path.c_str());
  size_t title_end = report.find("\r\n\r\n", 2);
  ASSERT_NE(title_end, std::string::npos);
  EXPECT_EQ(report.substr(title_end + 4), expected);

  kds_image_free(a);
  kds_image_free(b);
  kdstest::use_builtin_texts();
}
