/*
 * Checks the text forms of the install journal and the owner mark: what is written must read back
 * equal, and text of another form must be refused. The journal tests turn artifacts from one
 * helper into a body, then append records to it or damage it before parsing. The parsers work on
 * strings, so no test here touches the disk.
 */
#include "export/install/install_records.hpp"

#include <gtest/gtest.h>

namespace velloquin::export_ {
namespace {

constexpr const char* kBackup = ".velloquin-backup-00000000-0000-4000-8000-000000000000-0.bak";
constexpr const char* kIncoming = ".velloquin-incoming-00000000-0000-4000-8000-000000000000-0";

// Builds an artifact the writer accepts. The second number of fresh is the largest unsigned 64-bit
// value, which reading into a signed or narrower type would lose.
JournalArtifact artifact(std::string destination, bool existed) {
  return JournalArtifact{.staged = "artifact-0",
                         .incoming = kIncoming,
                         .destination = std::move(destination),
                         .backup = kBackup,
                         .existed = existed,
                         .old_output = existed ? FileIdentity{2049, 77} : FileIdentity{},
                         .fresh = {2049, 18446744073709551615u}};
}

TEST(InstallJournalText, RoundTripsWithItsRecordsAndNamesOfEveryByte) {
  // The name already holds %20, so the percent sign itself must be escaped, or it would read back
  // as a space.
  std::string odd = "walk %20 name\twith\nbreaks";
  odd += static_cast<char>(0x7f);
  odd += "\xc3\xa9";
  const std::vector<JournalArtifact> artifacts{artifact("walk.png", true), artifact(odd, false)};
  // The header, two artifact lines and the end line make four line breaks; a raw break from the
  // odd name would make a fifth.
  const auto text = install_journal_text(artifacts);
  ASSERT_TRUE(text);
  // One artifact a line, whatever its names hold.
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 4);
  EXPECT_EQ(parse_install_journal(*text), (InstallJournal{.artifacts = artifacts}));
  EXPECT_EQ(parse_install_journal(*text + std::string(kJournalCommitRecord)),
            (InstallJournal{.artifacts = artifacts, .committed = true}));
  EXPECT_EQ(
      parse_install_journal(*text + std::string(kJournalCommitRecord) + std::string(kJournalEndedRecord)),
      (InstallJournal{.artifacts = artifacts, .committed = true, .ended = true}));
  // The ended record may stand without a commit, and then committed stays false.
  EXPECT_EQ(parse_install_journal(*text + std::string(kJournalEndedRecord)),
            (InstallJournal{.artifacts = artifacts, .ended = true}));
  EXPECT_EQ(parse_install_journal(*install_journal_text({})), InstallJournal{});
}

TEST(InstallJournalText, NamesItCannotHoldMakeNoText) {
  // Each change spoils one field of an artifact that is otherwise accepted. The NUL name needs its
  // length of 3, since without it the string would stop at a, a valid name.
  for (const auto& [what, change] :
       std::vector<std::pair<const char*, std::function<void(JournalArtifact&)>>>{
           {"a slash", [](JournalArtifact& a) { a.destination = "a/b"; }},
           {"a NUL", [](JournalArtifact& a) { a.staged = std::string("a\0b", 3); }},
           {"dot-dot", [](JournalArtifact& a) { a.destination = ".."; }},
           {"empty", [](JournalArtifact& a) { a.staged.clear(); }},
           {"a backup not named as one", [](JournalArtifact& a) { a.backup = "walk.json"; }},
           {"an incoming name not named as one", [](JournalArtifact& a) { a.incoming = "walk.json"; }},
       }) {
    SCOPED_TRACE(what);
    JournalArtifact a = artifact("walk.png", true);
    change(a);
    EXPECT_FALSE(install_journal_text({a}));
  }
}

// What a kill, a half-written file or another program can leave: never a journal to act on, except a
// complete body whose appended record was cut short, which counts without that record.
TEST(InstallJournalText, AnythingButACompleteBodyIsNoJournal) {
  const std::string body = *install_journal_text({artifact("walk.png", true)});
  // The tail has no line break, so it is dropped as a torn record. A complete unknown line, such
  // as rollback below, voids the whole journal.
  EXPECT_EQ(parse_install_journal(body + "comm"),
            (InstallJournal{.artifacts = {artifact("walk.png", true)}}));
  // The count starts from the first line break, not the character after it, so line keeps its own
  // closing break. Below, size() - 1 removes that break and size() - 2 the last character too.
  const std::string line = body.substr(body.find('\n') + 1, body.find("\nend") - body.find('\n'));
  // In an artifact line the flag is at index 9, so substr(10) resumes right after it, and the
  // search from 11 finds the space behind the first number. The name a%2Fb is well escaped but
  // decodes to a/b, and a slash is refused.
  for (const std::string& bad : {
           std::string(),
           body.substr(0, body.size() - 1),
           body.substr(0, body.find("\nend") + 1),
           body.substr(body.find('\n') + 1),
           body + "rollback\n",
           body + "ended\ncommit\n",
           std::string("velloquin-install-journal 2\nend\n"),
           "velloquin-install-journal 1\n" + line.substr(0, line.size() - 2) + "\nend\n",
           "velloquin-install-journal 1\n" + line.substr(0, line.size() - 1) + " extra\nend\n",
           "velloquin-install-journal 1\nartifact 2" + line.substr(10) + "end\n",
           "velloquin-install-journal 1\nartifact 1 -1" + line.substr(line.find(' ', 11)) + "end\n",
           "velloquin-install-journal 1\n" + line.substr(0, line.size() - 1) + "%2\nend\n",
           "velloquin-install-journal 1\n" + line.substr(0, line.size() - 1) + "%zz\nend\n",
           "velloquin-install-journal 1\n" + std::string(line).replace(line.find("walk.png"), 8, "a%2Fb") +
               "end\n",
           "velloquin-install-journal 1\n" + std::string(line).replace(line.find("walk.png"), 8, "a  b") +
               "end\n",
       }) {
    EXPECT_FALSE(parse_install_journal(bad)) << bad;
  }
}

TEST(OwnerMarkText, OnlyItsOwnFormIsAMark) {
  EXPECT_EQ(owner_mark_form(owner_mark_text()), 1u);
  const std::string mark = owner_mark_text();
  // A mark is one whole line with one spelling: a missing line break, a second mark behind the
  // first or zeros before the 1 make it invalid.
  for (const std::string& bad :
       {std::string(), mark.substr(0, mark.size() - 1), mark.substr(0, 10),
        std::string("velloquin-staging-owner 2\n"), std::string("velloquin-staging-owner\n"),
        std::string("velloquin-staging-owner 01x\n"), std::string("velloquin-staging-owner 01\n"),
        "velloquin-staging-owner " + std::string(120, '0') + "1\n", mark + mark,
        std::string("boot-id pid:[4026531836] 1234 99\n")}) {
    EXPECT_FALSE(owner_mark_form(bad)) << bad;
  }
}

}  // namespace
}  // namespace velloquin::export_
