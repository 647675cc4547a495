/*
 * Derives origins and window addresses through the configuration's URL type. Page and application
 * origins both come from its origin(), so the two can be compared as text.
 */
#include "framework/web/page_origin.hpp"

#include "config/url.hpp"

namespace velloquin::framework::web {

std::optional<std::string> origin_of(std::string_view address) {
  auto url = config::parse_absolute_url(address);
  if (!url) return std::nullopt;
  return url->origin();
}

std::optional<std::string> application_origin(const config::AppConfig& config) {
  if (!config.build.dev_url) return std::nullopt;
  return config.build.dev_url->origin();
}

std::optional<std::string> window_page_address(const config::AppConfig& config,
                                               const config::WindowConfig& window) {
  // A window's page has no base to resolve against without the development address.
  if (!config.build.dev_url) return std::nullopt;
  return config::resolve_relative_page(*config.build.dev_url, window.url).text();
}

}  // namespace velloquin::framework::web
