// Builds the catalog's JSON tree with the SAX interface of nlohmann/json,
// which compiles wherever the text library does.
#include "json_dom.h"

#include <nlohmann/json.hpp>

namespace kds::texts::json {

namespace {

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit TreeBuilder(Node &root) : root_(root) {}

  bool null() override { return add(Node{}); }
  bool boolean(bool v) override {
    Node n;
    n.type = element_type::BOOL;
    n.b = v;
    return add(std::move(n));
  }
  bool number_integer(number_integer_t v) override {
    Node n;
    n.type = element_type::INT64;
    n.i = v;
    return add(std::move(n));
  }
  bool number_unsigned(number_unsigned_t v) override {
    // Every integer that fits a signed 64-bit number is INT64, as for a
    // negative one; only larger ones are UINT64.
    Node n;
    if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
      n.type = element_type::INT64;
      n.i = static_cast<std::int64_t>(v);
    } else {
      n.type = element_type::UINT64;
      n.u = v;
    }
    return add(std::move(n));
  }
  bool number_float(number_float_t v, const string_t &) override {
    Node n;
    n.type = element_type::DOUBLE;
    n.d = v;
    return add(std::move(n));
  }
  bool string(string_t &v) override {
    Node n;
    n.type = element_type::STRING;
    n.text = std::move(v);
    return add(std::move(n));
  }
  bool binary(binary_t &) override { return false; }
  bool start_object(std::size_t) override {
    Node n;
    n.type = element_type::OBJECT;
    return open(std::move(n));
  }
  bool key(string_t &k) override {
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Node n;
    n.type = element_type::ARRAY;
    return open(std::move(n));
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string &,
                   const nlohmann::detail::exception &e) override {
    problem_ = e.what();
    return false;
  }

  const std::string &problem() const { return problem_; }

private:
  // Places n into the open container (or as the root) and returns it.
  Node *place(Node &&n) {
    if (stack_.empty()) {
      root_ = std::move(n);
      return &root_;
    }
    Node *parent = stack_.back();
    if (parent->type == element_type::OBJECT) {
      parent->members.push_back(Member{std::move(pending_key_), std::move(n)});
      return &parent->members.back().value;
    }
    parent->items.push_back(std::move(n));
    return &parent->items.back();
  }
  bool add(Node &&n) {
    place(std::move(n));
    return true;
  }
  // Only the innermost open container grows, so the pointers to the outer
  // ones stay valid.
  bool open(Node &&n) {
    stack_.push_back(place(std::move(n)));
    return true;
  }

  Node &root_;
  std::vector<Node *> stack_;
  std::string pending_key_;
  std::string problem_;
};

} // namespace

bool parse(std::string_view json, Node &root, std::string &problem) {
  TreeBuilder builder(root);
  const bool ok = nlohmann::json::sax_parse(json.begin(), json.end(), &builder);
  if (!ok) problem = builder.problem().empty() ? "cannot be parsed" : builder.problem();
  return ok;
}

} // namespace kds::texts::json
