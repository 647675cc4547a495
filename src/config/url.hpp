#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velloquin::config {

// An absolute address with an authority ("scheme://host[:port]/path?query#fragment").
// The scheme and host are kept in lower case; the path, query and fragment as written
// (percent-encoding untouched). The path of an http, https, ws or wss address is never
// empty ("/" at least).
struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The port that counts: the written one, else the scheme's default (none for
  // schemes without one).
  std::optional<std::uint16_t> effective_port() const;

  // "scheme://host" and ":port" unless it is the scheme's default: the form in which
  // two addresses are compared for the same origin.
  std::string origin() const;

  std::string text() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// Reads an absolute address. User information ("user@") is refused, as is an address
// without "//" after its scheme, an empty host, a port above 65,535 and any control
// character, blank or backslash; the error is a short reason.
std::expected<Url, std::string> parse_absolute_url(std::string_view text);

// The page `relative` (a plain relative path such as "index.html", without "." or
// ".." segments) resolved against `base`: it replaces the last segment of base's path.
Url resolve_relative_page(const Url& base, std::string_view relative);

}  // namespace velloquin::config
