// Many images in one run (see fleet.h).
//
// The list of work is fixed before the first report: every image with the
// path of its report, sorted by name, so that the summary comes out in the
// same order whatever the number of threads. Workers take the next item from
// a shared counter; each loads its images into buffers of its own and writes
// each report through the same ReportTarget a single report uses. A signal
// (Ctrl-C, SIGTERM, SIGHUP) only sets a flag: the main thread alone receives
// it, the listing stops, the workers finish the report in hand and take no
// other, and the summary says what was done before the process ends by that
// signal.
//
// Nothing that goes wrong ends a run without its summary: a failure of one
// item (also running out of memory) is that item's, threads that cannot be
// started leave the work to those that could (or to the main thread), and a
// summary that cannot be made whole is written short.
//
// The report folder keeps a list of the reports the tool wrote there
// (.kdsreport.manifest: each report's path, size, modification time and file
// number), so that --remove-stale removes the reports of earlier runs that
// this run did not write again, and never a file the tool did not write or
// that changed since.
#include "fleet.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(_WIN32)
#include <io.h>
#else
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "image_file.h"
#include "utf8.h"
#include "kds_db.h"
#include "kdsprint.h"
#include "noise.h"
#include "options.h"
#include "report_target.h"
#include "unified.h"
#include "words.h"

namespace fs = std::filesystem;

