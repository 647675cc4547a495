/*
 * Appends strings, classed numbers and whole value trees to one buffer as JSON text. The tree walk
 * goes through the same begin, key, value and end calls that a record writer makes, so commas and
 * indents follow from the depth and first-item state those calls share. A key must be followed by
 * its value before another key or the closing bracket.
 */
#include "json/writer.hpp"

#include <array>

namespace velloquin::json {
namespace {

// 0 = byte is written as it is; otherwise the letter after the backslash, or
// 'u' for the \u00xx form.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  // Filled first, because the short escapes below overwrite five of these entries.
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

// A frame of the iterative tree walk: one open array or object and how far it
// has been written. Deep trees cannot exhaust the call stack this way.
struct TreeFrame {
  const Array* array = nullptr;
  std::size_t index = 0;
  Object::const_iterator member;
  Object::const_iterator member_end;
};

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const char escape = kEscapes[static_cast<unsigned char>(data[i])];
    if (escape == 0) continue;
    // Plain bytes are copied in runs: for a"b the quote at index 1 flushes a, and b waits for the
    // append after the loop.
    out.append(data + run_start, i - run_start);
    run_start = i + 1;
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'u') {
      const auto byte = static_cast<unsigned char>(data[i]);
      out.append("00");
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0xF]);
    }
  }
  out.append(data + run_start, size - run_start);
  out.push_back('"');
}

void Writer::key(std::string_view name) {
  assert(depth_ > 0 && !after_key_);
  separate();
  write_json_string(out_, name);
  out_.push_back(':');
  if (style_ == Style::pretty) out_.push_back(' ');
  // Makes the next value skip its separator and stay beside the colon.
  after_key_ = true;
}

void Writer::value(const Number& n) {
  switch (n.cls) {
    case NumberClass::unsigned_integer:
      value(n.u);
      break;
    case NumberClass::signed_integer:
      value(n.i);
      break;
    // Integers too large for 64 bits also land here and are written as floats, not from their
    // exact value.
    case NumberClass::floating:
      value(n.f);
      break;
  }
}

void Writer::value(const Value& root) {
  std::vector<TreeFrame> stack;
  const Value* next = &root;
  for (;;) {
    if (next != nullptr) {
      const Value::Storage& storage = next->storage();
      // Cleared so that a finished scalar or empty container hands control to the stack, which
      // picks the next sibling or closes the parent.
      next = nullptr;
      if (const auto* array = std::get_if<Array>(&storage)) {
        begin_array();
        if (array->empty()) {
          end_array();
        } else {
          stack.push_back(TreeFrame{array, 0, {}, {}});
        }
      } else if (const auto* object = std::get_if<Object>(&storage)) {
        begin_object();
        if (object->empty()) {
          end_object();
        } else {
          stack.push_back(TreeFrame{nullptr, 0, object->begin(), object->end()});
        }
      } else if (std::holds_alternative<std::nullptr_t>(storage)) {
        null();
      } else if (const auto* b = std::get_if<bool>(&storage)) {
        value(*b);
      } else if (const auto* n = std::get_if<Number>(&storage)) {
        value(*n);
      } else {
        value(std::get<std::string>(storage));
      }
    }

    if (stack.empty()) return;
    TreeFrame& top = stack.back();
    if (top.array != nullptr) {
      if (top.index < top.array->size()) {
        // Advanced before the child is written, since a nested container's push may move this
        // frame.
        next = &(*top.array)[top.index++];
      } else {
        end_array();
        stack.pop_back();
      }
    } else if (top.member != top.member_end) {
      key(top.member->first);
      next = &top.member->second;
      ++top.member;
    } else {
      end_object();
      stack.pop_back();
    }
  }
}

}  // namespace velloquin::json
