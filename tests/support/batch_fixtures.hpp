#pragma once

// Test support: batch jobs over sources made at test time.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode/rgba_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::batch::test {

inline void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
  ASSERT_TRUE(image_encode::write_png_file(path, image_decode::RgbaImage(width, height)).has_value()) << path;
}

// A sound project snapshot over `paths`, saved with each source `width` × `height`; every
// frame is selected and both exports are on.
inline model::ProjectSnapshot snapshot_over(model::ProjectSourceKind kind, std::vector<std::string> paths,
                                            std::uint32_t width, std::uint32_t height) {
  model::ProjectSnapshot s = model::test::sample_snapshot();
  s.source.kind = kind;
  s.source.width = width;
  s.source.height = height;
  s.source.dimensions.assign(paths.size(), model::SourceDimensions{width, height});
  s.source.paths = std::move(paths);
  s.selectedFrames.clear();
  if (kind == model::ProjectSourceKind::image_sequence) {
    for (std::size_t i = 0; i < s.source.paths.size(); ++i) s.selectedFrames.push_back({i, i / 12.0});
  } else {
    s.selectedFrames = {{0, 0.0}, {1, 0.1}};
  }
  s.canvas.width = 16;
  s.canvas.height = 16;
  s.exportSettings.sequence = true;
  s.exportSettings.sheet = true;
  return s;
}

// A job over image files that need not exist, saved as 640 × 360 each.
inline model::BatchJobSnapshot listed_job(std::string id, std::vector<std::string> paths) {
  model::BatchJobSnapshot job;
  job.id = std::move(id);
  job.snapshot = snapshot_over(model::ProjectSourceKind::image_sequence, std::move(paths), 640, 360);
  return job;
}

// `count` PNG images of `width` × `height` in `folder`, named <stem>_<n>.png, and a job over them.
inline model::BatchJobSnapshot image_job(std::string id, const std::filesystem::path& folder,
                                         std::string stem, std::size_t count, std::uint32_t width = 8,
                                         std::uint32_t height = 6) {
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    const auto path = folder / (stem + "_" + std::to_string(i) + ".png");
    write_png(path, width, height);
    paths.push_back(path.string());
  }
  model::BatchJobSnapshot job;
  job.id = std::move(id);
  job.snapshot = snapshot_over(model::ProjectSourceKind::image_sequence, std::move(paths), width, height);
  return job;
}

inline model::BatchDefaults defaults_into(const std::filesystem::path& root,
                                          std::string naming = "{source}") {
  model::BatchDefaults defaults;
  defaults.outputRoot = root.string();
  defaults.namingTemplate = std::move(naming);
  defaults.frozenDate = "2024-05-01";
  defaults.collisionPolicy = model::CollisionPolicy::ask_before_run;
  defaults.failurePolicy = model::FailurePolicy::continue_;
  return defaults;
}

}  // namespace velloquin::batch::test
