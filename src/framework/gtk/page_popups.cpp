/*
 * Answers two signals of the web view: one settles requests that would open a new window, the
 * other turns the page's alert and confirm boxes into GTK dialogs. A policy decision is made on
 * the spot, whereas a script dialog stays open after its handler has returned, so PendingDialog
 * holds a reference to it until the answer is given. Returning TRUE claims the signal; FALSE
 * leaves it to WebKit's own handling.
 */
#include "framework/gtk/page_popups.hpp"

#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/core/opener.hpp"

namespace velloquin::framework::gtk {
namespace {

struct Popups {
  AppHandle app;
  bool open_new_window_links;
};

bool opener_scheme(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);
  if (scheme == nullptr) return false;
  const std::string_view name(scheme);
  return name == "http" || name == "https" || name == "mailto" || name == "tel";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto* popups = static_cast<const Popups*>(data);
  // A response decision is of another class, for which the cast below would be invalid.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  // Ctrl or Shift turns even an ordinary navigation into a new-window request, so it no longer
  // replaces the page.
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                          (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  if (!new_window) return FALSE;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // A Ctrl+left click on an https link passes; with Alt added, or from the middle button, it fails
  // and the request is just ignored. The system key may be reported under either of two masks.
  const bool to_opener = popups->open_new_window_links &&
                         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_get_mouse_button(action) == 1 &&
                         (modifiers & (GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK)) == 0 && uri != nullptr &&
                         opener_scheme(uri);
  // The opener's failure has nobody to be told to: the click simply does nothing.
  if (to_opener) (void)popups->app.opener().open_url(uri);
  // The page gets no second view, neither for these links nor for anything else.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

struct PendingDialog {
  WebKitScriptDialog* script;
  bool confirm;
  bool closed = false;

  // Answers the page once, however many callers come: after OK, close(true) runs first and the
  // close(false) from release_dialog returns at once. The answer must be set before the dialog is
  // closed, and the reference is dropped last.
  void close(bool confirmed) {
    if (closed) return;
    closed = true;
    if (confirm) webkit_script_dialog_confirm_set_confirmed(script, confirmed ? TRUE : FALSE);
    webkit_script_dialog_close(script);
    webkit_script_dialog_unref(script);
  }
};

// Anything but OK, such as Cancel or closing the window, counts as a refusal. Destroying the
// dialog ends the connection and frees the data, so it comes last.
void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<PendingDialog*>(data)->close(response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Also covers a dialog destroyed without a response, for instance along with its parent: the page
// gets its answer instead of waiting for good.
void release_dialog(gpointer data, GClosure*) {
  auto* pending = static_cast<PendingDialog*>(data);
  pending->close(false);
  delete pending;
}

gboolean on_script_dialog(WebKitWebView* web_view, WebKitScriptDialog* script, gpointer) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(web_view));
  // For a view outside any window, GTK returns the topmost widget, which is no GtkWindow, hence
  // the check.
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // The page's message goes in through "%s", so a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             webkit_script_dialog_get_message(script));
  if (parent != nullptr) gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent));
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_dialog_response),
                        new PendingDialog{webkit_script_dialog_ref(script), confirm}, release_dialog, GConnectFlags(0));
  gtk_widget_show(dialog);
  return TRUE;
}

void release_popups(gpointer data, GClosure*) {
  delete static_cast<Popups*>(data);
}

}  // namespace

void connect_page_popups(WebKitWebView* web_view, const AppHandle& app, bool open_new_window_links) {
  g_signal_connect_data(web_view, "decide-policy", G_CALLBACK(on_decide_policy),
                        new Popups{app, open_new_window_links}, release_popups, GConnectFlags(0));
  g_signal_connect(web_view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace velloquin::framework::gtk
