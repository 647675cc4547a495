#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "error/app_error.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/rgba_image.hpp"
#include "image_decode/validated_image.hpp"

namespace velloquin::processing {

// Turns a frame path from a request into the canonical path of a file in the managed
// workspace, or refuses it (unsafe_path).
using FrameVerifier = std::function<Result<std::filesystem::path>(std::string_view frame_path)>;

// The colour at (x, y) of an already decoded frame, converted to 8-bit RGBA; a point
// outside the frame fails with invalid_input "The selected point is outside the source
// frame.".
Result<image_decode::Rgba8> sample_decoded_pixel(const image_decode::DecodedImage& image, std::uint32_t x,
                                                 std::uint32_t y);

// Verifies the frame path, decodes the whole frame through the still-image guard
// (pixel_access_failed, "The selected frame could not be sampled.") and samples it;
// `confirm_opened` checks the file the guard really opened, as the verifier checked the
// path. The pixel is read as stored, before any colour keying. Nothing is cached.
Result<image_decode::Rgba8> sample_frame_pixel(std::string_view frame_path, std::uint32_t x, std::uint32_t y,
                                               const FrameVerifier& verify_frame,
                                               const image_decode::OpenedFileCheck& confirm_opened = {});

}  // namespace velloquin::processing
