/*
 * Fixes the batch file format from both sides: encode_batch_file must give one reference text byte
 * for byte, and decode_batch_file must turn it back into an equal document. Besides a size limit,
 * decoding has stages, and the error tells which one refused: a read of the header alone, the
 * check of format and schema version, a strict read of the whole document, then checks on version,
 * timestamps and paths. Many broken inputs are edits of the reference text made by line number, so
 * a change to its layout shifts both the edits and the positions expected in errors.
 */
#include "model/batch/batch_file.hpp"

#include <gtest/gtest.h>

#include "model/project/document_edits.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::model {
namespace {

using test::insert_after;
using test::remove_lines;
using test::replace_once;

// The file as save_batch writes it, byte for byte.
const std::string kBatchText = R"(
{
  "format": "com.dorva.velloquin.batch",
  "schemaVersion": 1,
  "applicationVersion": "0.1.0",
  "createdAt": "2026-01-02T03:04:05Z",
  "modifiedAt": "2026-03-14T09:26:53Z",
  "defaults": {
    "outputRoot": "exports",
    "namingTemplate": "{project}-{index}",
    "frozenDate": "2026-03-14",
    "collisionPolicy": "numeric_suffix",
    "failurePolicy": "continue"
  },
  "jobs": [
    {
      "id": "walk",
      "projectName": null,
      "snapshot": {
        "source": {
          "kind": "image_sequence",
          "paths": [
            "walk/001.png",
            "/shared/walk/002.png"
          ],
          "width": 32,
          "height": 16,
          "dimensions": [
            {
              "width": 32,
              "height": 16
            },
            {
              "width": 32,
              "height": 16
            }
          ]
        },
        "extraction": {
          "startSeconds": 0.5,
          "endSeconds": 2.0,
          "everyNth": 1,
          "targetFps": 12.5
        },
        "selectedFrames": [],
)" + test::indented_settings_text(8) + R"(
      },
      "outputOverride": {
        "outputRoot": null,
        "namingTemplate": null
      }
    }
  ]
}
)";

// Builds the document that kBatchText spells out, so the two must be changed together. It
// overwrites the source, selection and target rate of the shared sample snapshot; the settings
// stay as the fixture has them and have to match test::indented_settings_text.
BatchDocumentV1 sample_document() {
  ProjectSnapshot s = test::sample_snapshot();
  s.source = ProjectSource{ProjectSourceKind::image_sequence,
                           {"walk/001.png", "/shared/walk/002.png"},
                           32,
                           16,
                           {{32, 16}, {32, 16}}};
  s.selectedFrames = {};
  s.extraction.targetFps = 12.5;
  BatchSnapshot b;
  b.defaults = BatchDefaults{"exports", "{project}-{index}", "2026-03-14", CollisionPolicy::numeric_suffix,
                             FailurePolicy::continue_};
  // The absent project name and the empty override are still written out: the text shows the first
  // as null and the second as an object with two nulls.
  b.jobs.push_back(BatchJobSnapshot{"walk", std::nullopt, s, {}});
  // Only the batch and the two timestamps are passed in; the format, schema version and
  // application version seen in the text come from this call.
  return new_batch_document(std::move(b), "2026-01-02T03:04:05Z", "2026-03-14T09:26:53Z");
}

TEST(BatchFile, WritesTheIndentedLayoutAndReadsItBack) {
  const BatchDocumentV1 document = sample_document();
  auto text = encode_batch_file(document);
  ASSERT_TRUE(text) << text.error().message;
  // The raw literal begins with a line break that the written file does not have; substr(1) drops
  // it.
  EXPECT_EQ(*text, kBatchText.substr(1));

  // The two readers are tried alone before decode_batch_file, so a failure can be traced to the
  // header read, the strict read or the checks after them.
  auto header = deserialize_batch_header(*text);
  ASSERT_TRUE(header) << header.error().text();
  EXPECT_EQ(*header, (BatchHeader{std::string(kBatchFormat), 1}));
  auto strict = deserialize_batch_document(*text);
  ASSERT_TRUE(strict) << strict.error().text();
  EXPECT_EQ(*strict, document);
  auto decoded = decode_batch_file(*text);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(*decoded, document);
}

