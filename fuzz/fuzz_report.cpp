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
// Whatever the image holds, no item crashes, reads or writes past a buffer or
// hangs, and its lines keep their shape: at most 135 bytes, every line ended
// by CR LF, no CR or LF elsewhere (the label recipes' own line breaks are CR
// LF too), no other control byte (the built-in texts hold none, and a byte
// from the image prints as a blank), the same bytes the second time.
//
// Input layout (fuzz/make_report_seeds.py writes it from image files):
//   byte 0       bit 0: the short list; bits 1..2: the number of items - 1;
//                bit 3: print them a second time and compare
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
//     252..255   device type: device (modulo 45), type
//   An index is one byte below 0xFE, 0xFE and a little-endian word, or 0xFF
//   for "no index". Words are little-endian; a missing byte reads as 0. A
//   later record at the same address replaces the earlier one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "jobs/jobs.h"
#include "kds_db.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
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

void image_from(Input &in, FuzzImage &image) {
  image.answers.clear();
  image.keyed_table[0] = image.keyed_table[1] = false;
  std::memset(image.devices, 0xFF, sizeof image.devices);
  image.country = in.byte();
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
      image.keyed_table[which] = true;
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
    } else {
      uint8_t device = in.byte() % 45;
      image.devices[device] = in.byte();
    }
  }
  // A later record at an address replaces an earlier one.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  Job job;
  const uint8_t head = in.byte();
  job.mode = head & 1;
  job.items = 1 + ((head >> 1) & 3);
  for (int k = 0; k < job.items; k++) job.entry[k] = in.index();
  static FuzzImage image;
  image_from(in, image);
  set_db_ptr(&image);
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
