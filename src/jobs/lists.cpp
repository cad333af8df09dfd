/*
** The two print lists and the walk over them: the ListCursor, the instance
** limits and start values of every ItemCode, and the feature flags of table
** 577 that some items depend on.
*/
#include <cassert>

#include "jobs/items.h"
#include "jobs/jobs.h"
#include "platform/db.h"

namespace kds {

constexpr uint16_t main_list[] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
    19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,
    38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,
    57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132,
    133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151,
    152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170,
    171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189,
    190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208,
    209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227,
    228, 229, 230, 231, 232,
    234, 233, 234, /* 234 stands twice */
    235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253,
    254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272,
    273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291,
    292,
    297, 298, 300, 301, 302, 299, 303, 304,
    322, 323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340,
    341, 342, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359,
    360, 361, 362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374,
};

constexpr uint16_t short_list[] = {
    0,  6,  7,  8,  9,   10,  11,  12,  17,  18,  19,  20,  21,  22,  23,  27,  28,  29,  30,
    34, 35, 36, 43, 44,  45,  141, 142, 147, 156, 157, 158, 234, 337, 370, 371, 372, 374,
};

/* Build-time checks: every row of the item table sits at its own ItemCode,
** and every ItemCode of either list has a value step. */
static constexpr bool rows_in_order() {
  for (int c = 0; c <= MAX_ITEM_CODE; c++)
    if (item_table[c].code != c) return false;
  return true;
}
static_assert(rows_in_order(), "item table rows out of order");

static constexpr bool list_is_covered(const uint16_t *list, int count) {
  for (int i = 0; i < count; i++)
    if (list[i] > MAX_ITEM_CODE || item_table[list[i]].step == ValueStep::NOT_LISTED) return false;
  return true;
}
static_assert(sizeof main_list / sizeof main_list[0] == MAIN_LIST_COUNT, "main list has 355 entries");
static_assert(sizeof short_list / sizeof short_list[0] == SHORT_LIST_COUNT, "short list has 37 entries");
static_assert(list_is_covered(main_list, MAIN_LIST_COUNT), "every ItemCode of the main list has a row");
static_assert(list_is_covered(short_list, SHORT_LIST_COUNT), "every ItemCode of the short list has a row");

static constexpr int listed_codes() {
  int n = 0;
  for (const ItemRow &row : item_table)
    if (row.step != ValueStep::NOT_LISTED) n++;
  return n;
}
/* 355 entries of the main list: 354 ItemCodes, 234 standing twice. */
static_assert(listed_codes() == MAIN_LIST_COUNT - 1, "every listed ItemCode has one row");

const uint16_t *print_list = main_list;
uint16_t print_list_count = MAIN_LIST_COUNT;
ListCursor list_cursor = {0, 0xFFFF, 0xFFFF};
uint16_t listed_entry_number;

uint16_t current_item_code() { return print_list[list_cursor.entry]; }

uint16_t get_feature_flag(uint16_t index) {
  Record rec;
  if (read_record(577, index, NO_INDEX, rec) == 0) return 0;
  return rec.word(0);
}

void reset_cursor() {
  list_cursor.entry = 0;
  list_cursor.limit = 0xFFFF;
  list_cursor.current = 0xFFFF;
}

void set_instances() {
  uint16_t code = current_item_code();
  const ItemRow &row = item_table[code];
  assert(row.step != ValueStep::NOT_LISTED);
  if (row.limit == FEAT)
    list_cursor.limit = get_feature_flag(3) != 0 ? 16 : 1;
  else
    list_cursor.limit = row.limit;
  if (row.start == COUNTRY)
    list_cursor.current = (uint16_t)(db_rddtb_country_code() & 0xFF);
  else
    list_cursor.current = row.start;
  if (code == 19) listed_entry_number = 0;
}

int next_item() {
  if (list_cursor.current < (uint16_t)(list_cursor.limit - 1)) {
    list_cursor.current++;
    return 1;
  }
  if (list_cursor.entry + 1 >= print_list_count) return 0;
  list_cursor.entry++;
  set_instances();
  return 1;
}

bool select_item(uint16_t item_code) {
  for (uint16_t i = 0; i < print_list_count; i++) {
    if (print_list[i] == item_code) {
      list_cursor.entry = i;
      set_instances();
      return true;
    }
  }
  return false;
}

bool is_heading(uint16_t item_code) {
  return item_code <= MAX_ITEM_CODE && item_table[item_code].heading != 0;
}

} // namespace kds
