/*
 * Checks that a project document written as text reads back equal, and that altered texts are
 * refused with an exact code, message and detail. Decoding goes in stages: a loose read of the
 * header, a check of its format and version, a strict read of the whole document and last a check
 * of the envelope's texts. kProjectText and sample_document describe the same project and have to
 * change together. Most broken texts are cut from kProjectText by line number or by an exact piece
 * of it, so a change of layout also moves the edits and the expected positions.
 */
#include "model/project/project_file.hpp"

#include <gtest/gtest.h>

#include "model/project/document_edits.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::model {
namespace {

using test::insert_after;
using test::remove_lines;
using test::replace_once;

// The file as save_project writes it, byte for byte.
const std::string kProjectText = R"({
  "format": "com.dorva.velloquin.project",
  "schemaVersion": 1,
  "applicationVersion": "0.1.0",
  "createdAt": "2026-01-02T03:04:05Z",
  "modifiedAt": "2026-03-14T09:26:53.5897932Z",
  "source": {
    "kind": "video",
    "paths": [
      "/clips/run.mp4"
    ],
    "width": 640,
    "height": 360,
    "dimensions": [
      {
        "width": 640,
        "height": 360
      }
    ]
  },
  "extraction": {
    "startSeconds": 0.5,
    "endSeconds": 2.0,
    "everyNth": 1,
    "targetFps": null
  },
  "selectedFrames": [
    {
      "ordinal": 0,
      "timestampSeconds": 0.5
    },
    {
      "ordinal": 3,
      "timestampSeconds": 0.625
    }
  ],
)" + test::indented_settings_text(2) + "\n}\n";

// The two times have to equal createdAt and modifiedAt in kProjectText, or the byte comparison
// fails.
ProjectDocumentV1 sample_document() {
  return new_project_document(test::sample_snapshot(), "2026-01-02T03:04:05Z",
                              "2026-03-14T09:26:53.5897932Z");
}

TEST(ProjectFile, WritesTheIndentedLayoutAndReadsItBack) {
  const ProjectDocumentV1 document = sample_document();
  auto text = encode_project_file(document);
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, kProjectText);

  // The same text goes through the header read, the strict read and the full decoding in turn, so
  // a failure shows which of them broke.
  auto header = deserialize_project_header(*text);
  ASSERT_TRUE(header) << header.error().text();
  EXPECT_EQ(*header, (ProjectHeader{std::string(kProjectFormat), 1}));
  auto strict = deserialize_project_document(*text);
  ASSERT_TRUE(strict) << strict.error().text();
  EXPECT_EQ(*strict, document);
  auto decoded = decode_project_file(*text);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(*decoded, document);
}

TEST(ProjectFile, MembersMayStandInAnyOrder) {
  // Envelope after and between the snapshot's members, keys spelled with escapes.
  const std::string text =
      std::string(R"({"bounds":)") + test::snapshot_members()[8].second +
      R"(,"modifiedAt":"2026-03-14T09:26:53.5897932Z","source":)" + test::snapshot_members()[0].second +
      R"(,"extraction":)" + test::snapshot_members()[1].second + "," +
      test::object_text(
          test::without(test::without(test::without(test::snapshot_members(), "bounds"), "source"),
                        "extraction"))
          .substr(1, std::string::npos)
          .insert(0, R"("\u0066ormat":"com.dorva.velloquin.project","schemaVersion":1,)"
                     R"("applicationVersion":"0.1.0","createdAt":"2026-01-02T03:04:05Z",)") +
      "\r\n\t \n";
  auto decoded = decode_project_file(text);
  ASSERT_TRUE(decoded) << decoded.error().message << " " << decoded.error().detail.value_or("");
  EXPECT_EQ(*decoded, sample_document());
}

// One broken file and the error it must give. An empty detail is compared as well: it demands that
// the error carries none.
struct Refusal {
  std::string bytes;
  ErrorCode code;
  std::string message;
  std::optional<std::string> detail;
};

// Each message belongs to a stage: kNotJson to the header read, kInvalid to the strict read, and
// kBadEnvelope to the check made after both have succeeded.
constexpr const char* kNotJson = "The project is not valid JSON.";
constexpr const char* kInvalid = "The project structure is invalid.";
constexpr const char* kBadEnvelope = "The project version or timestamps are invalid.";

