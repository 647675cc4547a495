/*
 * Answers a page's questions about paths by working on their text; whether a path exists is not
 * looked up. Commands about a single path are plain functions that return an Answer, and on_path
 * wraps them to read the argument and reply; those that take a list or a folder name handle the
 * call themselves. Most results pass through normalized, so equal paths written differently come
 * out alike. Answers are JSON text already, which is why strings go through text_json.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "framework/core/context.hpp"
#include "framework/web/core_plugins.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"
#include "platform/known_folders.hpp"

namespace velloquin::framework::web {
namespace {

namespace fs = std::filesystem;

using Answer = std::expected<std::string, std::string>;

std::string text_json(const std::string& text) {
  return json::to_compact_json(json::Value(text));
}

// A lexical clean-up: "." segments and repeated separators go, ".." takes back the segment
// before it where there is one, and no trailing separator is left (except the root's).
std::string normalized(const std::string& path) {
  // The empty path stands for the current folder.
  if (path.empty()) return ".";
  std::string out = fs::path(path).lexically_normal().string();
  // `a/b/../` becomes `a/` and then `a`; the size test keeps the root `/` whole.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? std::string(".") : out;
}

// One element that is not a string refuses the whole list. An empty list is accepted: `join` then
// gives "." and `resolve` the current folder.
std::expected<std::vector<std::string>, std::string> path_list(const PluginArgs& args) {
  auto value = args.value("paths");
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) return std::unexpected(args.fault("paths", "expected an array of strings"));
  std::vector<std::string> paths;
  for (const json::Value& item : (*value)->as_array()) {
    if (!item.is_string()) return std::unexpected(args.fault("paths", "expected an array of strings"));
    paths.push_back(item.as_string());
  }
  return paths;
}

// The function also receives the arguments, so that it can read keys of its own, as basename does
// with `ext`.
template <class Function>
PluginCommand on_path(Function function) {
  return [function](InvokeCall call) {
    const PluginArgs args(call);
    auto path = args.text("path");
    if (!path) return answer(call, std::unexpected(path.error()));
    answer(call, function(args, *path));
  };
}

// The ending is compared literally: `/a/photo.png` gives `photo` with `.png`, but `photo.` with
// `png`.
Answer basename(const PluginArgs& args, const std::string& path) {
  auto ext = args.optional_text("ext");
  if (!ext) return std::unexpected(ext.error());
  // Without the clean-up, `/a/b/` would have an empty file name instead of `b`.
  std::string name = fs::path(normalized(path)).filename().string();
  if (name.empty() || name == "." || name == "..") return std::unexpected("The path has no base name.");
  // The name must be longer than the ending, so `.png` with the ending `.png` stays whole instead
  // of becoming empty.
  if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext))
    name.resize(name.size() - (*ext)->size());
  return text_json(name);
}

Answer dirname(const PluginArgs&, const std::string& path) {
  const fs::path parent = fs::path(normalized(path)).parent_path();
  // A bare name such as `a` has no parent and is refused, while the root is its own parent and
  // gives `/`.
  if (parent.empty()) return std::unexpected("The path has no parent folder.");
  return text_json(parent.string());
}

Answer extname(const PluginArgs&, const std::string& path) {
  const fs::path name = fs::path(normalized(path)).filename();
  const std::string extension = name.extension().string();
  // Covers both no extension, as in `.profile`, and the lone dot of `name.`; `a.tar.gz` gives
  // `gz`.
  if (extension.size() < 2) return std::unexpected("The path has no extension.");
  return text_json(extension.substr(1));
}

Answer is_absolute(const PluginArgs&, const std::string& path) {
  // Tests the path as given; the words are valid JSON without quoting.
  return std::string(fs::path(path).is_absolute() ? "true" : "false");
}

Answer normalize(const PluginArgs&, const std::string& path) {
  return text_json(normalized(path));
}

void join(InvokeCall call) {
  const PluginArgs args(call);
  auto paths = path_list(args);
  if (!paths) return answer(call, std::unexpected(paths.error()));
  fs::path joined;
  // An absolute part discards what came before it: `a`, `/b`, `c` give `/b/c`, while `a`, `b`,
  // `../c` give `a/c`.
  for (const std::string& part : *paths) joined /= part;
  answer(call, text_json(normalized(joined.string())));
}

void resolve(InvokeCall call) {
  const PluginArgs args(call);
  auto paths = path_list(args);
  if (!paths) return answer(call, std::unexpected(paths.error()));
  std::error_code error;
  // The error code form reports a current folder that cannot be read as an answer instead of an
  // exception.
  fs::path resolved = fs::current_path(error);
  if (error) return answer(call, std::unexpected("The current folder could not be read: " + error.message()));
  for (const std::string& part : *paths) resolved /= part;
  // The clean-up is lexical, so `..` after a symbolic link drops the link's name and does not go
  // to the parent of its target.
  answer(call, text_json(normalized(resolved.string())));
}

// The folders a page may ask for by name; the application's own ones are named by its
// identifier inside the user's folders.
std::optional<fs::path> named_folder(std::string_view name, const std::string& identifier) {
  const auto inside = [&](std::optional<fs::path> base, const char* sub = nullptr) -> std::optional<fs::path> {
    // With an empty identifier the path would be the user's shared folder itself, so the
    // application's folders are refused then.
    if (!base || identifier.empty()) return std::nullopt;
    fs::path folder = *base / identifier;
    if (sub != nullptr) folder /= sub;
    return folder;
  };
  if (name == "home") return platform::home_folder();
  if (name == "cache") return platform::local_app_data_folder();
  if (name == "config") return platform::roaming_app_data_folder();
  if (name == "data" || name == "localData") return platform::user_data_folder();
  if (name == "temp") return platform::temporary_folder();
  if (name == "appCache") return inside(platform::local_app_data_folder());
  if (name == "appConfig") return inside(platform::roaming_app_data_folder());
  if (name == "appData" || name == "appLocalData") return inside(platform::user_data_folder());
  if (name == "appLog") return inside(platform::user_data_folder(), "logs");
  return std::nullopt;
}

void resolve_directory(InvokeCall call) {
  const PluginArgs args(call);
  auto directory = args.text("directory");
  if (!directory) return answer(call, std::unexpected(directory.error()));
  auto sub = args.optional_text("path");
  if (!sub) return answer(call, std::unexpected(sub.error()));
  const Context* context = call.app.context();
  // Without a context the identifier is empty: the `app` names fail, but those such as `home` and
  // `temp` still work.
  const std::string identifier = context != nullptr ? context->config.identifier : std::string();
  auto folder = named_folder(*directory, identifier);
  // An unknown name and a folder that could not be determined get the same answer.
  if (!folder) return answer(call, std::unexpected("The folder " + *directory + " is not known on this platform."));
  if (*sub) *folder /= **sub;
  answer(call, text_json(normalized(folder->string())));
}

}  // namespace

PluginCommandTable path_plugin_commands() {
  PluginCommandTable table;
  table.emplace(command_key("path", "basename"), on_path(basename));
  table.emplace(command_key("path", "dirname"), on_path(dirname));
  table.emplace(command_key("path", "extname"), on_path(extname));
  table.emplace(command_key("path", "is_absolute"), on_path(is_absolute));
  table.emplace(command_key("path", "join"), join);
  table.emplace(command_key("path", "normalize"), on_path(normalize));
  table.emplace(command_key("path", "resolve"), resolve);
  table.emplace(command_key("path", "resolve_directory"), resolve_directory);
  return table;
}

}  // namespace velloquin::framework::web
