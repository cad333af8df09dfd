// libFuzzer target for the report library: the fuzz input is turned into a
// well-formed database image (tables the report reads, indices near the ones
// it uses, arbitrary words and read results, keyed entries, ports, devices),
// and the full, short and difference reports of it are written to a file in
// memory. Whatever the image holds, a report never crashes, never reads or
// writes past a buffer and never hangs, and every report keeps its shape: no
// line longer than 135 bytes, every line ended by CR LF (the difference
// title's own text aside), the same bytes when written twice.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kds_db.h"
#include "kdsprint.h"

namespace {

struct Input {
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  uint16_t word() { return (uint16_t)(byte() | (byte() << 8)); }
  bool more() const { return pos < size; }
};

// Tables the report reads, whatever their rule.
const uint16_t kTables[] = {
    4,   5,   6,   8,   9,   10,  11,  15,  18,  19,  21,  24,  25,  30,  44,  45,  49,  50,
    55,  56,  57,  60,  72,  73,  74,  78,  80,  83,  91,  94,  96,  98,  99,  103, 105, 106,
    107, 108, 110, 115, 116, 117, 118, 119, 120, 121, 124, 125, 127, 128, 129, 131, 132, 134,
    141, 143, 144, 145, 147, 148, 149, 152, 153, 154, 155, 156, 157, 162, 167, 169, 171, 196,
    212, 217, 222, 228, 233, 238, 246, 247, 250, 258, 260, 262, 265, 266, 279, 302, 304, 307,
    309, 310, 311, 312, 317, 342, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 355, 373,
    375, 384, 385, 388, 389, 390, 391, 392, 393, 395, 396, 405, 409, 411, 416, 418, 424, 425,
    426, 442, 450, 451, 454, 460, 476, 477, 494, 512, 513, 514, 515, 516, 536, 539, 572, 575,
    577, 656, 658, 660, 669, 750,
};
constexpr size_t kTableCount = sizeof kTables / sizeof kTables[0];

uint16_t index_from(uint8_t b) {
  if (b == 0xFF) return 0xFFFF;
  if (b >= 200) return (uint16_t)(b + 350); // up to 604: port instances and entry 56..75 areas
  return b;
}

std::string image_from(Input &in) {
  std::map<uint16_t, std::map<std::tuple<uint16_t, uint16_t>, std::string>> tables;
  std::map<uint16_t, std::string> keyed[2]; // 83, 238
  std::map<std::tuple<int, int, int>, std::string> logical;
  std::map<std::tuple<int, int>, std::string> physical;
  std::map<int, int> devices;
  int country = in.byte();
  while (in.more()) {
    uint8_t kind = in.byte();
    if (kind < 200) {
      uint16_t table = kTables[in.byte() % kTableCount];
      uint16_t i1 = index_from(in.byte());
      uint16_t i2 = index_from(in.byte());
      int words = in.byte() % 53;
      std::string content = "\"words\": [";
      for (int k = 0; k < words; k++) content += (k ? "," : "") + std::to_string(in.word());
      content += "]";
      if (in.byte() & 1) content += ", \"result\": " + std::to_string(in.word());
      std::string at = "[";
      if (i1 != 0xFFFF || i2 != 0xFFFF) at += std::to_string(i1);
      if (i2 != 0xFFFF) at += "," + std::to_string(i2);
      at += "]";
      if (i1 == 0xFFFF && i2 != 0xFFFF) at = "[65535," + std::to_string(i2) + "]";
      tables[table][{i1, i2}] = "{\"at\": " + at + ", " + content + "}";
    } else if (kind < 230) {
      int which = kind & 1;
      uint16_t key = in.byte() % 40 * 8; // spread over the 300 entries
      int n = in.byte() % 105;
      std::string bytes = "[";
      for (int k = 0; k < n; k++) bytes += (k ? "," : "") + std::to_string(in.byte());
      bytes += "]";
      keyed[which][key] = "{\"key\": " + std::to_string(key) + ", \"bytes\": " + bytes +
                          ", \"result\": " + std::to_string(in.word()) + "}";
    } else if (kind < 245) {
      int slot = in.byte() % 8, port = in.byte() % 20, sub = in.byte() % 32;
      logical[{slot, port, sub}] = "{\"slot\": " + std::to_string(slot) + ", \"port\": " +
                                   std::to_string(port) + ", \"subport\": " + std::to_string(sub) +
                                   ", \"result\": " + std::to_string(in.byte() % 3) +
                                   ", \"words\": [" + std::to_string(in.word()) + "," +
                                   std::to_string(in.byte()) + "]}";
    } else if (kind < 252) {
      int slot = in.byte() % 8, port = in.byte() % 20;
      physical[{slot, port}] = "{\"slot\": " + std::to_string(slot) + ", \"port\": " +
                               std::to_string(port) + ", \"words\": [" + std::to_string(in.word()) +
                               "]}";
    } else {
      devices[in.byte() % 45] = in.byte();
    }
  }
  std::string doc = "{\"format\": \"kds-image\", \"version\": 1, \"country_code\": " +
                    std::to_string(country) + ", \"device_types\": {";
  bool first = true;
  for (auto &[d, t] : devices) {
    doc += (first ? "\"" : ",\"") + std::to_string(d) + "\": " + std::to_string(t);
    first = false;
  }
  doc += "}, \"tables\": {";
  first = true;
  auto open_table = [&](uint16_t id) {
    doc += (first ? "\"" : ",\"") + std::to_string(id) + "\": [";
    first = false;
  };
  for (auto &[id, entries] : tables) {
    if (id == 83 || id == 238) continue; // keyed below
    open_table(id);
    bool f = true;
    for (auto &[addr, e] : entries) {
      doc += (f ? "" : ",") + e;
      f = false;
    }
    doc += "]";
  }
  for (int w = 0; w < 2; w++) {
    if (keyed[w].empty()) continue;
    open_table(w == 0 ? 83 : 238);
    bool f = true;
    for (auto &[key, e] : keyed[w]) {
      doc += (f ? "" : ",") + e;
      f = false;
    }
    doc += "]";
  }
  doc += "}, \"logical_ports\": [";
  first = true;
  for (auto &[k, e] : logical) {
    doc += (first ? "" : ",") + e;
    first = false;
  }
  doc += "], \"physical_ports\": [";
  first = true;
  for (auto &[k, e] : physical) {
    doc += (first ? "" : ",") + e;
    first = false;
  }
  return doc + "]}";
}

// The report file: a file in memory, written through its /proc name.
struct MemoryFile {
  int fd = memfd_create("fuzz_report", 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string read() const {
    std::string bytes;
    char buf[65536];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, buf, sizeof buf, at)) > 0; at += n) bytes.append(buf, (size_t)n);
    return bytes;
  }
};

