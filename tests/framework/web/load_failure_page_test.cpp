/*
 * Checks that the page shown after a failed load repeats the address as text rather than markup,
 * carries the window's colour and the error, and holds nothing executable.
 */
#include "framework/web/load_failure_page.hpp"

#include <gtest/gtest.h>

namespace velloquin::framework::web {
namespace {

TEST(LoadFailurePage, NamesTheAddressOnTheWindowsBackgroundWithNothingToRun) {
  const std::string page =
      load_failure_page("http://localhost:1420/index.html?a=<b>&c=\"d\"", "Connection refused", {11, 14, 19, 255});
  EXPECT_NE(page.find("background: rgb(11, 14, 19)"), std::string::npos);
  EXPECT_NE(page.find("<code>http://localhost:1420/index.html?a=&lt;b&gt;&amp;c=&quot;d&quot;</code>"),
            std::string::npos);
  EXPECT_NE(page.find("Reload in the window's context menu"), std::string::npos);
  EXPECT_NE(page.find("Connection refused"), std::string::npos);
  // The content-security policy runs no inline script, and the page needs none.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // Looks at each word starting with "on": the letters are skipped, and an '=' right after them
  // would mean an attribute such as onclick=. Plain words such as "on the" pass.
  for (std::size_t at = page.find(" on"); at != std::string::npos; at = page.find(" on", at + 1)) {
    std::size_t end = at + 3;
    while (end < page.size() && page[end] >= 'a' && page[end] <= 'z') ++end;
    EXPECT_NE(page[end], '=') << "an event handler attribute at " << at;
  }
}

TEST(LoadFailurePage, EscapesEveryCharacterThatHtmlReads) {
  EXPECT_EQ(html_escaped(R"(<a href='x'>&"</a>)"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
  // The three bytes are one UTF-8 character, U+2028, so text beyond ASCII must pass through byte
  // for byte.
  EXPECT_EQ(html_escaped("plain \xE2\x80\xA8 text"), "plain \xE2\x80\xA8 text");
}

}  // namespace
}  // namespace velloquin::framework::web