namespace kdsreport {

namespace {

// The version of the JSON summary's layout (docs/schemas/summary.schema.json).
constexpr int SUMMARY_SCHEMA_VERSION = 1;

enum class Outcome { NOT_DONE, WRITTEN, CHANGED, UNCHANGED, ONLY_IN_A, ONLY_IN_B, FAILED };

const char *outcome_name(Outcome outcome) {
  switch (outcome) {
  case Outcome::NOT_DONE: return "not done";
  case Outcome::WRITTEN: return "written";
  case Outcome::CHANGED: return "changed";
  case Outcome::UNCHANGED: return "unchanged";
  case Outcome::ONLY_IN_A: return "only in A";
  case Outcome::ONLY_IN_B: return "only in B";
  case Outcome::FAILED: return "failed";
  }
  return "";
}

// One image, or one pair, and what became of it.
struct Item {
  std::string name;       // what the summary shows, and its order
  std::string image_a;    // the image (print), the image of folder A (delta)
  std::string image_b;    // the image of folder B; "" for print
  std::string report;     // where its report goes
  std::string report_rel; // the same inside the report folder ("" for a single report)
  Outcome outcome = Outcome::NOT_DONE;
  long changes = 0; // pairs: the places where the images differ
  long ignored = 0; // pairs: the places that noise rules ignore
  std::string error;
  bool written = false;       // its report was written
  bool write_failed = false;  // the report could not be written (the images could be read)
  bool out_of_memory = false; // the error is running out of memory
};

// How a run is made: a folder of reports, or one report with its summary.
struct RunShape {
  bool pairs = false;
  bool single = false; // one report, written also when a pair does not differ
  bool noise = false;  // pairs under noise rules: the summary counts what they ignored
};

bool has_rules(const ReportRecipe &recipe) {
  return recipe.noise != nullptr && !recipe.noise->empty();
}

// ---- signals ----------------------------------------------------------------

// Written by the handler, read by the workers and the main thread.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void note_signal(int sig) {
  const int saved = errno;
  g_signal.store(sig, std::memory_order_relaxed);
  errno = saved;
}

int stop_signal() { return g_signal.load(std::memory_order_relaxed); }

const int STOP_SIGNALS[] = {SIGINT, SIGTERM
#if !defined(_WIN32)
                            ,
                            SIGHUP
#endif
};

void block_stop_signals(bool block);

// Catches the stop signals (those the parent left ignored stay ignored). A
// stop signal that came before, while the parent had them blocked, is then
// taken.
void catch_stop_signals() {
  for (int sig : STOP_SIGNALS) {
#if defined(_WIN32)
    std::signal(sig, note_signal);
#else
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = note_signal;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
#endif
  }
  block_stop_signals(false);
}

// Blocks (true) or unblocks the stop signals in the calling thread: threads
// started while they are blocked never receive them.
void block_stop_signals(bool block) {
#if !defined(_WIN32)
  sigset_t set;
  sigemptyset(&set);
  for (int sig : STOP_SIGNALS) sigaddset(&set, sig);
  pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
#else
  (void)block;
#endif
}

// Ends the process by the signal that stopped the run, as if it had not been
// caught (a shell sees 128 + its number).
[[noreturn]] void die_of(int sig) {
  std::fflush(stdout);
  std::signal(sig, SIG_DFL);
#if !defined(_WIN32)
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#endif
  std::raise(sig);
  std::_Exit(128 + sig);
}

// ---- standard error: messages and the progress line -------------------------

bool stderr_is_terminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

std::mutex g_stderr;
bool g_progress_shown = false; // a progress line stands on the terminal

void write_stderr(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Tells one item's failure on a line of its own, under the progress line:
// "kdsreport: " and the parts, made printable. Allocates nothing, so that
// running out of memory is told too.
void tell_failure(std::string_view first, std::string_view second = {}) {
  std::lock_guard<std::mutex> lock(g_stderr);
  if (g_progress_shown) std::fputs("\r\x1b[K", stderr);
  g_progress_shown = false;
  std::fputs("kdsreport: ", stderr);
  for (std::string_view part : {first, second})
    for (char c : part) std::fputc(kds::texts::message_char(c), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string minutes_and_seconds(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

void show_progress(std::size_t done, std::size_t total, double seconds, const char *what) {
  std::string line =
      "\rkdsreport: " + std::to_string(done) + "/" + std::to_string(total) + " " + what;
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    line += ", " + std::to_string(static_cast<long>(rate + 0.5)) + "/s, " +
            minutes_and_seconds(static_cast<double>(total - done) / rate) + " left";
  }
  line += "\x1b[K";
  std::lock_guard<std::mutex> lock(g_stderr);
  g_progress_shown = true;
  write_stderr(line);
}

void clear_progress() {
  std::lock_guard<std::mutex> lock(g_stderr);
  if (g_progress_shown) write_stderr("\r\x1b[K");
  g_progress_shown = false;
}

// ---- one report -------------------------------------------------------------

struct ImageDeleter {
  void operator()(kds_image *image) const { kds_image_free(image); }
};
using ImagePtr = std::unique_ptr<kds_image, ImageDeleter>;

// A worker's memory, kept from one item to the next.
struct Buffers {
  std::string a, b;
  std::string report;           // a difference report, made before it is known to differ
  ReportBatch *batch = nullptr; // where complete reports wait to be put in place
};

ImagePtr load(const std::string &path, std::string &buffer, Item &item) {
  char error[1024] = "";
  ImagePtr image(path == "-" ? load_image_file(path, error, sizeof error)
                             : load_image_buffered(path, buffer, error, sizeof error));
  if (!image) item.error = error;
  return image;
}

// Writes a report as a single report is written: a temporary file in the
// report's folder, renamed over the report once it is complete and flushed to
// the disk with the batch's other reports.
bool write_report(Item &item, void *shown, const ReportRecipe &recipe, ReportBatch &batch,
                  const std::function<int(const kds::ReportOutput &)> &print,
                  const std::function<void(std::string &)> &finish = nullptr) {
  // A subfolder of the report folder mirrors the image's; a single report's
  // folder must exist, as without --summary.
  if (!item.report_rel.empty()) {
    std::error_code ec;
    const fs::path folder = fs::path(item.report).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
  }
  ReportTarget target(item.report, &batch);
  std::string error;
  const int result = print_with_words(*recipe.words, target.output(), shown, print, error, finish);
  if (error.empty()) target.finish(result == 1, error);
  if (!error.empty()) {
    item.error = error;
    item.write_failed = true;
    return false;
  }
  item.written = true;
  return true;
}

void print_one(Item &item, Buffers &buffers, const ReportRecipe &recipe) {
  ImagePtr image = load(item.image_a, buffers.a, item);
  if (!image) return;
  kds_image *a = image.get();
  if (write_report(item, a, recipe, *buffers.batch, [&](const kds::ReportOutput &to) {
        return kds::print_report(recipe.mode, a, to);
      }))
    item.outcome = Outcome::WRITTEN;
}

void compare_one(Item &item, Buffers &buffers, const ReportRecipe &recipe, bool single) {
  ImagePtr image_a = load(item.image_a, buffers.a, item);
  if (!image_a) return;
  ImagePtr image_b = load(item.image_b, buffers.b, item);
  if (!image_b) return;
  kds_image *a = image_a.get(), *b = image_b.get();
  const char *name_b = recipe.current ? nullptr : item.image_b.c_str();
  // The title shows the file names in the code page of the report.
  const std::string title_a = title_name(item.image_a, b);
  const std::string title_b = recipe.current ? title_a : title_name(item.image_b, b);
  // One walk makes the difference report in memory and counts the places
  // where the images differ; only a pair that differs has it written.
  std::string &bytes = buffers.report;
  bytes.clear();
  const kds::ReportOutput in_memory{nullptr, keep_in_memory, &bytes};
  long changes = 0;
  errno = 0;
  const int made = recipe.unified
                       ? print_unified_delta(recipe.mode, a, b, item.image_a.c_str(), name_b,
                                             in_memory, recipe.colour, title_a.c_str(),
                                             title_b.c_str(), &changes, recipe.noise, &item.ignored)
                       : print_difference_report(recipe.mode, a, b, item.image_a.c_str(), name_b,
                                                 in_memory, title_a.c_str(), title_b.c_str(),
                                                 &changes, recipe.noise, &item.ignored);
  if (made != 1) {
    item.error = "cannot compare " + item.image_a + " with " + item.image_b + ": " +
                 (errno != 0 ? std::strerror(errno) : "out of memory");
    return;
  }
  item.changes = changes;
  if (changes == 0 && !single) {
    item.outcome = Outcome::UNCHANGED;
    return;
  }
  auto print = [&](const kds::ReportOutput &to) {
    return write_report_bytes(to, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())
               ? 1
               : 0;
  };
  // The plain difference report is coloured once it is complete.
  std::function<void(std::string &)> finish;
  if (recipe.colour && !recipe.unified) finish = colour_difference_report;
  if (write_report(item, b, recipe, *buffers.batch, print, finish))
    item.outcome = changes > 0 ? Outcome::CHANGED : Outcome::UNCHANGED;
}

// Makes one item's report; whatever goes wrong is the item's failure.
void make_one(Item &item, Buffers &buffers, const ReportRecipe &recipe, RunShape shape) {
  try {
    if (shape.pairs)
      compare_one(item, buffers, recipe, shape.single);
    else
      print_one(item, buffers, recipe);
  } catch (const std::bad_alloc &) { item.out_of_memory = true; } catch (const std::exception &e) {
    // The message may not fit in the memory that is left.
    try {
      item.error = e.what();
    } catch (const std::bad_alloc &) { item.out_of_memory = true; }
  }
  if (item.out_of_memory) {
    // What the buffers held may be what used the memory up.
    std::string().swap(buffers.a);
    std::string().swap(buffers.b);
    std::string().swap(buffers.report);
    tell_failure(item.name, ": out of memory");
    item.outcome = Outcome::FAILED;
  } else if (!item.error.empty()) {
    item.outcome = Outcome::FAILED;
    tell_failure(item.error);
  }
}

// ---- the run ----------------------------------------------------------------

unsigned core_count() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

// Keeps the memory a worker freed for its next image. The C library would
// otherwise hand each image's large blocks back to the system (unmapped, or
// its pages dropped) and the next image would fault in fresh pages, which on
// a virtual machine cost more than the report itself. What stays is at most
// each thread's largest image.
void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

struct RunResult {
  double seconds = 0;
  int signal = 0; // the signal that stopped the run, or 0
};

// Works through the items that still need work, on the threads the options
// ask for, with progress on standard error.
RunResult run_items(std::vector<Item> &items, const ReportRecipe &recipe,
                    const FleetOptions &options, RunShape shape) {
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<Item *> work;
  work.reserve(items.size());
  for (Item &item : items)
    if (item.outcome == Outcome::NOT_DONE) work.push_back(&item);

  std::atomic<std::size_t> next{0}, done{0};
  ReportBatch batch(std::time(nullptr));
  auto worker = [&]() noexcept {
    Buffers buffers;
    buffers.batch = &batch;
    for (;;) {
      if (stop_signal() != 0) break;
      const std::size_t k = next.fetch_add(1);
      if (k >= work.size()) break;
      make_one(*work[k], buffers, recipe, shape);
      done.fetch_add(1);
    }
  };

  const bool progress =
      options.progress == "always" || (options.progress == "auto" && stderr_is_terminal());
  unsigned threads = options.jobs > 0 ? options.jobs : core_count();
  threads =
      static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(work.size(), 1)));

  keep_freed_memory();
  block_stop_signals(true);
  // From here to the joins nothing may throw: a thread that is not joined
  // would end the process.
  std::vector<std::thread> pool;
  const char *why_fewer = nullptr;
  try {
    pool.reserve(threads);
    for (unsigned k = 0; k < threads; ++k) pool.emplace_back(worker);
  } catch (const std::system_error &e) {
    why_fewer = std::strerror(e.code().value());
  } catch (const std::bad_alloc &) { why_fewer = "out of memory"; }
  block_stop_signals(false);
  if (why_fewer != nullptr) {
    // The work goes on with the threads that started, or on this one.
    char line[160];
    std::snprintf(line, sizeof line, "cannot start %u threads (%s): working with %zu", threads,
                  why_fewer, std::max<std::size_t>(pool.size(), 1));
    tell_failure(line);
    if (pool.empty()) worker();
  }

  const char *what = shape.pairs ? "pairs" : "images";
  // Progress is the first thing to give up when memory runs short.
  if (progress && !pool.empty()) {
    try {
      while (done.load() < work.size() && stop_signal() == 0) {
        show_progress(done.load(), work.size(), elapsed(), what);
        for (int k = 0; k < 5 && done.load() < work.size() && stop_signal() == 0; ++k)
          std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    } catch (const std::bad_alloc &) {}
  }
  for (std::thread &t : pool) t.join();
  // The reports go in place only once they are all on the disk.
  batch.finish();
  for (const auto &[report, error] : batch.failures()) {
    for (Item *item : work) {
      if (item->report != report) continue;
      item->outcome = Outcome::FAILED;
      item->written = false;
      item->write_failed = true;
      try {
        item->error = error;
      } catch (const std::bad_alloc &) { item->out_of_memory = true; }
      tell_failure(error);
    }
  }
  if (progress) {
    try {
      show_progress(done.load(), work.size(), elapsed(), what);
    } catch (const std::bad_alloc &) {}
    clear_progress();
  }
  return {elapsed(), stop_signal()};
}

// ---- the summary ------------------------------------------------------------

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// Whether text is UTF-8 (a name that is not gets its bytes beside it in JSON).
bool is_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t n = kds::texts::decode_utf8(text.substr(pos), code_point);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

// A JSON string: what is not UTF-8 reads as U+FFFD, control characters
// are escaped.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      char32_t code_point = 0;
      const std::size_t n = kds::texts::decode_utf8(text.substr(pos), code_point);
      out += n == 0 ? std::string_view("\xEF\xBF\xBD") : text.substr(pos, n);
      pos += n == 0 ? 1 : n;
      continue;
    }
    ++pos;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The members of one JSON object, written as the summary lays them out (two
// blanks per level). Made by hand, not by a JSON library: a document that
// cannot be finished for want of memory must be dropped without allocating.
class JsonObject {
public:
  explicit JsonObject(int level) : indent_(static_cast<std::size_t>(level) * 2 + 2, ' ') {}
  void raw(std::string_view key, std::string_view value) {
    text_ += text_.empty() ? "{\n" : ",\n";
    text_ += indent_;
    text_ += json_string(key);
    text_ += ": ";
    text_ += value;
  }
  void text(std::string_view key, std::string_view value) { raw(key, json_string(value)); }
  void number(std::string_view key, long value) { raw(key, std::to_string(value)); }
  // A path: as text, and when it is not UTF-8 (the text then shows U+FFFD
  // for what is not) also every byte as two hex digits under KEY_hex, so
  // that a script can name the file.
  void path(const std::string &key, const std::string &value) {
    text(key, value);
    if (is_utf8(value)) return;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : value) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    text(key + "_hex", hex);
  }
  std::string done() {
    text_ += "\n";
    text_.append(indent_.size() - 2, ' ');
    return std::move(text_) + "}";
  }

private:
  std::string indent_, text_;
};

// A JSON array of objects at a level.
std::string json_array(const std::vector<std::string> &objects, int level) {
  if (objects.empty()) return "[]";
  const std::string indent(static_cast<std::size_t>(level) * 2 + 2, ' ');
  std::string out = "[";
  for (std::size_t k = 0; k < objects.size(); ++k)
    out += (k == 0 ? "\n" : ",\n") + indent + objects[k];
  return out + "\n" + std::string(indent.size() - 2, ' ') + "]";
}

// The counts of the run, by outcome.
struct Counts {
  long by_outcome[7] = {};
  long written = 0;
  long &operator[](Outcome outcome) { return by_outcome[static_cast<int>(outcome)]; }
};

Counts count_items(const std::vector<Item> &items) {
  Counts count;
  for (const Item &item : items) {
    count[item.outcome]++;
    if (item.written) count.written++;
  }
  return count;
}

double rounded_seconds(double seconds) {
  return static_cast<double>(static_cast<long>(seconds * 1000 + 0.5)) / 1000;
}

// What the summary tells besides the items.
struct Epilogue {
  std::vector<std::string> removed; // stale reports removed
  std::string error;                // the run was refused, or stopped early
};

// With noise rules: the differences they ignored, in all pairs.
long ignored_in(const std::vector<Item> &items) {
  long ignored = 0;
  for (const Item &item : items) ignored += item.ignored;
  return ignored;
}

std::string json_summary(const std::vector<Item> &items, RunShape shape, const RunResult &run,
                         Counts &count, const Epilogue &end) {
  const bool pairs = shape.pairs;
  JsonObject root(0);
  root.number("schema_version", SUMMARY_SCHEMA_VERSION);
  root.text("command", pairs ? "delta" : "print");
  std::vector<std::string> list;
  list.reserve(items.size());
  for (const Item &item : items) {
    JsonObject entry(2);
    entry.path("name", item.name);
    entry.text("outcome", outcome_name(item.outcome));
    if (!item.image_a.empty()) entry.path(pairs ? "image_a" : "image", item.image_a);
    if (!item.image_b.empty()) entry.path("image_b", item.image_b);
    if (item.written) entry.path("report", item.report);
    if (item.outcome == Outcome::CHANGED || item.outcome == Outcome::UNCHANGED)
      entry.number("changed_lines", item.changes);
    if (shape.noise && (item.outcome == Outcome::CHANGED || item.outcome == Outcome::UNCHANGED))
      entry.number("ignored_lines", item.ignored);
    if (item.outcome == Outcome::FAILED)
      entry.text("error", item.out_of_memory ? item.name + ": out of memory" : item.error);
    list.push_back(entry.done());
  }
  root.raw(pairs ? "pairs" : "images", json_array(list, 1));
  JsonObject totals(1);
  totals.number("written", count.written);
  if (pairs) {
    totals.number("changed", count[Outcome::CHANGED]);
    totals.number("unchanged", count[Outcome::UNCHANGED]);
    totals.number("only_in_a", count[Outcome::ONLY_IN_A]);
    totals.number("only_in_b", count[Outcome::ONLY_IN_B]);
    if (shape.noise) totals.number("ignored", ignored_in(items));
  }
  totals.number("failed", count[Outcome::FAILED]);
  totals.number("not_done", count[Outcome::NOT_DONE]);
  root.raw("totals", totals.done());
  if (!end.removed.empty()) {
    std::vector<std::string> removed;
    for (const std::string &path : end.removed) {
      JsonObject entry(2);
      entry.path("report", path);
      removed.push_back(entry.done());
    }
    root.raw("removed", json_array(removed, 1));
  }
  if (!end.error.empty()) root.text("error", end.error);
  root.raw("interrupted", run.signal != 0 ? "true" : "false");
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", rounded_seconds(run.seconds));
  root.raw("seconds", seconds);
  return root.done() + "\n";
}

std::string text_summary(const std::vector<Item> &items, RunShape shape, const RunResult &run,
                         Counts &count, const Epilogue &end) {
  const bool pairs = shape.pairs;
  std::string text;
  for (const Item &item : items) {
    switch (item.outcome) {
    case Outcome::CHANGED:
      text += "Changed: " + printable(item.name) + " (" + std::to_string(item.changes) +
              (item.changes == 1 ? " line" : " lines") + "): " + printable(item.report) + "\n";
      break;
    case Outcome::ONLY_IN_A: text += "Only in A: " + printable(item.name) + "\n"; break;
    case Outcome::ONLY_IN_B: text += "Only in B: " + printable(item.name) + "\n"; break;
    case Outcome::FAILED: text += "Failed: " + printable(item.name) + "\n"; break;
    default: break;
    }
  }
  for (const std::string &path : end.removed)
    text += "Removed: " + printable(path) + " (a report of an earlier run)\n";
  const long n = static_cast<long>(items.size()) -
                 (pairs ? count[Outcome::ONLY_IN_A] + count[Outcome::ONLY_IN_B] : 0);
  text += std::to_string(n);
  text += pairs ? (n == 1 ? " pair: " : " pairs: ") : (n == 1 ? " image: " : " images: ");
  if (pairs)
    text += std::to_string(count[Outcome::CHANGED]) + " changed, " +
            std::to_string(count[Outcome::UNCHANGED]) + " unchanged, " +
            std::to_string(count[Outcome::ONLY_IN_A]) + " only in A, " +
            std::to_string(count[Outcome::ONLY_IN_B]) + " only in B, ";
  text += std::to_string(count[Outcome::FAILED]) + " failed";
  if (shape.noise) {
    const long ignored = ignored_in(items);
    text += ", " + std::to_string(ignored) + (ignored == 1 ? " difference" : " differences") +
            " ignored";
  }
  if (run.signal != 0)
    text += ", " + std::to_string(count[Outcome::NOT_DONE]) + " not done (interrupted)";
  text += "; " + std::to_string(count.written) + (count.written == 1 ? " report" : " reports") +
          " written in " + seconds_text(run.seconds) + "\n";
  return text;
}

// The summary when there is no memory to make it whole: the totals only,
// made without allocating.
bool write_short_summary(RunShape shape, const RunResult &run, Counts &count,
                         const FleetOptions &options) {
  char text[1024];
  if (options.summary == "json") {
    char pair_counts[256] = "";
    if (shape.pairs)
      std::snprintf(pair_counts, sizeof pair_counts,
                    "    \"changed\": %ld,\n    \"unchanged\": %ld,\n    \"only_in_a\": %ld,\n"
                    "    \"only_in_b\": %ld,\n",
                    count[Outcome::CHANGED], count[Outcome::UNCHANGED], count[Outcome::ONLY_IN_A],
                    count[Outcome::ONLY_IN_B]);
    std::snprintf(
        text, sizeof text,
        "{\n  \"schema_version\": %d,\n  \"command\": \"%s\",\n  \"%s\": [],\n  \"totals\": {\n"
        "    \"written\": %ld,\n%s    \"failed\": %ld,\n    \"not_done\": %ld\n  },\n"
        "  \"error\": \"out of memory: the summary lists no items\",\n"
        "  \"interrupted\": %s,\n  \"seconds\": %.3f\n}\n",
        SUMMARY_SCHEMA_VERSION, shape.pairs ? "delta" : "print", shape.pairs ? "pairs" : "images",
        count.written, pair_counts, count[Outcome::FAILED], count[Outcome::NOT_DONE],
        run.signal != 0 ? "true" : "false", rounded_seconds(run.seconds));
  } else {
    std::snprintf(text, sizeof text,
                  "out of memory: the summary lists no items; %ld failed, %ld not done; "
                  "%ld reports written in %.2f s\n",
                  count[Outcome::FAILED], count[Outcome::NOT_DONE], count.written, run.seconds);
  }
  return write_stdout(text, std::strlen(text)) == 0;
}

enum class Summary { written, not_written, short_of_memory };

// Writes the summary on standard output (a failure is told on standard
// error).
Summary write_summary(const std::vector<Item> &items, RunShape shape, const RunResult &run,
                      const FleetOptions &options, const Epilogue &end = {}) {
  Counts count = count_items(items);
  try {
    const std::string text = options.summary == "json"
                                 ? json_summary(items, shape, run, count, end)
                                 : text_summary(items, shape, run, count, end);
    return write_out(text, "the summary") ? Summary::written : Summary::not_written;
  } catch (const std::bad_alloc &) {
    tell("out of memory while making the summary");
    return write_short_summary(shape, run, count, options) ? Summary::short_of_memory
                                                           : Summary::not_written;
  }
}

// ---- before the run: names, clashes, folders ---------------------------------

std::string g_refusal; // what refuse() told last

bool refuse(const std::string &message) {
  tell(message);
  g_refusal = printable(message);
  return false;
}

// Refuses two items that would write the same report, and a report that is
// one of the inputs (same device and inode).
bool check_reports(std::vector<Item> &items, const std::vector<std::string> &inputs) {
  std::map<std::string, const Item *> by_report;
  for (const Item &item : items) {
    if (item.report.empty()) continue;
    auto [it, fresh] = by_report.emplace(item.report, &item);
    if (!fresh)
      return refuse(it->second->name + " and " + item.name + " would both be reported as " +
                    item.report + " (the name of a report is the image's without .json and .kds)");
  }
#if !defined(_WIN32)
  std::set<std::pair<dev_t, ino_t>> input_files;
  for (const std::string &path : inputs) {
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) input_files.insert({st.st_dev, st.st_ino});
  }
  for (const Item &item : items) {
    struct stat st {};
    if (item.report.empty() || ::stat(item.report.c_str(), &st) != 0) continue;
    if (input_files.count({st.st_dev, st.st_ino}) != 0)
      return refuse("the report " + item.report +
                    " is the same file as an input; it would be overwritten");
  }
#else
  (void)inputs;
#endif
  return true;
}

// Makes the folder of the reports (its parent must exist).
bool make_folder(const std::string &folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (fs::exists(fs::symlink_status(folder, ec)))
    return refuse(folder + " is not a folder: several reports need -o FOLDER");
  if (!fs::create_directory(folder, ec) && ec)
    return refuse("cannot make the folder " + folder + ": " + ec.message());
  return true;
}

// The path of a report inside the report folder: the image's subfolder,
// then its report name. Paths are joined with '/', which Windows takes too,
// so that a report, its title and the summary name a file the same way on
// every system.
std::string report_inside(const fs::path &relative) {
  return (relative.parent_path() / report_name(relative.filename().string())).generic_string();
}

std::string joined(const std::string &folder, const std::string &relative) {
  return (fs::path(folder) / relative).generic_string();
}

// ---- walking folders ----------------------------------------------------------

// Whether a shell pattern's element at pattern[p] matches c; `length` gets
// the element's length. '?' is any character but '/', [set] one of a set
// ([a-z] ranges, [!set] none of it), '\' takes the next character as it is.
bool element_matches(std::string_view pattern, std::size_t p, char c, std::size_t &length) {
  const char first = pattern[p];
  if (first == '?') {
    length = 1;
    return c != '/';
  }
  if (first == '\\' && p + 1 < pattern.size()) {
    length = 2;
    return pattern[p + 1] == c;
  }
  if (first == '[') {
    std::size_t q = p + 1;
    const bool negated = q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^');
    if (negated) ++q;
    bool found = false;
    const std::size_t set_start = q;
    for (; q < pattern.size() && (pattern[q] != ']' || q == set_start); ++q) {
      const char low = pattern[q];
      if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
        const auto u = static_cast<unsigned char>(c);
        if (static_cast<unsigned char>(low) <= u && u <= static_cast<unsigned char>(pattern[q + 2]))
          found = true;
        q += 2;
      } else if (low == c) {
        found = true;
      }
    }
    if (q < pattern.size()) { // the set is closed
      length = q + 1 - p;
      return c != '/' && found != negated;
    }
    // A '[' without its ']' is itself.
  }
  length = 1;
  return first == c;
}

