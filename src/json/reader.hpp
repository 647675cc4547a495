#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader_error.hpp"
#include "json/value.hpp"

namespace velloquin::json {

// What the next value is, judged by its first byte. Whether the whole value is
// well-formed is found out only when it is read or skipped.
enum class ValueKind : std::uint8_t { null, boolean, number, string, array, object };

// Whether the arrays and objects of a skipped value take from the nesting budget: not by
// default, so that what a reader ignores may nest to any depth; a document whose every
// read is bounded asks for them to count like those it reads.
enum class SkippedNesting : std::uint8_t { unbounded, budgeted };

// A pull reader over one whole JSON text held in memory.
//
// The caller walks the text value by value, deciding for each value whether to read
// it, skip it or refuse it; no tree is built unless the caller asks for one
// (json/parse.hpp). The reader holds the reading position (the index of the next
// unread byte) and the nesting budget; nothing else survives between calls.
//
// Text rules: whitespace is space, tab, line feed and carriage return only (a
// byte-order mark or a comment is an error); values follow RFC 8259. Every failure
// is a ReaderError carrying one of the texts of the grammar and the position just
// after the last byte examined; after a failure the reader must not be used again.
//
// Nesting: every array or object opened with begin_array/begin_object takes one unit
// of a budget of 128 until it is closed; opening one when a single unit is left fails
// with "recursion limit exceeded" at its bracket, so at most 127 are open at once.
// Skipped values take nothing from the budget and may nest to any depth, unless the
// reader was made with SkippedNesting::budgeted.
//
// Reading a record (every call returns a result to check; shown without the checks):
//
//   kind = r.peek()                      // EOF / "expected value" errors come from here
//   object form (kind == object):
//     r.begin_object()
//     while (key = r.next_key(), *key)   // nullopt: the closing brace was consumed
//       a repeated, or (strict) unknown key -> r.error_here("duplicate field `x`"),
//                                             standing just past the key
//       a member to read  -> peek() and read_null/read_bool/read_number/read_string,
//                            or begin_object/begin_array for a nested record or list
//       a key to ignore   -> r.skip_value()
//     a required member not seen -> r.error_here("missing field `x`"), just past the brace
//   array form (kind == array):
//     r.begin_array()
//     per field: if (!*r.has_next_element()) -> r.error_here("invalid length <n>, ...")
//                read the field's value
//     r.end_fixed_array()
//   any other kind:
//     found = r.read_unexpected()        // its own syntax errors first
//     r.error_here("invalid type: " + describe(found) + ", expected struct X")
//
// and at the top level of a document, after the record, r.finish().
class Reader {
 public:
  static constexpr std::size_t kNestingBudget = 128;

  explicit Reader(std::string_view text, SkippedNesting skipped = SkippedNesting::unbounded)
      : text_(text), skipped_(skipped) {}
  explicit Reader(std::span<const std::uint8_t> bytes)
      : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // --- Values -----------------------------------------------------------------

  // Skips whitespace (and, right after next_key, the colon) and tells what the next
  // value is, without consuming it. Fails with "EOF while parsing a value" at the end
  // of the input and with "expected value" at a byte that begins no value. Calling it
  // again before consuming the value is free.
  ReadResult<ValueKind> peek();

  // Each of these reads the next value, which peek() must have reported as the
  // matching kind (a mismatch is the caller's bug and fails with "expected value").
  ReadStatus read_null();
  ReadResult<bool> read_bool();
  // Classed as it is read: unsigned, signed (negative only: -0 is the float -0.0) or float.
  ReadResult<Number> read_number();
  // The text with its escapes resolved, checked to be UTF-8. The view points into the
  // input or into the reader's scratch space and is valid until the next call.
  ReadResult<std::string_view> read_string();

  // Scans the next value to its end without converting it: strings are not checked
  // for UTF-8 nor numbers for range, and (unless SkippedNesting::budgeted) nothing is
  // taken from the nesting budget; every syntax error still applies. Iterative, so any
  // depth is safe.
  ReadStatus skip_value();

  // For the "invalid type" error of a value of the wrong kind: a scalar is read
  // whole (so its own syntax errors come first) and returned, leaving the position
  // just past it; for an array or object an empty Array or Object is returned and
  // nothing is consumed, leaving the position just before its bracket. Either way
  // error_here() then places the type error where it belongs.
  ReadResult<Value> read_unexpected();

  // --- Objects ----------------------------------------------------------------

  // Consumes the opening brace of the next value (peek() must have said object) and
  // takes one unit of the budget.
  ReadStatus begin_object();
  // The next key of the innermost open object, escapes resolved and checked to be
  // UTF-8, and the position just past it; or nullopt when the closing brace was
  // consumed (the object is closed and its budget unit given back). The colon is
  // consumed by the next value operation, so a key-level error made with error_here()
  // right away stands just after the key. The view is valid until the next call.
  // After a key the caller must read or skip its value before asking for the next.
  ReadResult<std::optional<std::string_view>> next_key();

  // --- Arrays -----------------------------------------------------------------

  // Consumes the opening bracket (peek() must have said array) and takes one unit.
  ReadStatus begin_array();
  // True when another element follows in the innermost open array (its separator is
  // consumed; the caller must then read or skip it); false when the closing bracket
  // was consumed (the array is closed and its unit given back).
  ReadResult<bool> has_next_element();
  // Closes the innermost array after a record's last field in array form: optional
  // whitespace and the closing bracket. A comma followed by the bracket fails with
  // "trailing comma" at the bracket; any further element or other byte with
  // "trailing characters". Not to be called once has_next_element() reported the end.
  ReadStatus end_fixed_array();

  // --- Document ---------------------------------------------------------------

  // After the top-level value: only whitespace may follow ("trailing characters" at
  // the first other byte).
  ReadStatus finish();

  // --- Positions and errors ----------------------------------------------------

  void skip_whitespace();
  // Index of the next unread byte.
  std::size_t offset() const { return pos_; }
  std::size_t open_containers() const { return open_; }
  // An error raised by a record rule ("missing field", "duplicate field", "invalid
  // type", ...) at the point where reading stands now.
  ReaderError error_here(std::string reason) const { return error_at(pos_, std::move(reason)); }
  // The same at a position saved earlier with offset().
  ReaderError error_at(std::size_t offset, std::string reason) const {
    return reader_error_at(text_, offset, std::move(reason));
  }

 private:
  enum class Frame : std::uint8_t { array_first, array_next, object_first, object_next };

  ReadStatus settle();
  ReadStatus open(Frame frame);
  ReadStatus open_skipped();
  ReaderError error_at_byte(std::string_view reason) const;
  ReaderError error_at_pos(std::string_view reason) const;
  ReadStatus literal(std::string_view rest);
  ReadResult<Number> number(bool convert);
  ReadResult<std::string_view> string(bool convert);
  ReadStatus escape(bool convert);
  ReadResult<std::uint32_t> hex4();
  ReadStatus colon();
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char byte() const { return static_cast<unsigned char>(text_[pos_]); }

  std::string_view text_;
  SkippedNesting skipped_ = SkippedNesting::unbounded;
  std::size_t pos_ = 0;
  bool pending_colon_ = false;
  std::size_t open_ = 0;
  std::array<Frame, kNestingBudget> frames_{};
  std::string scratch_;
  std::vector<bool> skip_stack_;
};

}  // namespace velloquin::json
