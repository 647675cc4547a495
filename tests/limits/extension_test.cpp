/*
 * Checks how an extension is taken from a path and which extensions count as supported video. The
 * path check is indifferent to case, while the text check takes an extension that is already
 * lowered and has no dot.
 */
#include "limits/extension.hpp"

#include <string>

#include <gtest/gtest.h>

#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

TEST(LowercaseExtension, LastComponentAfterLastDot) {
  struct Case {
    std::string path;
    std::string extension;
  };
  // A dot that opens the name starts no extension, so ".mp4" gives none, but "..mp4" has the stem
  // "." and gives "mp4". Trailing "/" and "/." are passed over before the last component is
  // chosen.
  const Case cases[] = {
      {"clip.MP4", "mp4"},
      {"/videos/movie.WebM", "webm"},
      {"archive.tar.GZ", "gz"},
      {".mp4", ""},
      {"/videos/.mp4", ""},
      {"..mp4", "mp4"},
      {"name.", ""},
      {"...", ""},
      {"noextension", ""},
      {"", ""},
      {"/", ""},
      {".", ""},
      {"..", ""},
      {"/videos/..", ""},
      {"dir.d/file", ""},
      {"dir.d/file.Mov/", "mov"},
      {"dir.d/file.mkv/.", "mkv"},
      {"dir.d/file.mkv/./", "mkv"},
      {"C:\\videos\\clip.AVI", "avi"},
      // Only ASCII letters are lowered.
      {"clip.\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},
      {"clip.M4V", "m4v"},
      // An extension that is not text counts as none.
      {std::string("clip.mp\xFF", 8), ""},
      {std::string("cl\xFFip.mp4", 9), "mp4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowercase_extension(c.path), c.extension) << c.path;
  }
}

TEST(SupportedVideoExtension, TheNineAnyCase) {
  for (std::string_view extension : kSupportedVideoExtensions) {
    std::string upper(extension);
    // Raised by hand for ASCII letters, so the locale has no say.
    for (char& ch : upper) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    EXPECT_TRUE(is_supported_video_extension("clip." + std::string(extension))) << extension;
    EXPECT_TRUE(is_supported_video_extension("/a/b/clip." + upper)) << upper;
    EXPECT_TRUE(is_supported_video_extension_text(extension)) << extension;
  }
  // Near misses: "clip.mp4 " has the extension "mp4 " with its blank, and "mp4" alone is a name
  // without a dot.
  for (const char* path :
       {"clip.mp3", "clip.png", "clip", ".mp4", "clip.mp4.txt", "mp4", "clip.mp4 ", "clip.mpeg4"}) {
    EXPECT_FALSE(is_supported_video_extension(path)) << path;
  }
  EXPECT_FALSE(is_supported_video_extension_text("MP4"));
  EXPECT_FALSE(is_supported_video_extension_text(".mp4"));
  EXPECT_FALSE(is_supported_video_extension_text(""));
}

}  // namespace
}  // namespace velloquin::limits
