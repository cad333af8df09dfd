// kdsreport tables list and kdsreport check: the table reference of the
// report library, and the entries of an image that no report line reads.
#include "reference_cmds.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "command_line.h"
#include "image_file.h"
#include "options.h"
#include "report_target.h"
#include "subcommands.h"
#include "kds_db.h"
#include "kdsprint.h"
#include "describe/describe.h"
#include "jobs/observer.h"
#include "kds_texts.h"
#include "words.h"

namespace {

using kdsreport::Exit;
using kdsreport::tell;

#if defined(_WIN32)
constexpr const char *NULL_DEVICE = "NUL";
#else
constexpr const char *NULL_DEVICE = "/dev/null";
#endif

Exit list_tables(const std::string &format) {
  using kds::reference::Format;
  Format f = format == "json" ? Format::JSON : format == "tsv" ? Format::TSV : Format::MARKDOWN;
  return kdsreport::write_out(kds::reference::table_list(f), "the table list") ? Exit::ok
                                                                               : Exit::not_written;
}

std::string index_json(uint32_t v) { return std::to_string(v); }

// The entry's address as it stands in the file.
std::string address_json(const kds_image_item &item) {
  if (item.kind == KDS_ITEM_KEYED_ENTRY) return "{\"key\": " + std::to_string(item.a) + "}";
  if (item.a == KDS_NO_INDEX && item.b == KDS_NO_INDEX) return "{\"at\": []}";
  if (item.b == KDS_NO_INDEX) return "{\"at\": [" + index_json(item.a) + "]}";
  return "{\"at\": [" + index_json(item.a) + ", " + index_json(item.b) + "]}";
}

// Why no line read an entry of the table: the same words for every entry of
// one table and kind.
std::string unread_reason(const kds_image *image, const kds_image_item &item) {
  std::string where = kds::reference::where_read(static_cast<uint16_t>(item.table));
  if (where.empty() || !kds_image_table_asked(image, item.table))
    return "table " + std::to_string(item.table) + " is never read by the report" +
           (where.empty() ? "" : " of this image (it is " + where + ")");
  std::string hint;
  if (kds::reference::is_keyed(static_cast<uint16_t>(item.table)) &&
      item.kind != KDS_ITEM_KEYED_ENTRY)
    hint = "; the report reads this table by key: write {\"key\": n}";
  return "this address is never asked for; table " + std::to_string(item.table) + " is " + where +
         hint;
}

struct ReasonCache {
  uint32_t table = 0, kind = 0;
  std::string reason; // empty: nothing cached
};

std::string describe(const kds_image *image, const kds_image_item &item, ReasonCache &cache) {
  switch (item.kind) {
  case KDS_ITEM_ENTRY:
  case KDS_ITEM_KEYED_ENTRY: {
    if (cache.reason.empty() || cache.table != item.table || cache.kind != item.kind) {
      cache.reason = unread_reason(image, item);
      cache.table = item.table;
      cache.kind = item.kind;
    }
    return "$.tables[\"" + std::to_string(item.table) + "\"][" + std::to_string(item.position) +
           "] " + address_json(item) + ": " + cache.reason;
  }
  case KDS_ITEM_LOGICAL_PORT:
    return "$.logical_ports {\"slot\": " + std::to_string(item.a) +
           ", \"port\": " + std::to_string(item.b) + ", \"subport\": " + std::to_string(item.c) +
           "}: never asked for (the slot's board in table 424 decides which ports are asked)";
  case KDS_ITEM_PHYSICAL_PORT:
    return "$.physical_ports {\"slot\": " + std::to_string(item.a) +
           ", \"port\": " + std::to_string(item.b) +
           "}: never asked for (the slot's board in table 424 decides which ports are asked)";
  case KDS_ITEM_DEVICE:
    return "$.device_types[\"" + std::to_string(item.a) +
           "\"]: never asked for (only devices 0..38 not excluded by table 132 are looked up)";
  }
  return "";
}

// ---- check: what the report will cut or misread ----

// A notice of the report, once per place: the column notices per ItemCode,
// the others per entry (and word).
using NoticeKey = std::tuple<int, int, int, int, int, int, int>;

NoticeKey key_of(const kds::Notice &n) {
  bool per_item = n.kind == kds::NoticeKind::EMPTY_COLUMN || n.kind == kds::NoticeKind::WIDE_VALUE;
  return {static_cast<int>(n.kind),
          per_item ? n.item_code : 0,
          n.table,
          n.index1,
          n.index2,
          n.keyed ? 1 : 0,
          n.kind == kds::NoticeKind::WIDE_WORD ? n.word_place : 0};
}

struct CheckRun {
  std::set<NoticeKey> seen;
  std::vector<kds::Notice> notices; // in the order the reports met them
  bool out_of_memory = false;
};

void take_notice(void *context, const kds::Notice *notice) {
  CheckRun &run = *static_cast<CheckRun *>(context);
  // The language of table 10 has a finding of its own (check_language).
  if (notice->kind == kds::NoticeKind::UNKNOWN_VALUE && notice->table == 10) return;
  try {
    if (run.seen.insert(key_of(*notice)).second) run.notices.push_back(*notice);
  } catch (const std::bad_alloc &) { run.out_of_memory = true; }
}

std::string entry_json(uint16_t table, uint16_t index1, uint16_t index2, bool keyed) {
  std::string at = keyed ? "{\"key\": " + std::to_string(index1) + "}"
                   : index1 == KDS_NO_INDEX && index2 == KDS_NO_INDEX ? "{\"at\": []}"
                   : index2 == KDS_NO_INDEX
                       ? "{\"at\": [" + index_json(index1) + "]}"
                       : "{\"at\": [" + index_json(index1) + ", " + index_json(index2) + "]}";
  return "$.tables[\"" + std::to_string(table) + "\"] " + at;
}

// Whether a read of the entry fails, as the report's read of it did.
bool read_fails(kds_image *image, const kds::Notice &n) {
  unsigned char record[KDS_RECORD_SIZE];
  std::memset(record, 0xFF, sizeof record);
  set_db_ptr(image);
  uint32_t result = n.keyed ? kds_read_keyed(n.table, n.index1, record)
                            : db_rddtb(n.table, n.index1, n.index2, record);
  set_db_ptr(nullptr);
  return (result & 0xFF) == 0;
}

std::string describe(kds_image *image, const kds::Notice &n) {
  const std::string entry = entry_json(n.table, n.index1, n.index2, n.keyed);
  const std::string where =
      "ItemCode " + std::to_string(n.item_code) + " (instance " + std::to_string(n.instance) + ")";
  const std::string first =
      "ItemCode " + std::to_string(n.item_code) + ", instance " + std::to_string(n.instance);
  switch (n.kind) {
  case kds::NoticeKind::EMPTY_COLUMN:
    if (read_fails(image, n))
      return entry + ": missing; " + where +
             " prints nothing in its column, so the columns after it in the row move left under "
             "the wrong "
             "headings: add this entry to table " +
             std::to_string(n.table);
    return entry + ": " + where +
           " prints nothing for it, so the columns after it in the row move left under the wrong "
           "headings";
  case kds::NoticeKind::WIDE_VALUE:
    return entry + ": " + std::to_string(n.length) + " characters where " + where +
           " has a column of " + std::to_string(n.width) +
           ", so the columns after it in the row move right";
  case kds::NoticeKind::CALL_NUMBER_CUT:
    return entry + ": a call number of " + std::to_string(n.length) +
           " characters, of which the report shows the first " + std::to_string(n.width) +
           " (first printed by " + first + ")";
  case kds::NoticeKind::WIDE_WORD:
    return entry + ": word " + std::to_string(n.word_place) + " is " + std::to_string(n.word) +
           ", above 255; this text prints one byte per word (a character of the report's code "
           "page), so it shows "
           "byte " +
           std::to_string(n.word & 0xFF) + " (first printed by " + first + ")";
  case kds::NoticeKind::UNKNOWN_VALUE:
    return entry + ": value " + std::to_string(n.word) +
           " is none of the values this setting's texts name, so the report prints " +
           (n.width == 0 ? std::string("nothing") : std::to_string(n.width) + " blanks") +
           " for it (first printed by " + first + ")";
  case kds::NoticeKind::DECIMAL_DIGITS: {
    char byte[8], hex[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(n.word));
    const int high = n.word >> 4, low = n.word & 0x0F;
    static const char *const shown[] = {"0", "*", "#", "a character of text 417", "a blank"};
    const int intended = n.word / 10 * 16 + n.word % 10;
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(intended));
    return entry + ": word " + std::to_string(n.word_place) + " is " + std::to_string(n.word) +
           ", which looks written in decimal: the report reads its byte " + byte +
           " as the digit codes " + std::to_string(high) + " and " + std::to_string(low) +
           " and prints code " + std::to_string(low) + " as " + shown[low - 10] + "; the digits " +
           std::to_string(n.word) + " are written " + std::to_string(intended) + " (" + hex +
           "), one digit code in each half of a byte (first printed by " + first + ")";
  }
  }
  return entry;
}