// Both reads of a project limit nesting alike: what the strict read would refuse as too deep,
// the header read already refuses, wherever it stands and whether or not "format" is there.
TEST(ProjectFile, TheHeaderReadLimitsNestingAsTheStrictReadDoes) {
  const std::string text(kProjectText);
  // The document's own object is the first level, "canvas" the second.
  const auto in_canvas = [&](std::size_t arrays) {
    return insert_after(text, 41,
                        "    \"deep\": " + std::string(arrays, '[') + std::string(arrays, ']') + ",");
  };
  // Two enclosing objects and 125 arrays make 127 levels, the deepest nesting that is accepted.
  auto fits = decode_project_file(in_canvas(125));
  ASSERT_TRUE(fits) << fits.error().detail.value_or(fits.error().message);
  EXPECT_TRUE(deserialize_project_header(in_canvas(125)));

  // The 126th array would be level 128. Its key, colon and indentation take 12 columns, so the
  // refused bracket stands at 12 + 126 = 138.
  auto over = decode_project_file(in_canvas(126));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code, ErrorCode::project_malformed);
  EXPECT_EQ(over.error().message, kNotJson);
  EXPECT_EQ(over.error().detail, "recursion limit exceeded at line 42 column 138");
  // The same text, read strictly, fails at the same bracket.
  EXPECT_EQ(deserialize_project_document(in_canvas(126)).error().text(),
            "recursion limit exceeded at line 42 column 138");

  // Here the arrays start at level 2 after 8 columns, so level 128 is the 127th bracket, at column
  // 135. The file has no format either, yet the nesting is what gets reported, because the header
  // read has to finish before its format is looked at.
  const std::string nest = "{\"nest\":" + std::string(1000, '[') + std::string(1000, ']') + "}";
  auto no_format = decode_project_file(nest);
  ASSERT_FALSE(no_format);
  EXPECT_EQ(no_format.error().message, kNotJson);
  EXPECT_EQ(no_format.error().detail, "recursion limit exceeded at line 1 column 135");
  // The header can be read from an array too, so a short one is refused for its length and not for
  // its type.
  EXPECT_EQ(deserialize_project_header("[\"com.dorva.velloquin.project\"]").error().text(),
            "invalid length 1, expected struct ProjectHeader with 2 elements at line 1 column 31");
  EXPECT_EQ(deserialize_project_header("7").error().text(),
            "invalid type: integer `7`, expected struct ProjectHeader at line 1 column 1");
}

