/*
** The table reference: which database tables the report reads, at which
** indices, how it prints each one and from which report lines, described
** from the report library's own tables (items.def, field_rules.def,
** value_text_maps.def, row_layouts.def, entry_columns.def, entry_rows.def,
** table_reads.def, the board and section tables, the label recipes and the
** menu tree).
**
** A tool's view of the report library: it reads the constant tables only and
** runs no report.
*/
#ifndef KDS_DESCRIBE_TABLE_REFERENCE_H
#define KDS_DESCRIBE_TABLE_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

namespace kds::reference {

enum class Format { MARKDOWN, TSV, JSON };

/* The whole reference in one format. */
std::string table_list(Format format);

/* Every TableId that a report can read, in ascending order. */
std::vector<uint16_t> table_ids();

/* Whether the report reads the table as a keyed table. */
bool is_keyed(uint16_t table_id);

/* One line on where the report reads a table, e.g. "read at [0] (the report
** language) and [0..39] (ItemCode 45)"; empty when it never reads it. */
std::string where_read(uint16_t table_id);

} // namespace kds::reference

#endif
