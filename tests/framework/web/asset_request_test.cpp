/*
 * Turns percent-encoded address paths into file paths and opens them within a scope, checking both
 * the files served and the reason given for each refusal. The decoding and status tests work on
 * plain values. The others use a fixture that takes the workspace root and the scope from the real
 * configuration and places readable files inside and outside that root. They encode a path, open
 * it against the scope, and read the content through the descriptor they get back.
 */
#include "framework/web/asset_request.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "config/velloquin_config.hpp"
#include "support/scratch_env.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::framework::web {
namespace {

namespace fs = std::filesystem;

TEST(AssetPathOf, DecodesThePathOnceAsAWhole) {
  struct Case {
    const char* address_path;
    const char* path;
  };
  // The address's leading slash is not added to an encoded one, so "/%2Fhome" gives "/home", while
  // the inner pair in "//a//b" stays. "%252E" becomes "%2E" and no dot, because decoding happens
  // once. Names such as "a..b" and "..." only contain dots and are no dot segments.
  for (const Case& c : {Case{"/%2Fhome%2Fa.png", "/home/a.png"}, Case{"/home/a.png", "/home/a.png"},
                        Case{"/%2Fhome%2Fmy%20frame%E2%80%A8.png", "/home/my frame\xE2\x80\xA8.png"},
                        Case{"/%252E%252E/a.png", "/%2E%2E/a.png"}, Case{"%2Fa", "/a"},
                        Case{"/a..b/...", "/a..b/..."}, Case{"//a//b", "/a//b"}}) {
    auto path = asset_path_of(c.address_path);
    ASSERT_TRUE(path.has_value()) << c.address_path;
    EXPECT_EQ(path->string(), c.path) << c.address_path;
  }
}

TEST(AssetPathOf, RefusesDotSegmentsBadEncodingAndNul) {
  // Dot segments are refused whether written plainly or encoded, so the check has to follow the
  // decoding. A NUL would end the path early in a system call. The last entries have bad hex
  // digits or stop in the middle of an escape.
  for (const char* address_path :
       {"/%2Fhome%2F..%2Fetc%2Fpasswd", "/%2Fhome%2F%2E%2E%2Fetc", "/%2Fhome%2F%2e%2e", "/home/../etc",
        "/home/./a", "/..", "/.", "/a/%2E", "/%2Fa%00b", "/%2", "/%zz", "/%", "/a%2"}) {
    auto path = asset_path_of(address_path);
    ASSERT_FALSE(path.has_value()) << address_path;
    EXPECT_EQ(path.error(), AssetRefusal::malformed) << address_path;
  }
}

TEST(AssetRefusal, HasAStatusForEachReason) {
  EXPECT_EQ(asset_refusal_status(AssetRefusal::malformed), 400);
  EXPECT_EQ(asset_refusal_status(AssetRefusal::outside_scope), 403);
  EXPECT_EQ(asset_refusal_status(AssetRefusal::not_found), 404);
  // A folder or a pipe gets the same status as a missing file, though the refusals themselves
  // differ.
  EXPECT_EQ(asset_refusal_status(AssetRefusal::not_a_file), 404);
  EXPECT_EQ(asset_refusal_status(AssetRefusal::unreadable), 500);
}

// The root and the scope both derive from the scratch environment, so a path built from root_
// falls inside scope_ unless a test changes the scope. The SECRET files exist and can be read, so
// their refusal is due to where they are and not to their absence.
class OpenAssetTest : public testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    auto root = workspace::workspace_root();
    ASSERT_TRUE(root.has_value());
    root_ = *root;
    auto config = config::velloquin_config();
    ASSERT_TRUE(config.has_value());
    auto scope = resolve_asset_scope(config->security.asset_protocol, config->identifier);
    ASSERT_TRUE(scope.has_value());
    scope_ = *scope;
    fs::create_directories(root_ / "ws" / "frames" / "deep" / "er");
    // The content is seven bytes of text and no picture, which lets the tests show that the MIME
    // type does not come from it.
    testing::write_text(root_ / "ws" / "frames" / "deep" / "er" / "f.png", "PNGDATA");
    testing::write_text(cache_home_ / "outside.png", "SECRET");
    fs::create_directories(cache_home_ / "elsewhere");
    testing::write_text(cache_home_ / "elsewhere" / "g.png", "SECRET");
  }

  // The address path the interface builds: the whole absolute path percent-encoded.
  static std::string encoded(const fs::path& path) {
    std::string out = "/";
    // The bytes are taken as unsigned, since a negative char from a UTF-8 name would give a
    // negative index into kHex.
    for (unsigned char c : path.string()) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_' || c == '.' || c == '~';
      if (plain) {
        out.push_back(static_cast<char>(c));
      } else {
        static const char* kHex = "0123456789ABCDEF";
        out += '%';
        // The upper four bits come first: a slash is 0x2F, so c >> 4 is 2 and c & 15 is 15, which
        // gives "%2F".
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  }

  std::string read_all(const AssetFile& asset) {
    std::string text(asset.size, '\0');
    // The read starts at offset 0 whatever the descriptor's position, and a count other than
    // asset.size fails the check.
    EXPECT_EQ(::pread(asset.file.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    return text;
  }

  fs::path root_;
  AssetScope scope_;
};

TEST_F(OpenAssetTest, ServesAFileAtAnyDepthBelowTheRoot) {
  auto asset = open_asset(encoded(root_ / "ws" / "frames" / "deep" / "er" / "f.png"), scope_);
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(asset->size, 7u);
  EXPECT_EQ(asset->mime_type, "image/png");
  EXPECT_EQ(read_all(*asset), "PNGDATA");

  testing::write_text(root_ / "top.JPG", "J");
  // The extension is matched without regard to case, and one letter of content is still an
  // image/jpeg.
  asset = open_asset(encoded(root_ / "top.JPG"), scope_);
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(asset->mime_type, "image/jpeg");
}

TEST_F(OpenAssetTest, RefusesEverythingOutsideTheRoot) {
  fs::create_symlink(cache_home_ / "outside.png", root_ / "ws" / "link.png");
  fs::create_directory_symlink(cache_home_ / "elsewhere", root_ / "ws" / "linked-folder");
  struct Case {
    std::string address_path;
    AssetRefusal refusal;
  };
  // A missing file outside the root is outside_scope and not not_found, so the answer does not
  // reveal what exists there. Paths with dot segments fail as malformed before the scope matters.
  // Both links lie inside the root by name but lead out of it, directly or through a folder.
  const Case cases[] = {
      {encoded(cache_home_ / "outside.png"), AssetRefusal::outside_scope},
      {encoded(root_) + "%2F..%2F..%2Foutside.png", AssetRefusal::malformed},
      {encoded(root_) + "%2F%2E%2E%2F..%2Foutside.png", AssetRefusal::malformed},
      {encoded(root_ / "ws" / "link.png"), AssetRefusal::outside_scope},
      {encoded(root_ / "ws" / "linked-folder" / "g.png"), AssetRefusal::outside_scope},
      {encoded(cache_home_ / "missing.png"), AssetRefusal::outside_scope},
      {encoded("/etc/passwd"), AssetRefusal::outside_scope},
      // The root and its own folders are no files to show.
      {encoded(root_), AssetRefusal::outside_scope},
      {encoded(root_ / "ws"), AssetRefusal::not_a_file},
      {encoded(root_ / "ws" / "missing.png"), AssetRefusal::not_found},
  };
  for (const Case& c : cases) {
    auto asset = open_asset(c.address_path, scope_);
    ASSERT_FALSE(asset.has_value()) << c.address_path;
    EXPECT_EQ(asset.error(), c.refusal) << c.address_path;
  }
}

TEST_F(OpenAssetTest, AFolderOfTheRootReachedThroughALinkIsStillInside) {
  // Links that stay inside the root are fine: it is where the file is that counts.
  fs::create_directory_symlink(root_ / "ws" / "frames", root_ / "alias");
  // The path goes through alias, yet the file it leads to is the one below frames.
  auto asset = open_asset(encoded(root_ / "alias" / "deep" / "er" / "f.png"), scope_);
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(read_all(*asset), "PNGDATA");
}

TEST_F(OpenAssetTest, APipeIsNotServedAndDoesNotBlock) {
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a blocking
  // open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((root_ / "ws" / "pipe.png").c_str(), 0600), 0);
  auto asset = open_asset(encoded(root_ / "ws" / "pipe.png"), scope_);
  ASSERT_FALSE(asset.has_value());
  EXPECT_EQ(asset.error(), AssetRefusal::not_a_file);
}

TEST_F(OpenAssetTest, ADeniedFolderWinsAndAnEmptyScopeServesNothing) {
  // A copy is changed, with the allowed root left in place, so the refusal comes from the deny
  // entry alone.
  AssetScope scope = scope_;
  scope.deny.push_back(root_ / "ws" / "frames");
  auto asset = open_asset(encoded(root_ / "ws" / "frames" / "deep" / "er" / "f.png"), scope);
  ASSERT_FALSE(asset.has_value());
  EXPECT_EQ(asset.error(), AssetRefusal::outside_scope);

  // An empty allow list means that nothing is allowed, not that there is no limit.
  asset = open_asset(encoded(root_ / "ws" / "frames" / "deep" / "er" / "f.png"), AssetScope{});
  ASSERT_FALSE(asset.has_value());
  EXPECT_EQ(asset.error(), AssetRefusal::outside_scope);
}

TEST_F(OpenAssetTest, TheRootResolvesThroughALinkedCacheFolder) {
  // The per-user cache folder may itself be a link; the scope follows it.
  testing::ScopedEnv linked_cache("XDG_CACHE_HOME", (scratch_.path() / "cache-link").string());
  fs::create_directory_symlink(cache_home_, scratch_.path() / "cache-link");
  auto config = config::velloquin_config();
  auto scope = resolve_asset_scope(config->security.asset_protocol, config->identifier);
  ASSERT_TRUE(scope.has_value());
  auto asset = open_asset(encoded(root_ / "ws" / "frames" / "deep" / "er" / "f.png"), *scope);
  ASSERT_TRUE(asset.has_value());
  EXPECT_EQ(read_all(*asset), "PNGDATA");
}

}  // namespace
}  // namespace velloquin::framework::web