// Whether text matches a shell pattern: '*' is any run of characters but
// '/', and the elements of element_matches.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    std::size_t length = 0;
    if (p < pattern.size() && element_matches(pattern, p, text[t], length)) {
      p += length;
      ++t;
      continue;
    }
    // Backtrack: the last '*' takes one character more (never a '/').
    if (star_p != std::string_view::npos && text[star_t] != '/') {
      p = star_p;
      t = ++star_t;
      continue;
    }
    return false;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// What a folder walk takes: every file that is not hidden (its name or that
// of a folder on its way begins with '.'), is a regular file (or a link to
// one), and matches one of the --include patterns (all when there are none);
// the report folder is passed over wherever it lies.
struct WalkRules {
  const std::vector<std::string> *include = nullptr;
  std::string output; // the report folder
  bool output_exists = false;
#if !defined(_WIN32)
  dev_t output_dev = 0;
  ino_t output_ino = 0;
#endif

  WalkRules(const std::vector<std::string> &patterns, const std::string &folder)
      : include(&patterns), output(folder) {
#if !defined(_WIN32)
    struct stat st {};
    output_exists = !folder.empty() && ::stat(folder.c_str(), &st) == 0;
    output_dev = st.st_dev;
    output_ino = st.st_ino;
#else
    std::error_code ec;
    output_exists = !folder.empty() && fs::is_directory(folder, ec);
#endif
  }

