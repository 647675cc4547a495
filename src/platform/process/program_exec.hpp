#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velloquin::platform {

// The steps between fork and exec that every child this program starts takes. Everything a child
// needs is made before the fork; the functions marked async-signal-safe are all it may call after it,
// since the forking process may have had other threads that held a lock at the fork.

// Where execvp would look for `name`, in its order: the name itself when it holds a "/", else each
// PATH folder (an empty one meaning the current folder), PATH as it stands now.
std::vector<std::string> program_candidates(const std::string& name);

// Async-signal-safe. Every signal at its default action and none blocked, as a program expects to
// start whatever its parent ignored, caught or blocked.
void reset_signals_for_exec() noexcept;

// Async-signal-safe. Runs the first of `paths` that can be run, as execvp does: it goes on past
// folders that do not hold the program, and reports a refused one rather than "not found" when no
// later folder holds it. Returns only when none could be run, with the error number to report.
int exec_first_runnable(const char* const* paths, std::size_t count, char* const* argv,
                        char* const* envp) noexcept;

// Async-signal-safe. Writes `bytes` to `fd` (ignoring failure) and ends the child with status 127.
[[noreturn]] void report_and_exit(int fd, const void* bytes, std::size_t size) noexcept;

// The parent's side of that report: reads from `fd` until it ends or `size` bytes have come, and
// answers how many came. None means the exec went through (the report closed on exec) or, where the
// report is written after it, that the writer ended without a word.
std::size_t read_child_report(int fd, void* bytes, std::size_t size) noexcept;

}  // namespace velloquin::platform
