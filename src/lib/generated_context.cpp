#include "lib/generated_context.hpp"

#include <stdexcept>
#include <utility>

#include "config/velloquin_config.hpp"

namespace velloquin::lib {

framework::Context generated_context() {
  auto config = config::velloquin_config();
  auto package_info = config::velloquin_package_info();
  // Both read only constants; a failure is a fault of the build, which start-up reports
  // as the configuration failing.
  if (!config) throw std::logic_error(config.error());
  if (!package_info) throw std::logic_error(package_info.error());
  return framework::Context{std::move(*config), std::move(*package_info)};
}

}  // namespace velloquin::lib
