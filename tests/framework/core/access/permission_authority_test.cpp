/*
 * Resolves small capability lists against a toy manifest and asks the resulting authority whether
 * a command from a given origin is refused. Capabilities name permissions or sets; the resolver
 * expands them into grants keyed by full command name, such as "plugin:window|title", and the
 * authority looks calls up in those. The helpers build each stage, so that a test states only the
 * permissions, windows and flags it is about. The resolver's own results and errors are checked
 * directly, as is the default set of the opener manifest.
 */
#include "framework/core/access/permission_authority.hpp"

#include <gtest/gtest.h>

#include "framework/core/access/capability_resolver.hpp"
#include "framework/core/access/permission_manifests.hpp"

namespace velloquin::framework {
namespace {

PermissionManifest toy_manifest() {
  // The two names serve different ends: permissions are asked for under "core:window", while
  // commands are called under "window", as in "plugin:window|title".
  PermissionManifest manifest{"core:window", "window", {}, {}};
  manifest.permissions["allow-title"].allow_commands = {"title"};
  manifest.permissions["allow-destroy"].allow_commands = {"destroy"};
  manifest.permissions["deny-destroy"].deny_commands = {"destroy"};
  manifest.sets["default"] = {"allow-title"};
  // This set contains itself and reaches allow-title twice, once directly and once through the
  // default set. A bare name is looked up in the same manifest; a prefixed one names its manifest.
  manifest.sets["loop"] = {"loop", "allow-title", "core:window:default"};
  return manifest;
}

ManifestMap toy_manifests() {
  ManifestMap map;
  map.emplace("core:window", toy_manifest());
  return map;
}

PermissionAuthority authority(std::vector<config::Capability> capabilities, bool app_check = false) {
  auto list = resolve_capabilities(capabilities, toy_manifests());
  EXPECT_TRUE(list.has_value()) << list.error();
  // The flag belongs to the resolved list, so it has to be set before the list is moved into the
  // authority.
  list->application_command_check = app_check;
  return PermissionAuthority(toy_manifests(), std::move(*list));
}

config::Capability capability(std::vector<std::string> permissions, std::vector<std::string> windows = {"main"},
                              bool local = true) {
  return config::Capability{"c", "", std::move(windows), {}, local, std::move(permissions)};
}

TEST(PermissionAuthority, GrantsOnlyListedCommandsToTheirWindowsLocalContent) {
  const PermissionAuthority checker = authority({capability({"core:window:default"})});
  struct Case {
    const char* command;
    CallOrigin origin;
    bool allowed;
  };
  // Commands are compared exactly, so "title " with a trailing space is not granted. An origin
  // without a window gets the application's own command but not the plugin's, which needs a window
  // that a grant covers.
  const Case cases[] = {
      {"plugin:window|title", CallOrigin::local("main"), true},
      {"plugin:window|title", CallOrigin::remote("main"), false},
      {"plugin:window|title", CallOrigin::local("other"), false},
      {"plugin:window|title", CallOrigin{}, false},
      {"plugin:window|destroy", CallOrigin::local("main"), false},
      {"plugin:window|set_title", CallOrigin::local("main"), false},
      {"plugin:nothing|at_all", CallOrigin::local("main"), false},
      {"plugin:window|title ", CallOrigin::local("main"), false},
      // The application's own commands: not in the list, local content only.
      {"health_check", CallOrigin::local("main"), true},
      {"health_check", CallOrigin{}, true},
      {"health_check", CallOrigin::remote("main"), false},
  };
  for (const Case& c : cases) {
    const auto refusal = checker.refusal(c.command, c.origin);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.command << " from " << c.origin.window;
    if (refusal) {
      // The text is the same whatever the reason, so an unknown plugin, a wrong window and a
      // remote page cannot be told apart by it.
      EXPECT_EQ(*refusal, std::string("Command ") + c.command + " not allowed: no capability of this page grants it");
    }
  }
}

TEST(PermissionAuthority, ADenialWinsOverAGrant) {
  // The grant alone would let this call through, with its window and local origin both covered, so
  // the denial is what decides.
  const PermissionAuthority checker = authority({capability({"core:window:allow-destroy", "core:window:deny-destroy"})});
  EXPECT_TRUE(checker.refusal("plugin:window|destroy", CallOrigin::local("main")).has_value());
}

TEST(PermissionAuthority, WithTheApplicationCheckOnItsCommandsNeedAGrantToo) {
  // The same health_check from "main" passes in the table above, where the flag is off; a plugin
  // command that has its grant is not affected by the flag.
  const PermissionAuthority checker = authority({capability({"core:window:default"})}, true);
  EXPECT_TRUE(checker.refusal("health_check", CallOrigin::local("main")).has_value());
  EXPECT_FALSE(checker.refusal("plugin:window|title", CallOrigin::local("main")).has_value());
}

TEST(PermissionAuthority, AWindowPatternCoversEveryLabelItMatches) {
  const PermissionAuthority checker = authority({capability({"core:window:default"}, {"tool-*"})});
  EXPECT_FALSE(checker.refusal("plugin:window|title", CallOrigin::local("tool-1")).has_value());
  EXPECT_TRUE(checker.refusal("plugin:window|title", CallOrigin::local("main")).has_value());
}

TEST(CapabilityResolver, EqualGrantsAreKeptOnceAndSetsThatReachThemselvesEnd) {
  // allow-title is reached three times here: by name, from the loop set, and from the default set
  // inside it. All three give the same grant, so one remains.
  auto list = resolve_capabilities(std::vector{capability({"core:window:loop", "core:window:allow-title"})},
                                   toy_manifests());
  ASSERT_TRUE(list.has_value()) << list.error();
  ASSERT_EQ(list->allowed.size(), 1u);
  EXPECT_EQ(list->allowed.begin()->first, "plugin:window|title");
  EXPECT_EQ(list->allowed.begin()->second.size(), 1u);
}

TEST(CapabilityResolver, TwoCapabilitiesGiveTwoGrants) {
  // Both grant title to "main" but differ in their local flag, so they are not equal grants and
  // neither is folded into the other.
  auto list = resolve_capabilities(
      std::vector{capability({"core:window:default"}), capability({"core:window:default"}, {"main"}, false)},
      toy_manifests());
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->allowed.at("plugin:window|title").size(), 2u);
}

TEST(CapabilityResolver, NamesWhatCannotBeResolved) {
  struct Case {
    config::Capability capability;
    const char* error;
  };
  // Each case breaks one thing: the manifest, the permission within a known manifest, the prefix,
  // and last the window pattern, whose permission does resolve.
  const Case cases[] = {
      {capability({"nowhere:default"}), "no manifest holds the permission \"nowhere:default\""},
      {capability({"core:window:allow-fly"}), "the manifest \"core:window\" has no permission \"allow-fly\""},
      {capability({"default"}), "the permission \"default\" does not name its manifest"},
      {capability({"core:window:default"}, {"[main"}),
       "the label pattern \"[main\" does not compile: a set is not closed with ]"},
  };
  for (const Case& c : cases) {
    auto list = resolve_capabilities(std::vector{c.capability}, toy_manifests());
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error(), c.error);
  }
}

TEST(PermissionManifests, TheOpenerDefaultLeavesOpenPathOut) {
  const PermissionManifest opener = opener_permission_manifest();
  EXPECT_EQ(opener.sets.at("default"),
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  // The permission still exists, so a capability can grant open_path by naming it outright.
  EXPECT_EQ(opener.permissions.at("allow-open-path").allow_commands, std::vector<std::string>{"open_path"});
}

}  // namespace
}  // namespace velloquin::framework
