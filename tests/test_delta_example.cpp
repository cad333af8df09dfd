// The difference report of the bundled example image against a copy with
// three changed settings shows exactly those settings, each under the
// heading lines of its table.
#include <gtest/gtest.h>

#include <string>

#include "jobs/jobs.h"
#include "kds_db.h"
#include "kdsprint.h"
#include "support/delta_fixture.h"

using kdstest::line_of;
using kdstest::load_example;

using DeltaExample = kdstest::NumberedTexts;

TEST_F(DeltaExample, ShowsTheChangedSettingsUnderTheirHeadings) {
  kds_image *a = load_example("example.kds.json");
  kds_image *b = load_example("example-changed.kds.json");
  ASSERT_TRUE(a && b);
  // Changed: counter row 3 (ItemCode 8, table 72), the name of the exchange
  // (ItemCode 12, table 73) and the name of entry 1 (ItemCode 30, table 55).
  std::string expected = "\r\n" + line_of(b, 6, 0) + line_of(b, 7, 0) + line_of(b, 8, 2) +
                         line_of(b, 12, 0) + "\r\n" + line_of(b, 28, 0) + line_of(b, 29, 0) +
                         line_of(b, 30, 1);
  EXPECT_NE(line_of(a, 8, 2), line_of(b, 8, 2));
  EXPECT_EQ(kdstest::delta_changes(a, b), expected);

  kds_image_free(a);
  kds_image_free(b);
}
