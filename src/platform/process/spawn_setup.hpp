#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>

namespace velloquin::platform {

// The file actions and attributes of one posix_spawn call, released when it goes.
class SpawnSetup {
 public:
  SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup();

  // Whether both could be initialised; nothing else may be used otherwise.
  bool ready() const { return actions_ok_ && attr_ok_; }

  // The child starts with no signal blocked and every signal at its default action, whatever
  // the threads of this process block or ignore, plus the given spawn flags. 0 or the error
  // number.
  int use_clean_signals(short extra_flags);

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

// Whether the program or an argument holds a NUL byte, which the child would not see past.
bool holds_nul(std::string_view program, std::span<const std::string> arguments);

// The argument vector of exec: the program's name, the arguments, a null pointer. It points into
// `name` and `arguments`, which must outlive it.
std::vector<char*> argument_vector(const std::string& name, std::span<const std::string> arguments);

}  // namespace velloquin::platform
