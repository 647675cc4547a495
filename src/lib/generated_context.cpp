#include "lib/generated_context.hpp"

namespace velloquin::lib {

framework::Context generated_context() {
  return framework::Context{"com.dorva.velloquin", "Velloquin", "0.1.0"};
}

}  // namespace velloquin::lib