  bool is_output(const fs::path &folder) const {
    if (!output_exists) return false;
#if !defined(_WIN32)
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && st.st_dev == output_dev && st.st_ino == output_ino;
#else
    std::error_code ec;
    return fs::equivalent(folder, output, ec);
#endif
  }

  // A pattern with a '/' is matched against the path inside the folder,
  // others against the file name.
  bool includes(const std::string &name, const std::string &relative) const {
    if (include->empty()) return true;
    for (const std::string &pattern : *include)
      if (glob_match(pattern, pattern.find('/') != std::string::npos ? relative : name))
        return true;
    return false;
  }
};

enum class Listed { ok, refused, interrupted };

// The images of a folder and its subfolders, as paths relative to it, sorted.
Listed list_images(const std::string &folder, const WalkRules &rules,
                   std::vector<std::string> &names) {
  const std::size_t first = names.size();
  std::vector<std::string> pending{""};
  if (rules.is_output(folder)) pending.clear();
  while (!pending.empty()) {
    const std::string relative = std::move(pending.back());
    pending.pop_back();
    const fs::path here = relative.empty() ? fs::path(folder) : fs::path(folder) / relative;
    std::error_code ec;
    fs::directory_iterator it(here, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (stop_signal() != 0) return Listed::interrupted;
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      const std::string path = relative.empty() ? name : relative + "/" + name;
      std::error_code type_ec;
      // The type comes with the folder's listing; only a link needs a look.
      fs::file_status status = it->symlink_status(type_ec);
      const bool link = fs::is_symlink(status);
      if (link) status = it->status(type_ec);
      if (fs::is_directory(status)) {
        // Links to folders are not followed (no loops); the report folder is
        // never read.
        if (!link && !rules.is_output(it->path())) pending.push_back(path);
      } else if (fs::is_regular_file(status) && rules.includes(name, path)) {
        names.push_back(path);
      }
    }
    if (ec) {
      refuse("cannot read the folder " + here.generic_string() + ": " + ec.message());
      return Listed::refused;
    }
  }
  std::sort(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
  return Listed::ok;
}

// ---- the list of reports a folder holds ---------------------------------------

const char *const MANIFEST = ".kdsreport.manifest";
const char *const MANIFEST_FIRST_LINE = "kdsreport reports 1";

// What a report file was when the tool wrote it: a file whose size,
// modification time or file number differ is not that report any more.
struct FileId {
  unsigned long long size = 0, inode = 0;
  long long mtime = 0; // nanoseconds
  bool operator==(const FileId &) const = default;
};

bool file_id(const std::string &path, FileId &id) {
#if !defined(_WIN32)
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id.size = static_cast<unsigned long long>(st.st_size);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  id.mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
#else
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  id.size = fs::file_size(path, ec);
  if (ec) return false;
  id.mtime = static_cast<long long>(fs::last_write_time(path, ec).time_since_epoch().count());
  return !ec;
#endif
}

// A path in the list: blanks, control bytes and '%' as %XX.
std::string escaped(const std::string &path) {
  std::string out;
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool unescaped(const std::string &text, std::string &path) {
  path.clear();
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '%') {
      path += text[k];
      continue;
    }
    if (k + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[k + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[k + 2])))
      return false;
    path += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
    k += 2;
  }
  return true;
}

