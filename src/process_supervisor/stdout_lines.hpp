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

namespace velloquin::process_supervisor {

// The longest standard-output line delivered, counting a carriage return before its line feed.
inline constexpr std::size_t kMaxLineBytes = 16'384;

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

// First in, first out, unbounded; one sender (the reader) and one receiver (the loop).
class ReaderQueue {
 public:
  // False once the receiver has gone: the sender should stop.
  bool send(ReaderMessage message);

  // The next message, waiting at most `timeout` for one.
  std::optional<ReaderMessage> receive_for(std::chrono::milliseconds timeout);
  // The next message if one is there.
  std::optional<ReaderMessage> try_receive();

  // The receiver will take nothing more: what is queued is dropped and later sends are refused.
  void close_receiver();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ReaderMessage> messages_;
  bool receiver_gone_ = false;
};

// The standard-output reader: reads 4,096 bytes at a time and sends each complete line; a line
// longer than kMaxLineBytes is dropped whole, up to and including its line feed. At the end of the
// pipe a last line without a line feed is sent as it stands (a carriage return at its end stays),
// then Eof. A failed read sends Error (and no Eof). Stops early when the receiver has gone. The
// pipe closes with it.
void read_stdout_lines(platform::FileDescriptor pipe, ReaderQueue& queue);

}  // namespace velloquin::process_supervisor
