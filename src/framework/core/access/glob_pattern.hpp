#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin::framework {

// A compiled glob pattern over whole texts: `*` matches any run of characters (also
// none, and also '/'), `?` any one character, `[abc]`, `[a-z]` and `[!a-z]` one
// character of (or not of) a set, and `\` takes the next character literally. Every
// other character matches itself, byte for byte. Matching goes back only to the last
// star, so it takes at most text length times pattern length steps.
class GlobPattern {
 public:
  // Fails on an unclosed `[` or a trailing `\`; the error is a short reason.
  static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

  friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.text_ == b.text_; }

 private:
  struct Token {
    enum class Kind : unsigned char { literal, any_one, any_run, set } kind;
    char literal = 0;
    bool negated = false;
    // Inclusive byte ranges of a set.
    std::vector<std::pair<unsigned char, unsigned char>> ranges = {};
  };

  bool token_matches(const Token& token, char c) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace velloquin::framework
