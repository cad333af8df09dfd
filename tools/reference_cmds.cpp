// kdsreport tables list and kdsreport check: the table reference of the
// report library, and the entries of an image that no report line reads.
#include "reference_cmds.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "image_file.h"
#include "report_target.h"
#include "subcommands.h"
#include "kds_db.h"
#include "kdsprint.h"
#include "describe/table_reference.h"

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
  return kdsreport::write_out(kds::reference::table_list(f), "the table list") ? Exit::ok : Exit::not_written;
}

std::string index_json(uint32_t v) { return std::to_string(v); }

// The entry's address as it stands in the file.
std::string address_json(const kds_image_item &item) {
  if (item.kind == KDS_ITEM_KEYED_ENTRY) return "{\"key\": " + std::to_string(item.a) + "}";
  if (item.a == KDS_NO_INDEX && item.b == KDS_NO_INDEX) return "{\"at\": []}";
  if (item.b == KDS_NO_INDEX) return "{\"at\": [" + index_json(item.a) + "]}";
  return "{\"at\": [" + index_json(item.a) + ", " + index_json(item.b) + "]}";
}

std::string describe(const kds_image *image, const kds_image_item &item) {
  switch (item.kind) {
  case KDS_ITEM_ENTRY:
  case KDS_ITEM_KEYED_ENTRY: {
    std::string path = "$.tables[\"" + std::to_string(item.table) + "\"][" + std::to_string(item.position) +
                       "] " + address_json(item) + ": ";
    std::string where = kds::reference::where_read(static_cast<uint16_t>(item.table));
    if (where.empty() || !kds_image_table_asked(image, item.table))
      return path + "table " + std::to_string(item.table) + " is never read by the report" +
             (where.empty() ? "" : " of this image (it is " + where + ")");
    std::string hint;
    if (kds::reference::is_keyed(static_cast<uint16_t>(item.table)) && item.kind != KDS_ITEM_KEYED_ENTRY)
      hint = "; the report reads this table by key: write {\"key\": n}";
    return path + "this address is never asked for; table " + std::to_string(item.table) + " is " + where + hint;
  }
  case KDS_ITEM_LOGICAL_PORT:
    return "$.logical_ports {\"slot\": " + std::to_string(item.a) + ", \"port\": " + std::to_string(item.b) +
           ", \"subport\": " + std::to_string(item.c) +
           "}: never asked for (the slot's board in table 424 decides which ports are asked)";
  case KDS_ITEM_PHYSICAL_PORT:
    return "$.physical_ports {\"slot\": " + std::to_string(item.a) + ", \"port\": " + std::to_string(item.b) +
           "}: never asked for (the slot's board in table 424 decides which ports are asked)";
  case KDS_ITEM_DEVICE:
    return "$.device_types[\"" + std::to_string(item.a) +
           "\"]: never asked for (only devices 0..38 not excluded by table 132 are looked up)";
  }
  return "";
}

Exit check_image(const std::string &path) {
  char error[1024] = "";
  kds_image *image = kdsreport::load_image_file(path, error, sizeof error);
  if (image == nullptr) {
    tell(error);
    return Exit::bad_input;
  }
  Exit status = Exit::ok;
  if (!kds_image_log_reads(image, 1)) {
    tell("out of memory for the read log");
    status = Exit::not_written;
  } else if (PrintKDS(0, image, NULL_DEVICE) != 1 || PrintKDS(1, image, NULL_DEVICE) != 1) {
    tell("cannot print the reports of " + path);
    status = Exit::not_written;
  } else {
    std::vector<kds_image_item> items(kds_image_items(image, nullptr, 0));
    items.resize(kds_image_items(image, items.data(), items.size()));
    size_t unread = 0;
    kdsreport::Output out("the findings");
    for (const kds_image_item &item : items) {
      if (item.read) continue;
      out << describe(image, item) << "\n";
      unread++;
    }
    out << path << ": " << std::to_string(unread) << " of " << std::to_string(items.size())
        << (items.size() == 1 ? " entry is" : " entries are") << " read by no line of either report\n";
    if (!out.finish()) status = Exit::not_written;
  }
  kds_image_free(image);
  return status;
}

} // namespace

void add_reference_commands(CLI::App &app, ReferenceCommands &c) {
  c.tables = app.add_subcommand("tables", std::string(kdsreport::group_summary("tables")));
  c.tables_list = c.tables->add_subcommand("list", std::string(kdsreport::subcommand("tables", "list").summary));
  c.tables_list->add_option("--format", c.format, "md (default), tsv or json")
      ->check(CLI::IsMember({"md", "tsv", "json"}));
  c.check = app.add_subcommand("check", std::string(kdsreport::subcommand("", "check").summary));
  c.check->add_option("IMAGE", c.image, "Database image file (kds-image)")->required();
}

bool reference_command_parsed(const ReferenceCommands &c) {
  return (c.tables != nullptr && c.tables->parsed()) || (c.check != nullptr && c.check->parsed());
}

Exit run_reference_command(const ReferenceCommands &c) {
  if (c.check->parsed()) return check_image(c.image);
  return list_tables(c.format);
}
