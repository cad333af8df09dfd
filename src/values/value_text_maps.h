/*
** The value-to-text maps of value_text_maps.def, expanded once: the value
** rules print by them (value_texts.cpp), and the describing code lists them.
*/
#ifndef KDS_VALUES_VALUE_TEXT_MAPS_H
#define KDS_VALUES_VALUE_TEXT_MAPS_H

#include <cstdint>

#include "kds_texts.h"     /* KDS_TEXT_LANGUAGE_COUNT */
#include "values/values.h" /* ValueTextMapId */

namespace kds {

/* The columns of value_text_maps.def. */
enum class MapWriter : uint8_t { PLAIN, PADDED };
enum class MapOther : uint8_t { NOTHING, TEXT, BLANKS };
enum class MapResult : uint8_t { LENGTH, WIDTH, ZERO, READ };

struct ValuePair {
  uint16_t value;
  uint16_t text_id;
};

/* The longest map is that of TableId 10: a name for each language. */
constexpr int MAX_PAIRS = KDS_TEXT_LANGUAGE_COUNT;

struct PairList {
  uint8_t count;
  ValuePair pairs[MAX_PAIRS];
};

template <typename... Pairs> constexpr PairList pair_list(Pairs... pairs) {
  static_assert(sizeof...(pairs) >= 1 && sizeof...(pairs) <= MAX_PAIRS);
  return PairList{(uint8_t)sizeof...(pairs), {pairs...}};
}

struct ValueTextMap {
  MapWriter writer;
  uint8_t width;
  MapResult text_result;
  MapOther other;
  uint16_t other_text;
  MapResult other_result;
  PairList list;
};

/* By ValueTextMapId. */
inline constexpr ValueTextMap value_text_maps[] = {
#define P(value, text_id)                                                                          \
  ValuePair { value, text_id }
#define VALUE_TEXTS(name, writer, width, text_result, other, other_text, other_result, ...)        \
  {MapWriter::writer,     width,      MapResult::text_result,                                      \
   MapOther::other,       other_text, MapResult::other_result,                                     \
   pair_list(__VA_ARGS__)},
#include "values/value_text_maps.def"
#undef P
};
static_assert(sizeof value_text_maps / sizeof value_text_maps[0] == VALUE_TEXT_MAPS);

/* Each map's values are distinct, the padded maps have a width, and a plain
** map neither pads nor returns a width. */
constexpr bool maps_are_sound() {
  for (const ValueTextMap &m : value_text_maps) {
    for (int i = 0; i < m.list.count; i++)
      for (int j = i + 1; j < m.list.count; j++)
        if (m.list.pairs[i].value == m.list.pairs[j].value) return false;
    bool padded = m.writer == MapWriter::PADDED;
    if (padded != (m.width != 0)) return false;
    if (!padded && (m.other == MapOther::BLANKS || m.text_result == MapResult::WIDTH ||
                    m.other_result == MapResult::WIDTH))
      return false;
    if (padded && (m.text_result == MapResult::LENGTH || m.other_result == MapResult::LENGTH))
      return false;
  }
  return true;
}
static_assert(maps_are_sound(),
              "value_text_maps.def: a map with two texts for a value or a bad writer");

/* TableId 10 names every language of the text library but language 1, whose
** value prints nothing; a new language without its name does not build. */
static_assert(
    [] {
      const PairList &names = value_text_maps[MAP_10].list;
      if (names.count != KDS_TEXT_LANGUAGE_COUNT - 1) return false;
      for (int k = 0; k < names.count; k++)
        if (names.pairs[k].value == 1 || names.pairs[k].value >= KDS_TEXT_LANGUAGE_COUNT)
          return false;
      return true;
    }(),
    "value_text_maps.def: MAP_10 names each language but 1 once");

} // namespace kds

#endif
