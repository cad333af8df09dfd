// Many images in one run (see fleet.h).
//
// The list of work is fixed before the first report: every image with the
// path of its report, sorted by name, so that the summary comes out in the
// same order whatever the number of threads. Workers take the next item from
// a shared counter; each loads its images into buffers of its own and writes
// each report through the same ReportTarget a single report uses. A signal
// (Ctrl-C, SIGTERM, SIGHUP) only sets a flag: the main thread alone receives
// it, the workers finish the report in hand and take no other, and the
// summary says what was done before the process ends by that signal.
#include "fleet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
#include "kds_db.h"
#include "kdsprint.h"
#include "report_target.h"
#include "unified.h"
#include "words.h"

namespace fs = std::filesystem;

namespace kdsreport {

namespace {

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
  std::string name;    // what the summary shows, and its order
  std::string image_a; // the image (print), the image of folder A (delta)
  std::string image_b; // the image of folder B; "" for print
  std::string report;  // where its report goes
  Outcome outcome = Outcome::NOT_DONE;
  long changes = 0; // pairs: the places where the images differ
  std::string error;
};

// ---- signals ----------------------------------------------------------------

volatile std::sig_atomic_t g_signal = 0;

extern "C" void note_signal(int sig) { g_signal = sig; }

const int STOP_SIGNALS[] = {SIGINT, SIGTERM
#if !defined(_WIN32)
                            ,
                            SIGHUP
#endif
};

// Catches the stop signals (those the parent left ignored stay ignored).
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

// Tells one item's failure on a line of its own, under the progress line.
void tell_failure(const std::string &message) {
  std::lock_guard<std::mutex> lock(g_stderr);
  std::string line = g_progress_shown ? "\r\x1b[K" : "";
  line += "kdsreport: " + printable(message) + "\n";
  g_progress_shown = false;
  write_stderr(line);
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
  std::string report; // a difference report, made before it is known to differ
};

ImagePtr load(const std::string &path, std::string &buffer, Item &item) {
  char error[1024] = "";
  ImagePtr image(load_image_buffered(path, buffer, error, sizeof error));
  if (!image) item.error = error;
  return image;
}

// Writes a report as a single report is written: a temporary file in the
// report's folder, renamed over the report when it is complete.
bool write_report(Item &item, void *shown, const ReportRecipe &recipe,
                  const std::function<int(const kds::ReportOutput &)> &print,
                  const std::function<void(std::string &)> &finish = nullptr) {
  std::error_code ec;
  const fs::path folder = fs::path(item.report).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  ReportTarget target(item.report);
  std::string error;
  const int result = print_with_words(*recipe.words, target.output(), shown, print, error, finish);
  if (error.empty()) target.finish(result == 1, error);
  if (!error.empty()) {
    item.error = error;
    return false;
  }
  return true;
}

void print_one(Item &item, Buffers &buffers, const ReportRecipe &recipe) {
  ImagePtr image = load(item.image_a, buffers.a, item);
  if (!image) return;
  kds_image *a = image.get();
  if (write_report(item, a, recipe, [&](const kds::ReportOutput &to) {
        return kds::print_report(recipe.mode, a, to);
      }))
    item.outcome = Outcome::WRITTEN;
}

void compare_one(Item &item, Buffers &buffers, const ReportRecipe &recipe) {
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
  const int made =
      recipe.unified
          ? print_unified_delta(recipe.mode, a, b, item.image_a.c_str(), name_b, in_memory,
                                recipe.colour, title_a.c_str(), title_b.c_str(), &changes)
          : print_difference_report(recipe.mode, a, b, item.image_a.c_str(), name_b, in_memory,
                                    title_a.c_str(), title_b.c_str(), &changes);
  if (made != 1) {
    item.error = "cannot compare " + item.image_a + " with " + item.image_b + ": " +
                 (errno != 0 ? std::strerror(errno) : "out of memory");
    return;
  }
  item.changes = changes;
  if (changes == 0) {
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
  if (write_report(item, b, recipe, print, finish)) item.outcome = Outcome::CHANGED;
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
                    const FleetOptions &options, bool pairs) {
  std::vector<Item *> work;
  for (Item &item : items)
    if (item.outcome == Outcome::NOT_DONE) work.push_back(&item);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  std::atomic<std::size_t> next{0}, done{0};
  auto worker = [&] {
    Buffers buffers;
    for (;;) {
      if (g_signal != 0) break;
      const std::size_t k = next.fetch_add(1);
      if (k >= work.size()) break;
      Item &item = *work[k];
      if (pairs)
        compare_one(item, buffers, recipe);
      else
        print_one(item, buffers, recipe);
      if (!item.error.empty()) {
        item.outcome = Outcome::FAILED;
        tell_failure(item.error);
      }
      done.fetch_add(1);
    }
  };

  const bool progress =
      options.progress == "always" || (options.progress == "auto" && stderr_is_terminal());
  unsigned threads = options.jobs > 0 ? options.jobs : core_count();
  threads =
      static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(work.size(), 1)));