struct UnreadListing {
  const kds_image *image;
  kdsreport::Output *out;
  ReasonCache cache;
  size_t items = 0;
  size_t unread = 0;
  bool out_of_memory = false;
};

int list_unread(void *context, const kds_image_item *item) {
  UnreadListing &listing = *static_cast<UnreadListing *>(context);
  listing.items++;
  if (item->read) return 1;
  try {
    *listing.out << describe(listing.image, *item, listing.cache) << '\n';
  } catch (const std::bad_alloc &) {
    listing.out_of_memory = true;
    return 0;
  }
  listing.unread++;
  return 1;
}

// The report's language, entry 0 of table 10: a number above the last
// language (26) is read as language 0. Returns the number of findings (0, 1).
size_t check_language(kds_image *image, kdsreport::Output &out) {
  unsigned char record[104];
  set_db_ptr(image);
  const uint32_t result = db_rddtb(10, 0, 0xFFFF, record);
  set_db_ptr(nullptr);
  if ((result & 0xFF) == 0 || record[0] < KDS_TEXT_LANGUAGE_COUNT) return 0;
  out << "$.tables[\"10\"] {\"at\": [0]}: language " << std::to_string(record[0]) << ", above "
      << std::to_string(KDS_TEXT_LANGUAGE_COUNT - 1) << ": the report is written in language 0 ("
      << kdsreport::language_suffix(0) << ") instead\n";
  return 1;
}

