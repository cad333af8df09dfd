/*
** The forms of rule_small_number (small_number_forms.def), expanded once,
** indexed by SmallNumberForm: numbers.cpp prints by them, the describing
** code reads what each prints.
*/
#ifndef KDS_VALUES_SMALL_NUMBERS_H
#define KDS_VALUES_SMALL_NUMBERS_H

#include <cstdint>
#include <iterator>

#include "values/values.h"

namespace kds {

enum class NoneTest : uint8_t { NEVER, NONE, NONE_OR_ONE };
enum class Digits : uint8_t { TWO_BLANK, TWO_ZERO, ONE };
constexpr int READ = -1; /* the read result */

struct SmallNumberRow {
  NoneTest test;
  const char *none_text; /* printed for "not set" */
  int none_result;
  uint8_t add; /* added to the value before its low 8 bits are taken */
  Digits digits;
  int result;
  const char *what; /* for the table reference */
};

inline constexpr SmallNumberRow small_numbers[] = {
#define SMALL_NUMBER_FORM(name, test, none, none_result, add, digits, result, what)                \
  {NoneTest::test, none, none_result, add, Digits::digits, result, what},
#include "values/small_number_forms.def"
};
static_assert(std::size(small_numbers) == SMALL_NUMBER_FORMS);

} // namespace kds

#endif
