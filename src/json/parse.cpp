/*
 * Builds trees that own their data by one recursive template over the reader, with a small struct
 * choosing the node types and how a member joins its object. Control follows the reader: peek
 * names the kind, the matching read takes a scalar, and for a container the template loops on
 * has_next_element or next_key and calls itself for each child. The first error ends the build and
 * is passed up unchanged, dropping the partly built tree. The parse functions make their own
 * Reader and demand the end of the text, while the read functions go on from wherever the caller's
 * reader stands.
 */
#include "json/parse.hpp"

#include <string>
#include <utility>

namespace velloquin::json {

namespace {

// Both trees are built the same way; they differ in how an object keeps its members.
struct ValueTree {
  using Node = Value;
  using ArrayNode = Array;
  using ObjectNode = Object;
  // A repeated key overwrites the earlier value, so `{"a":1,"a":2}` leaves one member, a = 2.
  static void add(ObjectNode& object, std::string&& key, Node&& value) {
    object.insert_or_assign(std::move(key), std::move(value));
  }
};

struct BufferedTree {
  using Node = Buffered;
  using ArrayNode = BufferedArray;
  using ObjectNode = BufferedObject;
  // Appending keeps both members of `{"a":1,"a":2}`, in that order.
  static void add(ObjectNode& object, std::string&& key, Node&& value) {
    object.push_back(BufferedMember{std::move(key), std::move(value)});
  }
};

// Recursion is bounded by the reader's nesting budget: begin_array and begin_object
// refuse the 128th open container before this function descends into it.
template <class Tree>
ReadResult<typename Tree::Node> read_tree(Reader& reader) {
  using Node = typename Tree::Node;
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case ValueKind::null:
      if (auto s = reader.read_null(); !s) return std::unexpected(std::move(s.error()));
      return Node(nullptr);
    case ValueKind::boolean: {
      auto b = reader.read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      return Node(*b);
    }
    case ValueKind::number: {
      auto n = reader.read_number();
      if (!n) return std::unexpected(std::move(n.error()));
      return Node(*n);
    }
    case ValueKind::string: {
      auto s = reader.read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      // The view may point into the reader's scratch buffer, so the node takes its own copy.
      return Node(std::string(*s));
    }
    case ValueKind::array: {
      if (auto s = reader.begin_array(); !s) return std::unexpected(std::move(s.error()));
      // Grown as elements arrive: the length is not known while reading.
      typename Tree::ArrayNode elements;
      for (;;) {
        // Also consumes the separating comma, or the closing bracket when it answers false, so
        // nothing is left to close afterwards.
        auto more = reader.has_next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto element = read_tree<Tree>(reader);
        if (!element) return std::unexpected(std::move(element.error()));
        elements.push_back(std::move(*element));
      }
      return Node(std::move(elements));
    }
    case ValueKind::object: {
      if (auto s = reader.begin_object(); !s) return std::unexpected(std::move(s.error()));
      typename Tree::ObjectNode members;
      for (;;) {
        auto key = reader.next_key();
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        // The key's view does not outlive the next read.
        std::string name(**key);
        auto value = read_tree<Tree>(reader);
        if (!value) return std::unexpected(std::move(value.error()));
        Tree::add(members, std::move(name), std::move(*value));
      }
      return Node(std::move(members));
    }
  }
  return Node();
}

template <class Tree>
ReadResult<typename Tree::Node> parse_tree(std::string_view text) {
  Reader reader(text);
  auto tree = read_tree<Tree>(reader);
  if (!tree) return tree;
  // Without this, `1 2` would parse as 1 and the rest go unnoticed.
  if (auto s = reader.finish(); !s) return std::unexpected(std::move(s.error()));
  return tree;
}

}  // namespace

ReadResult<Value> read_value(Reader& reader) {
  return read_tree<ValueTree>(reader);
}

ReadResult<Buffered> read_buffered(Reader& reader) {
  return read_tree<BufferedTree>(reader);
}

ReadResult<Value> parse_value(std::string_view text) {
  return parse_tree<ValueTree>(text);
}

ReadResult<Buffered> parse_buffered(std::string_view text) {
  return parse_tree<BufferedTree>(text);
}

}  // namespace velloquin::json