[[noreturn]] void broken(const char *what, const std::string &report, size_t at) {
  std::fprintf(stderr, "report invariant broken: %s at byte %zu\n", what, at);
  size_t from = at > 200 ? at - 200 : 0;
  std::fprintf(stderr, "...%s\n", report.substr(from, 400).c_str());
  __builtin_trap();
}

// Checks the report's lines from `from` on.
void check_lines(const std::string &report, size_t from) {
  size_t start = from;
  while (start < report.size()) {
    size_t lf = report.find('\n', start);
    if (lf == std::string::npos) broken("a line without CR LF at the end", report, start);
    if (lf == start || report[lf - 1] != '\r') broken("LF without CR", report, lf);
    size_t length = lf - 1 - start;
    if (length > 135) broken("a line longer than 135 bytes", report, start);
    if (std::memchr(report.data() + start, '\r', length) != nullptr)
      broken("CR inside a line", report, start);
    start = lf + 1;
  }
}

std::string report_of(MemoryFile &file, int mode, kds_image *image) {
  if (PrintKDS(mode, image, file.path.c_str()) != 1) __builtin_trap();
  return file.read();
}

std::string delta_of(MemoryFile &file, kds_image *a, kds_image *b) {
  if (PrintDeltaKDS(0, a, b, "a", "b", file.path.c_str()) != 1) __builtin_trap();
  return file.read();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  std::string doc = image_from(in);
  char error[512];
  kds_image *image = kds_image_parse(doc.data(), doc.size(), "fuzz", error, sizeof error);
  if (image == nullptr) {
    std::fprintf(stderr, "generated image refused: %s\n", error);
    __builtin_trap(); // the generator must only make valid images
  }
  static kds_image *empty = [] {
    const char e[] = "{\"format\": \"kds-image\", \"version\": 1}";
    char err[256];
    return kds_image_parse(e, sizeof e - 1, "empty", err, sizeof err);
  }();
  static MemoryFile file;
  if (file.fd < 0) __builtin_trap();
  // The title of a difference report: what two equal images give.
  static const std::string title = delta_of(file, empty, empty);
  for (int mode : {0, 1}) {
    std::string report = report_of(file, mode, image);
    check_lines(report, 0);
    if (report_of(file, mode, image) != report) broken("a different report the second time", report, 0);
  }
  std::string delta = delta_of(file, empty, image);
  if (delta.compare(0, title.size(), title) != 0) broken("the title changed", delta, 0);
  check_lines(delta, title.size());
  if (delta_of(file, empty, image) != delta) broken("a different report the second time", delta, 0);
  kds_image_free(image);
  return 0;
}
