/*
 * Runs one sweep against a single reading of the clock and turns a failure result into one flushed
 * line on the given stream. Success writes nothing, and the caller receives no result to check.
 */
#include "workspace/startup_cleanup.hpp"

#include "platform/clock.hpp"
#include "workspace/stale_sweep.hpp"

namespace velloquin::workspace {

std::string startup_cleanup_warning_line(const AppError& error) {
  std::string line = "Velloquin startup cleanup warning: ";
  line += error.display();
  line += '\n';
  return line;
}

void cleanup_stale_workspaces_at_startup(std::ostream& diagnostics) {
  auto swept = cleanup_stale_workspaces(kStaleWorkspaceAge, platform::system_now());
  if (!swept) diagnostics << startup_cleanup_warning_line(swept.error()) << std::flush;
}

}  // namespace velloquin::workspace
