#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velloquin::export_ {

// Where an export reports each composed frame: called on the export's own thread, in frame order, once
// per frame and at no other time. The single export sends "velloquin://progress", a batch job
// "velloquin://batch-progress". An empty sink reports nothing.
using ExportProgress = std::function<void(std::uint64_t completed, std::uint64_t total, const std::string& message)>;

// completed ÷ total × 100, the division first; 0 when total is 0.
double progress_percent(std::uint64_t completed, std::uint64_t total);

// "Composed frame <completed> of <total>."
std::string composed_frame_message(std::uint64_t completed, std::uint64_t total);

}  // namespace velloquin::export_
