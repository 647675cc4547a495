/*
 * Names a process by four values read from the system and later compares them with what the system
 * shows now. The written form is one line of space-separated fields, so what one process writes
 * another can parse. The liveness check goes from the widest value to the narrowest, since a pid
 * or a start time means something only within the same boot and pid namespace.
 */
#include "platform/process_identity.hpp"

#include <charconv>
#include <limits>
#include <vector>

#include <unistd.h>

#include "platform/proc_stat.hpp"
#include "platform/read_regular_file.hpp"

namespace velloquin::platform {
namespace {

constexpr std::size_t kProcFileLimit = 4096;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// The whole text must be digits that fit 64 bits: "12x", "-1" and an empty text all give nothing.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(' ', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > start) out.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return out;
}

std::optional<std::string> pid_namespace_of(const char* link) {
  char buffer[128];
  const ssize_t n = ::readlink(link, buffer, sizeof buffer);
  // readlink cuts a long target short without an error, so a full buffer counts as a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> boot_id() {
  auto text = read_regular_file("/proc/sys/kernel/random/boot_id", kProcFileLimit, Links::follow);
  if (!text) return std::nullopt;
  const std::string_view id = trimmed(*text);
  // A space inside the id would add a field to text(), and parse() accepts exactly four.
  if (id.empty() || id.find(' ') != std::string_view::npos) return std::nullopt;
  return std::string(id);
}

}  // namespace

std::string ProcessIdentity::text() const {
  return boot + " " + pid_namespace + " " + std::to_string(pid) + " " + std::to_string(start_ticks);
}

std::optional<ProcessIdentity> ProcessIdentity::parse(std::string_view text) {
  const std::vector<std::string_view> parts = words(trimmed(text));
  if (parts.size() != 4) return std::nullopt;
  auto pid = number(parts[2]);
  auto start = number(parts[3]);
  if (!pid || !start || *pid == 0) return std::nullopt;
  return ProcessIdentity{std::string(parts[0]), std::string(parts[1]), *pid, *start};
}

std::optional<ProcessIdentity> current_process_identity() {
  auto boot = boot_id();
  auto space = pid_namespace_of("/proc/self/ns/pid");
  auto stat = read_proc_stat(::getpid());
  if (!boot || !space || !stat) return std::nullopt;
  return ProcessIdentity{std::move(*boot), std::move(*space), static_cast<std::uint64_t>(stat->pid),
                         stat->start_ticks};
}

Liveness process_liveness(const ProcessIdentity& identity) {
  auto boot = boot_id();
  if (!boot) return Liveness::unknown;
  // Settled before the namespace is looked at: no process outlives a restart.
  if (*boot != identity.boot) return Liveness::gone;
  auto space = pid_namespace_of("/proc/self/ns/pid");
  if (!space || *space != identity.pid_namespace) return Liveness::unknown;
  // Without this check the cast below could turn a large parsed pid into another process's number:
  // 4294967297 would become 1.
  if (identity.pid > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return Liveness::gone;
  auto stat = read_proc_stat(static_cast<int>(identity.pid));
  // Only a missing entry shows that the process is gone; other read failures prove nothing either
  // way.
  if (!stat) return stat.error().kind == error::IoErrorKind::not_found ? Liveness::gone : Liveness::unknown;
  if (stat->start_ticks != identity.start_ticks) return Liveness::gone;
  return stat->ended() ? Liveness::gone : Liveness::running;
}

}  // namespace velloquin::platform