TEST(BatchFile, EveryJobFormReadsBackEqual) {
  BatchDocumentV1 document = sample_document();
  // The second job takes the other side of the optional parts: the name and both override members
  // are set where the first job has none, and targetFps is cleared where the first has 12.5. Its
  // id adds a character outside ASCII.
  BatchJobSnapshot second = document.batch.jobs[0];
  second.id = "run \u00e9";
  second.projectName = "Hero";
  second.outputOverride = BatchOutputOverride{"/srv/out", "{source}_{date}"};
  second.snapshot.extraction.targetFps.reset();
  document.batch.jobs.push_back(second);
  auto text = encode_batch_file(document);
  ASSERT_TRUE(text);
  auto decoded = decode_batch_file(*text);
  ASSERT_TRUE(decoded) << decoded.error().detail.value_or(decoded.error().message);
  EXPECT_EQ(*decoded, document);
}

// An input that must be refused, with the error expected for it. A detail of nullopt means that
// the error must carry none.
struct Refusal {
  std::string bytes;
  ErrorCode code;
  std::string message;
  std::optional<std::string> detail;
};

// Belongs to the header read, so it also covers well-formed JSON whose header has the wrong shape,
// such as a schemaVersion of "1" in quotes.
constexpr const char* kNotJson = "The batch is not valid JSON.";
// Belongs to the strict read, which is reached only once the header has given the right format and
// version.
constexpr const char* kInvalid = "The batch structure is invalid.";
constexpr const char* kUnsupported = "This Velloquin batch format or schema version is not supported.";
constexpr const char* kTraversal = "A relative batch path contains traversal.";