// A path the list may name: inside the folder, no way out of it.
bool safe_inside(const std::string &relative) {
  const fs::path path(relative);
  if (relative.empty() || path.is_absolute() || path.has_root_name()) return false;
  for (const fs::path &part : path)
    if (part == ".." || part == ".") return false;
  return true;
}

using Manifest = std::map<std::string, FileId>; // path inside the folder -> the file written

// The list the folder holds (empty when it has none or cannot be read).
Manifest read_manifest(const std::string &folder) {
  Manifest list;
  std::FILE *file = std::fopen(joined(folder, MANIFEST).c_str(), "rb");
  if (file == nullptr) return list;
  std::string text;
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
  std::fclose(file);
  std::size_t pos = text.find('\n');
  if (pos == std::string::npos || text.compare(0, pos, MANIFEST_FIRST_LINE) != 0) return list;
  for (++pos; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break; // a line cut short is not taken
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    FileId id;
    char path_text[4096];
    if (std::sscanf(line.c_str(), "%llu %llu %lld %4095s", &id.size, &id.inode, &id.mtime,
                    path_text) != 4)
      continue;
    std::string path;
    if (unescaped(path_text, path) && safe_inside(path)) list[path] = id;
  }
  return list;
}

bool write_manifest(const std::string &folder, const Manifest &list) {
  std::string text = std::string(MANIFEST_FIRST_LINE) + "\n";
  for (const auto &[path, id] : list)
    text += std::to_string(id.size) + " " + std::to_string(id.inode) + " " +
            std::to_string(id.mtime) + " " + escaped(path) + "\n";
  const std::string target = joined(folder, MANIFEST);
  const std::string temporary = target + ".new";
  std::FILE *file = std::fopen(temporary.c_str(), "wb");
  bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr) ok = std::fclose(file) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(temporary, target, ec);
  if (!ok || ec) {
    const int err = ec ? ec.value() : errno;
    fs::remove(temporary, ec);
    tell("cannot write the list of reports " + target + ": " + std::strerror(err));
    return false;
  }
  return true;
}

