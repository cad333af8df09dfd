// Benchmarks of the database access library: how fast a large generated image
// loads (bytes of JSON per second, from memory and from a file) and how long
// single reads take once it is loaded.
//
// KDS_BENCH_IMAGE_MB sets the size of the generated image (default 64).
#include "kds_db.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// One address of a plain (non-keyed) table, as generate writes it and the read benchmarks later
// ask for it.
struct Address {
  std::uint32_t table, index1, index2;
};

// A generated image: every tenth table keyed (hex bytes), the others with
// word lists of 4..52 words at two-index addresses, plus ports.
struct Generated {
  // The whole image document that every benchmark parses, loads or reads.
  std::string json;
  // Every plain-table address written, in generation order, so the read benchmarks ask only for
  // entries that exist.
  std::vector<Address> plain;
  // Ids of the keyed tables, pushed when each table is finished.
  std::vector<std::uint16_t> keyed_tables; // each has keys 0..199
};

// Each table gets 200 entries. A plain table places entry i at (i / 16, i % 16), so index 1 runs
// 0..12 and index 2 runs 0..15; for example, i = 199 goes to (12, 7).
constexpr int ENTRIES_PER_TABLE = 200;

// Tables are appended until the document reaches target_bytes or table 65535 is done, so the last
// table can overshoot the target. The fixed seed makes every run produce the same image.
Generated generate(std::size_t target_bytes) {
  Generated g;
  std::mt19937 rng(42);
  std::string &s = g.json;
  // The extra MiB leaves room for the last table's overshoot and the port lists.
  s.reserve(target_bytes + (1 << 20));
  s +=
      R"({"format":"kds-image","version":1,"country_code":49,"device_types":{"0":3,"12":1},"tables":{)";
  char buf[64];
  for (std::uint32_t t = 0; s.size() < target_bytes && t < 65536; ++t) {
    // Tables 9, 19, 29, … are keyed.
    bool keyed = t % 10 == 9;
    // Only table 0 is written without a leading comma.
    s += (t ? ",\n\"" : "\"") + std::to_string(t) + "\":[";
    for (int i = 0; i < ENTRIES_PER_TABLE; ++i) {
      if (i) s += ",\n";
      if (keyed) {
        s += "{\"key\":" + std::to_string(i) + ",\"bytes\":\"";
        // Each keyed entry gets 8..103 content bytes, written as two hex digits each.
        int n = 8 + static_cast<int>(rng() % 96);
        for (int b = 0; b < n; ++b) {
          std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(rng() & 0xFF));
          s += buf;
        }
        // The result is always 1..300, never 0, which BM_ReadKeyed relies on to count its hits.
        s += "\",\"result\":" + std::to_string(1 + rng() % 300) + "}";
      } else {
        std::uint32_t i1 = i / 16, i2 = i % 16;
        g.plain.push_back({t, i1, i2});
        s += "{\"at\":[" + std::to_string(i1) + "," + std::to_string(i2) + "],\"words\":[";
        // Each plain entry gets 4..52 words of 16 bits.
        int n = 4 + static_cast<int>(rng() % 49);
        for (int w = 0; w < n; ++w) {
          if (w) s += ',';
          s += std::to_string(rng() & 0xFFFF);
        }
        s += "]}";
      }
    }
    s += "]";
    if (keyed) g.keyed_tables.push_back(static_cast<std::uint16_t>(t));
  }
  s += "},\"logical_ports\":[";
  // There are 16 slots × 32 ports = 512 logical ports, all with subport 1. slot + port is 0 only
  // for the first element, so only that one has no leading comma.
  for (int slot = 0; slot < 16; ++slot)
    for (int port = 0; port < 32; ++port) {
      std::snprintf(buf, sizeof buf, "%s{\"slot\":%d,\"port\":%d,\"subport\":1,\"words\":[%d,%d]}",
                    slot + port ? "," : "", slot, port, slot, port);
      s += buf;
    }
  s += "],\"physical_ports\":[";
  for (int slot = 0; slot < 16; ++slot)
    for (int port = 0; port < 32; ++port) {
      std::snprintf(buf, sizeof buf, "%s{\"slot\":%d,\"port\":%d,\"words\":[%d]}",
                    slot + port ? "," : "", slot, port, slot * 32 + port);
      s += buf;
    }
  s += "]}\n";
  return g;
}

// The function-local static builds the image once, on first use, before any timed loop, and every
// benchmark shares it.
const Generated &image_json() {
  static const Generated g = [] {
    std::size_t mb = 64;
    // The variable counts megabytes of 10^6 bytes, so 64 means 64,000,000 bytes.
    if (const char *env = std::getenv("KDS_BENCH_IMAGE_MB")) mb = std::strtoul(env, nullptr, 10);
    return generate(mb * 1000 * 1000);
  }();
  return g;
}

// The image is parsed once and kept for the whole run. It is null when refused, and per the header
// every read of a null selection then fails.
kds_image *loaded_image() {
  static kds_image *image = [] {
    const std::string &json = image_json().json;
    char error[512];
    kds_image *im = kds_image_parse(json.data(), json.size(), "generated", error, sizeof error);
    if (im == nullptr) std::fprintf(stderr, "generated image refused: %s\n", error);
    return im;
  }();
  return image;
}

