#pragma once

#include <cstdint>
#include <string_view>

#include "error/app_error.hpp"
#include "state/request_generation.hpp"

namespace velloquin::preview {

inline constexpr std::string_view kPreviewSupersededMessage = "The preview request was superseded.";

// Succeeds while the preview counter equals the request's generation; otherwise, once a newer preview
// request has raised it (or without a counter), fails with cancelled "The preview request was superseded.".
Status check_preview_generation(const state::RequestGeneration* generation, std::uint64_t request_generation);

}  // namespace velloquin::preview
