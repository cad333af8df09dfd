// libFuzzer target for the report library, structure-aware: every input is
// read as a job (which items of the main or the short list to print) and a
// database image (plain entries of the tables the report reads, keyed entries
// of tables 83 and 238 with their names, logical and physical ports, device
// types, the country code), so every byte string is a valid image and the
// fuzzer's mutations change values, not syntax. The image is held here and
// answers the six reading calls of the database access library with the
// meaning the image format gives them (docs/image-format.md: 104-byte
// records filled with 0xFF behind the given words, the result, the keyed
// read, the port answers and defaults); the loader has a target of its own
// (fuzz_image). The chosen items are printed with every instance through the
// job's own dispatcher (twice, when the input asks): a few items a run keep
// thousands of runs a second, where a whole report takes tens of
// milliseconds under the sanitizers.
//
// When the input asks for the difference print, the records make two images,
// A and B (records for both, then records for one of them), and the
// difference print itself (print_delta, as PrintDeltaKDS) runs over a few
// consecutive entries of the list: ItemCode 0 and then one entry for each
// item, from the first item's entry on (the tests' build of the difference
// print takes a list of the caller's, jobs/delta_seam.h).
//
// Whatever the image holds, no item crashes, reads or writes past a buffer or
// hangs, and its lines keep their shape: at most 135 bytes, every line ended
// by CR LF, no CR or LF elsewhere (the label recipes' own line breaks are CR
// LF too), no other control byte (the built-in texts hold none, and a byte
// from the image prints as a blank), the same bytes the second time. The
// difference report keeps the same shape; below its title it holds only
// lines that image B prints over the same list, and nothing at all when the
// two images are the same.
//
// Input layout (fuzz/make_report_seeds.py writes it from image files):
//   byte 0       bit 0: the short list; bits 1..2: the number of items - 1;
//                bit 3: print them a second time and compare;
//                bit 4: the difference print of image A against image B
//   index each   the items: entries of the list (modulo its length)
//   byte         the country code
//   records      a kind byte and its fields, until the input ends:
//     0..199     plain entry: table (TABLES, modulo), index 1, index 2,
//                count of words (modulo 53), the words, a byte whose bit 0
//                says that a result word follows (else the result is the
//                count of words, at least 1)
//     200..229   keyed entry of table 83 (even) or 238 (odd): key (index),
//                count of bytes (modulo 105), the bytes, the result word
//     230..244   logical port: slot, port, subport, result (modulo 3), word,
//                byte
//     245..251   physical port: slot, port, word
//     252..253   device type: device (modulo 45), type
//     254, 255   no fields: the records that follow are image A's alone
//                (254) or image B's alone (255); before the first of these,
//                a record is both images'
//   An index is one byte below 0xFE, 0xFE and a little-endian word, or 0xFF
//   for "no index". Words are little-endian; a missing byte reads as 0. A
//   later record at the same address replaces the earlier one. Without the
//   difference print, image A is the image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobs/observer.h"
#include "jobs/delta_seam.h"
#include "jobs/jobs.h"
#include "kds_db.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "texts/texts.h"
#include "values/rules.h"

