/*
 * Names an export's outputs; endings are appended to the whole name, so dots in it survive:
 * walk.v2 gives walk.v2.png.
 */
#include "export/export_paths.hpp"

#include <fmt/format.h>

namespace velloquin::export_ {

ExportOutputPaths export_output_paths(const std::filesystem::path& folder, const std::string& name) {
  return ExportOutputPaths{folder / (name + ".png"), folder / (name + ".json"), folder / (name + "_frames")};
}

std::string frame_file_name(std::uint64_t position) { return fmt::format("frame_{:06}.png", position); }

}  // namespace velloquin::export_
