#include "process_supervisor/stdout_lines.hpp"

#include <array>

#include "platform/pipe_read.hpp"

namespace velloquin::process_supervisor {

bool ReaderQueue::send(ReaderMessage message) {
  {
    std::lock_guard lock(mutex_);
    if (receiver_gone_) return false;
    messages_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
}

std::optional<ReaderMessage> ReaderQueue::receive_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [&] { return !messages_.empty(); })) return std::nullopt;
  ReaderMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

std::optional<ReaderMessage> ReaderQueue::try_receive() {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  ReaderMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

void ReaderQueue::close_receiver() {
  std::deque<ReaderMessage> dropped;
  std::lock_guard lock(mutex_);
  receiver_gone_ = true;
  dropped.swap(messages_);
}

void read_stdout_lines(platform::FileDescriptor pipe, ReaderQueue& queue) {
  std::array<char, 4096> buffer;
  std::string line;
  line.reserve(256);
  bool discarding = false;
  for (;;) {
    auto n = platform::read_some(pipe, buffer);
    if (!n) {
      queue.send({ReaderMessage::Kind::Error, {}, std::move(n.error())});
      return;
    }
    if (*n == 0) {
      if (!line.empty() && !discarding) {
        if (!queue.send({ReaderMessage::Kind::Line, std::move(line), std::nullopt})) return;
      }
      queue.send({ReaderMessage::Kind::Eof, {}, std::nullopt});
      return;
    }
    for (std::size_t i = 0; i < *n; ++i) {
      const char byte = buffer[i];
      if (byte == '\n') {
        if (discarding) {
          discarding = false;
          line.clear();
          continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!queue.send({ReaderMessage::Kind::Line, std::move(line), std::nullopt})) return;
        line = std::string();
      } else if (!discarding) {
        if (line.size() == kMaxLineBytes) {
          line.clear();
          discarding = true;
        } else {
          line.push_back(byte);
        }
      }
    }
  }
}

}  // namespace velloquin::process_supervisor
