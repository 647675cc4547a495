#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error/app_error.hpp"
#include "export/install/file_ops.hpp"
#include "export/install/install_places.hpp"
#include "export/install/install_records.hpp"
#include "export/install/install_steps.hpp"
#include "export/install/staging.hpp"

namespace velloquin::export_ {

// One artifact of an install, its two places resolved.
struct InstallItem {
  Place staged;
  // Why the destination's folder could not be opened, instead of a place.
  platform::IoResult<Place> destination;
  // Whether the staged output is a folder.
  bool folder = false;
};

// The install of a set of outputs as one transaction: what it did, step by step, so that a failure, or
// an exception, can undo it last first, and its journal on the disk, so that the next install into the
// folder can do the same after a kill (leftover_recovery.hpp). See install_staged_outputs for the steps.
class InstallTransaction {
 public:
  InstallTransaction(std::vector<InstallItem> items, const StagingDirectory& staging, bool overwrite,
                     const FileOps& ops);
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;
  // An install that neither finished nor was rolled back (an exception on the way) is rolled back.
  ~InstallTransaction();

  // Writes the journal, puts every staged output in place, flushes the destinations' folders and
  // commits. The error is conflict for a file that appeared since the check, otherwise export_failed
  // "The complete export could not be installed." with the failure's text.
  Status install();
  // Undoes every step, last first, and removes the staging folder; `original` when all of it
  // worked, otherwise rollback_failed carrying it.
  AppError roll_back_after(AppError original);
  // Removes the backups in the order they were made, then the staging folder.
  Status clean_up();

 private:
  struct Done {
    Stage stage;
    std::size_t item;
  };
  enum class Outcome : std::uint8_t { done, exchange_refused };

  Status write_journal();
  Status note_destination(std::size_t k);
  std::expected<Outcome, AppError> exchange_in(std::size_t k);
  Status passes_from(std::size_t first);
  Status sync_destinations();
  ArtifactPlaces places_of(std::size_t k) const;
  Place backup_of(std::size_t k) const;
  Place incoming_of(std::size_t k) const;
  void record(Stage stage, std::size_t item);
  void roll_back(InstallIssues& issues);

  std::vector<InstallItem> items_;
  const StagingDirectory& staging_;
  const FileOps& ops_;
  bool overwrite_;
  // One random UUID for the whole install: its backup and incoming names.
  std::string uuid_;

  // What the install did, in order, each entry the stage that its artifact reached by that step; an
  // artifact that goes the exchange way advances its one entry. A stage is recorded only once the step
  // that reaches it has succeeded, so the rollback touches only what this install moved; room for every
  // step is made up front, as recording a step that has happened must not be able to fail.
  std::vector<Done> done_;
  // The artifacts whose old outputs lie under their backup names, in the order they were put there.
  std::vector<std::size_t> backups_;

  // The journal as it stands on the disk, and the entry of each artifact in it. Only artifacts whose
  // staged output lies in the staging folder and whose destination lies beside it are journaled: the
  // journal names what a later install finds again from the staging folder alone. Whenever an
  // artifact's destination is found other than journaled (another program made or removed it), the
  // entry is brought up to date on the disk before that destination is touched; so a kill at any point
  // after the first rename leaves a journal by which every journaled artifact's stage can be read off
  // the disk (stage_on_disk).
  std::vector<JournalArtifact> journal_;
  std::vector<std::optional<std::size_t>> journal_entry_;
  bool journal_written_ = false;

  // Whether the outputs are exchanged with their destinations, or moved in two passes (all backups,
  // then all installs). Decided once, before any destination is touched, so that a file system without
  // exchange keeps the two-pass order from the first artifact on; only a refusal that the check could
  // not foresee turns the rest of the artifacts to two passes midway.
  bool exchange_ = true;
  // False once the install has been rolled back or cleaned up.
  bool open_ = true;
};

}  // namespace velloquin::export_
