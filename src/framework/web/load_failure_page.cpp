/*
 * Builds a self-contained HTML page from a fixed template, with the address, the reason and the
 * background colour filled in. Both texts pass through html_escaped first, so markup in them shows
 * as text and cannot alter the page.
 */
#include "framework/web/load_failure_page.hpp"

#include <fmt/format.h>

namespace velloquin::framework::web {

// Works in one pass over the input, so the "&" of an entity it has just written is not escaped
// again: a<b&c becomes a&lt;b&amp;c. Bytes outside the five special characters, UTF-8 sequences
// included, pass through unchanged.
std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string load_failure_page(std::string_view address, std::string_view reason, const config::Rgba& background) {
  // This is a fmt format string: a literal brace in the style sheet must be doubled, and single
  // braces mark the named arguments. A new text argument needs html_escaped as well.
  return fmt::format(R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Velloquin: the interface is not reachable</title>
<style>
html, body {{ margin: 0; height: 100%; background: rgb({r}, {g}, {b}); color: #E8ECF2;
  font: 18px/1.5 sans-serif; }}
main {{ box-sizing: border-box; max-width: 46em; margin: 0 auto; padding: 18vh 2em 2em; }}
h1 {{ font-size: 30px; line-height: 1.25; margin: 0 0 0.8em; color: #FFFFFF; }}
p {{ margin: 0 0 1em; }}
code {{ font: 17px/1.5 monospace; color: #7EE0CC; overflow-wrap: anywhere; }}
.reason {{ color: #A9B3C1; font-size: 15px; }}
</style></head>
<body><main>
<h1>Velloquin cannot reach its interface</h1>
<p>Nothing answers at <code>{address}</code>.</p>
<p>Start the interface's development server there. This window loads the interface by itself as soon as the
address answers; to try at once, choose Reload in the window's context menu (right-click).</p>
<p class="reason">{reason}</p>
</main></body></html>
)",
                     fmt::arg("r", background.red), fmt::arg("g", background.green), fmt::arg("b", background.blue),
                     fmt::arg("address", html_escaped(address)), fmt::arg("reason", html_escaped(reason)));
}

}  // namespace velloquin::framework::web
