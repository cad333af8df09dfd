// Makes an HTML page from records in JSON Lines files, for the page tests:
//   html_page report RECORDS.jsonl OUT.html
//   html_page delta CHANGES.jsonl OUT.html [CONTEXT.jsonl]
// (report and delta alike: the records' header tells which page)
//   html_page index SUMMARY.json OUT.html [DIGEST.json]   (the --summary json of a run)
#include <fstream>
#include <iostream>
#include <sstream>

#include "html_writer.h"

namespace {

bool read_file(const char *path, std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::cerr << "usage: html_page report|delta|index INPUT OUT.html [MORE]\n";
    return 2;
  }
  const std::string what = argv[1];
  std::string page;
  if (what == "index") {
    std::string text;
    if (!read_file(argv[2], text)) return 2;
    nlohmann::json summary = nlohmann::json::parse(text, nullptr, false);
    if (summary.is_discarded()) return 2;
    nlohmann::json digest;
    if (argc > 4) {
      if (!read_file(argv[4], text)) return 2;
      digest = nlohmann::json::parse(text, nullptr, false);
    }
    const bool pairs = summary.contains("pairs");
    std::vector<kdsreport::html::IndexEntry> entries;
    for (const auto &item : summary[pairs ? "pairs" : "images"]) {
      kdsreport::html::IndexEntry entry;
      entry.name = item.value("name", "");
      entry.outcome = item.value("outcome", "");
      if (item.contains("report"))
        entry.page = kdsreport::html::page_name(item["report"].get<std::string>());
      entry.changed_lines = item.value("changed_lines", -1L);
      entry.error = item.value("error", "");
      entries.push_back(entry);
    }
    page = kdsreport::html::index_page(pairs, entries, argc > 4 ? &digest : nullptr);
  } else {
    std::string records, context, error;
    if (!read_file(argv[2], records) || (argc > 4 && !read_file(argv[4], context))) {
      std::cerr << "html_page: cannot read the records\n";
      return 2;
    }
    if (!kdsreport::html::page_of_records(records, argc > 4 ? &context : nullptr, page, error)) {
      std::cerr << "html_page: " << error << "\n";
      return 2;
    }
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << page;
  return out ? 0 : 1;
}
