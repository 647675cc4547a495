/*
 * Makes output names in two steps: a template is filled in with a job's values, and the raw text
 * is then turned into a usable file name. The steps are separate functions, so a caller can
 * compare their results; the planner warns when they differ. Nothing here touches the disk or
 * keeps state between calls.
 */
#include "batch/output_naming.hpp"

#include <array>

#include "batch/naming_template.hpp"
#include "batch/text_length.hpp"
#include "limits/file_name.hpp"
#include "text/path_components.hpp"
#include "text/white_space.hpp"

namespace velloquin::batch {
namespace {

constexpr std::string_view kFallbackSourceToken = "source";
constexpr std::string_view kFallbackProjectName = "project";
constexpr std::string_view kFallbackBaseName = "output";

// Builds the result in a second string and searches on behind each match, so a value that contains
// its own token is not scanned again and the loop ends. The token must not be empty: it would
// match at the same place forever.
void replace_all(std::string& text, std::string_view token, std::string_view value) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, from)) {
    out.append(text, from, at - from);
    out.append(value);
    from = at + token.size();
  }
  out.append(text, from);
  text = std::move(out);
}

std::string_view trim_trailing_dots_and_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "nul.txt" gives the stem "NUL" and is reserved; "com10" is not, as its stem has five characters.
bool is_reserved_device_name(std::string_view name) {
  std::string stem(trim_trailing_dots_and_blanks(name.substr(0, name.find('.'))));
  for (char& c : stem) c = ascii_upper(c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

}  // namespace

std::string render_batch_base_name(std::string_view naming_template, const model::BatchJobSnapshot& job,
                                   const model::BatchDefaults& defaults, std::uint64_t job_number) {
  std::string name(naming_template);
  replace_all(name, "{source}", source_name_token(job.snapshot.source.paths));
  replace_all(name, "{index}", std::to_string(job_number));
  replace_all(name, "{date}", defaults.frozenDate);
  replace_all(name, "{project}", job.projectName ? std::string_view(*job.projectName) : kFallbackProjectName);
  return name;
}

std::string source_name_token(const std::vector<std::string>& source_paths) {
  if (source_paths.empty()) return std::string(kFallbackSourceToken);
  const std::string_view stem = text::last_path_stem(source_paths.front());
  if (stem.empty()) return std::string(kFallbackSourceToken);
  return std::string(stem);
}

Result<std::string> make_safe_base_name(std::string_view raw_name) {
  if (raw_name.find('\0') != std::string_view::npos) {
    return fail(error::new_app_error(ErrorCode::batch_output_unsafe,
                                     "An output name contains an invalid control character."));
  }
  const std::string sanitized = limits::sanitize_file_name(raw_name);
  // Trimming follows the replacement of characters, so a name such as "..." ends up empty here and
  // takes the fallback below.
  std::string name(trim_trailing_dots_and_blanks(text::trim_white_space(sanitized)));
  if (name.empty() || name == "." || name == "..") name = kFallbackBaseName;
  if (is_reserved_device_name(name)) name.insert(0, "_");
  // Cutting after the prefix is added makes the "_" count towards the limit.
  return std::string(first_characters(name, kMaxNameCharacters));
}

}  // namespace velloquin::batch
