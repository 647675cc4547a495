/*
 * Binds one path string, passes it to the video inspection through the plain wrapper, and writes
 * the resulting information as JSON; no cancel flag is involved.
 */
#include "commands/inspect_video_command.hpp"

#include <string>

#include "commands/async_wrapper.hpp"
#include "media/inspect_video_body.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::commands {

void inspect_video_command(framework::InvokeCall call) {
  run_plain_command<kInspectVideo, std::string>(
      std::move(call), [](std::string path) { return media::inspect_video_body(path); },
      [](const model::VideoInfo& info) { return model::video_info_to_json(info); });
}

}  // namespace velloquin::commands
