#pragma once

#include <cstdint>
#include <string_view>

// The texts of the export, its accounting and its staged install. Templates are filled with fmt.
namespace velloquin::export_ {

// Accounting.
inline constexpr std::uint64_t kWorkingMemoryLimit = 2'147'483'648;  // 2 GiB; a total equal to it passes
// Filled with the frame's one-based number.
inline constexpr std::string_view kInspectFrameTemplate = "Could not inspect frame {}.";
inline constexpr std::string_view kAllocationOverflowMessage = "Export allocation accounting overflowed.";
inline constexpr std::string_view kWorkingMemoryMessage =
    "The planned export exceeds Velloquin's bounded working-memory limit.";
inline constexpr std::string_view kStagingEstimateOverflowMessage = "Export staging-space accounting overflowed.";
inline constexpr std::string_view kRequiredSpaceOverflowMessage =
    "The export staging-space estimate overflowed.";
inline constexpr std::string_view kNotEnoughSpaceMessage =
    "The destination does not have enough free space for transactional export.";
inline constexpr std::string_view kStagingSpaceOverflowMessage =
    "Transaction staging-space accounting overflowed.";

// Staged install.
inline constexpr std::string_view kStagingFolderPrefix = ".velloquin-stage-";
inline constexpr std::string_view kBackupPrefix = ".velloquin-backup-";
inline constexpr std::string_view kBackupSuffix = ".bak";
// A staged output moved beside its destination before the two trade places: ".velloquin-incoming-<U>-<k>".
inline constexpr std::string_view kIncomingPrefix = ".velloquin-incoming-";
inline constexpr std::string_view kStagingCreateMessage = "The export staging directory could not be created.";
inline constexpr std::string_view kStagedArtifactMissingMessage = "A staged export artifact is missing.";
// Filled with the target's display text.
inline constexpr std::string_view kTargetExistsTemplate = "{} already exists. Confirm overwrite to continue.";
inline constexpr std::string_view kInstallFailedMessage = "The complete export could not be installed.";
inline constexpr std::string_view kNoParentText = "output has no parent";
inline constexpr std::string_view kRollbackFailedMessage =
    "The export failed and Velloquin could not fully restore the previous output.";
inline constexpr std::string_view kCleanupIncompleteMessage =
    "The export was installed, but transaction cleanup was incomplete.";
inline constexpr std::string_view kStagingRemovalMessage =
    "The export failed and its staging directory could not be removed.";

}  // namespace velloquin::export_
