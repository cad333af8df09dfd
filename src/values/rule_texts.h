/*
** The texts that the rules of print_field print besides the value-to-text
** maps: the labels of the numbered rows, the switch and mark words, the
** destination words and the two one-character texts of the digit strings
** and amounts. The rules print them from here, and the list of printed texts
** (describe/text_places.cpp) reads them from here too.
*/
#ifndef KDS_VALUES_RULE_TEXTS_H
#define KDS_VALUES_RULE_TEXTS_H

#include <cstdint>

#include "values/values.h"

namespace kds {

/* What a rule prints of the text library (the texts column of rules.def).
** The rules of digit strings print text CODE_TEXT_ID and the amounts
** DECIMAL_SEPARATOR_TEXT, one character each, whatever their texts. */
enum class RuleTexts : uint8_t {
  NONE,
  MAP,            /* the map of the rule's argument */
  MAP_AND_NESTED, /* the map, and the value 1 prints NESTED_TEXTS_TABLE */
  MAP_AT_INDEX2,  /* the map at index 2 = CODE_TEXTS_INDEX2 */
  MAPS_BY_INDEX2, /* maps_of_169 */
  SWITCH,         /* numbered row label SWITCH_ROW_TEXT and switch_texts */
  POSITION,       /* numbered row label POSITION_ROW_TEXT */
  MARKS,          /* mark_texts by word 1 */
  DESTINATION,    /* destination_texts at index 2 = DESTINATION_TEXT_INDEX2 */
};

/* A value and the texte TextId it prints. */
struct ValueText {
  uint16_t value;
  uint16_t text_id;
};

/* Numbered rows (TableIds 656, 658, 660) open with a label and the row
** number: text 578 in 12 columns for the switches, 1230 in 10 for the rest. */
constexpr uint16_t SWITCH_ROW_TEXT = 578;
constexpr uint8_t SWITCH_ROW_WIDTH = 12;
constexpr uint16_t POSITION_ROW_TEXT = 1230;
constexpr uint8_t POSITION_ROW_WIDTH = 10;

/* TableId 660: word 0 as a switch word; other values print nothing. */
inline constexpr ValueText switch_texts[] = {
    {0, 1652},
    {1, 1651},
};

/* TableIds 516 and 517: word 1 chooses the text, in 18 columns. */
constexpr uint8_t MARK_TEXT_WIDTH = 18;
inline constexpr ValueText mark_texts[] = {
    {1, 1428},
    {2, 1429},
    {255, 1144},
};

/* TableId 120 at index 2 = 6: a destination word. */
constexpr uint16_t DESTINATION_TEXT_INDEX2 = 6;
inline constexpr ValueText destination_texts[] = {
    {1, 624},
    {2, 625},
    {255, 618},
};

/* TableId 121: index 2 = 8 holds a code with texts (its map), every other
** index 2 a call number. */
constexpr uint16_t CODE_TEXTS_INDEX2 = 8;

/* TableId 169: index 2 = 0 holds a number; 1 and 2 the texts of a map. */
struct IndexMap {
  uint16_t index2;
  uint16_t map_id;
};

inline constexpr IndexMap maps_of_169[] = {
    {1, MAP_169_1},
    {2, MAP_169_2},
};

/* One-character texts: the character of digit code 13 in digit strings, and
** the decimal separator of amounts. */
constexpr uint16_t CODE_TEXT_ID = 417;
constexpr uint16_t DECIMAL_SEPARATOR_TEXT = 416;

} // namespace kds

#endif