// Keeps the folder's list of reports: the reports this run wrote, and those
// of earlier runs that are still as the tool wrote them. With --remove-stale
// (and a run that was not interrupted) those of earlier runs that this run
// did not write again are removed (named in `removed`). False when the list
// or a removal failed (told).
bool keep_manifest(const std::string &folder, const std::vector<Item> &items, bool remove_stale,
                   bool interrupted, std::vector<std::string> &removed) {
  const Manifest before = read_manifest(folder);
  Manifest now;
  for (const Item &item : items) {
    FileId id;
    if (item.written && !item.report_rel.empty() && file_id(item.report, id))
      now[item.report_rel] = id;
  }
  bool ok = true;
  for (const auto &[path, id] : before) {
    if (now.count(path) != 0) continue;
    const std::string report = joined(folder, path);
    FileId current;
    if (!file_id(report, current) || !(current == id)) continue; // not the tool's any more
    if (remove_stale && !interrupted) {
      std::error_code ec;
      if (fs::remove(report, ec)) {
        removed.push_back(report);
        continue;
      }
      tell("cannot remove " + report + ", a report of an earlier run: " + ec.message());
      ok = false;
    }
    now[path] = id;
  }
  // A folder that never had a list and gets no report gets no list.
  if (now.empty() && before.empty() && !fs::exists(joined(folder, MANIFEST))) return ok;
  return write_manifest(folder, now) && ok;
}

