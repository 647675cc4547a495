#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "error/io_error.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/threads/stop_signal.hpp"

namespace velloquin::process_supervisor {

// The longest standard-output line delivered, counting a carriage return before its line feed.
inline constexpr std::size_t kMaxLineBytes = 16'384;

// What the queue between the reader and the loop holds at most, counting each message as its bytes
// plus kQueuedMessageOverhead. A child that writes faster than the loop handles its lines waits on
// its pipe instead of growing our memory.
inline constexpr std::size_t kReaderQueueBytes = 1'048'576;
inline constexpr std::size_t kQueuedMessageOverhead = 64;

// What the standard-output reader tells the run loop.
struct ReaderMessage {
  enum class Kind : std::uint8_t { Line, Eof, Error };

  Kind kind = Kind::Eof;
  // Line: its bytes, without the line feed and, when it had one, without one carriage return
  // before it.
  std::string bytes;
  // Error: why reading failed.
  std::optional<error::IoError> error;
};

// First in, first out, bounded by bytes; one sender (the reader) and one receiver (the loop).
class ReaderQueue {
 public:
  explicit ReaderQueue(std::size_t capacity_bytes = kReaderQueueBytes) : capacity_(capacity_bytes) {}

  // Waits while the queue is full (a message is always taken into an empty queue). False once the
  // receiver has gone or refuses more: the sender should stop.
  bool send(ReaderMessage message);

  // Every queued message, oldest first, waiting at most `timeout` for the first one; empty when
  // none came.
  std::deque<ReaderMessage> receive_all_for(std::chrono::milliseconds timeout);
  // Every queued message, without waiting.
  std::deque<ReaderMessage> take_all();

  // Later sends are refused (a waiting one too); what is queued stays to be taken.
  void refuse_more();
  // The receiver will take nothing more: what is queued is dropped and later sends are refused.
  void close_receiver();

  // The most the queue held at once, in the units of the capacity.
  std::size_t peak_bytes() const;

 private:
  static std::size_t cost(const ReaderMessage& message) { return message.bytes.size() + kQueuedMessageOverhead; }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<ReaderMessage> messages_;
  std::size_t queued_bytes_ = 0;
  std::size_t peak_bytes_ = 0;
  bool refusing_ = false;
};

// The standard-output reader: reads 4,096 bytes at a time and sends each complete line; a line
// longer than kMaxLineBytes is dropped whole, up to and including its line feed. At the end of the
// pipe a last line without a line feed is sent as it stands (a carriage return at its end stays),
// then Eof. A failed read sends Error (and no Eof). Stops early, sending nothing more, when the
// receiver has gone or refuses more, or `stop` is raised. The pipe closes with it.
void read_stdout_lines(platform::FileDescriptor pipe, ReaderQueue& queue, const platform::StopSignal& stop);

}  // namespace velloquin::process_supervisor
