// The process entry of velloquin-automation: start-up as in the window, with the JSON-lines
// host as the front end. For end-to-end tests and timed runs; not installed.

#include <iostream>

#include "framework/automation/automation_host.hpp"
#include "lib/run.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  velloquin::framework::automation::AutomationHost host(std::cin, std::cout, std::cerr);
  return velloquin::lib::run(host);
}
