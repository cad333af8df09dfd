// The LineBuffer's limits, the staging block in front of the report file and
// the two-digit, date and time writers.
#include <gtest/gtest.h>

#include <string>

#include "output/output.h"
#include "support/fixture.h"

using namespace kds;
using kdstest::line;

// Two hundred put_char calls leave the length at 133, so the extra characters are dropped rather
// than wrapped; end_line then adds CR LF, giving 135.
TEST(LineBuffer, KeepsAtMost133BytesBeforeTheLineEnd) {
  clear_line();
  for (int k = 0; k < 200; k++) put_char('x');
  EXPECT_EQ(line_buffer.length, 133);
  end_line();
  EXPECT_EQ(line_buffer.length, 135);
  EXPECT_EQ(line().substr(133), "\r\n");
}

// A line already ended at 135 bytes takes no more characters. A second end_line cuts it back to
// 133 before adding CR LF, so the buffer stays at 135 with one line end at its tail.
TEST(LineBuffer, LineEndInsideAFullLineStillEndsTheLineWithin135Bytes) {
  clear_line();
  for (int k = 0; k < 133; k++) put_char('x');
  end_line();    // 135 bytes
  put_char('y'); // dropped
  end_line();    // cut to 133, CR LF
  EXPECT_EQ(line_buffer.length, 135);
  EXPECT_EQ(line().substr(131), "xx\r\n");
}

// truncate_line(n) shortens the line to n bytes: the four bytes "a   " become "a", and an n above
// the length leaves the line as it is.
TEST(LineBuffer, TruncateTakesBackWhatWasAppended) {
  clear_line();
  put_char('a');
  put_spaces(3);
  truncate_line(1);
  EXPECT_EQ(line(), "a");
  truncate_line(5); // never grows a line
  EXPECT_EQ(line(), "a");
}

// put_two_digits writes the value modulo 100 in two places. A blank stands for the tens digit
// unless leading_zero is set, and the separator follows unless it is NO_SEPARATOR: 205 with '.'
// gives " 5.".
TEST(TwoDigits, Forms) {
  struct Case {
    uint8_t value, separator, leading_zero;
    const char *expected;
  } cases[] = {
      {5, '.', 0, " 5."},          {5, '.', 1, "05."},
      {0, NO_SEPARATOR, 0, " 0"},  {42, ':', 0, "42:"},
      {99, NO_SEPARATOR, 1, "99"}, {123, NO_SEPARATOR, 1, "23"}, // above 99: the last two digits
      {205, '.', 0, " 5."},
  };
  for (const Case &c : cases) {
    clear_line();
    put_two_digits(c.value, c.separator, c.leading_zero);
    EXPECT_EQ(line(), c.expected) << int(c.value);
  }
  // digit_char keeps only the last decimal digit, so 255 gives '5'.
  EXPECT_EQ(digit_char(7), '7');
  EXPECT_EQ(digit_char(255), '5');
}

// put_date(3, 7, 4) prints day first, "03.07.04". Only a table 9 read that succeeds and yields
// word 41 puts the month first. Word 40, a missing table or a result whose low byte is 0 keep the
// day first.
TEST(DateTime, OrderFollowsTable9) {
  struct Case {
    const char *tables;
    const char *expected;
  } cases[] = {
      {"", "03.07.04"},                                       // no table 9
      {"\"9\": [{\"at\": [], \"words\": [41]}]", "07.03.04"}, // month first
      {"\"9\": [{\"at\": [], \"words\": [40]}]", "03.07.04"},
      // A read whose low 8 bits are 0 failed, whatever the record holds.
      {"\"9\": [{\"at\": [], \"words\": [41], \"result\": 256}]", "03.07.04"},
  };
  for (const Case &c : cases) {
    // Each case starts from a fresh image, so a table 9 from one case cannot leak into the next.
    kdstest::Image img(kdstest::image_doc(c.tables));
    kdstest::start(img);
    put_date(3, 7, 4);
    EXPECT_EQ(line(), c.expected) << c.tables;
  }
  // put_time writes hours, minutes and seconds with leading zeros, so (9, 5, 0) gives "09:05:00".
  clear_line();
  put_time(9, 5, 0);
  EXPECT_EQ(line(), "09:05:00");
}

namespace {
std::string path_for(const char *name) { return kdstest::temp_path(name); }
} // namespace

// A writer that keeps every block it is given.
int keep_block(void *context, const uint8_t *bytes, size_t n) {
  // The context must point at a std::string; returning 0 reports that the block was written.
  static_cast<std::string *>(context)->append((const char *)bytes, n);
  return 0;
}

TEST(OutputBlock, IsWrittenWhenTheNextPieceWouldReach32768Bytes) {
  std::string written;
  ASSERT_TRUE(open_report(ReportOutput{nullptr, keep_block, &written}));
  // 32767 bytes fit the block; the next byte writes the block first.
  std::string piece(100, 'a');
  uint32_t staged = 0;
  // Three hundred twenty-seven pieces of 100 bytes stage 32700 bytes, and the following loop adds
  // 67 single bytes to reach 32767.
  while (staged + 100 <= 32700) {
    put_bytes_out((const uint8_t *)piece.data(), 100);
    staged += 100;
  }
  for (; staged < 32767; staged++) put_byte_out('b');
  EXPECT_EQ(written.size(), 0u) << "a block of 32767 bytes stays staged";
  put_byte_out('c'); // 32767 + 1 = 32768: write first, then stage
  EXPECT_EQ(written.size(), 32767u);
  EXPECT_TRUE(close_report());
  // close_report writes the one byte still staged, so 'c' comes last.
  EXPECT_EQ(written.size(), 32768u);
  EXPECT_EQ(written.back(), 'c');
}

TEST(OutputBlock, EmptyLineAddsNothingAndCloseWithNothingStagedStillCloses) {
  std::string path = path_for("empty.txt");
  ASSERT_TRUE(open_report(path.c_str()));
  clear_line();
  // Flushing an empty line stages nothing, and closing with an empty block still succeeds.
  flush_line();
  EXPECT_TRUE(close_report());
  EXPECT_EQ(kdstest::read_file(path), "");
  std::remove(path.c_str());
}

TEST(OutputBlock, LongPiecesAreStagedWhole) {
  std::string path = path_for("long.txt");
  ASSERT_TRUE(open_report(path.c_str()));
  std::string title(1000, 't');
  // A 1000-byte piece lands in the file unchanged.
  put_long_bytes_out((const uint8_t *)title.data(), title.size());
  EXPECT_TRUE(close_report());
  EXPECT_EQ(kdstest::read_file(path), title);
  std::remove(path.c_str());
}

TEST(OutputBlock, OpenFailsForAnUnwritablePathOrNoName) {
  EXPECT_FALSE(open_report("/nonexistent-dir/report.txt"));
  EXPECT_FALSE(open_report(nullptr));
}

TEST(OutputBlock, WriteErrorsAreReportedAtClose) {
  // Every write to /dev/full fails. The 40000 bytes pass one block, so a write is attempted before
  // the close, yet only close_report returns the failure.
  ASSERT_TRUE(open_report("/dev/full"));
  std::string piece(100, 'a');
  for (int k = 0; k < 400; k++) put_bytes_out((const uint8_t *)piece.data(), 100);
  EXPECT_FALSE(close_report());
}
