#include "lib/generated_context.hpp"

#include <gtest/gtest.h>

#include "config/velloquin_config.hpp"

namespace velloquin::lib {
namespace {

TEST(GeneratedContext, CarriesTheBuiltInConfigurationAndPackageInformation) {
  const framework::Context context = generated_context();
  EXPECT_EQ(context.config, *config::velloquin_config());
  EXPECT_EQ(context.package_info, *config::velloquin_package_info());
  EXPECT_EQ(context.config.identifier, "com.dorva.velloquin");
  EXPECT_EQ(context.package_info.version, (config::SemanticVersion{0, 1, 0, "", ""}));
}

}  // namespace
}  // namespace velloquin::lib
