/*
 * Checks how one named argument is taken out of a command's payload and read as a record or a
 * text. Every failure starts with the same words naming key and command, then gives the cause: a
 * wrong type, an absent key or a payload that isn't JSON.
 */
#include "model/binding/bind_argument.hpp"

#include <gtest/gtest.h>

#include "model/engine/sample_records.hpp"

namespace velloquin::model {
namespace {

using engine::test::Point;
using json::Number;
using json::Object;
using json::Value;

TEST(BindArgument, RecordAndTextArguments) {
  // One payload serves both binds, since each picks out its own key and ignores the other.
  Value payload(Object{
      {"request", Value(Object{{"x", Value(Number::of_signed(-4))}, {"y", Value(Number::of_unsigned(9))}})},
      {"path", Value("/tmp/a")}});
  auto point = bind_argument<Point>("sample_frame_pixel", "request", &payload);
  ASSERT_TRUE(point) << point.error();
  EXPECT_EQ(*point, (Point{-4, 9}));
  EXPECT_EQ(*bind_argument<std::string>("load_project", "path", &payload), "/tmp/a");
}

TEST(BindArgument, FailureTexts) {
  // A key that is present but null is not a missing key: the null goes to the record's reader,
  // which refuses its type.
  Value payload(Object{{"request", Value(nullptr)}, {"path", Value(Number::of_unsigned(1))}});
  EXPECT_EQ(bind_argument<Point>("export_frames", "request", &payload).error(),
            "invalid args `request` for command `export_frames`: invalid type: null, expected struct Point");
  EXPECT_EQ(bind_argument<std::string>("load_batch", "path", &payload).error(),
            "invalid args `path` for command `load_batch`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(bind_argument<Point>("export_frames", "snapshot", &payload).error(),
            "invalid args `snapshot` for command `export_frames`: command export_frames missing required key "
            "snapshot");
  // An array payload has no keys, so it is reported as a missing key and not as a wrong type.
  Value not_object(json::Array{});
  EXPECT_EQ(bind_argument<std::string>("cancel_job", "jobId", &not_object).error(),
            "invalid args `jobId` for command `cancel_job`: command cancel_job missing required key jobId");
  // The null pointer means a bytes payload, which must not be confused with the missing key above.
  EXPECT_EQ(bind_argument<std::string>("cancel_job", "jobId", nullptr).error(),
            "invalid args `jobId` for command `cancel_job`: command cancel_job expected a value for key "
            "jobId but the "
            "IPC call used a bytes payload");
}

}  // namespace
}  // namespace velloquin::model
