/*
** Test support for difference reports (see delta_fixture.h).
*/
#include "support/delta_fixture.h"

#include <algorithm>

#include "kdsprint.h"

namespace kdstest {

// The catalog's only text is the difference title, with three %s for each image (name, date,
// time); "base": "empty" leaves every other text empty.
const char *const DELTA_TITLE_CATALOG =
    R"json({"format": "kds-texts", "version": 1, "base": "empty", "languages": {
  "brd": {"co_titel_delta": "Diff %s (%s %s) %s (%s %s)"}}})json";
const char *const DELTA_NAME_A = "/nonexistent/a";
const char *const DELTA_NAME_B = "/nonexistent/b";
// Each image's date and time become "--.--.----" and "--:--" here, because neither name is an
// existing file.
const std::string DELTA_TITLE = "\r\nDiff /nonexistent/a (--.--.---- --:--) /nonexistent/b "
                                "(--.--.---- --:--)\r\n\r\n";

// SetUp and TearDown switch the process-wide texts, so every test of the fixture starts from the
// title catalog and leaves the built-in texts behind.
void DeltaTitleTexts::SetUp() { use_catalog(DELTA_TITLE_CATALOG); }
void DeltaTitleTexts::TearDown() { use_builtin_texts(); }

// For example, entry(3, "1, 2") gives {"at": [3], "words": [1, 2]}.
std::string entry(int index, const std::string &words) {
  return "{\"at\": [" + std::to_string(index) + "], \"words\": [" + words + "]}";
}

std::string entry(int index, int word) { return entry(index, std::to_string(word)); }

// For example, entries("72", {1, 2}, 0) gives "72": [{"at": [1], "words": [0]}, {"at": [2],
// "words": [0]}]. The first flag keeps a comma off the first entry, and an empty list gives "72":
// [].
std::string entries(const char *table, std::initializer_list<int> at, int word) {
  std::string t = std::string("\"") + table + "\": [";
  bool first = true;
  for (int e : at) {
    t += std::string(first ? "" : ", ") + entry(e, word);
    first = false;
  }
  return t + "]";
}

// For example, feature_flags(1) gives "577": [{"at": [2], "words": [1]}]. Any negative flag3
// leaves entry 3 out, not only -1.
std::string feature_flags(int flag2, int flag3) {
  std::string t = "\"577\": [" + entry(2, flag2);
  if (flag3 >= 0) t += ", " + entry(3, flag3);
  return t + "]";
}

const std::string THREE_PORTS =
    "\"logical_ports\": [{\"slot\": 0, \"port\": 0, \"subport\": 0, \"words\": [1, 40]}, "
    "{\"slot\": 0, \"port\": 1, \"subport\": 0, \"words\": [1, 41]}, "
    "{\"slot\": 0, \"port\": 2, \"subport\": 0, \"words\": [1, 42]}]";

void write_record(kds_image *image, const Record &r) {
  uint8_t record[104];
  // The 0xFF fill makes every word past r.words read 0xFFFF. Each word is stored low byte first,
  // and words past the 52nd are dropped.
  std::fill(record, record + sizeof record, 0xFF);
  for (size_t k = 0; k < r.words.size() && k < sizeof record / 2; k++) {
    record[2 * k] = (uint8_t)(r.words[k] & 0xFF);
    record[2 * k + 1] = (uint8_t)(r.words[k] >> 8);
  }
  // db_wrdtb writes into the selected image, so the image must be selected first.
  set_db_ptr(image);
  db_wrdtb(r.table, r.i1, r.i2, record);
}

DeltaReport cut_title(const std::string &report) {
  // An empty line, the title and two line ends; file names hold no line end.
  EXPECT_EQ(report.substr(0, 2), "\r\n");
  // The search starts at 2 so that the leading "\r\n" cannot itself be taken as the start of the
  // "\r\n\r\n".
  size_t title_end = report.find("\r\n\r\n", 2);
  EXPECT_NE(title_end, std::string::npos) << report;
  // If no title is found, the whole report becomes the body with an empty title, and the failure
  // has already been recorded.
  if (title_end == std::string::npos) return {"", report};
  return {report.substr(0, title_end + 4), report.substr(title_end + 4)};
}

// written_report expects PrintDeltaKDS to return 1, and it removes the temporary file once it has
// read it.
std::string delta_text(void *a, void *b, int mode, const char *name_a, const char *name_b) {
  return written_report(
      [&](const char *path) { return PrintDeltaKDS(mode, a, b, name_a, name_b, path); });
}

DeltaReport delta_report(void *a, void *b, int mode, const char *name_a, const char *name_b) {
  return cut_title(delta_text(a, b, mode, name_a, name_b));
}

// delta_changes uses the default names, so the title it cuts off has DELTA_TITLE's shape.
std::string delta_changes(void *a, void *b, int mode) { return delta_report(a, b, mode).body; }

const std::string LINE_END_HEADING = std::string(26, ' ') + "\r\n\r\n";
const std::string LINE_120 = "      1621\r\n";
const std::string LINE_195 = "      215\r\n";
const std::string LINE_198 = "      216\r\n";
const std::string PORT_ROWS = "0001  \r\n0002  \r\n0003  \r\n";
// Two lines and then an empty one: 45 blanks, then 114 after five blanks.
const std::string HEADINGS_OF_8 = std::string(45, ' ') + "\r\n" + "     114\r\n\r\n";

} // namespace kdstest