// The order of the stages decides the error. A null schemaVersion passes the header read and is
// refused as unsupported, while 1.0 or "1" already fails that read. An array of format and version
// satisfies the header, and only the strict read refuses it.
TEST(ProjectFile, RefusesBrokenFilesWithTheirCodeMessageAndPosition) {
  const std::string text(kProjectText);
  const Refusal cases[] = {
      // Another kind or version of file.
      {replace_once(text, "velloquin.project", "velloquin.batch"), ErrorCode::project_unsupported,
       "This is not a Velloquin project file.", std::nullopt},
      {remove_lines(text, 2, 2), ErrorCode::project_unsupported, "This is not a Velloquin project file.",
       std::nullopt},
      {replace_once(text, R"("format": "com.dorva.velloquin.project")", R"("format": null)"),
       ErrorCode::project_unsupported, "This is not a Velloquin project file.", std::nullopt},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": 2)"), ErrorCode::project_unsupported,
       "This project schema version is not supported.", std::nullopt},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": null)"),
       ErrorCode::project_unsupported, "This project schema version is not supported.", std::nullopt},
      {remove_lines(text, 3, 3), ErrorCode::project_unsupported,
       "This project schema version is not supported.", std::nullopt},
      // The loose read fails: not JSON as far as the store is concerned.
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": 1.0)"), ErrorCode::project_malformed,
       kNotJson, "invalid type: floating point `1.0`, expected u32 at line 3 column 22"},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": "1")"), ErrorCode::project_malformed,
       kNotJson, "invalid type: string \"1\", expected u32 at line 3 column 22"},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": -1)"), ErrorCode::project_malformed,
       kNotJson, "invalid value: integer `-1`, expected u32 at line 3 column 21"},
      {replace_once(text, R"("schemaVersion": 1)", R"("schemaVersion": 18446744073709551616)"),
       ErrorCode::project_malformed, kNotJson,
       "invalid value: integer `18446744073709551616`, expected u32 at line 3 column 39"},
      {insert_after(text, 1, R"(  "format": "x",)"), ErrorCode::project_malformed, kNotJson,
       "duplicate field `format` at line 3 column 10"},
      {"\xEF\xBB\xBF" + text, ErrorCode::project_malformed, kNotJson, "expected value at line 1 column 1"},
      {text + "x", ErrorCode::project_malformed, kNotJson, "trailing characters at line 78 column 1"},
      {text + "{}", ErrorCode::project_malformed, kNotJson, "trailing characters at line 78 column 1"},
      {text.substr(0, text.size() - 3), ErrorCode::project_malformed, kNotJson,
       "EOF while parsing an object at line 76 column 3"},
      {"", ErrorCode::project_malformed, kNotJson, "EOF while parsing a value at line 1 column 0"},
      // The strict read fails.
      {R"(["com.dorva.velloquin.project", 1])", ErrorCode::project_malformed, kInvalid,
       "invalid type: sequence, expected struct ProjectDocumentV1 at line 1 column 0"},
      {insert_after(text, 5, R"(  "createdAt": "2026-01-01T00:00:00Z",)"), ErrorCode::project_malformed,
       kInvalid, "duplicate field `createdAt` at line 6 column 13"},
      {replace_once(text, R"("createdAt": "2026-01-02T03:04:05Z")", R"("createdAt": null)"),
       ErrorCode::project_malformed, kInvalid, "invalid type: null, expected a string at line 5 column 19"},
      {remove_lines(text, 6, 6), ErrorCode::project_malformed, kInvalid,
       "missing field `modifiedAt` at line 76 column 1"},
      {remove_lines(text, 4, 6), ErrorCode::project_malformed, kInvalid,
       "missing field `applicationVersion` at line 74 column 1"},
      {insert_after(text, 20, R"(  "source": 1,)"), ErrorCode::project_malformed, kInvalid,
       "duplicate field `source` at line 78 column 1"},
      {insert_after(text, 1, R"(  "notes": "x",)"), ErrorCode::project_malformed, kInvalid,
       "unknown field `notes` at line 78 column 1"},
      {insert_after(text, 1, "  \"notes\": \"\xFF\","), ErrorCode::project_malformed, kInvalid,
       "invalid unicode code point at line 2 column 14"},
      {insert_after(text, 7, R"(    "name": "x",)"), ErrorCode::project_malformed, kInvalid,
       "unknown field `name`, expected one of `kind`, `paths`, `width`, `height`, `dimensions` at line 78 "
       "column 1"},
      {replace_once(remove_lines(text, 68, 76), "    \"spillSuppression\": 50\n  },",
                    "    \"spillSuppression\": 50\n  }"),
       ErrorCode::project_malformed, kInvalid, "missing field `bounds` at line 68 column 1"},
      // Integers written beyond 64 bits are out of their member's range.
      {replace_once(text, R"("ordinal": 0)", R"("ordinal": 18446744073709551616)"),
       ErrorCode::project_malformed, kInvalid,
       "invalid value: integer `18446744073709551616`, expected u64 at line 77 column 1"},
      {replace_once(text, R"("everyNth": 1)", R"("everyNth": 340282366920938463463374607431768211456)"),
       ErrorCode::project_malformed, kInvalid,
       "invalid value: integer `340282366920938463463374607431768211456`, expected u32 at line 77 column 1"},
      // Inside the flattened bounds block.
      {replace_once(text, R"("padding": 4)", R"("padding": "4")"), ErrorCode::project_malformed, kInvalid,
       "invalid type: string \"4\", expected u32 at line 77 column 1"},
      {replace_once(text, R"("showBoundsOverlay": true)", R"("showBoundsOverlay": 1)"),
       ErrorCode::project_malformed, kInvalid,
       "invalid type: integer `1`, expected a boolean at line 77 column 1"},
      {remove_lines(text, 69, 69), ErrorCode::project_malformed, kInvalid,
       "missing field `enabled` at line 76 column 1"},
      {insert_after(text, 68, R"(    "color": "red",)"), ErrorCode::project_malformed, kInvalid,
       "unknown field `color` at line 78 column 1"},
      {insert_after(text, 68, R"(    "padding": 4,)"), ErrorCode::project_malformed, kInvalid,
       "duplicate field `padding` at line 78 column 1"},
      // Read whole, but the envelope's texts are not what a saved file holds.
      {replace_once(text, "2026-01-02T03:04:05Z", "yesterday"), ErrorCode::project_malformed, kBadEnvelope,
       std::nullopt},
      {replace_once(text, "2026-03-14T09:26:53.5897932Z", "2026-03-14 09:26:53Z"),
       ErrorCode::project_malformed, kBadEnvelope, std::nullopt},
      {replace_once(text, R"("0.1.0")", R"(" \t ")"), ErrorCode::project_malformed, kBadEnvelope,
       std::nullopt},
  };
  for (const Refusal& c : cases) {
    auto r = decode_project_file(c.bytes);
    // Stops at the first file that is accepted, because there is no error to look into then. The
    // comparisons after it only record a mismatch, so the remaining cases still run.
    ASSERT_FALSE(r) << c.detail.value_or(c.message);
    EXPECT_EQ(r.error().code, c.code) << c.detail.value_or(c.message);
    EXPECT_EQ(r.error().message, c.message) << c.detail.value_or(c.message);
    EXPECT_EQ(r.error().detail, c.detail) << c.detail.value_or(c.message);
  }
}

