/*
** The rules of field_rules.def by name, for the tools that describe the
** report (the table reference, the list of text places); print_field keeps
** the same rows as calls.
*/
#ifndef KDS_VALUES_FIELD_RULE_NAMES_H
#define KDS_VALUES_FIELD_RULE_NAMES_H

#include <cstdint>

#include "values/values.h" /* the arguments' names */

namespace kds {

struct RuleRow {
  uint16_t table_id;
  const char *rule; /* the rule's name without "rule_" */
  uint16_t arg;
};

inline constexpr RuleRow field_rule_names[] = {
#define FIELD_RULE(table_id, rule, arg) {table_id, #rule, (uint16_t)(arg)},
#include "values/field_rules.def"
#undef FIELD_RULE
};

/* The row of a TableId, or null when it has none. */
inline const RuleRow *rule_of(uint16_t table_id) {
  for (const RuleRow &row : field_rule_names)
    if (row.table_id == table_id) return &row;
  return nullptr;
}

} // namespace kds

#endif
