// kdsreport - command-line front end of the report library.
//
//   kdsreport print IMAGE -o REPORT [--short] [--texts CATALOG]
//   kdsreport delta IMAGE_A IMAGE_B -o REPORT [--short] [--texts CATALOG] [--current]
//
// Exit status: 0 when the report was written; 2 for bad arguments or a bad
// image or catalog file (one-line message on standard error); 1 when the
// report cannot be written.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "kds_db.h"
#include "kds_texts.h"
#include "kdsprint.h"

#ifndef KDSREPORT_VERSION
#define KDSREPORT_VERSION "0"
#endif

namespace {

constexpr int EXIT_WRITE = 1;
constexpr int EXIT_INPUT = 2;

struct ImageDeleter {
  void operator()(kds_image *image) const { kds_image_free(image); }
};
using ImagePtr = std::unique_ptr<kds_image, ImageDeleter>;

ImagePtr load_image(const std::string &path) {
  char error[1024] = "";
  ImagePtr image(kds_image_load(path.c_str(), error, sizeof error));
  if (!image) {
    std::cerr << "kdsreport: " << error << "\n";
    std::exit(EXIT_INPUT);
  }
  return image;
}

void load_catalog(const std::string &path) {
  if (path.empty()) return;
  char error[1024] = "";
  if (!kds_texts_load(path.c_str(), error, sizeof error)) {
    std::cerr << "kdsreport: " << error << "\n";
    std::exit(EXIT_INPUT);
  }
}

// A report to "-" is written to a temporary file first and then copied to
// standard output, since the library writes to a named file.
struct ReportTarget {
  std::string requested;
  std::string path;
  bool to_stdout = false;

  explicit ReportTarget(const std::string &out) : requested(out) {
    if (out != "-") {
      path = out;
      return;
    }
    to_stdout = true;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = ".";
    std::string name = (dir / "kdsreport-XXXXXX").string();
#if defined(_WIN32)
    path = name + std::to_string(GetCurrentProcessId());
#else
    int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    path = name;
#endif
  }
  ~ReportTarget() {
    if (to_stdout) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  }

  int finish(int32_t result) {
    if (result != 1) {
      std::cerr << "kdsreport: cannot write the report to " << (to_stdout ? "standard output" : path)
                << "\n";
      return EXIT_WRITE;
    }
    if (to_stdout) {
      std::ifstream in(path, std::ios::binary);
      std::cout << in.rdbuf();
      std::cout.flush();
      if (!in || !std::cout) {
        std::cerr << "kdsreport: cannot write the report to standard output\n";
        return EXIT_WRITE;
      }
    }
    return 0;
  }
};

} // namespace

int main(int argc, char **argv) {
  CLI::App app{"Writes the configuration report of an exchange's database image, or the "
               "differences between two images."};
  app.set_version_flag("--version", std::string("kdsreport ") + KDSREPORT_VERSION);
  app.require_subcommand(1);
  // Bad arguments give one line on standard error.
  app.failure_message([](const CLI::App *, const CLI::Error &e) {
    return std::string("kdsreport: ") + e.what() + " (kdsreport --help tells more)\n";
  });

  std::string image, image_b, output, catalog;
  bool short_report = false, current = false;

  CLI::App *print = app.add_subcommand("print", "Write the report of one image.");
  print->add_option("IMAGE", image, "Database image file (kds-image)")->required();
  print->add_option("-o,--output", output, "Report file, or - for standard output")->required();
  print->add_flag("--short", short_report, "Short report instead of the full report");
  print->add_option("--texts", catalog, "Text catalog (kds-texts) to use over the built-in texts");

  CLI::App *delta = app.add_subcommand("delta", "Write the lines of IMAGE_B that differ from IMAGE_A.");
  delta->add_option("IMAGE_A", image, "The earlier database image")->required();
  delta->add_option("IMAGE_B", image_b, "The later database image")->required();
  delta->add_option("-o,--output", output, "Report file, or - for standard output")->required();
  delta->add_flag("--short", short_report, "Compare the short report instead of the full one");
  delta->add_option("--texts", catalog, "Text catalog (kds-texts) to use over the built-in texts");
  delta->add_flag("--current", current,
                  "Treat IMAGE_B as not yet saved: the title names IMAGE_A twice, with the "
                  "current date and time for B");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    int code = app.exit(e);
    return code == 0 ? 0 : EXIT_INPUT;
  }

  try {
    load_catalog(catalog);
    int32_t mode = short_report ? 1 : 0;
    ImagePtr a = load_image(image);
    ReportTarget target(output);
    if (print->parsed()) return target.finish(PrintKDS(mode, a.get(), target.path.c_str()));
    ImagePtr b = load_image(image_b);
    return target.finish(PrintDeltaKDS(mode, a.get(), b.get(), image.c_str(),
                                       current ? nullptr : image_b.c_str(), target.path.c_str()));
  } catch (const std::exception &e) {
    std::cerr << "kdsreport: " << e.what() << "\n";
    return EXIT_WRITE;
  }
}