// Unlike the envelope, source and bounds, which refuse unknown keys, these records ignore them,
// and the document read is equal to the one without them.
TEST(ProjectFile, SettingsRecordsSkipKeysTheyDoNotDeclare) {
  std::string text = insert_after(kProjectText, 41, R"(    "zoom": {"deep": [1, 2]},)");
  // Lines are counted in the text as already edited: 48 includes the added "zoom" line, and 59
  // includes both earlier additions.
  text = insert_after(text, 48, R"(    "gutter": 3,)");
  text = insert_after(text, 59, R"(    "mode": "chroma",)");
  auto decoded = decode_project_file(text);
  ASSERT_TRUE(decoded) << decoded.error().detail.value_or(decoded.error().message);
  EXPECT_EQ(*decoded, sample_document());
}

TEST(ProjectFile, AFileMayFillTheLimitButNotPassIt) {
  const std::string text(kProjectText);
  // Trailing spaces are valid JSON whitespace, so the size can be brought to the limit without
  // changing the document.
  std::string at_limit = text + std::string(kProjectFileLimit - text.size(), ' ');
  ASSERT_EQ(at_limit.size(), 1'048'576u);
  auto fits = decode_project_file(at_limit);
  ASSERT_TRUE(fits) << fits.error().message;
  EXPECT_EQ(*fits, sample_document());
  // One byte more, 1,048,577 in all, is refused for its size although the JSON itself is still
  // valid.
  auto over = decode_project_file(at_limit + " ");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), error::new_app_error(ErrorCode::project_too_large,
                                               "The project exceeds the 1 MiB safety limit."));
}

TEST(ProjectFile, TheWrittenFileMayFillTheLimitButNotPassIt) {
  ProjectDocumentV1 document = sample_document();
  // Every byte added to the one path adds one byte to the file.
  const std::size_t base = encode_project_file(document)->size();
  // The letter a needs no escape in JSON, so a file of base bytes grows by exactly the missing
  // kProjectFileLimit - base.
  document.snapshot.source.paths[0] += std::string(kProjectFileLimit - base, 'a');
  auto fits = encode_project_file(document);
  ASSERT_TRUE(fits) << fits.error().message;
  EXPECT_EQ(fits->size(), 1'048'576u);
  // The final newline counts towards the limit, so a full file still ends with it.
  EXPECT_EQ(fits->back(), '\n');
  // Writing and reading have to agree on the limit; otherwise a project could be saved that cannot
  // be opened again.
  auto read = decode_project_file(*fits);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, document);

  // A single further letter passes the limit, and the writer gives the same error as the reader
  // instead of a text.
  document.snapshot.source.paths[0] += 'a';
  auto over = encode_project_file(document);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), error::new_app_error(ErrorCode::project_too_large,
                                               "The project exceeds the 1 MiB safety limit."));
}

}  // namespace
}  // namespace velloquin::model
