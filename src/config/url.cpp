/*
 * Parses an absolute address into its parts, puts the parts back together as text or as an origin,
 * and swaps the last path segment for another page. parse_absolute_url first refuses bad
 * characters in the whole text, then cuts off the scheme, the authority, the fragment and the
 * query in that order; what is left is the path. read_authority fills in the host and port.
 * Nothing is percent-decoded, so text() can write the stored parts back unchanged.
 */
#include "config/url.hpp"

#include <charconv>

#include "text/ascii.hpp"

namespace velloquin::config {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool valid_host_char(char c) {
  return is_alpha(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
}

// Writes url.host before the port is checked, so after an error url may be half filled; the caller
// drops it then.
std::expected<void, std::string> read_authority(std::string_view authority, Url& url) {
  if (authority.find('@') != std::string_view::npos)
    return std::unexpected("user information is not accepted");
  std::string_view host = authority;
  std::optional<std::string_view> port_text;
  // A bracketed host is handled apart because its own colons must not be taken for the port's. The
  // brackets stay in the host: "[::1]:8080" gives host "[::1]" and port 8080.
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::unexpected("unclosed IPv6 address");
    for (char c : host.substr(1, close - 1)) {
      if (!(is_ascii_digit(c) || (text::ascii_lower(c) >= 'a' && text::ascii_lower(c) <= 'f') || c == ':' ||
            c == '.'))
        return std::unexpected("invalid IPv6 address");
    }
    const std::string_view rest = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::unexpected("invalid text after the host");
      port_text = rest.substr(1);
    }
  } else {
    // The first colon splits, so in "a:1:2" the port text is "1:2" and fails the digit check
    // below.
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
      port_text = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    for (char c : host) {
      if (!valid_host_char(c)) return std::unexpected("invalid host");
    }
  }
  if (host.empty()) return std::unexpected("empty host");
  url.host = text::ascii_lowercase(host);

  if (port_text && !port_text->empty()) {
    unsigned value = 0;
    for (char c : *port_text) {
      if (!is_ascii_digit(c)) return std::unexpected("invalid port");
    }
    const auto [end, ec] = std::from_chars(port_text->data(), port_text->data() + port_text->size(), value);
    // 70000 fits in value and is caught by the comparison; a number too large for value is caught
    // by ec.
    if (ec != std::errc() || end != port_text->data() + port_text->size() || value > 65'535)
      return std::unexpected("invalid port");
    url.port = static_cast<std::uint16_t>(value);
  }
  return {};
}

}  // namespace

std::optional<std::uint16_t> Url::effective_port() const {
  return port ? port : default_port(scheme);
}

std::string Url::origin() const {
  std::string out;
  out.append(scheme).append("://").append(host);
  if (port && port != default_port(scheme)) out.append(":").append(std::to_string(*port));
  return out;
}

// Unlike origin(), keeps a written port even when it is the scheme's default.
std::string Url::text() const {
  std::string out;
  out.append(scheme).append("://").append(host);
  if (port) out.append(":").append(std::to_string(*port));
  out.append(path);
  if (query) out.append("?").append(*query);
  if (fragment) out.append("#").append(*fragment);
  return out;
}

std::expected<Url, std::string> parse_absolute_url(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and would fall under the 0x20
    // limit without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '\\') return std::unexpected("invalid character in the address");
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text.front()))
    return std::unexpected("missing scheme");
  for (char c : text.substr(0, colon)) {
    if (!(is_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.'))
      return std::unexpected("invalid scheme");
  }
  Url url;
  url.scheme = text::ascii_lowercase(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return std::unexpected("not an address with an authority");
  rest.remove_prefix(2);

  const std::size_t authority_end = rest.find_first_of("/?#");
  if (auto read = read_authority(rest.substr(0, authority_end), url); !read)
    return std::unexpected(read.error());
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  // The fragment is cut before the query because a '?' after '#' is part of the fragment: "/p#a?b"
  // has fragment "a?b" and no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  url.path = std::string(rest);
  if (url.path.empty() && is_special_scheme(url.scheme)) url.path.push_back('/');
  return url;
}

Url resolve_relative_page(const Url& base, std::string_view relative) {
  Url page = base;
  const std::size_t slash = page.path.rfind('/');
  // Keeps the path up to and including its last slash: "/app/main" with "index.html" becomes
  // "/app/index.html". With no slash the path is emptied and restarted at "/" below.
  page.path.resize(slash == std::string::npos ? 0 : slash + 1);
  if (page.path.empty()) page.path.push_back('/');
  page.path.append(relative);
  page.query.reset();
  page.fragment.reset();
  return page;
}

}  // namespace velloquin::config