// ---- the end of a run ---------------------------------------------------------

// Writes the summary, then returns the exit status or ends by the signal.
Exit finish(const std::vector<Item> &items, RunShape shape, const RunResult &run,
            const FleetOptions &options, const ReportRecipe &recipe, const Epilogue &end,
            bool kept = true) {
  const Summary summary = write_summary(items, shape, run, options, end);
  if (run.signal != 0) die_of(run.signal);
  bool failed = summary == Summary::short_of_memory, write_failed = false, changed = false;
  for (const Item &item : items) {
    // A single report that cannot be written is told as without --summary.
    if (item.outcome == Outcome::FAILED)
      (shape.single && item.write_failed ? write_failed : failed) = true;
    changed = changed || item.outcome == Outcome::CHANGED;
  }
  // With --exit-code, 1 says a pair differs: what could not be written is
  // trouble (2).
  if (failed) return Exit::bad_input;
  if (write_failed || summary == Summary::not_written || !kept)
    return recipe.exit_code ? Exit::bad_input : Exit::not_written;
  return recipe.exit_code && changed ? Exit::differ : Exit::ok;
}

// A run refused before it began: told, and in the summary under --summary
// json.
Exit refused(RunShape shape, const FleetOptions &options) {
  if (options.summary == "json") {
    Epilogue end;
    end.error = g_refusal;
    write_summary({}, shape, RunResult{}, options, end);
  }
  return Exit::bad_input;
}

// A run stopped by a signal before its work began.
Exit stopped_early(std::vector<Item> &items, RunShape shape, const FleetOptions &options,
                   const ReportRecipe &recipe) {
  for (Item &item : items)
    if (item.outcome != Outcome::ONLY_IN_A && item.outcome != Outcome::ONLY_IN_B)
      item.outcome = Outcome::NOT_DONE;
  return finish(items, shape, RunResult{0, stop_signal()}, options, recipe, {});
}

// Makes the reports of the listed items, keeps the folder's list of reports
// and ends the run.
Exit run_listed(std::vector<Item> &items, const std::string &folder, RunShape shape,
                const ReportRecipe &recipe, const FleetOptions &options) {
  if (stop_signal() != 0) return stopped_early(items, shape, options, recipe);
  const RunResult run = run_items(items, recipe, options, shape);
  Epilogue end;
  bool kept = true;
  if (!shape.single) {
    try {
      kept = keep_manifest(folder, items, options.remove_stale, run.signal != 0, end.removed);
    } catch (const std::bad_alloc &) {
      tell("out of memory while keeping the list of reports in " + folder);
      kept = false;
    }
  }
  return finish(items, shape, run, options, recipe, end, kept);
}

} // namespace

// ---- the interface ----------------------------------------------------------

const char *const FOLDER_HELP =
    "Folders: a folder given as an image (print) or two folders (delta) are walked with "
    "their subfolders. Hidden files and folders (a name beginning with '.') are passed "
    "over, and so are the report folder wherever it lies and anything that is not a "
    "regular file; --include GLOB (repeatable; * ? [set]) takes only the files whose name "
    "matches (a GLOB with '/' is matched against the path inside the folder). Files named "
    "on the command line are always taken. delta pairs the files of the two folders by their "
    "path inside them. A report keeps the image's subfolder: east/site.kds.json gives "
    "FOLDER/east/site.txt.\n"
    "The report folder holds .kdsreport.manifest, the list of the reports the tool wrote "
    "there (path, size, time, file number). --remove-stale removes the reports it lists "
    "that this run did not write again, if they are still as the tool wrote them; a file "
    "the list does not name, or that has changed since, is never removed.";

std::string report_name(const std::string &image) {
  std::string name = fs::path(image).filename().string();
  for (const char *suffix : {".json", ".kds"}) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() >= n && name.compare(name.size() - n, n, suffix) == 0)
      name.resize(name.size() - n);
  }
  return name + ".txt";
}

bool wants_report_folder(const std::vector<std::string> &images, const std::string &output) {
  std::error_code ec;
  if (images.size() > 1) return true;
  for (const std::string &image : images)
    if (image != "-" && fs::is_directory(image, ec)) return true;
  if (output == "-" || output.empty()) return false;
  const char last = output.back();
  return last == '/' || (last == '\\' && fs::path::preferred_separator == '\\') ||
         fs::is_directory(output, ec);
}

bool wants_pairs(const std::string &a, const std::string &b) {
  std::error_code ec;
  return fs::is_directory(a, ec) || fs::is_directory(b, ec);
}

void add_fleet_options(CLI::App *command, FleetOptions &options) {
  add_option(command, Opt::jobs, options.jobs)->check(CLI::Range(1u, 1024u));
  add_option_function(command, Opt::summary, [&options](const std::string &value) {
    options.summary = value;
    options.summary_given = true;
  });
  add_option(command, Opt::progress, options.progress);
  // One GLOB per --include, taken as it is (not as a list in brackets).
  add_option(command, Opt::include, options.include)->allow_extra_args(false);
  add_option(command, Opt::remove_stale, options.remove_stale);
  command->footer(FOLDER_HELP);
}

void catch_stop_signals_early() { catch_stop_signals(); }

