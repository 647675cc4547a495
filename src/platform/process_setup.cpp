/*
 * Adjusts process-wide signal handling and ends the process without running exit handlers, which
 * is why buffered output is written out by hand first.
 */
#include "platform/process_setup.hpp"

#include <csignal>
#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace velloquin::platform {

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)::sigaction(SIGXFSZ, &ignore, nullptr);
}

void end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  (void)std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace velloquin::platform
