/*
 * Keeps the end of a child's error output in a ring of bounded size and turns it into printable
 * text. The reader appends chunk after chunk until its pipe ends, and a snapshot, taken under the
 * same lock, puts the ring back in order.
 */
#include "process_supervisor/stderr_tail.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/threads/stop_signal.hpp"

namespace velloquin::process_supervisor {

void StderrTail::append(std::string_view chunk) {
  std::lock_guard lock(mutex_);
  const std::uint64_t n = chunk.size();
  // Tested by subtraction, since total_ + n could wrap before it was compared.
  total_ = n > std::numeric_limits<std::uint64_t>::max() - total_ ? std::numeric_limits<std::uint64_t>::max()
                                                                  : total_ + n;
  if (chunk.size() >= kStderrTailBytes) {
    // Everything held so far would fall out: only the chunk's own last bytes remain.
    ring_.assign(chunk.substr(chunk.size() - kStderrTailBytes));
    oldest_ = 0;
    return;
  }
  if (ring_.size() < kStderrTailBytes) {
    const std::size_t room = kStderrTailBytes - ring_.size();
    const std::size_t fits = std::min(room, chunk.size());
    ring_.append(chunk.substr(0, fits));
    chunk.remove_prefix(fits);
  }
  // Bytes are left here only when the ring is full, so oldest_ is also the next place to write.
  // With oldest_ at 65,530 and 10 bytes left, the first pass writes 6 and wraps oldest_ to 0, the
  // second writes 4 and leaves it at 4.
  while (!chunk.empty()) {
    const std::size_t run = std::min(chunk.size(), kStderrTailBytes - oldest_);
    std::copy_n(chunk.data(), run, ring_.begin() + static_cast<std::ptrdiff_t>(oldest_));
    oldest_ = (oldest_ + run) % kStderrTailBytes;
    chunk.remove_prefix(run);
  }
}

StderrSnapshot snapshot_stderr_tail(const StderrTail& tail) {
  std::lock_guard lock(tail.mutex_);
  StderrSnapshot snapshot;
  snapshot.total = tail.total_;
  snapshot.bytes.reserve(tail.ring_.size());
  // While the ring is still filling, oldest_ is 0, so this append takes everything and the next
  // one adds nothing.
  snapshot.bytes.append(tail.ring_, tail.oldest_);
  snapshot.bytes.append(tail.ring_, 0, tail.oldest_);
  return snapshot;
}

void read_stderr_tail(platform::FileDescriptor pipe, StderrTail& tail, const platform::StopSignal& stop) {
  std::array<char, 4096> buffer;
  for (;;) {
    auto n = platform::read_some_until_stopped(pipe, buffer, stop);
    if (!n || !n->has_value() || **n == 0) return;
    tail.append(std::string_view(buffer.data(), **n));
  }
}

std::string stderr_tail_to_string(std::string_view bytes) {
  std::string text(bytes.size(), '.');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if ((byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r') {
      text[i] = static_cast<char>(byte);
    }
  }
  constexpr std::string_view kBlank = " \t\n\r";
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace velloquin::process_supervisor
