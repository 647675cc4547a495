#include "model/engine/describe_value.hpp"

#include "model/engine/messages.hpp"

namespace velloquin::model::engine {
namespace {

template <class Tree>
std::string describe_tree(const Tree& v) {
  if (v.is_null()) return std::string(kDescribeNull);
  if (v.is_bool()) return describe_bool(v.as_bool());
  if (v.is_string()) return describe_string(v.as_string());
  if (v.is_array()) return std::string(kDescribeSequence);
  if (v.is_object()) return std::string(kDescribeMap);
  const json::Number& n = v.as_number();
  switch (n.cls) {
    case json::NumberClass::unsigned_integer:
      return describe_unsigned(n.u);
    case json::NumberClass::signed_integer:
      return describe_signed(n.i);
    case json::NumberClass::floating:
      break;
  }
  return describe_float(n.f);
}

}  // namespace

std::string describe_value(const json::Value& v) {
  return describe_tree(v);
}

std::string describe_value(const json::Buffered& v) {
  return describe_tree(v);
}

}  // namespace velloquin::model::engine
