/*
** The tables that printers read by name outside print_field's own read
** (table_reads.def): each name is its TableId, and the rows, expanded once,
** tell the describing code at which indices and for what each is read.
*/
#ifndef KDS_PLATFORM_TABLE_READS_H
#define KDS_PLATFORM_TABLE_READS_H

#include <cstdint>

namespace kds {

enum TableRead : uint16_t {
#define TABLE_READ(name, table_id, index1, index2, by, what) name = table_id,
#include "platform/table_reads.def"
};

struct TableReadRow {
  const char *name;
  uint16_t table_id;
  const char *index1;
  const char *index2;
  const char *by;   /* the readers, blank-separated (table_reads.def) */
  const char *what; /* what is taken */
};

inline constexpr TableReadRow table_reads[] = {
#define TABLE_READ(name, table_id, index1, index2, by, what)                                       \
  {#name, table_id, index1, index2, by, what},
#include "platform/table_reads.def"
};

} // namespace kds

#endif
