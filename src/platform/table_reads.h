/*
** The tables that printers read by name outside print_field's own read
** (table_reads.def): each name is its TableId.
*/
#ifndef KDS_PLATFORM_TABLE_READS_H
#define KDS_PLATFORM_TABLE_READS_H

#include <cstdint>

namespace kds {

enum TableRead : uint16_t {
#define TABLE_READ(name, table_id, index1, index2, by, what) name = table_id,
#include "platform/table_reads.def"
#undef TABLE_READ
};

} // namespace kds

#endif
