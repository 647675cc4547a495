/*
 * Checks the text that native code hands to the web page and the origin that text is tied to. A
 * command's outcome becomes a one-key JSON object, an event becomes a script calling into the
 * page's internals object, and the bridge script carries the origin, channel and token as string
 * literals. The origin itself comes from the configured development address, and the last test
 * ties the two ends together with the same address.
 */
#include "framework/web/page_scripts.hpp"

#include <gtest/gtest.h>

#include "config/velloquin_config.hpp"
#include "framework/web/page_origin.hpp"

namespace velloquin::framework::web {
namespace {

TEST(ReplyEnvelope, WrapsTheReplyOrTheErrorValue) {
  EXPECT_EQ(reply_envelope(OkReply{R"({"a":1})"}), R"({"ok":{"a":1}})");
  EXPECT_EQ(reply_envelope(OkReply{"false"}), R"({"ok":false})");
  // An empty reply text would leave nothing after the colon, which is not JSON, so null takes its
  // place.
  EXPECT_EQ(reply_envelope(OkReply{""}), R"({"ok":null})");
  EXPECT_EQ(reply_envelope(ErrorReply{json::Value("Command x not found")}),
            R"({"err":"Command x not found"})");
  json::Object error{
      {"code", json::Value("internal")}, {"detail", json::Value()}, {"message", json::Value("m\n")}};
  EXPECT_EQ(reply_envelope(ErrorReply{json::Value(error)}),
            R"({"err":{"code":"internal","detail":null,"message":"m\n"}})");
}

TEST(EventScript, HandsTheNameTheListenersAndThePayloadTextOver) {
  const PageListeners::Delivery deliveries[] = {{3, 7}, {4, 9}};
  // The payload travels as a quoted string, not as an object, so its inner quotes come back
  // escaped. The leading && makes the script do nothing in a page without the internals object.
  EXPECT_EQ(event_script("velloquin://progress", deliveries, R"({"a":"</script>"})"),
            R"(window.__VELLOQUIN_INTERNALS__ && window.__VELLOQUIN_INTERNALS__.deliver()"
            R"("velloquin://progress", [[3,7],[4,9]], "{\"a\":\"</script>\"}");)");
}

TEST(BridgeScript, NamesTheOriginTheChannelAndTheToken) {
  const std::string script = bridge_script("http://localhost:1420", "t0k\"en");
  EXPECT_NE(script.find(R"(("http://localhost:1420", "velloquin", "t0k\"en"))"), std::string::npos);
  EXPECT_NE(script.find("window.location.origin !== ORIGIN"), std::string::npos);
}

TEST(PageOrigin, TheApplicationsOriginIsThatOfTheDevelopmentAddress) {
  auto config = config::velloquin_config();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(application_origin(*config), "http://localhost:1420");
  EXPECT_EQ(window_page_address(*config, config->windows.front()), "http://localhost:1420/index.html");
  EXPECT_EQ(origin_of("http://localhost:1420/index.html?x"), "http://localhost:1420");
  EXPECT_EQ(origin_of("http://127.0.0.1:1420/"), "http://127.0.0.1:1420");
  EXPECT_EQ(origin_of("about:blank"), std::nullopt);
  // Without a development address there is no other source for an origin, so the result is empty.
  config->build.dev_url.reset();
  EXPECT_EQ(application_origin(*config), std::nullopt);
}

}  // namespace
}  // namespace velloquin::framework::web
