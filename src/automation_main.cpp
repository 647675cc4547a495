// The process entry of velloquin-automation: start-up as in the window, with the JSON-lines
// host as the front end. For end-to-end tests and timed runs; not installed.

#include <iostream>

#include "framework/automation/automation_host.hpp"
#include "lib/run.hpp"
#include "platform/process/child_process.hpp"

int main() {
  // Our standard input carries the calls: a tool that reads its own must find it empty instead.
  velloquin::platform::set_child_standard_input(velloquin::platform::ChildStandardInput::empty);
  std::ios::sync_with_stdio(false);
  velloquin::framework::automation::AutomationHost host(std::cin, std::cout, std::cerr);
  return velloquin::lib::run(host);
}
