#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.hpp"

namespace velloquin::json {

class Buffered;

// One member of a buffered object, as the text wrote it.
struct BufferedMember;

using BufferedArray = std::vector<Buffered>;
// Members in the order of the text; a key the text repeats is kept each time.
using BufferedObject = std::vector<BufferedMember>;

// The buffered tree: a value set aside while a document is read, to be read as a
// record afterwards. Unlike the argument tree it keeps the document's order and
// repeats, so the later reading reports what reading the text itself would.
class Buffered {
 public:
  using Storage = std::variant<std::nullptr_t, bool, Number, std::string, BufferedArray, BufferedObject>;

  // Defined below, once BufferedMember is complete.
  Buffered();
  Buffered(std::nullptr_t);
  Buffered(bool b);
  Buffered(Number n);
  Buffered(std::string s);
  Buffered(const char* s);
  Buffered(BufferedArray a);
  Buffered(BufferedObject o);

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
  bool is_bool() const { return std::holds_alternative<bool>(storage_); }
  bool is_number() const { return std::holds_alternative<Number>(storage_); }
  bool is_string() const { return std::holds_alternative<std::string>(storage_); }
  bool is_array() const { return std::holds_alternative<BufferedArray>(storage_); }
  bool is_object() const { return std::holds_alternative<BufferedObject>(storage_); }

  bool as_bool() const { return std::get<bool>(storage_); }
  const Number& as_number() const { return std::get<Number>(storage_); }
  const std::string& as_string() const { return std::get<std::string>(storage_); }
  const BufferedArray& as_array() const { return std::get<BufferedArray>(storage_); }
  const BufferedObject& as_object() const { return std::get<BufferedObject>(storage_); }
  std::string& as_string() { return std::get<std::string>(storage_); }
  BufferedArray& as_array() { return std::get<BufferedArray>(storage_); }
  BufferedObject& as_object() { return std::get<BufferedObject>(storage_); }

  const Storage& storage() const { return storage_; }

  friend bool operator==(const Buffered& a, const Buffered& b);

 private:
  Storage storage_;
};

struct BufferedMember {
  std::string key;
  Buffered value;

  friend bool operator==(const BufferedMember&, const BufferedMember&) = default;
};

inline Buffered::Buffered() : storage_(nullptr) {}
inline Buffered::Buffered(std::nullptr_t) : storage_(nullptr) {}
inline Buffered::Buffered(bool b) : storage_(b) {}
inline Buffered::Buffered(Number n) : storage_(n) {}
inline Buffered::Buffered(std::string s) : storage_(std::move(s)) {}
inline Buffered::Buffered(const char* s) : storage_(std::string(s)) {}
inline Buffered::Buffered(BufferedArray a) : storage_(std::move(a)) {}
inline Buffered::Buffered(BufferedObject o) : storage_(std::move(o)) {}

inline bool operator==(const Buffered& a, const Buffered& b) {
  return a.storage_ == b.storage_;
}

}  // namespace velloquin::json