namespace {

struct Input {
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  uint16_t word() {
    uint16_t low = byte();
    return (uint16_t)(low | (byte() << 8));
  }
  uint16_t index() {
    uint8_t b = byte();
    if (b == 0xFF) return 0xFFFF;
    return b == 0xFE ? word() : b;
  }
  bool more() const { return pos < size; }
};

// Tables the report can read: every TableId with a rule (field_rules.def) and
// every table read by name (table_reads.def), ascending and each once; at most
// 256, so that one byte names any. fuzz/make_report_seeds.py takes the same
// TableIds from the same two files.
struct TableList {
  uint16_t ids[std::size(kds::field_rules) + std::size(kds::table_reads)];
  size_t count;
};

constexpr TableList tables_read() {
  TableList list{};
  auto insert = [&list](uint16_t id) {
    size_t at = 0;
    while (at < list.count && list.ids[at] < id) at++;
    if (at < list.count && list.ids[at] == id) return;
    for (size_t k = list.count; k > at; k--) list.ids[k] = list.ids[k - 1];
    list.ids[at] = id;
    list.count++;
  };
  for (const kds::FieldRuleRow &row : kds::field_rules) insert(row.table_id);
  for (const kds::TableReadRow &row : kds::table_reads) insert(row.table_id);
  return list;
}

constexpr TableList TABLE_LIST = tables_read();
constexpr const uint16_t *TABLES = TABLE_LIST.ids;
constexpr size_t TABLE_COUNT = TABLE_LIST.count;
static_assert(TABLE_COUNT <= 256, "one byte names a table");

struct Job {
  int mode = 0;
  int items = 0;
  uint16_t entry[4] = {};
  bool delta = false;
};

// One answer of the image: a table entry (its record and result), a logical
// port (result and two words) or a physical port (one word).
struct Answer {
  uint32_t result;
  uint8_t record[KDS_RECORD_SIZE];
};

enum : uint64_t { PLAIN = 0, KEYED = 1, LOGICAL = 2, PHYSICAL = 3 };
uint64_t address(uint64_t space, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
  return space << 48 | (uint64_t)a << 32 | (uint64_t)b << 16 | c;
}

// The answers sorted by address, one per address; kept from run to run so
// that a run allocates nothing once the vectors have grown.
struct FuzzImage {
  std::vector<std::pair<uint64_t, Answer>> answers;
  bool keyed_table[2]; // 83, 238
  uint8_t devices[45];
  uint8_t country;
  void add(uint64_t key, const Answer &a) { answers.emplace_back(key, a); }
};

// The two images of an input and where its records go now.
enum Side { BOTH, ONLY_A, ONLY_B };
struct Images {
  FuzzImage a, b;
  Side side;
  bool differ; // some record is one image's alone
  void add(uint64_t key, const Answer &answer) {
    if (side != ONLY_B) a.add(key, answer);
    if (side != ONLY_A) b.add(key, answer);
  }
  void set_keyed(int which) {
    if (side != ONLY_B) a.keyed_table[which] = true;
    if (side != ONLY_A) b.keyed_table[which] = true;
  }
  void set_device(int device, uint8_t type) {
    if (side != ONLY_B) a.devices[device] = type;
    if (side != ONLY_A) b.devices[device] = type;
  }
};

FuzzImage *selected = nullptr;

Answer words_answer(Input &in, int count) {
  Answer a;
  std::memset(a.record, 0xFF, sizeof a.record);
  for (int k = 0; k < count; k++) {
    uint16_t w = in.word();
    a.record[2 * k] = (uint8_t)w;
    a.record[2 * k + 1] = (uint8_t)(w >> 8);
  }
  return a;
}

// Sorts the answers by address; a later record at an address replaces an
// earlier one.
void settle(FuzzImage &image) {
  auto &v = image.answers;
  std::stable_sort(v.begin(), v.end(),
                   [](const auto &x, const auto &y) { return x.first < y.first; });
  size_t kept = 0;
  for (size_t k = 0; k < v.size(); k++) {
    if (k + 1 < v.size() && v[k + 1].first == v[k].first) continue;
    v[kept++] = v[k];
  }
  v.resize(kept);
}

void images_from(Input &in, Images &image) {
  for (FuzzImage *one : {&image.a, &image.b}) {
    one->answers.clear();
    one->keyed_table[0] = one->keyed_table[1] = false;
    std::memset(one->devices, 0xFF, sizeof one->devices);
  }
  image.side = BOTH;
  image.differ = false;
  image.a.country = image.b.country = in.byte();
  while (in.more()) {
    uint8_t kind = in.byte();
    if (kind < 200) {
      uint16_t table = TABLES[in.byte() % TABLE_COUNT];
      if (table == 83 || table == 238) table = 96; // keyed tables hold keyed entries only
      uint16_t i1 = in.index();
      uint16_t i2 = in.index();
      int count = in.byte() % 53;
      Answer a = words_answer(in, count);
      a.result = (in.byte() & 1) ? in.word() : (uint32_t)(count > 0 ? count : 1);
      image.add(address(PLAIN, table, i1, i2), a);
    } else if (kind < 230) {
      int which = kind & 1;
      uint16_t key = in.index();
      int count = in.byte() % 105;
      Answer a;
      std::memset(a.record, 0xFF, sizeof a.record);
      for (int k = 0; k < count; k++) a.record[k] = in.byte();
      a.result = in.word();
      image.set_keyed(which);
      image.add(address(KEYED, which == 0 ? 83 : 238, key), a);
    } else if (kind < 245) {
      uint8_t slot = in.byte(), port = in.byte(), sub = in.byte();
      Answer a;
      a.result = in.byte() % 3;
      uint16_t w0 = in.word(), w1 = in.byte();
      std::memcpy(a.record, &w0, 2);
      std::memcpy(a.record + 2, &w1, 2);
      image.add(address(LOGICAL, slot, port, sub), a);
    } else if (kind < 252) {
      uint8_t slot = in.byte(), port = in.byte();
      Answer a;
      a.result = 1;
      uint16_t w = in.word();
      std::memcpy(a.record, &w, 2);
      image.add(address(PHYSICAL, slot, port), a);
    } else if (kind < 254) {
      uint8_t device = in.byte() % 45;
      image.set_device(device, in.byte());
    } else {
      image.side = kind == 254 ? ONLY_A : ONLY_B;
      image.differ = true;
    }
  }
  settle(image.a);
  settle(image.b);
}

// The lookup is the target's own machinery, not the report's: left out of the
// coverage that guides the fuzzer (and costs it most of a run's comparisons).
__attribute__((no_sanitize("coverage"))) const Answer *find(uint64_t key) {
  if (selected == nullptr) return nullptr;
  const auto *v = selected->answers.data();
  size_t low = 0, high = selected->answers.size();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (v[mid].first < key)
      low = mid + 1;
    else
      high = mid;
  }
  return low < selected->answers.size() && v[low].first == key ? &v[low].second : nullptr;
}

