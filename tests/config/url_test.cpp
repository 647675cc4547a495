/*
 * Pins down how an absolute address is split, normalised and written back. parse_absolute_url
 * returns an optional, so a refused text shows as an empty result, and an accepted one is judged
 * by its parts, its text() and its origin(). The last test feeds parsed addresses to
 * resolve_relative_page and compares the resulting text.
 */
#include "config/url.hpp"

#include <gtest/gtest.h>

namespace velloquin::config {
namespace {

TEST(Url, ReadsAnAbsoluteAddress) {
  auto url = parse_absolute_url("HTTP://LocalHost:1420/a/b.html?x=1#top");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 1420);
  EXPECT_EQ(url->path, "/a/b.html");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");
  EXPECT_EQ(url->text(), "http://localhost:1420/a/b.html?x=1#top");
}

TEST(Url, GivesTheOriginWithoutTheDefaultPort) {
  struct Case {
    const char* address;
    const char* origin;
  };
  // A port equal to the scheme's default, 80 for http and 443 for https, drops out of the origin;
  // 8443 stays.
  for (const Case& c :
       {Case{"http://localhost:1420/", "http://localhost:1420"}, Case{"http://localhost", "http://localhost"},
        Case{"http://localhost:80/x", "http://localhost"},
        Case{"https://example.com:443", "https://example.com"},
        Case{"https://example.com:8443/", "https://example.com:8443"},
        Case{"http://[::1]:1420/", "http://[::1]:1420"},
        Case{"asset://localhost/%2Fa.png", "asset://localhost"}}) {
    auto url = parse_absolute_url(c.address);
    ASSERT_TRUE(url.has_value()) << c.address;
    EXPECT_EQ(url->origin(), c.origin) << c.address;
  }
  // An address without a path gets "/" under http but stays empty under asset.
  EXPECT_EQ(parse_absolute_url("http://localhost")->path, "/");
  EXPECT_EQ(parse_absolute_url("asset://localhost")->path, "");
}

TEST(Url, RefusesWhatIsNotAnAbsoluteAddressWithAHost) {
  // 65536 is one above the highest port.
  for (const char* text :
       {"", "index.html", "/index.html", "localhost:1420", "http:/localhost", "data:text/plain,x",
        "about:blank", "http://", "http://:1420/", "http://user@localhost/", "http://local host/",
        "http://localhost:65536/", "http://localhost:14a0/", "http://[::1/", "1http://a/", "http://a\\b/",
        "http://a/\n"}) {
    EXPECT_FALSE(parse_absolute_url(text).has_value()) << text;
  }
}

TEST(Url, ResolvesARelativePageAgainstTheAddress) {
  EXPECT_EQ(resolve_relative_page(*parse_absolute_url("http://localhost:1420/"), "index.html").text(),
            "http://localhost:1420/index.html");
  // The last segment, query and fragment give way: /app/main?x#y becomes /app/index.html.
  EXPECT_EQ(
      resolve_relative_page(*parse_absolute_url("http://localhost:1420/app/main?x#y"), "index.html").text(),
      "http://localhost:1420/app/index.html");
}

}  // namespace
}  // namespace velloquin::config
