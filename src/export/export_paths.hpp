#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velloquin::export_ {

// The three outputs of an export named N inside one folder: N.png, N.json and N_frames.
struct ExportOutputPaths {
  std::filesystem::path sheet;
  std::filesystem::path metadata;
  std::filesystem::path frames;
};

ExportOutputPaths export_output_paths(const std::filesystem::path& folder, const std::string& name);

// "frame_" + the 1-based position with at least six digits + ".png": frame_000001.png for the first.
std::string frame_file_name(std::uint64_t position);

}  // namespace velloquin::export_
