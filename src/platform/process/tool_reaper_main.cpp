// velloquin-tool-reaper: the reaper of one tool run (platform/process/tool_reaper.hpp).

#include "platform/process/tool_reaper.hpp"

int main(int argc, char** argv) {
  return velloquin::platform::run_tool_reaper(argc, argv);
}
