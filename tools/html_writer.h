// The report, the difference report and the index of a folder run as HTML
// pages. Each page is one self-contained file: its styles, its script and its
// drawing are inline and it loads nothing (a Content-Security-Policy forbids
// every request), so that it opens from a USB stick on a laptop without a
// network. The pages are built from the report's records (the JSON Lines
// records of `--format jsonl`, one nlohmann::json object each) and hold no
// time of their own: the same records give the same bytes.
#ifndef KDSREPORT_HTML_WRITER_H
#define KDSREPORT_HTML_WRITER_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kdsreport::html {

using Records = std::vector<nlohmann::json>;

// The page of one report: `records` is the header record followed by one
// line record per report line, in report order.
std::string report_page(const Records &records);

// The page of a difference report: `changes` is the header record followed by
// the change records. `context`, when not null, is the print records of the
// later image (B): each section that has changes then offers its other lines
// of B, collapsed, as the unchanged context, and its heading is named.
std::string delta_page(const Records &changes, const Records *context);

// One image or pair of a folder run, as the index lists it.
struct IndexEntry {
  std::string name;        // the image's or pair's name
  std::string outcome;     // "written", "changed", "unchanged", "only in A", "only in B", "failed"
  std::string page;        // the page's path relative to index.html, or ""
  long changed_lines = -1; // pairs: the places that differ; -1 when not counted
  std::string error;       // why it failed
};

// The index.html of a folder run: the run's summary, one line per image or
// pair linking to its page, and the fleet digest when the run made one (null
// when not: the page then says that there is none).
std::string index_page(bool pairs, const std::vector<IndexEntry> &entries,
                       const nlohmann::json *digest);

// The name of a page in a folder run: the report's name with .html for .txt.
std::string page_name(const std::string &report_name);

// The page of records in JSON Lines text (as --format jsonl writes them): a
// report page for a report's records, a difference page for changes, with
// `context` (B's print records, or null) as delta_page takes it. False with
// `error` when the records cannot be read.
bool page_of_records(const std::string &records, const std::string *context, std::string &page,
                     std::string &error);

// Reads JSON Lines: one record per non-empty line. False with `error` naming
// the line when a line is not a JSON object.
bool read_records(const std::string &text, Records &records, std::string &error);

} // namespace kdsreport::html

#endif
