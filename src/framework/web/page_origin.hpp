#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace velloquin::framework::web {

// The origin ("scheme://host[:port]", the port left out when it is the scheme's
// default) of an absolute address; nothing for anything else (about:blank, data:).
std::optional<std::string> origin_of(std::string_view address);

// The origin of the application's own interface: that of the development address,
// where the interface is served. Nothing when the configuration has none, so that no
// page counts as the application's own.
std::optional<std::string> application_origin(const config::AppConfig& config);

// The address that a window opens: its page resolved against the development address.
std::optional<std::string> window_page_address(const config::AppConfig& config,
                                               const config::WindowConfig& window);

}  // namespace velloquin::framework::web