void put_word(void *record, int k, uint16_t w) {
  uint8_t *bytes = static_cast<uint8_t *>(record);
  bytes[2 * k] = (uint8_t)w;
  bytes[2 * k + 1] = (uint8_t)(w >> 8);
}

} // namespace

// The reading calls of the database access library, answered from the image
// of the input; they take the place of the library's own.
extern "C" {

int set_db_ptr(const void *image) {
  selected = static_cast<FuzzImage *>(const_cast<void *>(image));
  return 1;
}

uint32_t db_rddtb(uint32_t table_id, uint32_t index1, uint32_t index2, void *record) {
  if (selected == nullptr || record == nullptr) return 0;
  const uint16_t table = (uint16_t)table_id, i1 = (uint16_t)index1, i2 = (uint16_t)index2;
  const Answer *a = nullptr;
  const int which = table == 83 ? 0 : table == 238 ? 1 : -1;
  if (which >= 0 && selected->keyed_table[which]) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    const uint16_t key = (uint16_t)(r[0] | r[1] << 8), mark = (uint16_t)(r[2] | r[3] << 8);
    if (i1 == KDS_NO_INDEX && i2 == KDS_NO_INDEX && mark == KDS_KEYED_MARK)
      a = find(address(KEYED, table, key));
  } else {
    a = find(address(PLAIN, table, i1, i2));
  }
  if (a == nullptr) return 0;
  std::memcpy(record, a->record, KDS_RECORD_SIZE);
  return a->result;
}

uint32_t db_rddtb_country_code(void) { return selected == nullptr ? 0 : selected->country; }

uint32_t db_rddtb_device_typ(uint32_t device) {
  const uint16_t d = (uint16_t)device;
  return selected == nullptr || d >= 45 ? 0xFF : selected->devices[d];
}

uint32_t db_calc_phy_to_log_port(uint32_t slot, uint32_t port, uint32_t subport, void *record) {
  if (record == nullptr) return 0;
  const Answer *a = find(address(LOGICAL, (uint8_t)slot, (uint8_t)port, (uint8_t)subport));
  if (a == nullptr) {
    put_word(record, 0, 0xFFFF);
    put_word(record, 1, 0xFFFF);
    return 0;
  }
  std::memcpy(record, a->record, 4);
  return a->result;
}

