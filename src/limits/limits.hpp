#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The shared safety limits. Every bound is inclusive, and every limit has its own message, which states the
// limit in words. Callers test them before work starts.
namespace velloquin::limits {

// Source media files.
inline constexpr std::uint64_t kMaxSourceFileBytes = 107'374'182'400;  // 100 GiB
inline constexpr std::string_view kSourcePathInvalidMessage = "The source path contains invalid characters.";
inline constexpr std::string_view kSourceInaccessibleMessage = "The source file could not be accessed.";
inline constexpr std::string_view kSourceNotFileMessage = "The selected source is not a file.";
inline constexpr std::string_view kSourceTooLargeMessage = "The source exceeds the 100 GiB safety limit.";

// The canvas every exported frame is placed on.
inline constexpr std::uint32_t kMinCanvasSide = 1;
inline constexpr std::uint32_t kMaxCanvasSide = 4'096;
inline constexpr std::string_view kCanvasOutOfRangeMessage =
    "Canvas width and height must be between 1 and 4096 pixels.";

// The sprite-sheet grid.
inline constexpr std::uint32_t kMinSheetColumns = 1;
inline constexpr std::uint32_t kMaxSheetColumns = 10'000;
inline constexpr std::uint32_t kMaxSheetPadding = 4'096;
inline constexpr std::uint32_t kMaxSheetMargin = 4'096;
inline constexpr std::uint64_t kMaxSheetLayoutFrames = 4'294'967'295;  // the count must fit in 32 bits
inline constexpr std::uint64_t kMaxSheetPixels = 100'000'000;          // only when the caller asks for it
inline constexpr std::uint32_t kCommonTextureLimit = 8'192;            // a flag, not an error
inline constexpr std::string_view kNoFrameSelectedMessage = "At least one frame must be selected.";
inline constexpr std::string_view kColumnsOutOfRangeMessage = "Columns must be between 1 and 10,000.";
inline constexpr std::string_view kPaddingOrMarginTooLargeMessage =
    "Padding and margin cannot exceed 4096 pixels.";
inline constexpr std::string_view kFrameCountTooLargeMessage = "The frame count is too large.";
inline constexpr std::string_view kSheetHeightOverflowMessage = "Sheet height overflowed.";
inline constexpr std::string_view kSheetTooLargeMessage =
    "The sprite sheet exceeds Velloquin's 100-million-pixel memory safety limit.";

// Frame extraction.
inline constexpr std::uint64_t kMinExtractionFrames = 1;
inline constexpr std::uint64_t kMaxExtractionFrames = 10'000;
inline constexpr double kMaxTargetFps = 240.0;  // and strictly above 0
inline constexpr std::string_view kExtractionRangeInvalidMessage = "Choose a valid extraction range.";
inline constexpr std::string_view kSourceFpsInvalidMessage = "The source frame rate is invalid.";
inline constexpr std::string_view kEveryNthInvalidMessage = "Every Nth frame must be at least 1.";
inline constexpr std::string_view kTargetFpsInvalidMessage = "Target FPS must be between 0 and 240.";
// Filled with the planned count and kMaxExtractionFrames, both in plain decimal.
inline constexpr std::string_view kExtractionCountTemplate =
    "The extraction would create {} frames; choose a range between 1 and {} frames.";

// Export names.
inline constexpr std::string_view kExportNameInvalidMessage = "Enter a valid export name.";

// Compared with the lower-cased extension of a path.
inline constexpr std::array<std::string_view, 9> kSupportedVideoExtensions{
    "mp4", "mov", "mkv", "avi", "m4v", "wmv", "mpg", "webm", "mpeg",
};

}  // namespace velloquin::limits
