/*
 * Checks the splitting of a path into parts and the picking of its last name and stem. The
 * functions get plain text, and none of the paths has to exist.
 */
#include "text/path_components.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace velloquin::text {
namespace {

using Parts = std::vector<std::string_view>;

TEST(PathComponents, SplitsAtEverySlashAndDropsEmptyParts) {
  EXPECT_EQ(path_components(""), Parts{});
  EXPECT_EQ(path_components("/"), Parts{});
  EXPECT_EQ(path_components("a"), Parts{"a"});
  // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(path_components("/home//ana/./clips/../x.png/"),
            (Parts{"home", "ana", ".", "clips", "..", "x.png"}));
  EXPECT_EQ(path_components("a\\b/c"), (Parts{"a\\b", "c"}));  // a backslash is an ordinary character
}

TEST(PathComponents, LastNameSkipsDotsAndRefusesParent) {
  struct Case {
    std::string_view path, name;
  };
  // Trailing slashes and single dots are passed over to reach the name before them, but a parent
  // step ends the search with an empty result, even in /in/../. where a dot follows it.
  const Case cases[] = {
      {"/in/run.velloquin", "run.velloquin"},
      {"run.mp4", "run.mp4"},
      {"/in/clips/", "clips"},
      {"/in/clips/././/", "clips"},
      {"/in/..", ""},
      {"/in/../.", ""},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"///", ""},
      {"/in/.hidden", ".hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(last_path_name(c.path), c.name) << c.path;
}

TEST(PathComponents, StemDropsOnlyTheLastExtension) {
  struct Case {
    std::string_view path, stem;
  };
  // A leading dot does not start an extension, so .hidden stays whole while .hidden.png loses
  // .png.
  const Case cases[] = {
      {"/in/run.velloquin", "run"},
      {"/in/run.tar.gz", "run.tar"},
      {"/in/.hidden", ".hidden"},
      {"/in/.hidden.png", ".hidden"},
      {"/in/name.", "name"},
      {"/in/clips/", "clips"},
      {"/in/..", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(last_path_stem(c.path), c.stem) << c.path;
}

}  // namespace
}  // namespace velloquin::text
