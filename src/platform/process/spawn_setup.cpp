/*
 * Prepares the inputs of a posix_spawn call: the setup object owns the file actions and
 * attributes, while the helpers refuse text that a C string would cut short and lay out argv.
 */
#include "platform/process/spawn_setup.hpp"

#include <csignal>

namespace velloquin::platform {

SpawnSetup::SpawnSetup() {
  // Each result is kept separately, so the destructor destroys only what was initialised.
  actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
}

SpawnSetup::~SpawnSetup() {
  if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
  if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
}

int SpawnSetup::use_clean_signals(short extra_flags) {
  // The mask and default set stored below take effect only with these two flags. Setting flags
  // replaces the earlier ones, so extra flags must come in this same call.
  const short flags = static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags);
  if (int e = ::posix_spawnattr_setflags(&attr_, flags); e != 0) return e;
  sigset_t none;
  sigemptyset(&none);
  if (int e = ::posix_spawnattr_setsigmask(&attr_, &none); e != 0) return e;
  sigset_t all;
  sigfillset(&all);
  return ::posix_spawnattr_setsigdefault(&attr_, &all);
}

bool holds_nul(std::string_view program, std::span<const std::string> arguments) {
  if (program.find('\0') != std::string_view::npos) return true;
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return true;
  }
  return false;
}

std::vector<char*> argument_vector(const std::string& name, std::span<const std::string> arguments) {
  std::vector<char*> argv;
  // Room for the name and the closing null: two arguments make four entries.
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace velloquin::platform
