// HTML pages from the report's records (see html_writer.h).
//
// A report page keeps every non-empty line of the report in its order. A
// heading line opens a section (its anchor is #item-<ItemCode>, listed in the
// table of contents); the lines under it become tables: a series of rows
// with cells (a numbered table, the ports, the entries) one table with its
// column headings, the single settings a two-column table of label and
// value. A label whose text is empty shows its code path and its TextId, so
// that a report made without the exchange's catalog can still be read.
#include "html_writer.h"

#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include "html_assets.h"

namespace kdsreport::html {

namespace {

using nlohmann::json;

// ItemCode 292 lists the board in each slot: the shelf is drawn from it.
constexpr long BOARD_ITEM = 292;

// ---- reading records ----------------------------------------------------------

const json &field(const json &record, const char *name) {
  // One shared null is returned by reference for a missing field or a non-object record, so calls
  // can be chained as field(field(line, "value"), "cells") without copying or checking each step.
  static const json null_value;
  if (!record.is_object()) return null_value;
  auto it = record.find(name);
  return it == record.end() ? null_value : *it;
}

// A missing field and a field that is not a string both give "", and callers treat "" as "not
// given".
std::string text_of(const json &record, const char *name) {
  const json &value = field(record, name);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Only an integer JSON value counts; a float, a string or a missing field gives `otherwise`, so
// with the default -1 callers test for presence with ">= 0".
long number_of(const json &record, const char *name, long otherwise = -1) {
  const json &value = field(record, name);
  return value.is_number_integer() ? value.get<long>() : otherwise;
}

// ---- writing --------------------------------------------------------------------

void escape(std::string &out, std::string_view text) {
  // Only the four characters that end text or a double-quoted attribute are replaced, and every
  // attribute written in this file is double-quoted.
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  escape(out, text);
  return out;
}

// The label of a line: its code path, then its text or, where that is empty,
// its TextId ("11-3-1 (text 725)"). The code path is shown by its menu
// numbers (11-3-1) where the records give them, as the label prints it
// (1131) where not.
std::string label_html(const json &line) {
  // The code path is built from the integer steps of "menu", joined by '-', so [11, 3, 1] gives
  // "11-3-1"; steps that are not integers are skipped.
  std::string out;
  std::string code_path;
  const json &menu = field(line, "menu");
  if (menu.is_array())
    for (const json &step : menu)
      if (step.is_number_integer())
        code_path += (code_path.empty() ? "" : "-") + std::to_string(step.get<long>());
  // Falls back to the record's code_path string only when menu gave no integer step at all.
  if (code_path.empty()) code_path = text_of(line, "code_path");
  if (!code_path.empty()) out += "<span class=\"cp\">" + escaped(code_path) + "</span>";
  const json &label = field(line, "label");
  const std::string text = text_of(label, "text");
  // The text wins over the TextId; a label with neither, and no code path, gives "", which
  // row_title and the callers turn into their own fallback.
  if (!text.empty()) {
    escape(out, text);
  } else if (long id = number_of(label, "text_id"); id >= 0) {
    out += "<span class=\"tid\">(text " + std::to_string(id) + ")</span>";
  }
  return out;
}

// The key of a row in words: "entry 5", "slot 3 port 2", "12".
std::string key_text(const json &key) {
  // The key fields are tried in the order entry, slot, index, so a key holding both entry and slot
  // reads "entry N". A slot without a port shows port 0: {"slot":3} gives "slot 3 port 0".
  if (long entry = number_of(key, "entry"); entry >= 0) return "entry " + std::to_string(entry);
  if (long slot = number_of(key, "slot"); slot >= 0)
    return "slot " + std::to_string(slot) + " port " + std::to_string(number_of(key, "port", 0));
  if (long index = number_of(key, "index"); index >= 0) return std::to_string(index);
  return "";
}

// What names a line in its row: its label and key, else its line number.
std::string row_title(const json &line) {
  // The label is already HTML, while the key is escaped here. Only when both are empty does the
  // row fall back to "line N", and N is -1 if the record has no line number.
  std::string title = label_html(line);
  const std::string key = key_text(field(line, "key"));
  if (!key.empty()) title += (title.empty() ? "" : " ") + escaped(key);
  if (title.empty())
    title = "<span class=\"none\">line " + std::to_string(number_of(line, "line")) + "</span>";
  return title;
}

// A line counts as a table row only when value.cells is an array; a value that is plain text goes
// to the label/value table instead.
bool has_cells(const json &line) { return field(field(line, "value"), "cells").is_array(); }

const json &cells_of(const json &line) { return field(field(line, "value"), "cells"); }

// A cell that shows a number (digits, maybe with a sign, point, comma or
// colon): right-aligned.
bool is_number_cell(const json &cell) {
  const std::string text = text_of(cell, "text");
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  std::size_t i = start + (text[start] == '-' || text[start] == '+' ? 1 : 0);
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  for (; i < text.size(); i++)
    if (!(text[i] >= '0' && text[i] <= '9') && text[i] != '.' && text[i] != ',' && text[i] != ':' &&
        text[i] != ' ')
      return false;
  return true;
}

// Only spaces are stripped, not tabs; a text of spaces alone gives "".
std::string trimmed(const std::string &text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// A column heading: the heading's text when the records carry it, else its
// TextId.
std::string column_heading(const json &cell) {
  // The text is escaped here and the TextId form is markup, so the result is ready-made HTML; ""
  // means the column has no heading of its own.
  const std::string text = text_of(cell, "heading_text");
  if (!text.empty()) return escaped(text);
  if (long id = number_of(cell, "heading_text_id"); id >= 0)
    return "<span class=\"tid\">(text " + std::to_string(id) + ")</span>";
  return "";
}

std::string value_text(const json &line) { return text_of(field(line, "value"), "text"); }

// The heading of the first column of a table, from the key of its rows.
const char *key_heading(const json &key) {
  // Any JSON number is accepted here, whereas key_text needs an integer; the order entry, slot,
  // index is the same as in key_text, so the heading matches the keys shown.
  if (field(key, "entry").is_number()) return "Entry";
  if (field(key, "slot").is_number()) return "Port";
  if (field(key, "index").is_number()) return "No.";
  return "Line";
}

void begin_page(std::string &out, const std::string &lang, const std::string &title) {
  // A header without a language_tag still gets lang="en".
  out += "<!DOCTYPE html>\n<html lang=\"" + escaped(lang.empty() ? "en" : lang) + "\">\n<head>\n";
  out += "<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The page may load nothing: no style sheet, font, picture or script from
  // anywhere, and it sends nothing anywhere.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
         "form-action 'none'; base-uri 'none'\">\n";
  out += "<meta name=\"referrer\" content=\"no-referrer\">\n";
  out += "<title>" + escaped(title) + "</title>\n<style>";
  out += STYLE;
  out += "</style>\n</head>\n<body>\n";
}

void end_page(std::string &out) {
  // The script goes last in the body, so the filter, q and shown elements it looks up by id
  // already exist when it runs.
  out += "<script>";
  out += SCRIPT;
  out += "</script>\n</body>\n</html>\n";
}

void filter_box(std::string &out) {
  // Hidden until the script shows it: without scripts there is nothing to type into.
  out += "<div class=\"filter\" id=\"filter\" hidden><label>Filter: <input type=\"search\" "
         "id=\"q\" placeholder=\"word or code path\" autocomplete=\"off\"></label>"
         "<output id=\"shown\" aria-live=\"polite\"></output></div>\n";
}

void meta_row(std::string &out, const char *name, const std::string &value) {
  out += "<dt>";
  out += name;
  out += "</dt><dd>";
  escape(out, value);
  out += "</dd>";
}

std::string language_text(const json &header) {
  // Tag "de" and language 3 give "de (language 3)"; a code page is added after a comma, and any
  // part that is missing is left out.
  std::string text = text_of(header, "language_tag");
  if (long index = number_of(header, "language"); index >= 0)
    text += (text.empty() ? "" : " ") + std::string("(language ") + std::to_string(index) + ")";
  const std::string code_page = text_of(header, "code_page");
  if (!code_page.empty()) text += ", " + code_page;
  return text;
}

// ---- the report page ------------------------------------------------------------

struct Section {
  std::string id;           // its anchor
  std::string heading;      // the heading's HTML; "" for lines before any heading
  std::string more_anchors; // the anchors of its further heading lines
  // Pointers into the Records that report_page was given, so those records must outlive the page
  // being built and must not be resized meanwhile.
  std::vector<const json *> lines;
};

// The anchor of an item: #item-N the first time, #item-N-2 and so on after.
std::string item_anchor(std::map<long, int> &seen, long item) {
  // The counter is shared by the whole page, so ids never repeat: item 292 anchored three times
  // gives item-292, item-292-2 and item-292-3.
  const int n = ++seen[item];
  return "item-" + std::to_string(item) + (n == 1 ? "" : "-" + std::to_string(n));
}

void row_attributes(std::string &out, const json &line) {
  // The id L<line> is the target of the shelf's port links, and data-line is what the filter
  // script selects rows by. The ">" is added separately so that the tag is closed after the
  // attributes.
  const long number = number_of(line, "line");
  out += "<tr id=\"L" + std::to_string(number) + "\" data-line=\"" + std::to_string(number) +
         "\" data-item=\"" + std::to_string(number_of(line, "item")) + "\"";
  out += ">";
}

// A series of rows with cells as one table.
void write_cell_table(std::string &out, const std::vector<const json *> &rows, std::string anchor) {
  // The table is as wide as its widest row, and shorter rows are padded with empty cells.
  // rows.front() needs at least one row, which write_section_body always passes.
  std::size_t columns = 0;
  for (const json *row : rows) columns = std::max(columns, cells_of(*row).size());
  // Only the first row's cells supply the column headings.
  const json &first = cells_of(*rows.front());
  out += "<div class=\"tw\"";
  if (!anchor.empty()) out += " id=\"" + anchor + "\"";
  out += "><table>\n<thead><tr>";
  for (std::size_t c = 0; c < columns; c++) {
    const json &cell = c < first.size() ? first[c] : json();
    std::string heading = column_heading(cell);
    // The first column falls back to a name from the key, such as "Port" or "Entry", when its cell
    // has no heading.
    if (heading.empty() && c == 0) heading = key_heading(field(*rows.front(), "key"));
    // A column of numbers: each of its filled cells shows one.
    bool numbers = false, others = false;
    // Blank cells are ignored, so a column is right-aligned only when it has filled cells and
    // every one of them is a number; a column that is wholly blank stays left-aligned.
    for (const json *row : rows) {
      const json &cells = cells_of(*row);
      if (c >= cells.size() || trimmed(text_of(cells[c], "text")).empty()) continue;
      (is_number_cell(cells[c]) ? numbers : others) = true;
    }
    out += "<th scope=\"col\"";
    if (numbers && !others) out += " class=\"n\"";
    out += ">" + heading + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  // Each row's first cell is a row header, and each cell is aligned by its own text, apart from
  // the column heading.
  for (const json *row : rows) {
    row_attributes(out, *row);
    const json &cells = cells_of(*row);
    for (std::size_t c = 0; c < columns; c++) {
      const bool present = c < cells.size();
      const char *tag = c == 0 ? "th" : "td";
      out += "<";
      out += tag;
      if (c == 0) out += " scope=\"row\"";
      if (present && is_number_cell(cells[c])) out += " class=\"n\"";
      out += ">";
      if (present) escape(out, text_of(cells[c], "text"));
      out += "</";
      out += tag;
      out += ">";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

// Lines without cells as a table of label and value.
void write_line_table(std::string &out, const std::vector<const json *> &lines,
                      std::map<long, int> &anchors, std::set<long> &anchored) {
  // Unlike a cell table, each row here may open its own item: the first row of an item not yet in
  // `anchored` gets that item's anchor on its row header.
  out += "<div class=\"tw\"><table>\n<thead><tr><th scope=\"col\">Setting</th>"
         "<th scope=\"col\">Value</th></tr></thead>\n<tbody>\n";
  for (const json *line : lines) {
    const long item = number_of(*line, "item");
    std::string anchor;
    // insert reports true only the first time an item is met anywhere on the page, so each item
    // gets its item-N anchor only once.
    if (anchored.insert(item).second) anchor = item_anchor(anchors, item);
    const long number = number_of(*line, "line");
    out += "<tr id=\"L" + std::to_string(number) + "\" data-line=\"" + std::to_string(number) +
           "\" data-item=\"" + std::to_string(item) + "\"><th scope=\"row\"";
    if (!anchor.empty()) out += " id=\"" + anchor + "\"";
    out += ">";
    // row_title is already HTML and is not escaped again, while the value is trimmed and then
    // escaped.
    out += row_title(*line) + "</th><td class=\"v\">";
    escape(out, trimmed(value_text(*line)));
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";
}

// A section is cut into runs. Adjacent cell lines of the same item make one cell table, and
// adjacent lines without cells, of any items, make one label/value table. For example, items 5 and
// 5 with cells, item 6 with cells, then two plain lines give three tables: 2 rows, 1 row, 2 rows.
void write_section_body(std::string &out, const Section &section, std::map<long, int> &anchors,
                        std::set<long> &anchored) {
  const auto &lines = section.lines;
  std::size_t i = 0;
  while (i < lines.size()) {
    std::size_t j = i + 1;
    const bool table = has_cells(*lines[i]);
    const long item = number_of(*lines[i], "item");
    if (table) {
      while (j < lines.size() && has_cells(*lines[j]) && number_of(*lines[j], "item") == item) j++;
      std::string anchor;
      // A cell table carries its item's anchor on its wrapper only if no earlier table or row has
      // taken it.
      if (anchored.insert(item).second) anchor = item_anchor(anchors, item);
      write_cell_table(out, {lines.begin() + i, lines.begin() + j}, anchor);
    } else {
      while (j < lines.size() && !has_cells(*lines[j])) j++;
      write_line_table(out, {lines.begin() + i, lines.begin() + j}, anchors, anchored);
    }
    i = j;
  }
}

// The shelf: one drawn slot per slot that holds a board or a port, the board
// named in it, each linking to the list of its ports' rows below.
void write_shelf(std::string &out, const Records &records) {
  // The shelf is read from all records, not from the sections, so board and port rows are found
  // wherever they stand.
  std::map<long, std::string> boards;              // slot -> board name
  std::map<long, std::vector<const json *>> ports; // slot -> its port rows
  std::map<long, std::string> section_names;       // heading ItemCode -> its label
  for (const json &line : records) {
    if (text_of(line, "record") != "line") continue;
    const long item = number_of(line, "item");
    // When several headings share an ItemCode, the last one read names the section.
    if (text_of(line, "kind") == "heading") section_names[item] = label_html(line);
    // The board's name is taken from a board row. With two or more cells, the last cell is used
    // with its leading spaces removed. With fewer cells, the leading digits and spaces of the text
    // are removed: cells ["3", "SLIC 16"] give "SLIC 16", and a plain value "3   SLIC" gives
    // "SLIC".
    if (item == BOARD_ITEM && text_of(line, "kind") == "row") {
      // The row is the slot number, blanks and the board's name.
      std::string value = value_text(line);
      const json &cells = cells_of(line);
      if (cells.is_array() && !cells.empty()) value = text_of(cells.back(), "text");
      std::size_t start = value.find_first_not_of(' ');
      if (!cells.is_array() || cells.size() < 2) { start = value.find_first_not_of("0123456789 "); }
      std::string name = start == std::string::npos ? "" : value.substr(start);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      // Boards are keyed by the row's instance number, which is then used as the slot number that
      // ports are keyed by.
      boards[number_of(line, "instance")] = name;
    }
    const json &key = field(line, "key");
    // Any row whose key has a slot counts as a port row of that slot, whatever its item.
    if (long slot = number_of(key, "slot"); slot >= 0 && text_of(line, "kind") == "row")
      ports[slot].push_back(&line);
  }
  // With neither boards nor port rows there is nothing to draw, and no shelf section is written.
  if (boards.empty() && ports.empty()) return;
  // The drawn slots are the union of the board slots and the port slots, in ascending order.
  std::set<long> slots;
  for (const auto &[slot, name] : boards) slots.insert(slot);
  for (const auto &[slot, rows] : ports) slots.insert(slot);

  const int width = 64, gap = 8, height = 190;
  // Each slot takes 64 units plus an 8-unit gap, with one more gap at the end: 3 slots give 3 × 72
  // + 8 = 224 wide, and the viewBox is 190 + 16 = 206 high.
  const int total = static_cast<int>(slots.size()) * (width + gap) + gap;
  out += "<section class=\"shelf\" id=\"shelf\"><h2>Shelf</h2>\n";
  // Drawn at its own size, smaller on a narrow screen.
  out += "<svg width=\"" + std::to_string(total) + "\" viewBox=\"0 0 " + std::to_string(total) +
         " " + std::to_string(height + 2 * gap) +
         "\" role=\"img\" aria-label=\"The slots and their boards\">\n";
  int x = gap;
  for (long slot : slots) {
    const auto board = boards.find(slot);
    const std::string s = std::to_string(slot);
    const std::size_t port_rows = ports.count(slot) ? ports[slot].size() : 0;
    // The whole slot links to its list below (#slot-N), and data-slot and data-board let a style
    // or script find a slot by its contents.
    out += "<a href=\"#slot-" + s + "\"><g class=\"slot" +
           std::string(board != boards.end() ? " board" : "") + "\" data-slot=\"" + s + "\"";
    if (board != boards.end()) out += " data-board=\"" + escaped(board->second) + "\"";
    out += "><title>Slot " + s;
    if (board != boards.end()) out += ": " + escaped(board->second);
    out += "</title><rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(gap) +
           "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" rx=\"6\"/>";
    out += "<text x=\"" + std::to_string(x + 8) + "\" y=\"" + std::to_string(gap + 20) +
           "\" font-weight=\"bold\">Slot " + s + "</text>";
    // The board's name runs along the slot, as on the board's front.
    const std::string name = board == boards.end()   ? "no board"
                             : board->second.empty() ? "(board without a name)"
                                                     : board->second;
    out += "<text transform=\"translate(" + std::to_string(x + width / 2 + 4) + " " +
           std::to_string(gap + 34) + ") rotate(90)\">";
    // A name of more than 26 characters is cut to its first 25 plus an ellipsis, so that it fits
    // along the 190-unit slot.
    escape(out, name.size() > 26 ? name.substr(0, 25) + "…" : name);
    out += "</text>";
    out += "<text x=\"" + std::to_string(x + 8) + "\" y=\"" + std::to_string(gap + height - 10) +
           "\">" + std::to_string(port_rows) + (port_rows == 1 ? " row" : " rows") + "</text>";
    out += "</g></a>\n";
    x += width + gap;
  }
  out += "</svg>\n<div class=\"slots\">\n";
  for (long slot : slots) {
    const std::string s = std::to_string(slot);
    out += "<div id=\"slot-" + s + "\"><strong>Slot " + s;
    if (auto board = boards.find(slot); board != boards.end()) out += ": " + escaped(board->second);
    out += "</strong>";
    auto rows = ports.find(slot);
    if (rows == ports.end()) {
      out += "<br><span class=\"none\">no port rows</span></div>\n";
      continue;
    }
    // The port rows by section, each linking to its row.
    out += "<ul>";
    // The value -2 cannot come from number_of, which gives -1 when both group and item are
    // missing, so the first row always opens a list item. Rows are grouped by runs of the same
    // group, so a group that comes back later opens a second item.
    long group = -2;
    for (const json *row : rows->second) {
      const long g = number_of(*row, "group", number_of(*row, "item"));
      if (g != group) {
        // Closes the list item of the previous run before the next one opens.
        if (group != -2) out += "</li>";
        group = g;
        auto name = section_names.find(g);
        out += "<li>" +
               (name != section_names.end() && !name->second.empty()
                    ? name->second
                    : "ItemCode " + std::to_string(g)) +
               ":";
      }
      const json &key = field(*row, "key");
      char port[16];
      // The port is written as slot and port in two digits each: slot 3, port 2 gives "0302". The
      // 16-byte buffer cuts off anything longer.
      std::snprintf(port, sizeof port, "%02ld%02ld", slot, number_of(key, "port", 0));
      // Links to the L<line> id that every table row carries.
      out += " <a href=\"#L" + std::to_string(number_of(*row, "line")) + "\">" + port + "</a>";
    }
    out += "</li></ul></div>\n";
  }
  out += "</div></section>\n";
}

} // namespace

std::string report_page(const Records &records) {
  static const json empty_header = json::object();
  // Without a header record the fields come from an empty object, so every meta value is "" and
  // the page language falls back to "en".
  const json &header = !records.empty() && text_of(records.front(), "record") == "header"
                           ? records.front()
                           : empty_header;
  // The sections: the lines before the first heading, then one per heading.
  std::vector<Section> sections(1);
  std::map<long, int> anchors;
  long line_count = 0;
  for (const json &record : records) {
    if (text_of(record, "record") != "line") continue;
    const std::string kind = text_of(record, "kind");
    // Empty lines are dropped and not counted in the "Lines" total.
    if (kind == "empty") continue;
    line_count++;
    if (kind == "heading") {
      std::string heading = label_html(record);
      const std::string value = trimmed(value_text(record));
      if (!value.empty()) heading += (heading.empty() ? "" : " ") + escaped(value);
      // Each heading takes an anchor, including one merged into the previous heading, so that a
      // link to any heading's item lands on its section.
      const std::string anchor = item_anchor(anchors, number_of(record, "item"));
      // Heading lines that follow each other head one section (a title,
      // then its code path); each keeps its anchor.
      if (sections.size() > 1 && sections.back().lines.empty()) {
        Section &open = sections.back();
        if (!heading.empty()) open.heading += (open.heading.empty() ? "" : " · ") + heading;
        open.more_anchors += "<span id=\"" + anchor + "\"></span>";
        continue;
      }
      Section section;
      section.id = anchor;
      // A heading whose label and value are empty is named by its ItemCode, so that the contents
      // entry is never blank.
      section.heading =
          heading.empty() ? "ItemCode " + std::to_string(number_of(record, "item")) : heading;
      sections.push_back(std::move(section));
      continue;
    }
    // Every other line belongs to the latest section opened, or to sections[0] before the first
    // heading.
    sections.back().lines.push_back(&record);
  }

  const std::string image = text_of(header, "image");
  std::string out;
  // Only a capacity hint for the string; the page grows past it as needed.
  out.reserve(static_cast<std::size_t>(line_count) * 220 + 20000);
  begin_page(out, text_of(header, "language_tag"), "Report: " + image);
  out += "<header class=\"page\"><h1>Configuration report</h1><dl class=\"meta\">";
  meta_row(out, "Image", image);
  meta_row(out, "Date", text_of(header, "report_date"));
  meta_row(out, "Language", language_text(header));
  meta_row(out, "Mode", text_of(header, "mode"));
  meta_row(out, "Lines", std::to_string(line_count));
  out += "</dl></header>\n<div class=\"layout\">\n";

  out += "<nav class=\"toc\" aria-label=\"Contents\"><h2>Contents</h2><ol>\n";
  // The contents list a start entry only when there are lines before the first heading.
  if (!sections.front().lines.empty())
    out += "<li><a href=\"#start\">Start of the report</a></li>\n";
  // The shelf is promised when any line is a board row or has a slot in its key, and write_shelf
  // then builds it from the same records.
  bool shelf = false;
  for (const json &record : records)
    if (text_of(record, "record") == "line" && (number_of(record, "item") == BOARD_ITEM ||
                                                field(field(record, "key"), "slot").is_number()))
      shelf = true;
  if (shelf) out += "<li><a href=\"#shelf\">Shelf</a></li>\n";
  // Section 0 has no heading and is not listed here; each heading is already HTML.
  for (std::size_t s = 1; s < sections.size(); s++)
    out += "<li><a href=\"#" + sections[s].id + "\">" + sections[s].heading + "</a></li>\n";
  out += "</ol></nav>\n<main>\n";
  filter_box(out);

  // The set of anchored items is shared by all sections, and the anchor counter with the headings,
  // so an item's anchor is given once and ids never collide.
  std::set<long> anchored;
  for (std::size_t s = 0; s < sections.size(); s++) {
    const Section &section = sections[s];
    // The shelf comes after the lines above the first heading (the date).
    if (s == 1 && shelf) write_shelf(out, records);
    if (s == 0 && section.lines.empty()) continue;
    out += "<section id=\"" + (s == 0 ? std::string("start") : section.id) + "\">";
    if (s > 0) out += "<h2>" + section.heading + section.more_anchors + "</h2>";
    out += "\n";
    write_section_body(out, section, anchors, anchored);
    out += "</section>\n";
  }
  // With no heading at all, the shelf is placed after the start lines.
  if (sections.size() == 1 && shelf) write_shelf(out, records);
  out += "</main>\n</div>\n";
  end_page(out);
  return out;
}

// ---- the difference page ----------------------------------------------------------

namespace {

// The cells of a line, the changed ones marked; `other` is the line on the
// other side, whose cell is shown before an arrow ("old → new") when given.
// A value as the difference shows it: an empty one says so.
std::string shown(const std::string &text) {
  // An empty value is shown as "(empty)", so that a change to or from nothing can still be seen.
  return text.empty() ? "<span class=\"none\">(empty)</span>" : escaped(text);
}

std::string cells_html(const json &line, const std::set<std::size_t> &changed, bool is_new,
                       const json *other) {
  // A value without cells is marked as a whole. On the B side with the A line given, "5" changed
  // to "7" shows as old struck through, an arrow, then new: <del>5</del> → <ins>7</ins>.
  const json &cells = cells_of(line);
  if (!cells.is_array()) {
    const std::string text = value_text(line);
    if (changed.empty()) return escaped(text);
    if (!is_new) return "<del>" + shown(text) + "</del>";
    std::string out;
    if (other) out += "<del>" + shown(value_text(*other)) + "</del> → ";
    return out + "<ins>" + shown(text) + "</ins>";
  }
  std::string out;
  for (std::size_t c = 0; c < cells.size(); c++) {
    const std::string text = text_of(cells[c], "text");
    out += "<span class=\"c\">";
    // Only the listed cell indices are marked. On the B side the old cell is shown before the
    // arrow only when the A line has a cell at that index.
    if (!changed.count(c)) {
      escape(out, text);
    } else if (!is_new) {
      out += "<del>" + shown(text) + "</del>";
    } else {
      const json &before = other ? cells_of(*other) : json();
      if (before.is_array() && c < before.size())
        out += "<del>" + shown(text_of(before[c], "text")) + "</del> → ";
      out += "<ins>" + shown(text) + "</ins>";
    }
    out += "</span>";
  }
  return out;
}

// The changes under one heading, or under one ItemCode when they have no heading; each group
// becomes one section and one contents entry.
struct ChangeGroup {
  long key;     // the heading's ItemCode, or the line's own where it has none
  bool heading; // whether key is a heading's
  std::vector<const json *> changes;
};

// The identity of a line across A and B.
std::string line_identity(const json &line) {
  // The item, the instance and the serialised key together match a line of B to a change: item 5
  // with no instance and no key gives "5/-1/null".
  return std::to_string(number_of(line, "item")) + "/" +
         std::to_string(number_of(line, "instance")) + "/" + field(line, "key").dump();
}

} // namespace

std::string delta_page(const Records &records, const Records *context) {
  static const json empty_header = json::object();
  const json &header = !records.empty() && text_of(records.front(), "record") == "header"
                           ? records.front()
                           : empty_header;
  // Groups keep the order in which their first change appears, and group_of maps a key to its
  // place in `groups`.
  std::vector<ChangeGroup> groups;
  std::map<long, std::size_t> group_of;
  long added = 0, removed = 0, changed = 0;
  for (const json &record : records) {
    if (text_of(record, "record") != "change") continue;
    const std::string change = text_of(record, "change");
    // Each comparison is 0 or 1, so these lines count the three kinds of change.
    added += change == "added";
    removed += change == "removed";
    changed += change == "changed";
    const long group = number_of(record, "group");
    const long key = group >= 0 ? group : number_of(record, "item");
    // `fresh` is true only the first time a key is seen, and only then is the group created.
    auto [it, fresh] = group_of.emplace(key, groups.size());
    if (fresh) groups.push_back({key, group >= 0, {}});
    groups[it->second].changes.push_back(&record);
  }

  // B's lines: the headings' labels, and each section's lines for the context.
  std::map<long, std::string> heading_names;
  std::map<long, std::vector<const json *>> section_lines;
  if (context) {
    // Only B's records are read for context. The first heading of each ItemCode names it, and each
    // line is filed under its group, or its own item, which are the same keys the change groups
    // use.
    for (const json &line : *context) {
      if (text_of(line, "record") != "line" || text_of(line, "kind") == "empty") continue;
      const long item = number_of(line, "item");
      if (text_of(line, "kind") == "heading") {
        heading_names.emplace(item, label_html(line));
        continue;
      }
      const long group = number_of(line, "group");
      section_lines[group >= 0 ? group : item].push_back(&line);
    }
  }

  std::string out;
  begin_page(out, text_of(header, "language_tag"),
             "Changes: " + text_of(header, "image_a") + " → " + text_of(header, "image_b"));
  out += "<header class=\"page\"><h1>Changes between two images</h1><dl class=\"meta\">";
  meta_row(out, "Title", text_of(header, "title"));
  meta_row(out, "A (old)", text_of(header, "image_a"));
  meta_row(out, "B (new)", text_of(header, "image_b"));
  meta_row(out, "Language", language_text(header));
  meta_row(out, "Mode", text_of(header, "mode"));
  out += "</dl><p class=\"counts\"><span>~ " + std::to_string(changed) + " changed</span><span>+ " +
         std::to_string(added) + " added</span><span>− " + std::to_string(removed) +
         " removed</span></p></header>\n<div class=\"layout\">\n";

  // A heading group is named from B's headings when a context is given, and otherwise by its
  // ItemCode. A group without a heading is named by the label of its first change, from its B line
  // if it has one, otherwise its A line.
  auto group_title = [&](const ChangeGroup &g) {
    if (g.heading) {
      auto name = heading_names.find(g.key);
      if (name != heading_names.end() && !name->second.empty()) return name->second;
      return "Section of ItemCode " + std::to_string(g.key);
    }
    const json &first = *g.changes.front();
    const json &line = field(first, "new").is_object() ? field(first, "new") : field(first, "old");
    std::string label = label_html(line);
    return label.empty() ? "ItemCode " + std::to_string(g.key) : label;
  };

  out += "<nav class=\"toc\" aria-label=\"Contents\"><h2>Contents</h2><ol>\n";
  // Group keys are unique, so #item-<key> needs none of the -2 suffixes that the report page uses.
  for (const ChangeGroup &g : groups)
    out += "<li><a href=\"#item-" + std::to_string(g.key) + "\">" + group_title(g) + "</a> (" +
           std::to_string(g.changes.size()) + ")</li>\n";
  out += "</ol></nav>\n<main>\n";
  filter_box(out);
  if (groups.empty()) out += "<p>The two images give the same report.</p>\n";

  for (const ChangeGroup &g : groups) {
    out += "<section id=\"item-" + std::to_string(g.key) + "\"><h2>" + group_title(g) + "</h2>\n";
    out += "<div class=\"tw\"><table class=\"delta\">\n<thead><tr><th scope=\"col\">Change</th>"
           "<th scope=\"col\">Line</th><th scope=\"col\">A (old)</th><th scope=\"col\">B (new)</th>"
           "</tr></thead>\n<tbody>\n";
    // The identities of the lines changed in this group, so that the collapsed context below
    // leaves them out.
    std::set<std::string> changed_lines;
    for (const json *record : g.changes) {
      const std::string change = text_of(*record, "change");
      const json &old_line = field(*record, "old");
      const json &new_line = field(*record, "new");
      const json &line = new_line.is_object() ? new_line : old_line;
      changed_lines.insert(line_identity(line));
      std::set<std::size_t> cells;
      // Negative and non-integer indices are dropped. A "changed" record without a list gets one
      // index that matches no cell, so a plain value is still marked as a whole, while no cell of
      // a cell line is.
      const json &indices = field(*record, "cells_changed");
      if (indices.is_array()) {
        for (const json &index : indices)
          if (index.is_number_integer() && index.get<long>() >= 0)
            cells.insert(static_cast<std::size_t>(index.get<long>()));
      } else if (change == "changed") {
        cells.insert(static_cast<std::size_t>(-1)); // the whole value
      }
      const char *sign = change == "added"     ? "+ added"
                         : change == "removed" ? "− removed"
                                               : "~ changed";
      const long number = number_of(line, "line");
      // The class "added", "removed" or "changed" selects the row colour in STYLE, and data-line
      // lets the filter narrow these rows.
      out += "<tr class=\"" + escaped(change) + "\" data-line=\"" + std::to_string(number) +
             "\"><th scope=\"row\" class=\"sign\">" + sign + "</th><td>";
      out += row_title(line);
      out += "</td><td>";
      if (old_line.is_object()) {
        // A removed line is shown unmarked, since its row colour already says it; otherwise the
        // changed cells of A are struck through.
        std::set<std::size_t> marks = cells;
        if (change == "removed") marks.clear();
        out += cells_html(old_line, marks, false, nullptr);
      } else {
        out += "<span class=\"none\">(none)</span>";
      }
      out += "</td><td>";
      if (new_line.is_object()) {
        // An added line is shown unmarked. Otherwise the A line is passed along, so that each
        // changed cell of B reads "old → new".
        std::set<std::size_t> marks = cells;
        if (change == "added") marks.clear();
        out += cells_html(new_line, marks, true, old_line.is_object() ? &old_line : nullptr);
      } else {
        out += "<span class=\"none\">(none)</span>";
      }
      out += "</td></tr>\n";
    }
    out += "</tbody></table></div>\n";
    // The unchanged context: the section's other lines in B, collapsed.
    auto lines = section_lines.find(g.key);
    if (lines != section_lines.end()) {
      std::vector<const json *> unchanged;
      for (const json *line : lines->second)
        if (!changed_lines.count(line_identity(*line))) unchanged.push_back(line);
      if (!unchanged.empty()) {
        out += "<details class=\"ctx\"><summary>" + std::to_string(unchanged.size()) +
               (unchanged.size() == 1 ? " unchanged line" : " unchanged lines") +
               " of this section</summary>\n";
        // Every item is marked as anchored in advance and a fresh counter is used, so the context
        // rows get no item ids that could clash with the section ids.
        std::map<long, int> no_anchors;
        std::set<long> all_anchored;
        for (const json *line : unchanged) all_anchored.insert(number_of(*line, "item"));
        write_line_table(out, unchanged, no_anchors, all_anchored);
        out += "</details>\n";
      }
    }
    out += "</section>\n";
  }
  out += "</main>\n</div>\n";
  end_page(out);
  return out;
}

// ---- the index of a folder run ------------------------------------------------------

namespace {

// Any other outcome, such as "unchanged", "written" or "not done", gets "= ".
const char *outcome_sign(const std::string &outcome) {
  if (outcome == "changed") return "~ ";
  if (outcome == "only in B") return "+ ";
  if (outcome == "only in A") return "− ";
  if (outcome == "failed") return "! ";
  return "= ";
}

// The outcome picks the CSS row colours of the difference page: a failure shares the colour of a
// removal, and the other outcomes have none.
const char *outcome_class(const std::string &outcome) {
  if (outcome == "changed") return "changed";
  if (outcome == "only in B") return "added";
  if (outcome == "only in A" || outcome == "failed") return "removed";
  return "";
}

// The fleet digest: the same change on many exchanges as one group. Its
// groups are listed with what they change and where; any other shape is
// shown as it is.
void write_digest(std::string &out, const json &digest) {
  // A digest without a "groups" array is shown as indented JSON. The replace handler keeps invalid
  // UTF-8 from throwing when the JSON is dumped.
  const json &groups = field(digest, "groups");
  if (!groups.is_array()) {
    out += "<pre>";
    escape(out, digest.dump(2, ' ', false, json::error_handler_t::replace));
    out += "</pre>\n";
    return;
  }
  out += "<div class=\"tw\"><table>\n<thead><tr><th scope=\"col\">Change</th>"
         "<th scope=\"col\">Exchanges</th></tr></thead>\n<tbody>\n";
  long n = 0;
  for (const json &group : groups) {
    // Rows are numbered in data-line so that the filter box works on the digest too.
    out += "<tr data-line=\"" + std::to_string(++n) + "\"><th scope=\"row\">";
    std::string what;
    // The fields present are joined in this fixed order with " · ", and values that are not
    // strings are shown as JSON; when none is present, the whole group is shown instead.
    for (const char *name : {"change", "code_path", "label", "old", "new", "text", "summary"}) {
      const json &value = field(group, name);
      if (value.is_null()) continue;
      if (!what.empty()) what += " · ";
      what += value.is_string() ? value.get<std::string>()
                                : value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    escape(out, what.empty() ? group.dump(-1, ' ', false, json::error_handler_t::replace) : what);
    out += "</th><td>";
    const json &exchanges = field(group, "exchanges");
    // A list of exchanges is shown as its size and then the names. Without one, the "count" field
    // is shown, and it reads "null" when it is missing.
    if (exchanges.is_array()) {
      out += std::to_string(exchanges.size()) + ": ";
      bool first = true;
      for (const json &exchange : exchanges) {
        if (!first) out += ", ";
        first = false;
        escape(out, exchange.is_string() ? exchange.get<std::string>() : exchange.dump());
      }
    } else {
      escape(out, field(group, "count").dump());
    }
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";
}

} // namespace

std::string index_page(bool pairs, const std::vector<IndexEntry> &entries, const json *digest) {
  std::map<std::string, long> count;
  // count[...] creates zero entries for outcomes never seen, so each meta row below reads 0 rather
  // than failing.
  for (const IndexEntry &entry : entries) count[entry.outcome]++;
  std::string out;
  begin_page(out, "en", pairs ? "Changes of a folder of images" : "Reports of a folder of images");
  out += "<header class=\"page\"><h1>";
  out += pairs ? "Changes of a folder of images" : "Reports of a folder of images";
  out += "</h1><dl class=\"meta\">";
  // In pairs mode, images found in only one folder are not pairs: 10 entries with 2 "only in A"
  // and 1 "only in B" give Pairs 7.
  const long listed =
      static_cast<long>(entries.size()) - (pairs ? count["only in A"] + count["only in B"] : 0);
  meta_row(out, pairs ? "Pairs" : "Images", std::to_string(listed));
  if (pairs) {
    meta_row(out, "Changed", std::to_string(count["changed"]));
    meta_row(out, "Unchanged", std::to_string(count["unchanged"]));
    meta_row(out, "Only in A", std::to_string(count["only in A"]));
    meta_row(out, "Only in B", std::to_string(count["only in B"]));
  } else {
    meta_row(out, "Written", std::to_string(count["written"]));
  }
  meta_row(out, "Failed", std::to_string(count["failed"]));
  // The "Not done" row appears only when some entries were not done.
  if (count["not done"] > 0) meta_row(out, "Not done", std::to_string(count["not done"]));
  out += "</dl><p class=\"noprint\"><a href=\"#exchanges\">";
  out += pairs ? "Pairs" : "Images";
  out += "</a> · <a href=\"#digest\">Fleet digest</a></p></header>\n<main>\n";
  filter_box(out);
  out += "<section id=\"exchanges\"><h2>";
  out += pairs ? "Pairs" : "Images";
  out += "</h2>\n<div class=\"tw\"><table>\n<thead><tr><th scope=\"col\">Name</th>"
         "<th scope=\"col\">Outcome</th>";
  if (pairs) out += "<th scope=\"col\" class=\"n\">Changed lines</th>";
  out += "<th scope=\"col\">Page</th></tr></thead>\n<tbody>\n";
  long n = 0;
  for (const IndexEntry &entry : entries) {
    out += "<tr class=\"";
    out += outcome_class(entry.outcome);
    out += "\" data-line=\"" + std::to_string(++n) + "\"><th scope=\"row\">";
    escape(out, entry.name);
    out += "</th><td class=\"sign\">";
    out += outcome_sign(entry.outcome);
    escape(out, entry.outcome);
    if (!entry.error.empty()) out += "<br><span class=\"none\">" + escaped(entry.error) + "</span>";
    out += "</td>";
    if (pairs)
      out += "<td class=\"n\">" +
             (entry.changed_lines >= 0 ? std::to_string(entry.changed_lines) : std::string()) +
             "</td>";
    out += "<td>";
    // An entry without a page has an empty link cell; the page name is escaped for both the href
    // and the text.
    if (!entry.page.empty())
      out += "<a href=\"" + escaped(entry.page) + "\">" + escaped(entry.page) + "</a>";
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div></section>\n";
  out += "<section id=\"digest\"><h2>Fleet digest</h2>\n";
  // A null digest counts as no digest at all.
  if (digest && !digest->is_null())
    write_digest(out, *digest);
  else
    out += "<p class=\"none\">This run made no fleet digest.</p>\n";
  out += "</section>\n</main>\n";
  end_page(out);
  return out;
}

std::string page_name(const std::string &report_name) {
  // Only a final ".txt" is replaced: "site.txt" gives "site.html", while "site" and "a.txt.bak"
  // just get ".html" added.
  const std::string_view suffix = ".txt";
  if (report_name.size() >= suffix.size() &&
      report_name.compare(report_name.size() - suffix.size(), suffix.size(), suffix) == 0)
    return report_name.substr(0, report_name.size() - suffix.size()) + ".html";
  return report_name + ".html";
}

bool read_records(const std::string &text, Records &records, std::string &error) {
  // The line number counts every physical line, blank ones included, so an error names the line as
  // it stands in the text.
  std::size_t start = 0;
  long number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    number++;
    std::string_view line(text.data() + start, end - start);
    // After the last line, start passes text.size() and the loop ends; a final line without '\n'
    // is still read.
    start = end + 1;
    // Lines of only spaces, tabs or carriage returns are skipped.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    // Parsing without exceptions gives a discarded value on bad JSON, and that is reported
    // together with any value that is not an object. The records read before the bad line stay in
    // `records`.
    json record = json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
      error = "line " + std::to_string(number) + " is not a JSON object";
      return false;
    }
    records.push_back(std::move(record));
  }
  return true;
}

bool page_of_records(const std::string &records, const std::string *context, std::string &page,
                     std::string &error) {
  // The context is parsed before the header check, so a broken context fails even when the records
  // themselves would be refused.
  Records lines, context_lines;
  if (!read_records(records, lines, error)) return false;
  if (context && !read_records(*context, context_lines, error)) {
    error = "the context: " + error;
    return false;
  }
  // The first record must be the header, since its "format" field chooses the kind of page.
  if (lines.empty() || text_of(lines.front(), "record") != "header") {
    error = "the records do not begin with their header";
    return false;
  }
  const std::string format = text_of(lines.front(), "format");
  // Changes get the difference page, with B's records as context when given; a plain report
  // ignores any context.
  if (format == "kdsreport-changes")
    page = delta_page(lines, context ? &context_lines : nullptr);
  else if (format == "kdsreport-report")
    page = report_page(lines);
  else {
    error = "records of an unknown format \"" + format + "\"";
    return false;
  }
  return true;
}

} // namespace kdsreport::html