// A missing or null header member makes the file unsupported, but one of the wrong type or out of
// range makes it malformed: 4294967296 is one more than a u32 holds. The last cases parse whole
// and are refused for their content. Backslashes separate path parts just as slashes do, and
// C:exports, which names a drive but no root, is refused as traversal too.
TEST(BatchFile, RefusesBrokenFilesWithTheirCodeMessageAndPosition) {
  const std::string text(kBatchText.substr(1));
  const Refusal cases[] = {
      {replace_once(text, "velloquin.batch", "velloquin.project"), ErrorCode::batch_unsupported, kUnsupported,
       std::nullopt},
      {remove_lines(text, 2, 2), ErrorCode::batch_unsupported, kUnsupported, std::nullopt},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": 2)"), ErrorCode::batch_unsupported,
       kUnsupported, std::nullopt},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": null)"), ErrorCode::batch_unsupported,
       kUnsupported, std::nullopt},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": "1")"), ErrorCode::batch_malformed,
       kNotJson, "invalid type: string \"1\", expected u32 at line 3 column 22"},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": 4294967296)"),
       ErrorCode::batch_malformed, kNotJson,
       "invalid value: integer `4294967296`, expected u32 at line 3 column 29"},
      {insert_after(text, 2, R"(  "format": "com.dorva.velloquin.batch",)"), ErrorCode::batch_malformed,
       kNotJson, "duplicate field `format` at line 3 column 10"},
      {"\xEF\xBB\xBF" + text, ErrorCode::batch_malformed, kNotJson, "expected value at line 1 column 1"},
      {text + "\n\n  x", ErrorCode::batch_malformed, kNotJson, "trailing characters at line 95 column 3"},
      {R"(["com.dorva.velloquin.batch", 1, 2])", ErrorCode::batch_malformed, kNotJson,
       "trailing characters at line 1 column 34"},
      {R"(["com.dorva.velloquin.batch"])", ErrorCode::batch_malformed, kNotJson,
       "invalid length 1, expected struct BatchHeader with 2 elements at line 1 column 29"},
      {R"(["com.dorva.velloquin.batch", 1])", ErrorCode::batch_malformed, kInvalid,
       "invalid type: sequence, expected struct BatchDocumentV1 at line 1 column 0"},
      {insert_after(text, 13, R"(  "defaults": {},)"), ErrorCode::batch_malformed, kInvalid,
       "duplicate field `defaults` at line 93 column 1"},
      {insert_after(text, 1, R"(  "comment": "made by hand",)"), ErrorCode::batch_malformed, kInvalid,
       "unknown field `comment` at line 93 column 1"},
      {insert_after(text, 7, R"(    "outputroot": "x",)"), ErrorCode::batch_malformed, kInvalid,
       "unknown field `outputroot`, expected one of `outputRoot`, `namingTemplate`, `frozenDate`, "
       "`collisionPolicy`, "
       "`failurePolicy` at line 93 column 1"},
      {replace_once(text, R"("failurePolicy": "continue")", R"("failurePolicy": "Continue")"),
       ErrorCode::batch_malformed, kInvalid,
       "unknown variant `Continue`, expected `continue` or `stop` at line 92 column 1"},
      {replace_once(remove_lines(text, 14, 91), "  },", "  }"), ErrorCode::batch_malformed, kInvalid,
       "missing field `jobs` at line 14 column 1"},
      {remove_lines(text, 5, 5), ErrorCode::batch_malformed, kInvalid,
       "missing field `createdAt` at line 91 column 1"},
      {replace_once(remove_lines(text, 87, 89), R"("outputOverride": {)", R"("outputOverride": null)"),
       ErrorCode::batch_malformed, kInvalid,
       "invalid type: null, expected struct BatchOutputOverride at line 89 column 1"},
      {replace_once(text, R"("selectedFrames": [])",
                    R"("selectedFrames": [{"ordinal": 18446744073709551616, "timestampSeconds": 0}])"),
       ErrorCode::batch_malformed, kInvalid,
       "invalid value: integer `18446744073709551616`, expected u64 at line 92 column 1"},
      {replace_once(text, R"("everyNth": 1)", R"("everyNth": 340282366920938463463374607431768211456)"),
       ErrorCode::batch_malformed, kInvalid,
       "invalid value: integer `340282366920938463463374607431768211456`, expected u32 at line 92 column 1"},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": 18446744073709551616)"),
       ErrorCode::batch_malformed, kNotJson,
       "invalid value: integer `18446744073709551616`, expected u32 at line 3 column 39"},
      {replace_once(text, R"("showAnchorOverlay": false)", R"("showAnchorOverlay": "no")"),
       ErrorCode::batch_malformed, kInvalid,
       "invalid type: string \"no\", expected a boolean at line 92 column 1"},
      {insert_after(text, 76, R"(          "canvas": {},)"), ErrorCode::batch_malformed, kInvalid,
       "unknown field `canvas` at line 93 column 1"},
      {insert_after(text, 46, R"(          "fps": 30,)"), ErrorCode::batch_malformed, kInvalid,
       "duplicate field `fps` at line 93 column 1"},
      {replace_once(text, R"("createdAt": "2026-01-02T03:04:05Z")", R"("createdAt": 20260102)"),
       ErrorCode::batch_malformed, kInvalid,
       "invalid type: integer `20260102`, expected a string at line 5 column 23"},
      // Read whole, but not what a saved file holds.
      {replace_once(text, "2026-03-14T09:26:53Z", "2026-03-14T09:26:53"), ErrorCode::batch_malformed,
       "The batch version or timestamps are invalid.", std::nullopt},
      {replace_once(text, R"("0.1.0")", R"("")"), ErrorCode::batch_malformed,
       "The batch version or timestamps are invalid.", std::nullopt},
      {replace_once(text, R"("outputRoot": "exports")", R"("outputRoot": "../exports")"),
       ErrorCode::unsafe_path, kTraversal, std::nullopt},
      {replace_once(text, R"("walk/001.png")", R"("walk/../../001.png")"), ErrorCode::unsafe_path, kTraversal,
       std::nullopt},
      {replace_once(text, R"("outputRoot": null)", R"("outputRoot": "a/../..")"), ErrorCode::unsafe_path,
       kTraversal, std::nullopt},
      {replace_once(text, R"("walk/001.png")", R"("..\\001.png")"), ErrorCode::unsafe_path, kTraversal,
       std::nullopt},
      {replace_once(text, R"("walk/001.png")", R"("walk\\..\\..\\001.png")"), ErrorCode::unsafe_path,
       kTraversal, std::nullopt},
      {replace_once(text, R"("outputRoot": "exports")", R"("outputRoot": "C:exports")"),
       ErrorCode::unsafe_path, kTraversal, std::nullopt},
  };
  for (const Refusal& c : cases) {
    auto r = decode_batch_file(c.bytes);
    // Labelled by the detail where there is one, since many cases share a message.
    ASSERT_FALSE(r) << c.detail.value_or(c.message);
    EXPECT_EQ(r.error().code, c.code) << c.detail.value_or(c.message);
    EXPECT_EQ(r.error().message, c.message) << c.detail.value_or(c.message);
    EXPECT_EQ(r.error().detail, c.detail) << c.detail.value_or(c.message);
  }
}

