#pragma once

#include <string_view>

#include "json/buffered.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

namespace velloquin::json {

// The trees built from text. Each read takes from the reader's nesting budget as
// any read does, so no text can nest a tree deeper than 127 arrays and objects
// (which also bounds the recursion of building and destroying one). Strings are
// checked for UTF-8 and numbers classed.

// The next value as an argument tree: each object key once, the last of repeated
// keys winning, members in ascending byte order of their keys.
ReadResult<Value> read_value(Reader& reader);

// The next value as a buffered tree: members in the order of the text, repeats kept.
ReadResult<Buffered> read_buffered(Reader& reader);

// A whole text holding one value and nothing after it but whitespace: the parse of a
// command message.
ReadResult<Value> parse_value(std::string_view text);
ReadResult<Buffered> parse_buffered(std::string_view text);

}  // namespace velloquin::json
