/*
** The administration menu tree (CodeTree) as a flat table in walk order.
**
** The tree is written in code_tree.def as name=Tn with the children in
** braces (platform/notation.h). parse_code_tree reads that text at
** compile time into one node per menu item in pre-order - a node, then its
** children in order, then its next sibling - each with its depth and the
** index of its parent. The pre-order walk is then a step to the next row,
** and the path of a node is the chain of its parents. A malformed tree text,
** or one that breaks the stated limits, fails the build.
*/
#ifndef KDS_TEXTS_CODE_TREE_H
#define KDS_TEXTS_CODE_TREE_H

#include <array>
#include <cstdint>

#include "platform/notation.h"

namespace kds {

namespace code_tree_detail {

inline constexpr char source[] =
#include "texts/code_tree.def"
    ;

/* Every node is written name=Tn: the nodes are the '=' of the text. */
consteval int count_nodes() {
  int n = 0;
  for (char c : source) n += c == '=';
  return n;
}

} // namespace code_tree_detail

constexpr int CODE_NODES = code_tree_detail::count_nodes(); /* nodes in all */
constexpr int CODE_MAX_LEVELS = 5; /* depth 0 .. 4: the longest path a code path prints */
constexpr int CODE_NAME_MAX = 4;   /* characters of a menu number */

struct CodeNode {
  char name[CODE_NAME_MAX + 1]; /* the menu number, zero-terminated */
  uint8_t depth;                /* 0 for a top-level node */
  int16_t parent;               /* row of the parent node, -1 at the top */
  uint16_t text_id;             /* TextId of the menu item's name (texte) */
};

using CodeTree = std::array<CodeNode, CODE_NODES>;

/* A walk over the tree in pre-order: the row of the current node. */
struct CodeWalk {
  uint16_t node;
};

namespace code_tree_detail {

struct Parsed {
  CodeTree nodes{};
  int count = 0;
  int levels = 0; /* deepest depth + 1 */
};

class Parser {
public:
  constexpr Parsed run() {
    r.skip_blanks();
    while (!r.at_end()) {
      node(0, -1);
      r.skip_blanks();
    }
    return out;
  }

private:
  Parsed out{};
  NotationReader r{source};

  /* name=Tn, then its children in braces if it has any. */
  constexpr void node(int depth, int parent) {
    r.skip_blanks();
    if (out.count >= CODE_NODES) notation_error("code tree: more than CODE_NODES nodes");
    int row = out.count++;
    CodeNode &n = out.nodes[row];
    int len = 0;
    while (NotationReader::is_digit(r.peek())) {
      if (len == CODE_NAME_MAX) notation_error("code tree: a name longer than 4 characters");
      n.name[len++] = r.peek();
      r.pos++;
    }
    if (len == 0) notation_error("code tree: a node without a name");
    n.name[len] = '\0';
    r.expect('=');
    r.skip_blanks();
    if (!r.take('T')) notation_error("code tree: a node without its text Tn");
    n.text_id = r.text_id();
    n.depth = (uint8_t)depth;
    n.parent = (int16_t)parent;
    if (depth + 1 > out.levels) out.levels = depth + 1;
    r.skip_blanks();
    if (r.take('{')) {
      for (;;) {
        node(depth + 1, row);
        r.skip_blanks();
        if (r.take(',')) continue;
        r.expect('}');
        break;
      }
    }
  }
};

consteval Parsed parse_code_tree() { return Parser{}.run(); }

inline constexpr Parsed parsed = parse_code_tree();

static_assert(parsed.count == CODE_NODES, "a node of the code tree is not written name=Tn");
static_assert(parsed.levels <= CODE_MAX_LEVELS,
              "the code tree has more levels than CODE_MAX_LEVELS");

} // namespace code_tree_detail

/* The tree, one row per node in walk order. */
inline constexpr CodeTree code_tree = code_tree_detail::parsed.nodes;

/* Moves the walk to the next node in pre-order; false (walk unchanged) when
** the tree is exhausted. In the flat pre-order table the next node of the
** walk - first child, else next sibling, else the next sibling of the nearest
** ancestor that has one - is the next row. */
inline bool next_code_node(CodeWalk &walk) {
  if (walk.node + 1 >= CODE_NODES) return false;
  walk.node++;
  return true;
}

namespace code_tree_detail {
/* Advances the walk, from its current node on, to the first node whose
** TextId is text_id; false when the walk is exhausted first. */
inline bool walk_to(CodeWalk &walk, uint16_t text_id) {
  while (code_tree[walk.node].text_id != text_id)
    if (!next_code_node(walk)) return false;
  return true;
}
} // namespace code_tree_detail

/* The row of the node that build_code_path finds for text_id (after the first
** node of `anchor` unless anchor is 0xFFFF, no anchor), or -1. */
inline int find_code_node(uint16_t text_id, uint16_t anchor) {
  CodeWalk walk = {0};
  if (anchor != 0xFFFF) {
    /* The search for text_id begins at the node after the anchor, so that
    ** anchor 580 with TextId 580 finds the second 580. */
    if (!code_tree_detail::walk_to(walk, anchor) || !next_code_node(walk)) return -1;
  }
  if (!code_tree_detail::walk_to(walk, text_id)) return -1;
  return walk.node;
}

/* The menu numbers of the path from the top level down to node `row`, with
** nothing between them and a 0 behind: at most CODE_MAX_LEVELS names.
** Returns the number of characters. */
inline int code_path_numbers(int row, char (&dst)[CODE_MAX_LEVELS * CODE_NAME_MAX + 1]) {
  int chain[CODE_MAX_LEVELS];
  int levels = 0;
  for (int r = row; r >= 0 && levels < CODE_MAX_LEVELS; r = code_tree[r].parent)
    chain[levels++] = r;
  int n = 0;
  for (int level = levels - 1; level >= 0; level--)
    for (const char *c = code_tree[chain[level]].name; *c != '\0'; c++) dst[n++] = *c;
  dst[n] = '\0';
  return n;
}

} // namespace kds

#endif
