#include "analysis/bounds_plan.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/bounds_errors.hpp"
#include "analysis/frame_measurement.hpp"
#include "limits/frame_size.hpp"

namespace velloquin::analysis {
namespace {

using model::BoundsWarningCode;
using model::FrameBoundsPlan;
using model::IntPoint;
using model::IntRect;

constexpr std::int64_t kMinCoordinate = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxCoordinate = std::numeric_limits<std::int32_t>::max();

// A rectangle by its edges, right and bottom exclusive, in 64 bits so that no sum of a 32-bit position
// and a 32-bit size can wrap.
struct Box {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;

  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
};

Box box_of(const IntRect& rect) {
  return {rect.x, rect.y, std::int64_t{rect.x} + rect.width, std::int64_t{rect.y} + rect.height};
}

Box moved(const Box& box, std::int64_t dx, std::int64_t dy) {
  return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

Box merged(const Box& a, const Box& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

AppError coordinate_range_error() {
  return error::new_app_error(ErrorCode::invalid_bounds, kCoordinateRangeMessage);
}

std::optional<std::int32_t> narrow(std::int64_t value) {
  if (value < kMinCoordinate || value > kMaxCoordinate) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The lower median: the element at (n - 1) / 2 of the values in ascending order. Takes the values over.
template <class T>
T lower_median(std::vector<T> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// 4 x value, or nothing when that does not fit 64 bits (the comparison it enters is then false).
std::optional<std::uint64_t> times_four(std::uint64_t value) {
  if (value > std::numeric_limits<std::uint64_t>::max() / 4) return std::nullopt;
  return value * 4;
}

bool is_size_outlier(std::uint64_t count, std::uint64_t median) {
  const auto four_count = times_four(count);
  const auto four_median = times_four(median);
  return (four_count && *four_count < median) || (four_median && count > *four_median);
}

std::int64_t magnitude(std::int64_t value) {
  return value < 0 ? -value : value;
}

// The area of a rectangle that is not covered by `others`. Sides come from 32-bit sizes, so each area
// fits 64 bits unsigned.
std::uint64_t area_outside(const Box& rect, const Box& others) {
  const std::uint64_t area =
      static_cast<std::uint64_t>(rect.width()) * static_cast<std::uint64_t>(rect.height());
  const std::int64_t overlap_width = std::min(rect.right, others.right) - std::max(rect.left, others.left);
  const std::int64_t overlap_height = std::min(rect.bottom, others.bottom) - std::max(rect.top, others.top);
  if (overlap_width <= 0 || overlap_height <= 0) return area;
  const std::uint64_t overlap =
      static_cast<std::uint64_t>(overlap_width) * static_cast<std::uint64_t>(overlap_height);
  return overlap >= area ? 0 : area - overlap;
}

IntPoint measured_anchor(const IntRect& rect, model::MotionMode mode) {
  const std::int64_t x = std::int64_t{rect.x} + (std::int64_t{rect.width} - 1) / 2;
  const std::int64_t y = mode == model::MotionMode::stabilizeCenter
                             ? std::int64_t{rect.y} + (std::int64_t{rect.height} - 1) / 2
                             : std::int64_t{rect.y} + std::int64_t{rect.height} - 1;
  // A content rectangle of width or height 0 only comes from a hand-made plan; keep the anchor on it.
  return {static_cast<std::int32_t>(std::clamp(x, kMinCoordinate, kMaxCoordinate)),
          static_cast<std::int32_t>(std::clamp(y, kMinCoordinate, kMaxCoordinate))};
}

// The planned state of one content frame while the plan is built.
struct ContentFrame {
  std::size_t position = 0;
  Box content;
  IntPoint anchor;
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  Box translated;
};

// The rectangle a checked box stands for: its corner fits 32 bits signed and its size 32 bits unsigned.
IntRect rect_of(const Box& box) {
  return {static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top),
          static_cast<std::uint32_t>(box.width()), static_cast<std::uint32_t>(box.height())};
}

Status check_inputs(const std::vector<FrameBoundsPlan>& frames, std::uint32_t source_width,
                    std::uint32_t source_height, const model::BoundsSettings& settings) {
  if (auto checked = check_bounds_settings(settings); !checked) return fail(std::move(checked.error()));
  if (frames.empty()) return fail(error::new_app_error(ErrorCode::analysis_failed, kNoFrameSelectedMessage));
  if (source_width == 0 || source_height == 0) {
    return fail(error::new_app_error(ErrorCode::analysis_failed, kInvalidSourceDimensionsMessage));
  }
  return {};
}

// Clears what an earlier plan left on every frame, gives a content frame without an anchor the one
// measuring would have given it, and lists the content frames in order.
std::vector<ContentFrame> content_frames(std::vector<FrameBoundsPlan>& frames, model::MotionMode mode) {
  std::vector<ContentFrame> content;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FrameBoundsPlan& frame = frames[i];
    frame.translation = {};
    frame.transformedBounds.reset();
    frame.transformedAnchor.reset();
    frame.warnings.clear();
    frame.wouldClip = false;
    if (!frame.contentBounds) continue;
    if (!frame.frameAnchor) frame.frameAnchor = measured_anchor(*frame.contentBounds, mode);
    ContentFrame entry;
    entry.position = i;
    entry.content = box_of(*frame.contentBounds);
    entry.anchor = *frame.frameAnchor;
    content.push_back(entry);
  }
  return content;
}

Result<IntRect> union_bounds_of(const std::vector<ContentFrame>& content) {
  Box union_box = content.front().content;
  for (const ContentFrame& frame : content) union_box = merged(union_box, frame.content);
  // The union's corner is one of the rectangles' own corners; only its size can leave the record's range.
  if (union_box.width() > std::numeric_limits<std::uint32_t>::max() ||
      union_box.height() > std::numeric_limits<std::uint32_t>::max()) {
    return fail(coordinate_range_error());
  }
  return rect_of(union_box);
}

struct Medians {
  IntPoint target;
  std::uint64_t count = 0;
};

// The shared target anchor and the median qualifying-pixel count, over the content frames.
Medians medians_of(const std::vector<ContentFrame>& content, const std::vector<FrameBoundsPlan>& frames) {
  std::vector<std::int32_t> xs, ys;
  std::vector<std::uint64_t> counts;
  xs.reserve(content.size());
  ys.reserve(content.size());
  counts.reserve(content.size());
  for (const ContentFrame& frame : content) {
    xs.push_back(frame.anchor.x);
    ys.push_back(frame.anchor.y);
    counts.push_back(frames[frame.position].qualifyingPixelCount);
  }
  return {{lower_median(std::move(xs)), lower_median(std::move(ys))}, lower_median(std::move(counts))};
}

// Moves each content frame's anchor onto the target in the stabilising modes; the box of the moved
// rectangles.
Box translate_frames(std::vector<ContentFrame>& content, IntPoint target, model::MotionMode mode) {
  const bool stabilise = mode != model::MotionMode::preserveSourceMotion;
  for (ContentFrame& frame : content) {
    if (stabilise) {
      frame.dx = std::int64_t{target.x} - frame.anchor.x;
      frame.dy = std::int64_t{target.y} - frame.anchor.y;
    }
    frame.translated = moved(frame.content, frame.dx, frame.dy);
  }
  Box translated_union = content.front().translated;
  for (const ContentFrame& frame : content) translated_union = merged(translated_union, frame.translated);
  return translated_union;
}

Result<Box> shared_crop_of(const Box& translated_union, const model::BoundsSettings& settings,
                           std::uint32_t source_width, std::uint32_t source_height) {
  Box crop;
  if (settings.sharedTrim) {
    const std::int64_t padding = settings.padding;
    crop = {translated_union.left - padding, translated_union.top - padding, translated_union.right + padding,
            translated_union.bottom + padding};
  } else {
    crop = merged(translated_union, Box{0, 0, source_width, source_height});
  }
  if (crop.left < kMinCoordinate || crop.top < kMinCoordinate || crop.right > kMaxCoordinate ||
      crop.bottom > kMaxCoordinate) {
    return fail(coordinate_range_error());
  }
  if (!limits::frame_size_within_limits(crop.width(), crop.height())) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds, kTransformTooLargeMessage));
  }
  return crop;
}

// What one content frame records of the plan.
struct Placement {
  IntPoint translation;
  IntRect transformed_bounds;
  IntPoint transformed_anchor;
};

// Everything the frames record must fit their 32-bit members; with measured frames it always does.
Result<std::vector<Placement>> placements_of(const std::vector<ContentFrame>& content,
                                             const std::vector<FrameBoundsPlan>& frames, const Box& crop) {
  std::vector<Placement> placements;
  placements.reserve(content.size());
  for (const ContentFrame& frame : content) {
    const auto dx = narrow(frame.dx), dy = narrow(frame.dy);
    const auto bx = narrow(frame.translated.left - crop.left), by = narrow(frame.translated.top - crop.top);
    const auto ax = narrow(std::int64_t{frame.anchor.x} + frame.dx - crop.left);
    const auto ay = narrow(std::int64_t{frame.anchor.y} + frame.dy - crop.top);
    if (!dx || !dy || !bx || !by || !ax || !ay) return fail(coordinate_range_error());
    const IntRect& rect = *frames[frame.position].contentBounds;
    placements.push_back({{*dx, *dy}, {*bx, *by, rect.width, rect.height}, {*ax, *ay}});
  }
  return placements;
}

// Every warning but would_clip, in their order, on the frames they concern.
void add_warnings(std::vector<FrameBoundsPlan>& frames, const std::vector<ContentFrame>& content,
                  const IntRect& union_bounds, const Medians& medians, std::uint32_t source_width,
                  std::uint32_t source_height) {
  // The others' box of each content frame from the boxes before and after it, so the whole test stays
  // linear in the number of frames.
  const std::size_t n = content.size();
  std::vector<Box> before(n), after(n);
  for (std::size_t k = 0; k < n; ++k) {
    before[k] = k == 0 ? content[k].content : merged(before[k - 1], content[k].content);
  }
  for (std::size_t k = n; k-- > 0;) {
    after[k] = k + 1 == n ? content[k].content : merged(after[k + 1], content[k].content);
  }
  const std::uint64_t union_area = std::uint64_t{union_bounds.width} * union_bounds.height;
  const std::int64_t anchor_limit = std::int64_t{std::max(source_width, source_height)} / 4;

  for (FrameBoundsPlan& frame : frames) {
    if (!frame.contentBounds) frame.warnings.push_back(BoundsWarningCode::empty);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const ContentFrame& frame = content[k];
    FrameBoundsPlan& plan = frames[frame.position];
    const Box& rect = frame.content;
    if (rect.left == 0 || rect.top == 0 || rect.right == source_width || rect.bottom == source_height) {
      plan.warnings.push_back(BoundsWarningCode::touches_edge);
    }
    if (is_size_outlier(plan.qualifyingPixelCount, medians.count)) {
      plan.warnings.push_back(BoundsWarningCode::size_outlier);
    }
    if (magnitude(std::int64_t{frame.anchor.x} - medians.target.x) > anchor_limit ||
        magnitude(std::int64_t{frame.anchor.y} - medians.target.y) > anchor_limit) {
      plan.warnings.push_back(BoundsWarningCode::anchor_outlier);
    }
    if (n > 1) {
      const Box others =
          k == 0 ? after[1] : (k + 1 == n ? before[k - 1] : merged(before[k - 1], after[k + 1]));
      // 2 x outside > area, without the doubling that could overflow.
      if (area_outside(rect, others) > union_area / 2) {
        plan.warnings.push_back(BoundsWarningCode::dominates_union);
      }
    }
  }
}

// would_clip last among the warnings, then what each content frame records of the plan.
void record_placements(std::vector<FrameBoundsPlan>& frames, const std::vector<ContentFrame>& content,
                       const std::vector<Placement>& placements, const Box& crop) {
  for (std::size_t k = 0; k < content.size(); ++k) {
    const ContentFrame& frame = content[k];
    FrameBoundsPlan& plan = frames[frame.position];
    const Box& moved_rect = frame.translated;
    plan.wouldClip = moved_rect.left < crop.left || moved_rect.top < crop.top ||
                     moved_rect.right > crop.right || moved_rect.bottom > crop.bottom;
    if (plan.wouldClip) plan.warnings.push_back(BoundsWarningCode::would_clip);
    plan.translation = placements[k].translation;
    plan.transformedBounds = placements[k].transformed_bounds;
    plan.transformedAnchor = placements[k].transformed_anchor;
  }
}

}  // namespace

