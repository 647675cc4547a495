/*
 * Adds an image and a shared object to one table and checks that they share a single count from 1,
 * that asking with the wrong type gives null, and that a second close fails.
 */
#include "framework/core/resource_table.hpp"

#include <gtest/gtest.h>

namespace velloquin::framework {
namespace {

struct Menu {
  int items = 0;
};

TEST(ResourceTable, ANumberGivesBackOnlyWhatWasPutThereAndOnlyAsItsType) {
  ResourceTable table;
  const std::uint32_t image = table.add_image(ImageResource{1, 1, {1, 2, 3, 4}});
  auto menu = std::make_shared<Menu>(Menu{3});
  const std::uint32_t held = table.add(menu);
  EXPECT_EQ(image, 1u);
  EXPECT_EQ(held, 2u);
  EXPECT_EQ(table.get<Menu>(held), menu);
  EXPECT_EQ(table.get<Menu>(image), nullptr);
  EXPECT_EQ(table.image(held), nullptr);
  // Stops the test on null, since the next line dereferences the result.
  ASSERT_NE(table.image(image), nullptr);
  EXPECT_EQ(table.image(image)->rgba.size(), 4u);
  EXPECT_TRUE(table.close(held));
  EXPECT_FALSE(table.close(held));
  EXPECT_EQ(table.get<Menu>(held), nullptr);
  // Closing lets go of the table's hold only; a number is never given again.
  EXPECT_EQ(menu->items, 3);
  // Only the local pointer is left; 2 would mean the closed entry still held the object.
  EXPECT_EQ(menu.use_count(), 1);
  EXPECT_EQ(table.add(menu), 3u);
}

}  // namespace
}  // namespace velloquin::framework
