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

using kdstest::line_of;
using kdstest::load_example;

TEST(DeltaExample, ShowsTheChangedSettingsUnderTheirHeadings) {
  kdstest::use_numbered_texts();
  kds_image *a = load_example("example.kds.json");
  kds_image *b = load_example("example-changed.kds.json");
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
