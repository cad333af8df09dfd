/*
** Reports on several threads at once: every thread has its own job state, so
** each report made while seven others run is byte for byte the report made
** alone. The texts are shared; a catalog load that would change them while a
** report reads them is refused.
**
** Under the tsan preset this runs with ThreadSanitizer, which fails the test
** on any data race between the threads.
*/
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kds_db.h"
#include "kds_texts.h"
#include "kdsprint.h"
#include "support/fixture.h"

using namespace kdstest;

namespace {

constexpr int MAX_THREADS = 8;

/* Eight threads print at once, the main thread one of them. KDS_TEST_THREADS
** asks for fewer (at least two) where no more can run: under qemu-i386 a
** 32-bit process whose main thread has two other threads beside it breaks in
** the emulator itself (scripts/run-windows-tests says why). */
int thread_count() {
  const char *asked = std::getenv("KDS_TEST_THREADS");
  const int n = asked ? std::atoi(asked) : MAX_THREADS;
  return n >= 2 && n < MAX_THREADS ? n : MAX_THREADS;
}

/* Runs work(0) on the calling thread and work(1) to work(n - 1) on threads of
** their own, all at once, and waits for them. */
template <typename Work> void on_threads(int n, const Work &work) {
  std::vector<std::thread> others;
  for (int t = 1; t < n; t++) others.emplace_back(work, t);
  work(0);
  for (std::thread &thread : others) thread.join();
}

/* One report: PrintKDS of image a (b null) or PrintDeltaKDS from a to b. */
struct ReportJob {
  const char *a;
  const char *b;
  int mode;
};

/* Images in two languages, of several sizes, full and short lists, and
** difference reports with and without changes. */
const ReportJob report_jobs[] = {
    {"example.kds.json", nullptr, 0},
    {"example.kds.json", nullptr, 1},
    {"example-de.kds.json", nullptr, 0},
    {"example-changed.kds.json", nullptr, 1},
    {"plain-settings.kds.json", nullptr, 0},
    {"first-image.kds.json", nullptr, 0},
    {"example.kds.json", "example-changed.kds.json", 0},
    {"example-changed.kds.json", "example.kds.json", 1},
    {"example.kds.json", "example-de.kds.json", 0},
    {"first-image.kds.json", "plain-settings.kds.json", 0},
    {"plain-settings.kds.json", "plain-settings.kds.json", 1},
};
constexpr int JOBS = sizeof report_jobs / sizeof report_jobs[0];

const char *const image_names[] = {"example.kds.json", "example-de.kds.json",
                                   "example-changed.kds.json", "plain-settings.kds.json",
                                   "first-image.kds.json"};
constexpr int IMAGES = sizeof image_names / sizeof image_names[0];

struct ImageSet {
  kds_image *images[IMAGES] = {};
  ImageSet() {
    for (int k = 0; k < IMAGES; k++) images[k] = load_example(image_names[k]);
  }
  ~ImageSet() {
    for (kds_image *image : images) kds_image_free(image);
  }
  kds_image *of(const char *name) const {
    for (int k = 0; k < IMAGES; k++)
      if (std::string(image_names[k]) == name) return images[k];
    return nullptr;
  }
};

std::string example_path(const char *name) {
  return std::string(KDS_SOURCE_DIR) + "/examples/" + name;
}

/* Writes the job's report to `path` and returns it ("" when the call failed). */
std::string run_job(const ReportJob &job, const ImageSet &images, const std::string &path) {
  int written;
  if (job.b == nullptr) {
    written = PrintKDS(job.mode, images.of(job.a), path.c_str());
  } else {
    const std::string a = example_path(job.a), b = example_path(job.b);
    written = PrintDeltaKDS(job.mode, images.of(job.a), images.of(job.b), a.c_str(), b.c_str(),
                            path.c_str());
  }
  std::string report = written == 1 ? read_file(path) : "";
  std::remove(path.c_str());
  return report;
}

std::vector<std::string> reports_one_at_a_time(const ImageSet &images) {
  std::vector<std::string> reports;
  for (const ReportJob &job : report_jobs)
    reports.push_back(run_job(job, images, temp_path("alone.txt")));
  return reports;
}

std::string job_name(const ReportJob &job) {
  return std::string(job.b ? "delta " : "print ") + job.a +
         (job.b ? std::string(" ") + job.b : "") + " mode " + std::to_string(job.mode);
}

} // namespace