Result<model::BoundsAnalysisResult> plan_frame_bounds(std::uint64_t generation, std::uint64_t source_revision,
                                                      std::uint32_t source_width, std::uint32_t source_height,
                                                      std::vector<FrameBoundsPlan> frames,
                                                      const model::BoundsSettings& settings) {
  if (auto checked = check_inputs(frames, source_width, source_height, settings); !checked) {
    return fail(std::move(checked.error()));
  }
  std::vector<ContentFrame> content = content_frames(frames, settings.motionMode);
  if (content.empty()) return fail(error::new_app_error(ErrorCode::all_frames_empty, kAllFramesEmptyMessage));
  auto union_bounds = union_bounds_of(content);
  if (!union_bounds) return fail(std::move(union_bounds.error()));
  const Medians medians = medians_of(content, frames);
  const Box translated_union = translate_frames(content, medians.target, settings.motionMode);
  auto crop = shared_crop_of(translated_union, settings, source_width, source_height);
  if (!crop) return fail(std::move(crop.error()));
  auto placements = placements_of(content, frames, *crop);
  if (!placements) return fail(std::move(placements.error()));
  add_warnings(frames, content, *union_bounds, medians, source_width, source_height);
  record_placements(frames, content, *placements, *crop);

  model::BoundsAnalysisResult result;
  result.generationId = generation;
  result.sourceRevision = source_revision;
  result.algorithmVersion = model::kBoundsAlgorithmVersion;
  result.sourceWidth = source_width;
  result.sourceHeight = source_height;
  result.unionBounds = *union_bounds;
  result.sharedCrop = rect_of(*crop);
  result.sharedTargetAnchor = medians.target;
  result.frames = std::move(frames);
  result.cacheHit = false;
  return result;
}

const model::FrameBoundsPlan* find_frame_plan(const model::BoundsAnalysisResult& plan,
                                              std::uint64_t frame_index) {
  for (const FrameBoundsPlan& frame : plan.frames) {
    if (frame.frameIndex == frame_index) return &frame;
  }
  return nullptr;
}

}  // namespace velloquin::analysis
