#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velloquin::commands {

// Which steps an asynchronous wrapper adds to the common flow (read the argument, run the
// body on the blocking pool, answer).
enum class WrapperFlow : std::uint8_t {
  plain,
  // Registers the request's job identifier for cancel_job while the body runs.
  registered,
  // Raises the preview generation first and hands the body a handle to it.
  preview,
  // Raises the bounds generation and answers from the bounds cache when it can.
  bounds,
};

// What sets one asynchronous command apart from the others, apart from its types.
struct AsyncCommandSpec {
  std::string_view name;
  // The one argument the interface sends; empty when the command reads none.
  std::string_view argument_key;
  WrapperFlow flow;
  // The message of the internal error answered when the body delivers no value.
  std::string_view join_failure_message;
};

inline constexpr AsyncCommandSpec kHealthCheck{"health_check", "", WrapperFlow::plain,
                                               "The health check could not run."};
inline constexpr AsyncCommandSpec kImportMedia{"import_media", "request", WrapperFlow::plain,
                                               "Media import could not run."};
inline constexpr AsyncCommandSpec kInspectVideo{"inspect_video", "path", WrapperFlow::plain,
                                                "Video inspection could not run."};
inline constexpr AsyncCommandSpec kExtractFrames{"extract_frames", "request", WrapperFlow::registered,
                                                 "Frame extraction could not run."};
inline constexpr AsyncCommandSpec kRenderProcessedPreview{
    "render_processed_preview", "request", WrapperFlow::preview, "Preview processing could not run."};
inline constexpr AsyncCommandSpec kAnalyzeBounds{"analyze_bounds", "request", WrapperFlow::bounds,
                                                 "Bounds analysis could not run."};
inline constexpr AsyncCommandSpec kSampleFramePixel{"sample_frame_pixel", "request", WrapperFlow::plain,
                                                    "Pixel sampling could not run."};
inline constexpr AsyncCommandSpec kExportFrames{"export_frames", "request", WrapperFlow::registered,
                                                "Export could not run."};
inline constexpr AsyncCommandSpec kCleanupWorkspace{"cleanup_workspace", "path", WrapperFlow::plain,
                                                    "Workspace cleanup could not run."};
inline constexpr AsyncCommandSpec kLoadProject{"load_project", "path", WrapperFlow::plain,
                                               "Project loading could not run."};
inline constexpr AsyncCommandSpec kSaveProject{"save_project", "request", WrapperFlow::plain,
                                               "Project saving could not run."};
inline constexpr AsyncCommandSpec kRelinkProject{"relink_project", "request", WrapperFlow::plain,
                                                 "Media relinking could not run."};
inline constexpr AsyncCommandSpec kLoadBatch{"load_batch", "path", WrapperFlow::plain,
                                             "Batch loading could not run."};
inline constexpr AsyncCommandSpec kSaveBatch{"save_batch", "request", WrapperFlow::plain,
                                             "Batch saving could not run."};
inline constexpr AsyncCommandSpec kPreflightBatch{"preflight_batch", "snapshot", WrapperFlow::plain,
                                                  "Batch preflight could not run."};
// Registered under the request's runId rather than a jobId.
inline constexpr AsyncCommandSpec kRunBatch{"run_batch", "request", WrapperFlow::registered,
                                            "Batch execution could not run."};

inline constexpr std::array<const AsyncCommandSpec*, 16> kAsyncCommandSpecs{
    &kHealthCheck,   &kImportMedia,      &kInspectVideo, &kExtractFrames,    &kRenderProcessedPreview,
    &kAnalyzeBounds, &kSampleFramePixel, &kExportFrames, &kCleanupWorkspace, &kLoadProject,
    &kSaveProject,   &kRelinkProject,    &kLoadBatch,    &kSaveBatch,        &kPreflightBatch,
    &kRunBatch,
};

}  // namespace velloquin::commands
