/*
 * Compiles a glob into tokens and matches whole texts against them, byte by byte. All syntax
 * errors are found while compiling, so matching only walks the tokens. Tokens that stand for one
 * character are judged by token_matches; runs of any length are left to the walk in matches.
 */
#include "framework/core/access/glob_pattern.hpp"

namespace velloquin::framework {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = std::string(pattern);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*') {
      // Two stars in a row match what one does.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::any_run)
        glob.tokens_.push_back(Token{.kind = Token::Kind::any_run});
    } else if (c == '?') {
      glob.tokens_.push_back(Token{.kind = Token::Kind::any_one});
    } else if (c == '\\') {
      // Steps onto the escaped character; the loop's own increment then moves past it.
      if (++i == pattern.size()) return std::unexpected("the pattern ends with an escape");
      glob.tokens_.push_back(Token{.kind = Token::Kind::literal, .literal = pattern[i]});
    } else if (c == '[') {
      Token set{.kind = Token::Kind::set};
      std::size_t j = i + 1;
      // A '!' negates only in this place. `first` is still set after it, so "[!]a]" is every
      // character but ']' and 'a'.
      if (j < pattern.size() && pattern[j] == '!') {
        set.negated = true;
        ++j;
      }
      bool closed = false;
      bool first = true;
      while (j < pattern.size()) {
        // A ']' right at the start belongs to the set.
        if (pattern[j] == ']' && !first) {
          closed = true;
          break;
        }
        first = false;
        const auto low = static_cast<unsigned char>(pattern[j]);
        // A '-' needs a character on both sides to form a range: "[a-]" holds just 'a' and '-'. A
        // backslash has no special meaning inside a set.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          const auto high = static_cast<unsigned char>(pattern[j + 2]);
          if (high < low) return std::unexpected("a set's range runs backwards");
          set.ranges.emplace_back(low, high);
          j += 3;
        } else {
          set.ranges.emplace_back(low, low);
          ++j;
        }
      }
      if (!closed) return std::unexpected("a set is not closed with ]");
      glob.tokens_.push_back(std::move(set));
      i = j;
    } else {
      glob.tokens_.push_back(Token{.kind = Token::Kind::literal, .literal = c});
    }
  }
  return glob;
}

bool GlobPattern::token_matches(const Token& token, char c) const {
  switch (token.kind) {
    case Token::Kind::literal:
      return token.literal == c;
    case Token::Kind::any_one:
      return true;
    case Token::Kind::set: {
      // Compared as unsigned, like the stored ranges, since plain char may be signed and would put
      // bytes above 0x7f below the others.
      const auto byte = static_cast<unsigned char>(c);
      bool inside = false;
      for (const auto& [low, high] : token.ranges) inside = inside || (byte >= low && byte <= high);
      return inside != token.negated;
    }
    case Token::Kind::any_run:
      break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  // The classic two-pointer walk: on a mismatch, go back to the last star and let it
  // take one more character.
  std::size_t t = 0;
  std::size_t p = 0;
  // The token count stands for "no star seen yet".
  std::size_t star = tokens_.size();
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
      // The star starts out matching nothing; star_text marks where its run would grow.
      star = p++;
      star_text = t;
    } else if (p < tokens_.size() && token_matches(tokens_[p], text[t])) {
      ++p;
      ++t;
    } else if (star != tokens_.size()) {
      // With "*ab" on "aab", the 'b' fails at the second 'a'; the star then takes the first 'a',
      // and "ab" matches from position 1.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
  // Any token still left would need another character, so an empty pattern matches only the empty
  // text.
  return p == tokens_.size();
}

}  // namespace velloquin::framework