// Exit status: ok when nothing is found, findings, not_written when standard
// output fails, bad_input for a bad image or too little memory to check it.
Exit check_image(const std::string &path) {
  char error[1024] = "";
  kds_image *image = kdsreport::load_image_file(path, error, sizeof error);
  if (image == nullptr) {
    tell(error);
    return Exit::bad_input;
  }
  struct Freed {
    kds_image *image;
    ~Freed() { kds_image_free(image); }
  } freed{image};
  CheckRun run;
  if (!kds_image_log_reads(image, 1)) {
    tell("out of memory");
    return Exit::bad_input;
  }
  kds::Observer observer = {};
  observer.context = &run;
  observer.notice = take_notice;
  const kds::ReportOutput nowhere{NULL_DEVICE, nullptr, nullptr};
  bool printed = kds::print_report(KDS_REPORT_FULL, image, nowhere, &observer) == 1 &&
                 kds::print_report(KDS_REPORT_SHORT, image, nowhere, &observer) == 1;
  if (!printed) {
    if (KDSLastError() == KDS_ERROR_MEMORY)
      tell("out of memory");
    else
      tell("cannot print the reports of " + path + ": " + KDSLastErrorMessage());
    return Exit::bad_input;
  }
  if (run.out_of_memory) {
    tell("out of memory");
    return Exit::bad_input;
  }
  kdsreport::Output out("the findings");
  UnreadListing listing{image, &out, {}};
  if (!kds_image_each_item(image, list_unread, &listing) || listing.out_of_memory) {
    out.flush();
    tell("out of memory");
    return Exit::bad_input;
  }
  kds_image_log_reads(image, 0);
  for (const kds::Notice &n : run.notices) out << describe(image, n) << "\n";
  const size_t places = run.notices.size() + check_language(image, out);
  out << path << ": " << std::to_string(listing.unread) << " of " << std::to_string(listing.items)
      << (listing.items == 1 ? " entry is" : " entries are") << " read by no line of either report";
  if (places != 0)
    out << "; " << std::to_string(places) << (places == 1 ? " place" : " places")
        << " where the report will cut or misread a value";
  out << "\n";
  if (!out.finish()) return Exit::not_written;
  const size_t findings = listing.unread + places;
  if (findings == 0) return Exit::ok;
  tell(std::to_string(findings) + (findings == 1 ? " finding" : " findings") + " in " + path);
  return Exit::findings;
}

Exit check_image_guarded(const std::string &path) {
  try {
    return check_image(path);
  } catch (const std::bad_alloc &) {
    tell("out of memory");
    return Exit::bad_input;
  }
}

} // namespace

namespace kdsreport {

void add_tables_list(CLI::App *command, CommandLine &line) {
  add_option(command, Opt::tables_format, line.reference.format);
}

void add_check(CLI::App *command, CommandLine &line) {
  command->footer(
      "It also names the places where the report will cut or misread a value: a missing entry\n"
      "that makes the columns after it slide under the wrong headings, a value wider than its\n"
      "column, a call number longer than the 6 characters its columns show, a word above 255\n"
      "in a text of one byte per word, a setting's value that none of its value texts names\n"
      "(the report prints nothing or blanks for it; a setting whose other values print a text\n"
      "of their own is not told), a language above 26.\n\n"
      "A call number looks written in decimal when a byte before its end code is 10 to 99\n"
      "(two decimal digits) and its low half is a code 10 to 14, which prints as 0, *, #, a\n"
      "character of text 417 or a blank: each half of a byte is one digit code (15 ends),\n"
      "so the digits 45 are the byte 0x45 (69), not 45.\n\n" +
      exit_status_text());
  add_option(command, Opt::check_image, line.reference.image)->required();
}

Exit run_tables_list(CommandLine &line) { return list_tables(line.reference.format); }

Exit run_check(CommandLine &line) { return check_image_guarded(line.reference.image); }

} // namespace kdsreport
