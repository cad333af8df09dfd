// The parsed form of a catalog document: a small read-only tree of JSON
// values that keeps object members in document order, duplicates included,
// so that the catalog checks can name a key that appears twice. The same
// parser builds it on every platform.
#ifndef KDS_TEXTS_JSON_DOM_H
#define KDS_TEXTS_JSON_DOM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kds::texts::json {

enum class element_type { ARRAY, OBJECT, INT64, UINT64, DOUBLE, STRING, BOOL, NULL_VALUE };

struct Member;

struct Node {
  element_type type = element_type::NULL_VALUE;
  std::string text; // STRING
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  bool b = false;
  std::vector<Member> members; // OBJECT, in document order
  std::vector<Node> items;     // ARRAY
};

struct Member {
  std::string key;
  Node value;
};

class object;

// A value of a parsed document; valid as long as the document.
class element {
public:
  element() = default;
  explicit element(const Node *node) : node_(node) {}
  element_type type() const { return node_->type; }
  std::string_view get_string() const { return node_->text; }
  std::int64_t get_int64() const { return node_->i; }
  std::uint64_t get_uint64() const { return node_->u; }
  double get_double() const { return node_->d; }
  bool get_bool() const { return node_->b; }
  object get_object() const;

private:
  const Node *node_ = nullptr;
};

struct key_value_pair {
  std::string_view key;
  element value;
};

class object {
public:
  explicit object(const Node *node) : node_(node) {}
  class iterator {
  public:
    explicit iterator(const Member *m) : m_(m) {}
    key_value_pair operator*() const { return {m_->key, element(&m_->value)}; }
    iterator &operator++() {
      ++m_;
      return *this;
    }
    bool operator!=(const iterator &o) const { return m_ != o.m_; }

  private:
    const Member *m_;
  };
  iterator begin() const { return iterator(node_->members.data()); }
  iterator end() const { return iterator(node_->members.data() + node_->members.size()); }

private:
  const Node *node_;
};

inline object element::get_object() const { return object(node_); }

// Parses a document that has passed the syntax check (find_json_syntax_error).
// Returns false with a description in problem if it still cannot be parsed.
bool parse(std::string_view json, Node &root, std::string &problem);

} // namespace kds::texts::json

#endif
