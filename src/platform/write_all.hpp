#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/file_descriptor.hpp"
#include "platform/io_result.hpp"

namespace velloquin::platform {

// Writes every byte, retrying interrupted writes. A write that makes no progress fails
// with the write-zero error, "failed to write whole buffer".
IoStatus write_all(const FileDescriptor& file, std::span<const std::uint8_t> bytes);
IoStatus write_all(const FileDescriptor& file, std::string_view bytes);

}  // namespace velloquin::platform