TEST(BatchFile, AbsolutePathsMayNameParentFolders) {
  std::string text(kBatchText.substr(1));
  // Only relative paths are held to the traversal rule: /srv/../exports passes, while ../exports
  // is refused in the cases above.
  text = replace_once(text, R"("outputRoot": "exports")", R"("outputRoot": "/srv/../exports")");
  EXPECT_TRUE(decode_batch_file(text));
}

TEST(BatchFile, NestingStopsAtTheReadersBudget) {
  const std::string text(kBatchText.substr(1));
  // The document's own object is the first level: 126 arrays inside make 127.
  const auto deep = [&](std::size_t arrays) {
    return insert_after(text, 1, "  \"deep\": " + std::string(arrays, '[') + std::string(arrays, ']') + ",");
  };
  // Keeping within the budget does not make the file acceptable: the strict read gets past the
  // nest and refuses the unknown member, which shows that depth was not the reason.
  auto fits = decode_batch_file(deep(126));
  ASSERT_FALSE(fits);
  EXPECT_EQ(fits.error().detail, "unknown field `deep` at line 93 column 1");
  auto over = decode_batch_file(deep(127));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, kInvalid);
  // Ten characters of indent, key, colon and space come before the brackets, so column 137 is the
  // 127th bracket, which would open level 128.
  EXPECT_EQ(over.error().detail, "recursion limit exceeded at line 2 column 137");
}

// Unlike a project's, a batch's header read passes over members of any depth: a file of
// another kind is told as such however deep it nests.
TEST(BatchFile, TheHeaderReadPassesOverMembersOfAnyDepth) {
  const std::string nest = std::string(1000, '[') + std::string(1000, ']');
  // A thousand levels are far beyond the strict read's 127, so a depth error here would mean that
  // the header read had counted them.
  auto no_format = decode_batch_file("{\"nest\":" + nest + "}");
  ASSERT_FALSE(no_format);
  EXPECT_EQ(no_format.error(), error::new_app_error(ErrorCode::batch_unsupported, kUnsupported));
  // The header's members come after the nest, so finding them shows that the read resumed in the
  // right place.
  auto header = deserialize_batch_header("{\"nest\":" + nest + ",\"format\":\"x\",\"schemaVersion\":1}");
  ASSERT_TRUE(header) << header.error().text();
  EXPECT_EQ(*header, (BatchHeader{std::string("x"), 1}));
  EXPECT_EQ(deserialize_batch_header("true").error().text(),
            "invalid type: boolean `true`, expected struct BatchHeader at line 1 column 4");
}

TEST(BatchFile, AFileMayFillTheLimitButNotPassIt) {
  const std::string text(kBatchText.substr(1));
  // White space after the closing brace is valid JSON, so the padding changes the size and nothing
  // else, and the text must decode to the same document.
  const std::string at_limit = text + std::string(kBatchFileLimit - text.size(), '\n');
  ASSERT_EQ(at_limit.size(), 4'194'304u);
  auto fits = decode_batch_file(at_limit);
  ASSERT_TRUE(fits) << fits.error().message;
  EXPECT_EQ(*fits, sample_document());
  auto over = decode_batch_file(at_limit + "\n");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            error::new_app_error(ErrorCode::batch_too_large, "The batch exceeds the 4 MiB safety limit."));
}

TEST(BatchFile, TheWrittenFileMayFillTheLimitButNotPassIt) {
  BatchDocumentV1 document = sample_document();
  const std::size_t base = encode_batch_file(document)->size();
  // The default output root is written once and an x needs no escape, so each one adds exactly one
  // byte and the text lands on the limit.
  document.batch.defaults.outputRoot += std::string(kBatchFileLimit - base, 'x');
  auto fits = encode_batch_file(document);
  ASSERT_TRUE(fits) << fits.error().message;
  EXPECT_EQ(fits->size(), 4'194'304u);
  // Writer and reader share the limit: a file of the largest size that can be written can also be
  // read.
  auto read = decode_batch_file(*fits);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, document);

  document.batch.defaults.outputRoot += 'x';
  auto over = encode_batch_file(document);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            error::new_app_error(ErrorCode::batch_too_large, "The batch exceeds the 4 MiB safety limit."));
}

}  // namespace
}  // namespace velloquin::model
