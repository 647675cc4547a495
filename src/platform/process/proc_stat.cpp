#include "platform/process/proc_stat.hpp"

#include <cerrno>
#include <charconv>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_descriptor.hpp"

namespace velloquin::platform {
namespace {

// A stat file is one line of a few hundred bytes; the command name within it is at most 64.
constexpr std::size_t kStatLimit = 4096;

// The whole file, read with plain calls: the reaper of a tool run reads it too, and has no more of
// this platform layer than it needs.
IoResult<std::string> read_small_file(const std::string& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return io_fail_last();
  std::string text(kStatLimit, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_fail_last();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The next blank-separated word of `rest`, taken off its front; empty at the end.
std::string_view next_word(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(" \n");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view text) {
  const std::size_t open = text.find(" (");
  const std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  auto pid = number<int>(text.substr(0, open));
  // After the name: field 3 (the state) and on; field 22, the start time, is the twentieth of them.
  std::string_view rest = text.substr(close + 1);
  std::string_view fields[20];
  for (std::string_view& field : fields) {
    field = next_word(rest);
    if (field.empty()) return std::nullopt;
  }
  auto parent = number<int>(fields[1]);
  auto group = number<int>(fields[2]);
  auto session = number<int>(fields[3]);
  auto start = number<std::uint64_t>(fields[19]);
  if (!pid || fields[0].size() != 1 || !parent || !group || !session || !start) return std::nullopt;
  return ProcStat{*pid, fields[0][0], *parent, *group, *session, *start};
}

IoResult<ProcStat> read_proc_stat(int pid) {
  auto text = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return io_fail(std::move(text.error()));
  auto parsed = parse_proc_stat(*text);
  if (!parsed) {
    return io_fail(
        error::IoError::with_message(error::IoErrorKind::other, "The process status could not be read."));
  }
  return *parsed;
}

}  // namespace velloquin::platform
