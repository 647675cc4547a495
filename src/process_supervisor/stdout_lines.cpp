/*
 * Cuts a child's output into lines and hands them through a byte-bounded queue to the loop. The
 * sender waits on space_ while the queue is full, the receiver on ready_ while it is empty, and
 * one mutex guards the messages and their byte count. Once the queue refuses, send returns false
 * and the reader ends.
 */
#include "process_supervisor/stdout_lines.hpp"

#include <algorithm>
#include <array>


namespace velloquin::process_supervisor {

bool ReaderQueue::send(ReaderMessage message) {
  const std::size_t bytes = cost(message);
  {
    std::unique_lock lock(mutex_);
    // The empty case lets in a message that costs more than the whole capacity, which would
    // otherwise wait for ever.
    space_.wait(lock, [&] { return refusing_ || messages_.empty() || queued_bytes_ + bytes <= capacity_; });
    if (refusing_) return false;
    messages_.push_back(std::move(message));
    queued_bytes_ += bytes;
    peak_bytes_ = std::max(peak_bytes_, queued_bytes_);
  }
  ready_.notify_one();
  return true;
}

std::deque<ReaderMessage> ReaderQueue::receive_all_for(std::chrono::milliseconds timeout) {
  std::deque<ReaderMessage> taken;
  {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [&] { return !messages_.empty(); })) return taken;
    taken.swap(messages_);
    queued_bytes_ = 0;
  }
  space_.notify_one();
  return taken;
}

std::deque<ReaderMessage> ReaderQueue::take_all() {
  // A zero wait still tests for messages first, and refusing_ is not looked at, so this works
  // after refuse_more.
  return receive_all_for(std::chrono::milliseconds(0));
}

void ReaderQueue::refuse_more() {
  {
    std::lock_guard lock(mutex_);
    refusing_ = true;
  }
  space_.notify_all();
}

void ReaderQueue::close_receiver() {
  // Declared outside the locked block so that the dropped messages are freed after the mutex is
  // released.
  std::deque<ReaderMessage> dropped;
  {
    std::lock_guard lock(mutex_);
    refusing_ = true;
    dropped.swap(messages_);
    queued_bytes_ = 0;
  }
  space_.notify_all();
}

std::size_t ReaderQueue::peak_bytes() const {
  std::lock_guard lock(mutex_);
  return peak_bytes_;
}

void read_stdout_lines(platform::FileDescriptor pipe, ReaderQueue& queue, const platform::StopSignal& stop) {
  std::array<char, 4096> buffer;
  std::string line;
  line.reserve(256);
  bool discarding = false;
  for (;;) {
    auto read = platform::read_some_until_stopped(pipe, buffer, stop);
    if (!read) {
      queue.send({ReaderMessage::Kind::Error, {}, std::move(read.error())});
      return;
    }
    if (!read->has_value()) return;
    const std::size_t n = **read;
    if (n == 0) {
      if (!line.empty() && !discarding) {
        if (!queue.send({ReaderMessage::Kind::Line, std::move(line), std::nullopt})) return;
      }
      queue.send({ReaderMessage::Kind::Eof, {}, std::nullopt});
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const char byte = buffer[i];
      if (byte == '\n') {
        if (discarding) {
          discarding = false;
          line.clear();
          continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!queue.send({ReaderMessage::Kind::Line, std::move(line), std::nullopt})) return;
        // A moved-from string has an unspecified value, so the next line starts from a fresh one.
        line = std::string();
      } else if (!discarding) {
        // A line of exactly 16,384 bytes is still sent; one more byte before the line feed, even a
        // carriage return, drops it all.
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
