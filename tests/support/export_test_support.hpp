#pragma once

// Test support: managed frames made at test time, export requests over them, and what an export wrote.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/export_progress.hpp"
#include "support/test_images.hpp"
#include "image_decode/validated_image.hpp"
#include "model/requests/export_request.hpp"
#include "support/scratch_env.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::export_::testing {

namespace fs = std::filesystem;
namespace ti = test_images;

// A frame on the solid green key colour with an opaque block of (200, 40, 60) whose corner moves with `shift`.
inline ti::Bytes sprite_frame(std::uint32_t width, std::uint32_t height, std::uint32_t shift,
                              std::uint32_t block = 0) {
  if (block == 0) block = std::max<std::uint32_t>(1, std::min(width, height) / 3);
  ti::Bytes pixels = ti::flat(width, height, {0, 255, 0, 255});
  for (std::uint32_t y = 0; y < block && y + shift < height; ++y) {
    for (std::uint32_t x = 0; x < block && x + shift < width; ++x) {
      std::uint8_t* p = pixels.data() + ((std::size_t{y + shift} * width) + x + shift) * 4;
      p[0] = 200, p[1] = 40, p[2] = 60, p[3] = 255;
    }
  }
  return ti::spng_encode({.width = width, .height = height}, pixels);
}

// Opaque pixels that no compressor can shrink, the same for the same seed: frames and sheets of a known,
// large size.
inline ti::Bytes noise_frame(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  ti::Bytes pixels(std::size_t{width} * height * 4);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
  }
  return ti::spng_encode({.width = width, .height = height}, pixels);
}

inline image_decode::RgbaImage read_png(const fs::path& path) {
  auto decoded = image_decode::decode_validated_image(path, ErrorCode::internal, "read");
  EXPECT_TRUE(decoded.has_value()) << path;
  if (!decoded) return {};
  EXPECT_EQ(decoded->color, image_decode::ColorType::rgba8) << path;
  return image_decode::to_rgba8(std::move(*decoded));
}

// Every entry below a folder with its bytes ("" for folders).
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    out[name] = entry.is_directory() && !entry.is_symlink() ? "" : velloquin::testing::read_text(entry.path());
  }
  return out;
}

struct Event {
  std::uint64_t completed;
  std::uint64_t total;
  std::string message;
  friend bool operator==(const Event&, const Event&) = default;
};

// A progress sink that keeps what it was told; `on_event` may act (cancel, say) as each arrives.
class RecordingProgress {
 public:
  ExportProgress sink() {
    return [this](std::uint64_t completed, std::uint64_t total, const std::string& message) {
      events.push_back({completed, total, message});
      if (on_event) on_event(events.back());
    };
  }
  std::vector<Event> events;
  std::function<void(const Event&)> on_event;
};

class ExportTest : public workspace::WorkspaceTest {
 protected:
  void SetUp() override {
    workspace_ = new_workspace();
    fs::create_directories(workspace_ / "frames");
  }

  model::FrameInfo add_frame(const std::string& name, const ti::Bytes& bytes, std::uint64_t index,
                             double timestamp = 0.0) {
    const fs::path path = workspace_ / "frames" / name;
    ti::write_bytes(path, bytes);
    return model::FrameInfo{.index = index, .path = path.string(), .timestampSeconds = timestamp,
                            .included = true};
  }

  // n frames of 32 × 32, indices 0 to n - 1, a tenth of a second apart.
  std::vector<model::FrameInfo> add_frames(std::uint32_t n, std::uint32_t size = 32) {
    std::vector<model::FrameInfo> frames;
    for (std::uint32_t i = 0; i < n; ++i) {
      frames.push_back(add_frame("f" + std::to_string(i) + ".png", sprite_frame(size, size, i % (size / 2)), i,
                                 0.1 * i));
    }
    return frames;
  }

  model::ExportRequest request(std::vector<model::FrameInfo> frames) const {
    model::ExportRequest r;
    r.jobId = "job-1";
    r.destinationPath = (scratch_.path() / "out").string();
    r.baseName = "walk";
    r.sourceName = "walk.mp4";
    r.frames = std::move(frames);
    r.canvas = {16, 16, model::HorizontalAlign::center, model::VerticalAlign::center};
    r.sheet = {10, 0, 0};
    r.processing = {true, {0, 255, 0}, 40, 0, 0};
    r.bounds = {false, 16, true, 0, model::MotionMode::preserveSourceMotion};
    r.exportSequence = true;
    r.exportSheet = true;
    r.previewFps = 12.0;
    r.exportFps = 24.0;
    return r;
  }

  fs::path out() const { return scratch_.path() / "out"; }

  // Names of the entries of the destination folder that an export leaves only while it runs.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    if (!fs::exists(out())) return names;
    for (const auto& entry : fs::directory_iterator(out())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".velloquin-")) names.push_back(name);
    }
    return names;
  }

  fs::path workspace_;
};

}  // namespace velloquin::export_::testing