  keep_freed_memory();
  catch_stop_signals();
  block_stop_signals(true);
  std::vector<std::thread> pool;
  for (unsigned k = 0; k < threads; ++k) pool.emplace_back(worker);
  block_stop_signals(false);

  const char *what = pairs ? "pairs" : "images";
  if (progress) {
    while (done.load() < work.size() && g_signal == 0) {
      show_progress(done.load(), work.size(), elapsed(), what);
      for (int k = 0; k < 5 && done.load() < work.size() && g_signal == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }
  for (std::thread &t : pool) t.join();
  if (progress) {
    show_progress(done.load(), work.size(), elapsed(), what);
    clear_progress();
  }
  return {elapsed(), static_cast<int>(g_signal)};
}

// ---- the summary ------------------------------------------------------------

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

Exit write_summary(const std::vector<Item> &items, bool pairs, const RunResult &run,
                   const FleetOptions &options) {
  std::map<Outcome, long> count;
  for (const Item &item : items) count[item.outcome]++;
  const long written = count[Outcome::WRITTEN] + count[Outcome::CHANGED];
  std::string text;
  if (options.summary == "json") {
    nlohmann::ordered_json root;
    root["command"] = pairs ? "delta" : "print";
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Item &item : items) {
      nlohmann::ordered_json entry;
      entry["name"] = item.name;
      entry["outcome"] = outcome_name(item.outcome);
      if (!item.image_a.empty()) entry[pairs ? "image_a" : "image"] = item.image_a;
      if (!item.image_b.empty()) entry["image_b"] = item.image_b;
      if (item.outcome == Outcome::WRITTEN || item.outcome == Outcome::CHANGED)
        entry["report"] = item.report;
      if (item.outcome == Outcome::CHANGED || item.outcome == Outcome::UNCHANGED)
        entry["changed_lines"] = item.changes;
      if (item.outcome == Outcome::FAILED) entry["error"] = item.error;
      list.push_back(std::move(entry));
    }
    root[pairs ? "pairs" : "images"] = std::move(list);
    nlohmann::ordered_json totals;
    totals["written"] = written;
    if (pairs) {
      totals["changed"] = count[Outcome::CHANGED];
      totals["unchanged"] = count[Outcome::UNCHANGED];
      totals["only_in_a"] = count[Outcome::ONLY_IN_A];
      totals["only_in_b"] = count[Outcome::ONLY_IN_B];
    }
    totals["failed"] = count[Outcome::FAILED];
    totals["not_done"] = count[Outcome::NOT_DONE];
    root["totals"] = std::move(totals);
    root["interrupted"] = run.signal != 0;
    root["seconds"] = static_cast<double>(static_cast<long>(run.seconds * 1000 + 0.5)) / 1000;
    text = root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else {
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
    text += std::to_string(items.size() -
                           (pairs ? count[Outcome::ONLY_IN_A] + count[Outcome::ONLY_IN_B] : 0));
    text += pairs ? " pairs: " : " images: ";
    if (pairs)
      text += std::to_string(count[Outcome::CHANGED]) + " changed, " +
              std::to_string(count[Outcome::UNCHANGED]) + " unchanged, " +
              std::to_string(count[Outcome::ONLY_IN_A]) + " only in A, " +
              std::to_string(count[Outcome::ONLY_IN_B]) + " only in B, ";
    text += std::to_string(count[Outcome::FAILED]) + " failed";
    if (run.signal != 0)
      text += ", " + std::to_string(count[Outcome::NOT_DONE]) + " not done (interrupted)";
    text += "; " + std::to_string(written) + (written == 1 ? " report" : " reports") +
            " written in " + seconds_text(run.seconds) + "\n";
  }
  return write_out(text, "the summary") ? Exit::ok : Exit::not_written;
}

// Ends the run: the summary, then the exit status (or the signal).
Exit finish(const std::vector<Item> &items, bool pairs, const RunResult &run,
            const FleetOptions &options, const ReportRecipe &recipe) {
  const Exit summary = write_summary(items, pairs, run, options);
  if (run.signal != 0) die_of(run.signal);
  bool failed = summary != Exit::ok, changed = false;
  for (const Item &item : items) {
    failed = failed || item.outcome == Outcome::FAILED;
    changed = changed || item.outcome == Outcome::CHANGED;
  }
  if (failed) return Exit::bad_input;
  return recipe.exit_code && changed ? Exit::differ : Exit::ok;
}

// ---- before the run: names, clashes, folders ---------------------------------

bool refuse(const std::string &message) {
  tell(message);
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

// Paths are joined with '/', which Windows takes too, so that a report, its
// title and the summary name a file the same way on every system.
std::string in_folder(const std::string &folder, const fs::path &relative) {
  return (fs::path(folder) / relative.parent_path() / report_name(relative.filename().string()))
      .generic_string();
}

// The images of a folder and its subfolders, as paths relative to it.
bool list_images(const std::string &folder, std::vector<std::string> &names) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec))
      names.push_back(fs::relative(it->path(), folder, type_ec).generic_string());
  }
  if (ec) return refuse("cannot read the folder " + folder + ": " + ec.message());
  std::sort(names.begin(), names.end());
  return true;
}

} // namespace