namespace {

Exit report_folder(const std::vector<std::string> &images, const std::string &folder,
                   const ReportRecipe &recipe, const FleetOptions &options) {
  const RunShape shape{false, false};
  catch_stop_signals();
  if (folder.empty() || folder == "-") {
    refuse(images.size() > 1 ? "several images need -o FOLDER for their reports"
                             : "a folder of images needs -o FOLDER for its reports");
    return refused(shape, options);
  }
  if (std::find(images.begin(), images.end(), "-") != images.end()) {
    refuse("standard input (-) is one image: several images are files");
    return refused(shape, options);
  }
  // Files named on the command line are taken as they are; folders are
  // walked, and their reports keep the subfolders.
  const WalkRules rules(options.include, folder);
  std::vector<Item> items;
  items.reserve(images.size());
  for (const std::string &image : images) {
    std::error_code ec;
    if (!fs::is_directory(image, ec)) {
      Item item;
      item.name = image;
      item.image_a = image;
      item.report_rel = report_name(image);
      item.report = joined(folder, item.report_rel);
      items.push_back(std::move(item));
      continue;
    }
    std::vector<std::string> names;
    const Listed listed = list_images(image, rules, names);
    if (listed == Listed::refused) return refused(shape, options);
    for (const std::string &name : names) {
      Item item;
      item.name = joined(image, name);
      item.image_a = item.name;
      item.report_rel = report_inside(name);
      item.report = joined(folder, item.report_rel);
      items.push_back(std::move(item));
    }
    if (listed == Listed::interrupted) return stopped_early(items, shape, options, recipe);
  }
  std::sort(items.begin(), items.end(),
            [](const Item &x, const Item &y) { return x.report < y.report; });
  std::vector<std::string> inputs;
  inputs.reserve(items.size() + 1);
  for (const Item &item : items) inputs.push_back(item.image_a);
  inputs.push_back(recipe.catalog);
  if (!check_reports(items, inputs) || !make_folder(folder)) return refused(shape, options);
  return run_listed(items, folder, shape, recipe, options);
}

Exit pairs(const std::string &folder_a, const std::string &folder_b, const std::string &folder,
           const ReportRecipe &recipe, const FleetOptions &options) {
  const RunShape shape{true, false, has_rules(recipe)};
  catch_stop_signals();
  std::error_code ec;
  for (const std::string &f : {folder_a, folder_b}) {
    if (!fs::is_directory(f, ec)) {
      refuse(f + ": not a folder; delta compares two images or two folders of images");
      return refused(shape, options);
    }
  }
  if (folder.empty() || folder == "-") {
    refuse("two folders need -o FOLDER for their difference reports");
    return refused(shape, options);
  }
  const WalkRules rules(options.include, folder);
  std::vector<std::string> names_a, names_b;
  for (auto [from, names] : {std::pair{&folder_a, &names_a}, std::pair{&folder_b, &names_b}}) {
    const Listed listed = list_images(*from, rules, *names);
    if (listed == Listed::refused) return refused(shape, options);
    if (listed == Listed::interrupted) {
      std::vector<Item> none;
      return stopped_early(none, shape, options, recipe);
    }
  }

  // Paired by name as diff -r pairs files: one walk over both sorted lists.
  std::vector<Item> items;
  std::vector<std::string> inputs;
  std::size_t i = 0, j = 0;
  while (i < names_a.size() || j < names_b.size()) {
    Item item;
    const bool take_a = j == names_b.size() || (i < names_a.size() && names_a[i] <= names_b[j]);
    const bool take_b = i == names_a.size() || (j < names_b.size() && names_b[j] <= names_a[i]);
    item.name = take_a ? names_a[i] : names_b[j];
    if (take_a) item.image_a = joined(folder_a, names_a[i++]);
    if (take_b) item.image_b = joined(folder_b, names_b[j++]);
    if (!item.image_a.empty()) inputs.push_back(item.image_a);
    if (!item.image_b.empty()) inputs.push_back(item.image_b);
    if (take_a && take_b) {
      item.report_rel = report_inside(item.name);
      item.report = joined(folder, item.report_rel);
    } else {
      item.outcome = take_a ? Outcome::ONLY_IN_A : Outcome::ONLY_IN_B;
    }
    items.push_back(std::move(item));
  }
  inputs.push_back(recipe.catalog);
  if (!check_reports(items, inputs) || !make_folder(folder)) return refused(shape, options);
  return run_listed(items, folder, shape, recipe, options);
}

// Memory ran out while the run was listed and checked: told, and under
// --summary json a summary saying so.
Exit out_of_memory_before_the_run(RunShape shape, const FleetOptions &options) {
  tell("out of memory");
  g_refusal = "out of memory"; // short enough to need no allocation
  return refused(shape, options);
}

} // namespace

Exit run_report_folder(const std::vector<std::string> &images, const std::string &folder,
                       const ReportRecipe &recipe, const FleetOptions &options) {
  try {
    return report_folder(images, folder, recipe, options);
  } catch (const std::bad_alloc &) {
    return out_of_memory_before_the_run(RunShape{false, false}, options);
  }
}

Exit run_pairs(const std::string &folder_a, const std::string &folder_b, const std::string &folder,
               const ReportRecipe &recipe, const FleetOptions &options) {
  try {
    return pairs(folder_a, folder_b, folder, recipe, options);
  } catch (const std::bad_alloc &) {
    return out_of_memory_before_the_run(RunShape{true, false}, options);
  }
}

Exit run_single_with_summary(const std::string &image_a, const std::string &image_b,
                             const std::string &report, const ReportRecipe &recipe,
                             const FleetOptions &options) {
  const RunShape shape{!image_b.empty(), true, !image_b.empty() && has_rules(recipe)};
  catch_stop_signals();
  try {
    if (report.empty() || report == "-") {
      refuse("--summary writes the summary to standard output: the report needs -o REPORT");
      return refused(shape, options);
    }
    std::vector<Item> items(1);
    Item &item = items.front();
    item.name = shape.pairs ? image_b : image_a;
    item.image_a = image_a;
    item.image_b = image_b;
    item.report = report;
    return run_listed(items, "", shape, recipe, options);
  } catch (const std::bad_alloc &) { return out_of_memory_before_the_run(shape, options); }
}

Exit refuse_run(const std::string &command, const std::string &message, const FleetOptions &options,
                bool told) {
  if (told)
    g_refusal = printable(message);
  else
    refuse(message);
  return refused(RunShape{command == "delta", false}, options);
}

void summary_of_bad_command_line(int argc, char **argv, const std::string &message) {
  std::string command;
  bool json = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (command.empty() && (arg == "print" || arg == "delta")) command = arg;
    if (arg == "--summary=json" ||
        (arg == "--summary" && k + 1 < argc && std::string_view(argv[k + 1]) == "json"))
      json = true;
  }
  if (!json || command.empty()) return;
  FleetOptions options;
  options.summary = "json";
  g_refusal = printable(message);
  refused(RunShape{command == "delta", false}, options);
}

} // namespace kdsreport