void BM_ParseImage(benchmark::State &state) {
  const std::string &json = image_json().json;
  char error[512];
  for (auto _ : state) {
    kds_image *image = kds_image_parse(json.data(), json.size(), "generated", error, sizeof error);
    if (image == nullptr) {
      state.SkipWithError(error);
      break;
    }
    kds_image_free(image);
  }
  // Bytes processed are iterations × document size, so the report shows JSON bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  // The extra counter reports the image size beside the timing.
  state.counters["MB"] = static_cast<double>(json.size()) / 1e6;
}
BENCHMARK(BM_ParseImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadImageFile(benchmark::State &state) {
  const std::string &json = image_json().json;
  const auto path = std::filesystem::temp_directory_path() / "kds_db_bench_image.json";
  // The file is written once, before the timed loop, so each iteration times only a load and a
  // free.
  std::ofstream(path, std::ios::binary) << json;
  char error[512];
  for (auto _ : state) {
    kds_image *image = kds_image_load(path.c_str(), error, sizeof error);
    if (image == nullptr) {
      state.SkipWithError(error);
      break;
    }
    kds_image_free(image);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_LoadImageFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Addresses visited in a shuffled order so that reads are not cache-friendly
// sequential walks.
template <typename T> std::vector<T> shuffled(std::vector<T> v) {
  // The fixed seed gives the same visiting order on every run.
  std::shuffle(v.begin(), v.end(), std::mt19937(7));
  return v;
}

// Plain reads of the selected image at `order`, round and round.
void read_in_turn(benchmark::State &state, const std::vector<Address> &order) {
  unsigned char record[KDS_RECORD_SIZE];
  std::size_t i = 0;
  for (auto _ : state) {
    const Address &a = order[i];
    // DoNotOptimize keeps the result alive and ClobberMemory makes the compiler treat record as
    // read, so the copy into it is not optimised away.
    benchmark::DoNotOptimize(db_rddtb(a.table, a.index1, a.index2, record));
    benchmark::ClobberMemory();
    // The index wraps to the start after the last address.
    if (++i == order.size()) i = 0;
  }
}

void BM_ReadPlainHit(benchmark::State &state) {
  set_db_ptr(loaded_image());
  // This static order is built once and reused when the benchmark is run again.
  static const std::vector<Address> order = shuffled(image_json().plain);
  read_in_turn(state, order);
}
BENCHMARK(BM_ReadPlainHit);

// The same reads with the image's read log on (kdsreport check); off, the
// log costs BM_ReadPlainHit one test.
void BM_ReadPlainHitLogged(benchmark::State &state) {
  kds_image *image = loaded_image();
  // The log is on only around the timed reads and is turned off afterwards, so later benchmarks
  // read without it.
  kds_image_log_reads(image, 1);
  set_db_ptr(image);
  static const std::vector<Address> order = shuffled(image_json().plain);
  read_in_turn(state, order);
  kds_image_log_reads(image, 0);
}
BENCHMARK(BM_ReadPlainHitLogged);

void BM_ReadPlainMiss(benchmark::State &state) {
  set_db_ptr(loaded_image());
  static const std::vector<Address> order = shuffled(image_json().plain);
  unsigned char record[KDS_RECORD_SIZE];
  std::size_t i = 0;
  for (auto _ : state) {
    const Address &a = order[i];
    // Index 1 becomes 100..112, beyond the 0..12 that was generated, so no entry exists there and
    // every read misses.
    benchmark::DoNotOptimize(db_rddtb(a.table, a.index1 + 100, a.index2, record));
    benchmark::ClobberMemory();
    if (++i == order.size()) i = 0;
  }
}
BENCHMARK(BM_ReadPlainMiss);

void BM_ReadKeyed(benchmark::State &state) {
  set_db_ptr(loaded_image());
  const std::vector<std::uint16_t> &tables = image_json().keyed_tables;
  unsigned char record[KDS_RECORD_SIZE];
  std::mt19937 rng(3);
  std::uint32_t found = 0;
  for (auto _ : state) {
    // Keys 0..199 all exist in every keyed table.
    std::uint16_t key = static_cast<std::uint16_t>(rng() % ENTRIES_PER_TABLE);
    // These four bytes match what kds_keyed_record writes: the key little-endian in word 0 and the
    // 0xFFFD mark in word 1.
    record[0] = static_cast<unsigned char>(key & 0xFF);
    record[1] = static_cast<unsigned char>(key >> 8);
    record[2] = 0xFD;
    record[3] = 0xFF;
    // A keyed table is picked at random and each nonzero result is counted as a hit.
    found += db_rddtb(tables[rng() % tables.size()], KDS_NO_INDEX, KDS_NO_INDEX, record) != 0;
    benchmark::ClobberMemory();
  }
  // Every generated key has a result of at least 1, so a count below the iteration count means
  // some read found nothing.
  if (found != state.iterations()) state.SkipWithError("keyed read missed");
}
BENCHMARK(BM_ReadKeyed);

void BM_CalcPhyToLogPort(benchmark::State &state) {
  set_db_ptr(loaded_image());
  unsigned char record[KDS_RECORD_SIZE];
  std::uint32_t n = 0;
  for (auto _ : state) {
    // Slot n % 16, port n % 32 and subport 1 always name a generated logical port; for example, n
    // = 40 gives slot 8, port 8.
    benchmark::DoNotOptimize(db_calc_phy_to_log_port(n % 16, n % 32, 1, record));
    benchmark::ClobberMemory();
    ++n;
  }
}
BENCHMARK(BM_CalcPhyToLogPort);

} // namespace

// The library macro supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