// ---- the interface ----------------------------------------------------------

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
  return images.size() > 1 || (output != "-" && !output.empty() && fs::is_directory(output, ec));
}

bool wants_pairs(const std::string &a, const std::string &b) {
  std::error_code ec;
  return fs::is_directory(a, ec) || fs::is_directory(b, ec);
}

void add_fleet_options(CLI::App *command, FleetOptions &options) {
  command
      ->add_option("--jobs", options.jobs,
                   "With many images: reports made at once (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  command
      ->add_option("--summary", options.summary,
                   "With many images: the summary at the end as text or json")
      ->check(CLI::IsMember({"text", "json"}));
  command
      ->add_option("--progress", options.progress,
                   "With many images: progress on standard error: auto (when it is a terminal), "
                   "always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
}

Exit run_report_folder(const std::vector<std::string> &images, const std::string &folder,
                       const ReportRecipe &recipe, const FleetOptions &options) {
  if (folder.empty() || folder == "-") {
    refuse("several images need -o FOLDER for their reports");
    return Exit::bad_input;
  }
  if (std::find(images.begin(), images.end(), "-") != images.end()) {
    refuse("standard input (-) is one image: several images are files");
    return Exit::bad_input;
  }
  std::vector<Item> items;
  items.reserve(images.size());
  for (const std::string &image : images) {
    Item item;
    item.name = image;
    item.image_a = image;
    item.report = (fs::path(folder) / report_name(image)).generic_string();
    items.push_back(std::move(item));
  }
  std::sort(items.begin(), items.end(),
            [](const Item &x, const Item &y) { return x.report < y.report; });
  std::vector<std::string> inputs = images;
  inputs.push_back(recipe.catalog);
  if (!check_reports(items, inputs) || !make_folder(folder)) return Exit::bad_input;
  const RunResult run = run_items(items, recipe, options, false);
  return finish(items, false, run, options, recipe);
}

Exit run_pairs(const std::string &folder_a, const std::string &folder_b, const std::string &folder,
               const ReportRecipe &recipe, const FleetOptions &options) {
  std::error_code ec;
  for (const std::string &f : {folder_a, folder_b}) {
    if (!fs::is_directory(f, ec)) {
      refuse(f + ": not a folder; delta compares two images or two folders of images");
      return Exit::bad_input;
    }
  }
  if (folder.empty() || folder == "-") {
    refuse("two folders need -o FOLDER for their difference reports");
    return Exit::bad_input;
  }
  std::vector<std::string> names_a, names_b;
  if (!list_images(folder_a, names_a) || !list_images(folder_b, names_b)) return Exit::bad_input;

  // Paired by name as diff -r pairs files: one walk over both sorted lists.
  std::vector<Item> items;
  std::vector<std::string> inputs;
  std::size_t i = 0, j = 0;
  while (i < names_a.size() || j < names_b.size()) {
    Item item;
    const bool take_a = j == names_b.size() || (i < names_a.size() && names_a[i] <= names_b[j]);
    const bool take_b = i == names_a.size() || (j < names_b.size() && names_b[j] <= names_a[i]);
    item.name = take_a ? names_a[i] : names_b[j];
    if (take_a) item.image_a = (fs::path(folder_a) / names_a[i++]).generic_string();
    if (take_b) item.image_b = (fs::path(folder_b) / names_b[j++]).generic_string();
    if (!item.image_a.empty()) inputs.push_back(item.image_a);
    if (!item.image_b.empty()) inputs.push_back(item.image_b);
    if (take_a && take_b)
      item.report = in_folder(folder, fs::path(item.name));
    else
      item.outcome = take_a ? Outcome::ONLY_IN_A : Outcome::ONLY_IN_B;
    items.push_back(std::move(item));
  }
  inputs.push_back(recipe.catalog);
  if (!check_reports(items, inputs) || !make_folder(folder)) return Exit::bad_input;
  const RunResult run = run_items(items, recipe, options, true);
  return finish(items, true, run, options, recipe);
}

} // namespace kdsreport
