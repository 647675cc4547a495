/*
 * Carries out a chosen menu item. chosen() splits the entries: a predefined one goes to run(),
 * which acts on the window, the page or the About box, and one of the application's own is sent
 * out as an event with its id. The window and the view are read from the shared state at each
 * choice, because menus can outlast the window and both pointers are null once it has closed.
 * attach() supplies the application handle for events and the name, version and icon for the About
 * box.
 */
#include "framework/gtk/menu_actions.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/gobject_ref.hpp"
#include "framework/gtk/pixbufs.hpp"
#include "framework/web/desktop_events.hpp"

namespace velloquin::framework::gtk {
namespace {

void edit(WebKitWebView* view, const char* command) {
  // The view is null once the window has closed, and the command is then dropped.
  if (view != nullptr) webkit_web_view_execute_editing_command(view, command);
}

void toggle_fullscreen(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  // The state is asked of the GDK window, so a change made by the window manager counts too. A
  // window not yet realized has none and is taken as not full-screen.
  const bool full = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (full) {
    gtk_window_unfullscreen(GTK_WINDOW(window));
  } else {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
}

void show_about(GtkWidget* window, const web::AboutMetadata& about, const MenuActions& actions) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* box = GTK_ABOUT_DIALOG(dialog);
  // The entry's own name and version win; the application's fill in whichever is missing.
  const std::string name = about.name.value_or(actions.product_name());
  const std::string version = about.version.value_or(actions.version());
  gtk_about_dialog_set_program_name(box, name.c_str());
  gtk_about_dialog_set_version(box, version.c_str());
  if (about.comments) gtk_about_dialog_set_comments(box, about.comments->c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
  if (about.license) gtk_about_dialog_set_license(box, about.license->c_str());
  if (about.website) gtk_about_dialog_set_website(box, about.website->c_str());
  if (about.website_label) gtk_about_dialog_set_website_label(box, about.website_label->c_str());
  std::vector<const char*> authors;
  for (const std::string& author : about.authors) authors.push_back(author.c_str());
  // GTK expects a list ended by a null pointer. The pointers refer to the strings of the entry,
  // and GTK makes its own copy of the list during the call below.
  authors.push_back(nullptr);
  if (!about.authors.empty()) gtk_about_dialog_set_authors(box, authors.data());
  GObjectRef<GdkPixbuf> logo = GObjectRef<GdkPixbuf>::adopt(pixbuf_of(actions.icon()));
  // The dialog takes its own reference to the logo, so ours can end with this function.
  if (logo) gtk_about_dialog_set_logo(box, logo.get());
  // Without a main window the dialog stands alone, so About still works from a tray icon.
  if (window != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Any response, such as Close or Escape, destroys the dialog. Nothing waits for it here: the
  // function returns as soon as the dialog is shown.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

// The name and version are kept as strings of our own, so they stay valid whatever becomes of the
// context.
void MenuActions::attach(AppHandle app, const Context& context) {
  app_ = std::move(app);
  product_name_ = context.config.product_name;
  version_ = context.config.version;
  icon_ = context.default_window_icon;
}

void MenuActions::chosen(const web::MenuEntry& entry) {
  // Predefined items are handled here and send no event, so the page hears only of the
  // application's own items.
  if (entry.kind == web::MenuKind::predefined) {
    run(entry);
    return;
  }
  // Nobody to tell is no fault of the user's click.
  if (app_) (void)app_->emit(web::kMenuEvent, web::menu_event_payload(entry.id));
}

void MenuActions::run(const web::MenuEntry& entry) {
  using P = web::PredefinedItem;
  GtkWidget* window = window_.window;
  WebKitWebView* view = window_.web_view;
  switch (entry.predefined) {
    case P::copy: edit(view, WEBKIT_EDITING_COMMAND_COPY); break;
    case P::cut: edit(view, WEBKIT_EDITING_COMMAND_CUT); break;
    case P::paste: edit(view, WEBKIT_EDITING_COMMAND_PASTE); break;
    case P::select_all: edit(view, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case P::undo: edit(view, WEBKIT_EDITING_COMMAND_UNDO); break;
    case P::redo: edit(view, WEBKIT_EDITING_COMMAND_REDO); break;
    case P::minimize:
      if (window != nullptr) gtk_window_iconify(GTK_WINDOW(window));
      break;
    case P::maximize:
      if (window == nullptr) break;
      // The one item toggles: a maximised window goes back to its former size.
      if (gtk_window_is_maximized(GTK_WINDOW(window))) {
        gtk_window_unmaximize(GTK_WINDOW(window));
      } else {
        gtk_window_maximize(GTK_WINDOW(window));
      }
      break;
    case P::fullscreen:
      if (window != nullptr) toggle_fullscreen(window);
      break;
    // The application has one window: closing it is quitting.
    case P::close_window:
    case P::quit:
      // This takes the same path as the window's close button; once the window is destroyed, the
      // front end's main loop quits.
      if (window != nullptr) gtk_window_close(GTK_WINDOW(window));
      break;
    case P::about: show_about(window, entry.about, *this); break;
    case P::separator:
    case P::hide:
    case P::hide_others:
    case P::show_all:
    // These items do nothing here. They are listed instead of using a default, so that a compiler
    // can warn when a new predefined item is not handled.
    case P::services: break;
  }
}

}  // namespace velloquin::framework::gtk