uint32_t db_calc_slot_relport_phyport(uint32_t slot, uint32_t relport, void *record) {
  if (record == nullptr) return 0;
  const Answer *a = find(address(PHYSICAL, (uint8_t)slot, (uint8_t)relport));
  if (a == nullptr) {
    put_word(record, 0, 0xFFFF);
    return 0;
  }
  std::memcpy(record, a->record, 2);
  return 1;
}

} // extern "C"

namespace {

[[noreturn]] void broken(const char *what, const std::string &report, size_t at) {
  std::fprintf(stderr, "report invariant broken: %s at byte %zu\n", what, at);
  size_t from = at > 200 ? at - 200 : 0;
  std::fprintf(stderr, "...%s\n", report.substr(from, 400).c_str());
  __builtin_trap();
}

// Every line at most 135 bytes and ended by CR LF; CR only before LF; no
// other control byte.
void check_lines(const std::string &report) {
  size_t start = 0;
  for (size_t k = 0; k < report.size(); k++) {
    const uint8_t c = (uint8_t)report[k];
    if (c == '\r') {
      if (k + 1 == report.size() || report[k + 1] != '\n') broken("CR without LF", report, k);
    } else if (c == '\n') {
      if (k == 0 || report[k - 1] != '\r') broken("LF without CR", report, k);
      if (k + 1 - start > 135) broken("a line longer than 135 bytes", report, start);
      start = k + 1;
    } else if (c < 0x20 || c == 0x7F) {
      broken("a control byte in a line", report, k);
    }
  }
  if (start != report.size()) broken("a line without CR LF at the end", report, start);
}

// The lines of every instance of the job's items, as the print job composes
// them (the dispatcher empties the line before each instance).
void print_items(const Job &job, std::string &out) {
  kds::set_up_job(job.mode);
  kds::listed_entry_number = 0; // the same start whatever the last run left
  out.clear();
  for (int k = 0; k < job.items; k++) {
    uint16_t code = kds::print_list[job.entry[k] % kds::print_list_count];
    if (!kds::select_item(code)) continue;
    if (code == 0) {
      // The report's first line, behind the empty line that opens it.
      kds::clear_line();
      kds::end_line();
      kds::print_item();
      out.append((const char *)kds::line_buffer.bytes, kds::line_buffer.length);
      continue;
    }
    const uint16_t entry = kds::list_cursor.entry;
    do {
      kds::print_item();
      out.append((const char *)kds::line_buffer.bytes, kds::line_buffer.length);
    } while (kds::next_item() && kds::list_cursor.entry == entry);
  }
}

// The list the difference print walks: ItemCode 0, then one entry for each
// item, from the first item's entry on (never the list's own ItemCode 0),
// as far as the job's list goes.
struct DeltaList {
  uint16_t codes[1 + 4];
  uint16_t count;
};

DeltaList delta_list(const Job &job) {
  kds::set_up_job(job.mode);
  DeltaList list{};
  list.codes[list.count++] = 0;
  uint16_t from = (uint16_t)(job.entry[0] % kds::print_list_count);
  if (from == 0) from = 1;
  for (int k = 0; k < job.items && from + k < kds::print_list_count; k++)
    list.codes[list.count++] = kds::print_list[from + k];
  return list;
}

int collect(void *context, const uint8_t *bytes, size_t n) {
  static_cast<std::string *>(context)->append((const char *)bytes, n);
  return 0;
}

// The difference report of a against b over `list`, as PrintDeltaKDS writes
// it (the names of files that do not exist: the title's dates are fixed).
const char NAME_A[] = "fuzz-image-a", NAME_B[] = "fuzz-image-b";
void print_difference(const Job &job, const DeltaList &list, FuzzImage *a, FuzzImage *b,
                      std::string &out) {
  out.clear();
  // ItemCode 19 starts a walk of listed entries that the items after it go
  // on with; a list that starts behind it starts from the first entry, so
  // that a run never depends on the one before.
  kds::listed_entry_number = 0;
  kds::delta_list_override = list.codes;
  kds::delta_list_override_count = list.count;
  const int32_t written = kds::print_delta(job.mode, a, b, NAME_A, NAME_B,
                                           kds::ReportOutput{nullptr, collect, &out}, nullptr);
  kds::delta_list_override = nullptr;
  if (written != 1) broken("the difference print failed", out, 0);
}

// Every line image b prints over `list`, as the full print composes them.
void print_lines(const Job &job, const DeltaList &list, FuzzImage *b, std::string &out) {
  set_db_ptr(b);
  kds::set_up_job(job.mode);
  kds::print_list = list.codes;
  kds::print_list_count = list.count;
  kds::listed_entry_number = 0;
  out.clear();
  kds::print_first_item();
  out.append((const char *)kds::line_buffer.bytes, kds::line_buffer.length);
  do {
    kds::print_item();
    out.append((const char *)kds::line_buffer.bytes, kds::line_buffer.length);
  } while (kds::next_item());
}

// The title block the difference print opens with: an empty line, the title
// (in the language of image B, whose texts the print leaves loaded), two
// empty lines. Made once for each title text.
const std::string &difference_title() {
  static std::vector<std::pair<const uint8_t *, std::string>> made;
  const uint8_t *text = kds::get_delta_title();
  for (const auto &[known, title] : made)
    if (known == text) return title;
  std::string out;
  if (!kds::open_report(kds::ReportOutput{nullptr, collect, &out})) __builtin_trap();
  char date_a[32], time_a[16], date_b[32], time_b[16];
  kds::format_file_time(NAME_A, date_a, sizeof date_a, time_a, sizeof time_a);
  kds::format_file_time(NAME_B, date_b, sizeof date_b, time_b, sizeof time_b);
  const char *strings[6] = {NAME_A, date_a, time_a, NAME_B, date_b, time_b};
  kds::put_byte_out('\r');
  kds::put_byte_out('\n');
  kds::write_delta_title(text, strings);
  static const uint8_t blank_lines[4] = {'\r', '\n', '\r', '\n'};
  kds::put_bytes_out(blank_lines, 4);
  if (!kds::close_report()) __builtin_trap();
  made.emplace_back(text, std::move(out));
  return made.back().second;
}

// The lines of a report (each with its CR LF), in order.
void split_lines(std::string_view text, std::vector<std::string_view> &lines) {
  lines.clear();
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    lines.push_back(text.substr(start, end + 2 - start));
}

// The difference print of the input's two images: the report's shape, its
// title, and below the title only lines that B prints (none when the images
// are the same).
void check_difference(const Job &job, Images &images, bool twice) {
  static std::string report, again, b_lines;
  static std::vector<std::string_view> lines, known;
  const DeltaList list = delta_list(job);
  print_difference(job, list, &images.a, &images.b, report);
  const std::string &title = difference_title();
  check_lines(report);
  if (report.compare(0, title.size(), title) != 0) broken("a different title", report, 0);
  if (!images.differ && report.size() != title.size())
    broken("lines below the title of two equal images", report, title.size());
  if (images.differ) {
    print_lines(job, list, &images.b, b_lines);
    split_lines(b_lines, known);
    known.push_back("\r\n"); // the empty line before a group's headings
    std::sort(known.begin(), known.end());
    split_lines(std::string_view(report).substr(title.size()), lines);
    size_t at = title.size();
    for (std::string_view line : lines) {
      if (!std::binary_search(known.begin(), known.end(), line))
        broken("a line that image B does not print", report, at);
      at += line.size();
    }
  }
  if (twice) {
    print_difference(job, list, &images.a, &images.b, again);
    if (again != report) broken("a different difference report the second time", report, 0);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  Job job;
  const uint8_t head = in.byte();
  job.mode = head & 1;
  job.items = 1 + ((head >> 1) & 3);
  job.delta = (head & 16) != 0;
  for (int k = 0; k < job.items; k++) job.entry[k] = in.index();
  static Images images;
  images_from(in, images);
  if (job.delta) {
    check_difference(job, images, (head & 8) != 0);
    set_db_ptr(nullptr);
    return 0;
  }
  set_db_ptr(&images.a);
  static std::string lines, again;
  print_items(job, lines);
  check_lines(lines);
  if (head & 8) {
    print_items(job, again);
    if (again != lines) broken("different lines the second time", lines, 0);
  }
  set_db_ptr(nullptr);
  return 0;
}
