/*
** The rules of print_field and the rule of each TableId, each .def expanded
** once: rules.def (one row per rule with all its facts) and field_rules.def
** (one row per TableId). print_field calls the rows' rules; the describing
** code reads the facts.
*/
#ifndef KDS_VALUES_RULES_H
#define KDS_VALUES_RULES_H

#include <cstdint>

#include "values/rule_texts.h"
#include "values/values.h"

namespace kds {

/* An example of a rule (rules.def): an entry of one of its tables and what
** print_field prints of it. A test runs every example through the library. */
struct RuleExample {
  uint16_t table = 0;      /* 0: the rule has no example */
  uint16_t item = 0xFFFF;  /* the ItemCode the cursor stands at (0xFFFF: any) */
  uint16_t instance = 0;   /* ... and its current instance */
  const char *entry = "";  /* the entry, as in an image's table */
  const char *with = "";   /* further members of "tables" that the rule reads */
  const char *prints = ""; /* what it prints, texts as tN */
  uint8_t width = 0;       /* ... padded with blanks to this width */
  const char *note = "";   /* said after the example */
};

/* A rule and its facts (rules.def). */
struct RuleFacts {
  FieldRule call;
  const char *name; /* without "rule_" */
  RuleTexts texts;
  const char *what;
  RuleExample example;
};

#define EXAMPLE(...)                                                                               \
  RuleExample { __VA_ARGS__ }
#define NO_EXAMPLE                                                                                 \
  RuleExample {}
inline constexpr RuleFacts rules[] = {
#define RULE(name, texts, what, example) {rule_##name, #name, RuleTexts::texts, what, example},
#include "values/rules.def"
};
#undef EXAMPLE
#undef NO_EXAMPLE

constexpr uint8_t RULE_COUNT = sizeof rules / sizeof rules[0];

/* The row of a rule in rules[] by its name, RULE_COUNT when it has none.
** By name, not by function address: with -fsanitize=null (the asan preset)
** the compiler may not take two functions' addresses as different in a
** constant expression, since a function could then sit at address 0. */
constexpr bool same_name(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) a++, b++;
  return *a == *b;
}
constexpr uint8_t rule_number(const char *name) {
  for (uint8_t k = 0; k < RULE_COUNT; k++)
    if (same_name(rules[k].name, name)) return k;
  return RULE_COUNT;
}

/* The rule of a TableId (field_rules.def). */
struct FieldRuleRow {
  uint16_t table_id;
  FieldRule call;
  uint8_t rule; /* its row in rules[] */
  uint16_t arg;
};

inline constexpr FieldRuleRow field_rules[] = {
#define FIELD_RULE(table_id, rule, arg) {table_id, rule_##rule, rule_number(#rule), arg},
#include "values/field_rules.def"
};

/* Every rule of field_rules.def has its row of rules.def, and rules.def
** names each rule once. */
constexpr bool rules_are_known() {
  for (const FieldRuleRow &row : field_rules)
    if (row.rule >= RULE_COUNT) return false;
  for (uint8_t k = 0; k < RULE_COUNT; k++)
    if (rule_number(rules[k].name) != k) return false;
  return true;
}
static_assert(rules_are_known(), "rules.def: a rule without its row, or with two");

/* The row in rules[] of a TableId's rule, RULE_COUNT when it has none. */
constexpr uint8_t rule_number_of(uint16_t table_id) {
  for (const FieldRuleRow &row : field_rules)
    if (row.table_id == table_id) return row.rule;
  return RULE_COUNT;
}
/* An example's table is printed by the example's rule. */
static_assert(
    [] {
      for (uint8_t k = 0; k < RULE_COUNT; k++)
        if (rules[k].example.table != 0 && rule_number_of(rules[k].example.table) != k)
          return false;
      return true;
    }(),
    "rules.def: an example's table is not printed by its rule");

/* The rule row of a TableId, or null when it has none. */
inline const FieldRuleRow *rule_of(uint16_t table_id) {
  for (const FieldRuleRow &row : field_rules)
    if (row.table_id == table_id) return &row;
  return nullptr;
}

/* The facts of a TableId's rule. */
inline const RuleFacts &facts_of(const FieldRuleRow &row) { return rules[row.rule]; }

} // namespace kds

#endif
