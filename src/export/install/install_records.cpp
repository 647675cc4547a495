/*
 * Turns the owner mark and the install journal into text and back. A journal is written name by
 * name with blanks escaped, and read line by line: a line is split into words, its numbers and
 * names are decoded, and the names pass the same check as in writing. Reading is strict, so a text
 * that departs from the form gives nothing; the one exception is a last line cut short after the
 * body.
 */
#include "export/install/install_records.hpp"

#include <charconv>

#include "export/export_messages.hpp"

namespace velloquin::export_ {
namespace {

constexpr std::string_view kOwnerMarkWord = "velloquin-staging-owner";
constexpr unsigned kOwnerMarkForm = 1;
// Compared whole when a journal is read, so changing it makes journals already on the disk
// unreadable.
constexpr std::string_view kJournalFirstLine = "velloquin-install-journal 1";
constexpr std::string_view kArtifactWord = "artifact";
constexpr std::string_view kEndLine = "end";
constexpr char kHex[] = "0123456789ABCDEF";

// A name must be one entry of its folder, so whatever could lead out of it is refused. Names read
// from a journal are checked after decoding, so "%2F" cannot bring in a slash.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Staged and destination names may be any plain names; incoming and backup names must also carry
// the install's own prefixes and suffix.
bool names_of_their_kind(const JournalArtifact& a) {
  return plain_name(a.staged) && plain_name(a.destination) && plain_name(a.incoming) &&
         plain_name(a.backup) && a.incoming.starts_with(kIncomingPrefix) &&
         a.backup.starts_with(kBackupPrefix) && a.backup.ends_with(kBackupSuffix);
}

// Blanks, control characters, '%' and DEL as %XX, so that a name is one word of its line.
void put_name(std::string& out, std::string_view name) {
  out += ' ';
  for (const char c : name) {
    // Without the cast, a byte from 0x80 up could be negative as a char, pass the test for control
    // characters and give wrong digits. Such bytes are written as they are.
    const auto byte = static_cast<unsigned char>(c);
    // '%' is escaped too, so that decoding has one answer: "a b%" becomes "a%20b%25".
    if (byte <= 0x20 || byte == '%' || byte == 0x7f) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
}

void put_number(std::string& out, std::uint64_t value) {
  out += ' ';
  out += std::to_string(value);
}

std::optional<std::string> decoded_name(std::string_view word) {
  std::string name;
  name.reserve(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      name += word[i];
      continue;
    }
    // Two digits must follow the '%'. In "a%2" it is at 1 and the size is 3, so 1 + 2 reaches the
    // end and the word is refused.
    if (i + 2 >= word.size()) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(word.data() + i + 1, word.data() + i + 3, value, 16);
    // Both digits must be used up: "%2G" stops at the G and is refused.
    if (ec != std::errc() || end != word.data() + i + 3) return std::nullopt;
    name += static_cast<char>(value);
    // Skips the two digits; the loop's own step passes the '%'.
    i += 2;
  }
  return name;
}

std::optional<std::uint64_t> number(std::string_view word) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be one decimal number that fits 64 bits. An empty word, a sign or a
  // trailing letter fails, but leading zeros pass.
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The words of a line, split at single blanks; an empty word (two blanks, or one at either end) is kept,
// and fails the reading of the line.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    out.push_back(
        line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return out;
    start = blank + 1;
  }
}

std::optional<JournalArtifact> artifact_of(std::string_view line) {
  const std::vector<std::string_view> w = words(line);
  // Ten words in the order install_journal_text writes them: the word "artifact", the existed
  // flag, two device and inode pairs, four names. A change to either function needs the same
  // change in the other.
  if (w.size() != 10 || w[0] != kArtifactWord || (w[1] != "0" && w[1] != "1")) return std::nullopt;
  JournalArtifact a;
  a.existed = w[1] == "1";
  const auto old_device = number(w[2]), old_inode = number(w[3]), new_device = number(w[4]),
             new_inode = number(w[5]);
  // The old output's numbers must be there even when the flag is 0.
  if (!old_device || !old_inode || !new_device || !new_inode) return std::nullopt;
  a.old_output = {*old_device, *old_inode};
  a.fresh = {*new_device, *new_inode};
  auto staged = decoded_name(w[6]), incoming = decoded_name(w[7]), destination = decoded_name(w[8]),
       backup = decoded_name(w[9]);
  if (!staged || !incoming || !destination || !backup) return std::nullopt;
  a.staged = std::move(*staged);
  a.incoming = std::move(*incoming);
  a.destination = std::move(*destination);
  a.backup = std::move(*backup);
  if (!names_of_their_kind(a)) return std::nullopt;
  return a;
}

}  // namespace

