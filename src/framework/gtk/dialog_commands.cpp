/*
 * Runs the open and save dialogs that a page asks for and answers with the chosen path or paths as
 * JSON. Each command moves its call to the main thread, where show_chooser reads the arguments,
 * sets up a GTK file chooser and returns without waiting. The answer comes later, from on_response
 * when the user decides or from release_chooser when the dialog goes first. Both use the same
 * reply channel, which accepts only the first answer.
 */
#include "framework/gtk/dialog_commands.hpp"

#include <filesystem>
#include <string>

#include <gtk/gtk.h>

#include "framework/gtk/main_thread.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::framework::gtk {
namespace {

// What a dialog needs to answer its call; the signal connection owns it and release_chooser
// deletes it.
struct Chooser {
  ReplyChannel reply;
  bool multiple = false;
};

// A file name may hold any bytes while JSON text has to be Unicode, hence the conversion before
// the quoting.
std::string path_json(const char* path) {
  std::string out;
  json::write_json_string(out, text::lossy_path_text(std::filesystem::path(path)));
  return out;
}

// The shape follows the request and not the number of files: with multiple set, a single choice
// still gives a list, as in ["/tmp/a"].
std::string chosen(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    gchar* path = gtk_file_chooser_get_filename(chooser);
    // A chosen item that is not a local file has no path to answer with.
    if (path == nullptr) return "null";
    std::string out = path_json(path);
    g_free(path);
    return out;
  }
  GSList* paths = gtk_file_chooser_get_filenames(chooser);
  std::string out = "[";
  for (GSList* item = paths; item != nullptr; item = item->next) {
    // The opening bracket alone has length 1, so anything longer already holds a path and needs a
    // comma.
    if (out.size() > 1) out += ',';
    out += path_json(static_cast<const char*>(item->data));
  }
  g_slist_free_full(paths, g_free);
  return out + "]";
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* chooser = static_cast<Chooser*>(data);
  // The answer must come before the destroy: the selection is read from the dialog, and destroying
  // it leads to release_chooser, whose "null" would otherwise be the first answer. Any response
  // but accept counts as a cancel.
  chooser->reply.resolve(response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog), chooser->multiple)
                                                         : std::string("null"));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void release_chooser(gpointer data, GClosure*) {
  auto* chooser = static_cast<Chooser*>(data);
  // A dialog that went without an answer (its window went first) was cancelled.
  chooser->reply.resolve("null");
  delete chooser;
}

// Filters ahead of a bad entry are already on the chooser when the error is returned, so the
// caller has to discard the dialog.
std::expected<void, std::string> add_filters(GtkFileChooser* chooser, const web::PluginArgs& args) {
  const json::Value* filters = args.find("filters");
  if (filters == nullptr) return {};
  const auto bad = [&] {
    return std::unexpected(args.fault("filters", "expected a list of {name, extensions} with extensions as strings"));
  };
  if (!filters->is_array()) return bad();
  for (const json::Value& entry : filters->as_array()) {
    if (!entry.is_object()) return bad();
    const auto name = entry.as_object().find("name");
    const auto extensions = entry.as_object().find("extensions");
    if (name == entry.as_object().end() || !name->second.is_string() || extensions == entry.as_object().end() ||
        !extensions->second.is_array())
      return bad();
    // A new filter has a floating reference that nobody owns yet. The chooser takes it over when
    // the filter is added; on the error path it is sunk and dropped by hand, or the filter would
    // leak.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name->second.as_string().c_str());
    for (const json::Value& extension : extensions->second.as_array()) {
      if (!extension.is_string()) {
        g_object_unref(g_object_ref_sink(filter));
        return bad();
      }
      // The extension comes without its dot: "png" becomes the pattern "*.png".
      gtk_file_filter_add_pattern(filter, ("*." + extension.as_string()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  return {};
}

// An existing folder is simply opened. Otherwise "/tmp/a.txt" opens /tmp and then, when saving,
// suggests the name a.txt, which need not exist; when opening, it selects that file. A bare
// "a.txt" has no parent and leaves the folder alone.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  std::error_code error;
  const std::filesystem::path given(path);
  // The error code keeps a failed lookup from throwing; such a path counts as not being a folder.
  if (std::filesystem::is_directory(given, error)) {
    gtk_file_chooser_set_current_folder(chooser, given.c_str());
    return;
  }
  if (given.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, given.parent_path().c_str());
  if (saving) {
    gtk_file_chooser_set_current_name(chooser, given.filename().c_str());
  } else {
    gtk_file_chooser_select_filename(chooser, given.c_str());
  }
}

// Has to run on the main thread. Each early return answers the call with its own reason, and
// arguments are checked before the window, so a bad argument is reported even when there is no
// window.
void show_chooser(const WindowState& state, InvokeCall call, bool saving) {
  const web::PluginArgs args(call);
  if (auto wrong = args.not_an_object()) return web::answer(call, std::unexpected(*wrong));
  auto title = args.optional_text("title");
  if (!title) return web::answer(call, std::unexpected(title.error()));
  auto default_path = args.optional_text("defaultPath");
  if (!default_path) return web::answer(call, std::unexpected(default_path.error()));
  auto directory = args.flag("directory", false);
  if (!directory) return web::answer(call, std::unexpected(directory.error()));
  auto multiple = args.flag("multiple", false);
  if (!multiple) return web::answer(call, std::unexpected(multiple.error()));
  if (state.window == nullptr) return web::answer(call, std::unexpected("There is no window to show a dialog over."));

  // Saving takes precedence: the directory and multiple flags are checked for type but have no
  // effect on a save dialog.
  const GtkFileChooserAction action = saving       ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                   : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* fallback_title = saving ? "Save File" : (*directory ? "Select Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title->value_or(fallback_title).c_str(), GTK_WINDOW(state.window),
                                                  action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  saving ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // If the window goes while the dialog is open, the dialog goes with it, and release_chooser then
  // answers the call.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, !saving && *multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // No signal is connected yet, so destroying the dialog here answers nothing and the error has to
  // be sent directly.
  if (auto filtered = add_filters(chooser, args); !filtered) {
    gtk_widget_destroy(dialog);
    return web::answer(call, std::unexpected(filtered.error()));
  }
  if (*default_path) apply_default_path(chooser, **default_path, saving);
  // From here on the connection owns the Chooser. Its reply is another handle to the call's
  // channel, so it outlives the call object, which ends with this function.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response),
                        new Chooser{call.reply, !saving && *multiple}, release_chooser, GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace

// The handlers keep a reference to the state, which must outlive the table and any task still
// waiting for the main thread.
PluginCommandTable dialog_plugin_commands(const WindowState& state) {
  PluginCommandTable table;
  for (const bool saving : {false, true}) {
    table.emplace(command_key("dialog", saving ? "save" : "open"), [&state, saving](InvokeCall call) {
      // GTK may only be used on the main thread, and a handler may be called on another, so the
      // call moves into the task.
      run_on_main_thread([&state, saving, call = std::move(call)]() mutable { show_chooser(state, std::move(call), saving); });
    });
  }
  return table;
}

}  // namespace velloquin::framework::gtk
