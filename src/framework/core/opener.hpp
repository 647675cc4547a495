#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "framework/core/access/permissions.hpp"

namespace velloquin::framework {

// What an opener call answers: nothing, or the display text of its failure.
using OpenerResult = std::expected<void, std::string>;

// How the platform opens things; the start-up installs the system's, tests a recording one.
// Each function returns as soon as the platform has taken the request: none waits for the
// program it starts.
struct OpenerBackend {
  // A URL with its scheme's default handler, or a file or folder with its default application.
  std::function<OpenerResult(const std::string& target)> open;
  // An existing file or folder, shown in the file manager.
  std::function<OpenerResult(const std::string& path)> reveal;
};

// The shell-opener service: the one way the application and the interface open URLs and
// paths outside the program. It checks nothing about what it is given: callers check first
// (open_url against the opener's scope, open_batch_output against the completed outputs).
// Thread-safe as long as the backend is.
class Opener {
 public:
  // Without a backend every call fails with kOpenerUnavailableText.
  Opener() = default;
  explicit Opener(OpenerBackend backend) : backend_(std::move(backend)) {}

  OpenerResult open_url(std::string_view url) const;
  OpenerResult open_path(std::string_view path) const;
  OpenerResult reveal_item_in_dir(std::string_view path) const;

 private:
  OpenerBackend backend_;
};

inline constexpr std::string_view kOpenerUnavailableText = "The system opener is not available.";

// Whether the opener's scope lets a URL through: an allowed entry {"url": <glob pattern>} must
// match the whole text, with its scheme in lower case, and no denied one may. A URL that holds a
// control character or white space (Unicode's White_Space) is refused whatever the scope says.
bool url_in_scope(std::string_view url, const Scope& scope);

}  // namespace velloquin::framework