std::string owner_mark_text() {
  return std::string(kOwnerMarkWord) + " " + std::to_string(kOwnerMarkForm) + "\n";
}

std::optional<unsigned> owner_mark_form(std::string_view bytes) {
  // The line feed is written last, so a mark without it was cut short.
  if (!bytes.ends_with('\n')) return std::nullopt;
  bytes.remove_suffix(1);
  // The size test comes before the index, which would otherwise run past the end of a mark that is
  // the bare word.
  if (!bytes.starts_with(kOwnerMarkWord) || bytes.size() <= kOwnerMarkWord.size() ||
      bytes[kOwnerMarkWord.size()] != ' ') {
    return std::nullopt;
  }
  // A form is written without leading zeros: a mark that has them was written by someone else.
  const std::string_view digits = bytes.substr(kOwnerMarkWord.size() + 1);
  if (digits.starts_with('0')) return std::nullopt;
  auto form = number(digits);
  // With form 1, "1" is accepted while "2" and an empty rest are not.
  if (!form || *form != kOwnerMarkForm) return std::nullopt;
  return static_cast<unsigned>(*form);
}

std::optional<std::string> install_journal_text(const std::vector<JournalArtifact>& artifacts) {
  std::string text(kJournalFirstLine);
  text += '\n';
  for (const JournalArtifact& a : artifacts) {
    // One name that cannot be held drops the whole text, so no journal leaves an output out.
    if (!names_of_their_kind(a)) return std::nullopt;
    text += kArtifactWord;
    text += a.existed ? " 1" : " 0";
    put_number(text, a.old_output.device);
    put_number(text, a.old_output.inode);
    put_number(text, a.fresh.device);
    put_number(text, a.fresh.inode);
    put_name(text, a.staged);
    put_name(text, a.incoming);
    put_name(text, a.destination);
    put_name(text, a.backup);
    text += '\n';
  }
  text += kEndLine;
  text += '\n';
  return text;
}

// Reads in three stages: the first line, artifacts up to "end", then the records. The two flags
// tell which stage the next line belongs to.
std::optional<InstallJournal> parse_install_journal(std::string_view text) {
  InstallJournal journal;
  bool first = true;
  bool ended_body = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Cut short while it was appended: a record that does not count. The body itself is renamed into
    // place whole, so a body cut short is no journal.
    if (end == std::string_view::npos) {
      if (!ended_body) return std::nullopt;
      break;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != kJournalFirstLine) return std::nullopt;
      first = false;
    } else if (!ended_body) {
      if (line == kEndLine) {
        ended_body = true;
        continue;
      }
      auto artifact = artifact_of(line);
      if (!artifact) return std::nullopt;
      journal.artifacts.push_back(std::move(*artifact));
    } else if (line == kJournalCommitRecord.substr(0, kJournalCommitRecord.size() - 1) && !journal.ended) {
      // The record constants end in a line feed that the line no longer has, hence the shortened
      // comparison. A commit counts only before an end record: "commit" then "ended" sets both
      // flags, while the reverse order gives no journal.
      journal.committed = true;
    } else if (line == kJournalEndedRecord.substr(0, kJournalEndedRecord.size() - 1)) {
      journal.ended = true;
    } else {
      return std::nullopt;
    }
  }
  // Reached by an empty text, or one that stops before "end". A body with no artifacts is still a
  // journal, with an empty list.
  if (!ended_body) return std::nullopt;
  return journal;
}

}  // namespace velloquin::export_
