#pragma once

#include <filesystem>

#include "error/app_error.hpp"

namespace velloquin::export_ {

// "<name> already exists. Confirm overwrite to continue.", no detail: what the check of the targets
// answers before an export, and what an install answers when a target appeared meanwhile.
AppError target_exists_error(const std::filesystem::path& target);

}  // namespace velloquin::export_
