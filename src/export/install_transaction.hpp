#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error/app_error.hpp"
#include "export/file_ops.hpp"
#include "export/install_places.hpp"
#include "export/staging.hpp"

namespace velloquin::export_ {

// One artifact of an install, its two places resolved.
struct InstallItem {
  Place staged;
  // Why the destination's folder could not be opened, instead of a place.
  platform::IoResult<Place> destination;
  // Whether the staged output is a folder.
  bool folder = false;
};

// What an install did to the destination between its first step and its end, step by step, so that
// a failure, or an exception, can undo it last first. See install_staged_outputs for the steps.
class InstallTransaction {
 public:
  InstallTransaction(std::vector<InstallItem> items, const StagingDirectory& staging, bool overwrite,
                     const FileOps& ops);
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;
  // An install that neither finished nor was rolled back (an exception on the way) is rolled back.
  ~InstallTransaction();

  // Puts every staged output in place and flushes the destinations' folders. The error is
  // conflict for a file that appeared since the check, otherwise export_failed "The complete export
  // could not be installed." with the failure's text.
  Status install();
  // Undoes every step, last first, and removes the staging folder; `original` when all of it
  // worked, otherwise rollback_failed carrying it.
  AppError roll_back_after(AppError original);
  // Removes the backups in the order they were made, then the staging folder.
  Status clean_up();

 private:
  enum class Step : std::uint8_t {
    // The staged output renamed where nothing was.
    placed,
    // The staged output and the destination exchanged: the old output lies in the staging folder.
    swapped,
    // ... and the old output moved beside the destination as its backup.
    swapped_aside,
    // Where the file system cannot exchange: the destination renamed to its backup ...
    backed_up,
    // ... and the staged output renamed onto the destination.
    installed,
  };
  struct Done {
    Step step;
    std::size_t item;
  };

  enum class Outcome : std::uint8_t { done, exchange_refused };
  std::expected<Outcome, AppError> exchange_in(std::size_t k);
  Status passes_from(std::size_t first);
  Status sync_destinations();
  Status write_journal_once();
  std::expected<bool, AppError> exchange_works();
  Place backup_of(std::size_t k) const;
  void record(Step step, std::size_t item);
  class Issues;
  void roll_back(Issues& issues);
  void undo(const Done& done, Issues& issues);

  std::vector<InstallItem> items_;
  const StagingDirectory& staging_;
  const FileOps& ops_;
  bool overwrite_;
  std::string uuid_;
  std::vector<Done> done_;
  std::vector<std::size_t> backups_;
  bool journal_written_ = false;
  bool passes_used_ = false;
  bool keep_staging_ = false;
  bool open_ = true;
};

}  // namespace velloquin::export_