/* Eight threads, each running every report three times in an order of its
** own, half the time on images of its own (loaded on that thread) and half
** on images that all threads share. */
TEST(Threads, ReportsAtOnceAreTheReportsMadeAlone) {
  use_builtin_texts();
  ImageSet shared;
  const std::vector<std::string> expected = reports_one_at_a_time(shared);
  for (int k = 0; k < JOBS; k++) ASSERT_GT(expected[k].size(), 100u) << job_name(report_jobs[k]);

  std::vector<std::string> problems[MAX_THREADS];
  on_threads(thread_count(), [&](int t) {
    ImageSet own;
    const std::string path = temp_path("thread-" + std::to_string(t) + ".txt");
    for (int round = 0; round < 3; round++) {
      for (int i = 0; i < JOBS; i++) {
        const int k = (i * (t % 2 ? 1 : JOBS - 1) + t + round) % JOBS;
        const ImageSet &images = (t + round + i) % 2 ? own : shared;
        if (run_job(report_jobs[k], images, path) != expected[k])
          problems[t].push_back("thread " + std::to_string(t) + ": " + job_name(report_jobs[k]));
      }
    }
  });
  for (const auto &list : problems)
    for (const std::string &problem : list)
      ADD_FAILURE() << "report differs from the one made alone: " << problem;
}

/* While a report holds the texts, load and reset change nothing and say why;
** once it lets go they work again. */
TEST(Threads, CatalogLoadDuringAReportIsRefused) {
  use_builtin_texts();
  const char *before = texte_usa[725];
  const std::string catalog =
      R"({"format": "kds-texts", "version": 1, "base": "builtin", "languages": {"usa": {"texte": {"725": "Held"}}}})";
  char error[256] = "";

  ASSERT_EQ(kds_texts_hold(), 1);
  ASSERT_EQ(kds_texts_hold(), 1); /* holds count */
  EXPECT_EQ(kds_texts_parse(catalog.data(), catalog.size(), "held.texts.json", error, sizeof error),
            0);
  EXPECT_STREQ(error,
               "held.texts.json: the texts are in use by a report being written; a catalog can be "
               "loaded only while no report runs");
  EXPECT_EQ(kds_texts_reset(), 0);
  kds_texts_release();
  EXPECT_EQ(kds_texts_parse(catalog.data(), catalog.size(), "held.texts.json", error, sizeof error),
            0);
  EXPECT_EQ(texte_usa[725], before);
  kds_texts_release();

  EXPECT_EQ(kds_texts_parse(catalog.data(), catalog.size(), "held.texts.json", error, sizeof error),
            1)
      << error;
  EXPECT_STREQ(texte_usa[725], "Held");
  EXPECT_EQ(kds_texts_reset(), 1);
  EXPECT_EQ(texte_usa[725], before);
  kds_texts_release(); /* one release too many does no harm */
  EXPECT_EQ(kds_texts_reset(), 1);
}

/* One thread loads two catalogs by turns as fast as it can while others
** print: each report is wholly in the texts of one catalog, never a mix, and
** every refused load says why. */
TEST(Threads, ReportsSeeOneCatalogWhileAnotherThreadLoads) {
  const std::string first =
      R"({"format": "kds-texts", "version": 1, "base": "builtin", "languages": {"usa": {"texte": {"725": "First"}}, "brd": {"texte": {"725": "Erste"}}}})";
  const std::string second =
      R"({"format": "kds-texts", "version": 1, "base": "empty", "languages": {"usa": {"texte": {"725": "Second"}}, "brd": {"texte": {"725": "Zweite"}}}})";
  ImageSet shared;
  const std::string *catalogs[2] = {&first, &second};
  std::vector<std::string> expected[2];
  for (int c = 0; c < 2; c++) {
    use_catalog(*catalogs[c]);
    expected[c] = reports_one_at_a_time(shared);
  }
  ASSERT_NE(expected[0][0], expected[1][0]);

  std::atomic<bool> done{false};
  std::vector<std::string> problems[MAX_THREADS];
  std::thread loader([&] {
    char error[256];
    for (int n = 0; !done.load(); n++) {
      const std::string &catalog = *catalogs[n % 2];
      if (kds_texts_parse(catalog.data(), catalog.size(), "turns.texts.json", error,
                          sizeof error) == 0 &&
          std::string(error).find("turns.texts.json: the texts are in use by a report") != 0) {
        problems[0].push_back(std::string("load failed: ") + error);
        return;
      }
      std::this_thread::yield();
    }
  });
  on_threads(thread_count() - 1, [&](int t) {
    const std::string path = temp_path("turns-" + std::to_string(t) + ".txt");
    for (int i = 0; i < 2 * JOBS; i++) {
      const int k = (i + t) % JOBS;
      const std::string report = run_job(report_jobs[k], shared, path);
      if (report != expected[0][k] && report != expected[1][k])
        problems[t + 1].push_back("thread " + std::to_string(t) + ": " + job_name(report_jobs[k]));
    }
  });
  done = true;
  loader.join();
  for (const auto &list : problems)
    for (const std::string &problem : list) ADD_FAILURE() << "report in mixed texts: " << problem;
  use_builtin_texts();
}
