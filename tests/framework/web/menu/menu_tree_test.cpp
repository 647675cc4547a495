/*
 * Tests the tree operations beneath the menu commands, without JSON or a host. Entries are shared
 * pointers: a parent owns its items, while an item refers back to its parent weakly, and that link
 * decides whether it is free to be placed. Inserting checks the whole request first, so a refusal
 * leaves the tree as it was.
 */
#include "framework/web/menu/menu_tree.hpp"

#include <gtest/gtest.h>

namespace velloquin::framework::web {
namespace {

std::shared_ptr<MenuEntry> entry(MenuKind kind, std::string id) {
  auto e = std::make_shared<MenuEntry>();
  e->kind = kind;
  e->id = std::move(id);
  return e;
}

// Lists the direct items alone, so a submenu shows as its own id and not its contents.
std::string ids(const MenuEntry& menu) {
  std::string out;
  for (const auto& item : menu.items) out += (out.empty() ? "" : " ") + item->id;
  return out;
}

TEST(MenuTree, ItemsGoWhereTheyAreToldAndComeOutAgain) {
  auto menu = entry(MenuKind::menu, "m");
  auto a = entry(MenuKind::item, "a");
  auto b = entry(MenuKind::check, "b");
  auto c = entry(MenuKind::submenu, "c");
  auto d = entry(MenuKind::item, "d");
  ASSERT_TRUE(insert_items(menu, {a, b}, 0));
  // Position 1 lies between a and b, hence "a c b" below.
  ASSERT_TRUE(insert_items(menu, {c}, 1));
  ASSERT_TRUE(insert_items(c, {d}, 0));
  EXPECT_EQ(ids(*menu), "a c b");
  // The search goes down into submenus: d sits inside c, not in the menu itself.
  EXPECT_EQ(find_item(*menu, "d"), d);
  EXPECT_EQ(find_item(*menu, "x"), nullptr);
  EXPECT_EQ(remove_item_at(*menu, 0), a);
  // A position past the end gives null, whereas removing a named item that is not there gives an
  // error.
  EXPECT_EQ(remove_item_at(*menu, 5), nullptr);
  EXPECT_TRUE(a->parent.expired());
  ASSERT_TRUE(remove_item(*menu, *b));
  EXPECT_EQ(remove_item(*menu, *b).error(), "the Check b is not an item of the Menu m");
  EXPECT_EQ(ids(*menu), "c");
  // An item taken out may go into another menu.
  EXPECT_TRUE(insert_items(c, {a, b}, 1));
  EXPECT_EQ(ids(*c), "d a b");
}

TEST(MenuTree, RefusesWhatWouldBreakTheTreeAndChangesNothing) {
  auto menu = entry(MenuKind::menu, "m");
  auto other = entry(MenuKind::menu, "o");
  auto sub = entry(MenuKind::submenu, "s");
  auto inner = entry(MenuKind::submenu, "i");
  auto item = entry(MenuKind::item, "x");
  ASSERT_TRUE(insert_items(menu, {sub}, 0));
  ASSERT_TRUE(insert_items(sub, {inner}, 0));
  EXPECT_EQ(insert_items(item, {sub}, 0).error(), "the MenuItem x holds no items");
  EXPECT_EQ(insert_items(menu, {other}, 0).error(), "the Menu o is a menu and cannot be an item");
  // Putting s into its own descendant would close a loop. s also has a parent already, so this
  // message shows that the loop is checked for first.
  EXPECT_EQ(insert_items(inner, {sub}, 0).error(), "the Submenu s cannot be placed inside itself");
  EXPECT_EQ(insert_items(sub, {sub}, 0).error(), "the Submenu s cannot be placed inside itself");
  EXPECT_EQ(insert_items(other, {inner}, 0).error(), "the Submenu i is already in a menu");
  // x is free when the call starts; its second mention in the same list is what gets refused. The
  // checks below show that the first mention was not kept either.
  EXPECT_EQ(insert_items(other, {item, item}, 0).error(), "the MenuItem x is already in a menu");
  // With one item, positions 0 and 1 are valid and 2 is the first refused.
  EXPECT_EQ(insert_items(menu, {item}, 2).error(), "the position 2 is past the end of the menu's 1 items");
  EXPECT_EQ(ids(*other), "");
  EXPECT_TRUE(item->parent.expired());
  EXPECT_EQ(ids(*menu), "s");
}

TEST(MenuTree, NestingStopsAtItsLimit) {
  auto menu = entry(MenuKind::menu, "m");
  auto deepest = menu;
  // The menu and its submenus down to one short of the limit.
  for (std::size_t level = 2; level < kMenuNestingLimit; ++level) {
    auto sub = entry(MenuKind::submenu, "s" + std::to_string(level));
    ASSERT_TRUE(insert_items(deepest, {sub}, 0)) << level;
    deepest = sub;
  }
  EXPECT_TRUE(insert_items(deepest, {entry(MenuKind::item, "last")}, 0));
  EXPECT_EQ(nesting_below(*menu), kMenuNestingLimit);
  EXPECT_TRUE(insert_items(deepest, {entry(MenuKind::submenu, "one-more")}, 0).has_value())
      << "an empty submenu is as deep as an item";
  // Here p would be level 16 and its item q level 17, one too many.
  auto pair = entry(MenuKind::submenu, "p");
  ASSERT_TRUE(insert_items(pair, {entry(MenuKind::item, "q")}, 0));
  EXPECT_EQ(insert_items(deepest, {pair}, 0).error(), "menus nest at most 16 deep");
  // Nor can a deep tree go under a menu from the other end.
  auto top = entry(MenuKind::menu, "t");
  auto holder = entry(MenuKind::submenu, "h");
  ASSERT_TRUE(insert_items(top, {holder}, 0));
  // The chain keeps its own reference, so it outlives its removal from the menu. It spans 15
  // levels, and under h, which is level 2, it would reach 17. It is taken out first because an
  // item with a parent would be refused for that instead.
  auto chain = menu->items.front();
  ASSERT_TRUE(remove_item(*menu, *chain));
  EXPECT_EQ(insert_items(holder, {chain}, 0).error(), "menus nest at most 16 deep");
}

}  // namespace
}  // namespace velloquin::framework::web
