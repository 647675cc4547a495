/*
 * Turns a tree of menu entries into GTK widgets and carries a chosen item back to the actions.
 * fill_menu_shell asks item_widget for a widget per entry; a submenu's entry goes through
 * new_menu_of, which fills its own shell the same way, so the tree is walked by recursion. Items
 * that can be chosen own an Activation, freed with their signal connection. The widgets are a
 * snapshot of the entries; in the other direction, a check item's new state is written to its
 * entry before the actions hear of it.
 */
#include "framework/gtk/menu_widgets.hpp"

#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "framework/gtk/gobject_ref.hpp"
#include "framework/gtk/pixbufs.hpp"
#include "framework/web/menu/default_menu.hpp"

namespace velloquin::framework::gtk {
namespace {

constexpr int kMenuIconSide = 16;

// What an item's "activate" reaches: the entry (which the page may drop while the widget
// still shows) and the actions.
struct Activation {
  std::weak_ptr<web::MenuEntry> entry;
  MenuActions* actions;
};

void on_activate(GtkMenuItem* item, gpointer data) {
  const auto* activation = static_cast<const Activation*>(data);
  // The lock also keeps the entry alive through the call below, should the actions drop the menu
  // meanwhile. If the entry is already gone, the click does nothing.
  const std::shared_ptr<web::MenuEntry> entry = activation->entry.lock();
  if (!entry) return;
  // GTK flips the check item before this handler runs, so the state read here is the new one: an
  // unchecked entry reaches the actions as checked.
  if (entry->kind == web::MenuKind::check) entry->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  activation->actions->chosen(*entry);
}

// GLib calls this when the connection goes, at the latest with the item, so the Activation needs
// no other owner.
void release_activation(gpointer data, GClosure*) {
  delete static_cast<Activation*>(data);
}

void connect_activation(GtkWidget* item, const std::shared_ptr<web::MenuEntry>& entry, MenuActions& actions) {
  g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new Activation{entry, &actions},
                        release_activation, GConnectFlags(0));
}

GdkModifierType modifiers_of(const web::Accelerator& accelerator) {
  int mods = 0;
  if (accelerator.shift) mods |= GDK_SHIFT_MASK;
  if (accelerator.control) mods |= GDK_CONTROL_MASK;
  if (accelerator.alt) mods |= GDK_MOD1_MASK;
  if (accelerator.super) mods |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mods);
}

void apply_accelerator(GtkWidget* item, GtkWidget* label, const web::Accelerator& accelerator,
                       GtkAccelGroup* accelerators) {
  const guint key = gdk_keyval_from_name(accelerator.key.c_str());
  // GDK answers VoidSymbol for a key name it doesn't know; the item then stays usable, without a
  // shortcut.
  if (key == GDK_KEY_VoidSymbol || key == 0) return;
  const GdkModifierType mods = modifiers_of(accelerator);
  // The label only displays the shortcut; the group makes it work. A tray menu passes no group, so
  // its shortcuts are shown but not bound.
  if (label != nullptr && GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  if (accelerators != nullptr) gtk_widget_add_accelerator(item, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
}

// The page's text is shown as written: an underscore is no mnemonic.
GtkWidget* labelled_item(GtkWidget* item, const std::string& text, const std::shared_ptr<const ImageResource>& icon) {
  GtkWidget* label = gtk_accel_label_new(text.c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  if (!icon) {
    gtk_container_add(GTK_CONTAINER(item), label);
    return label;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GObjectRef<GdkPixbuf> picture = GObjectRef<GdkPixbuf>::adopt(pixbuf_fitting(icon, kMenuIconSide));
  // The image takes its own reference to the picture. An icon without pixels gives an empty image,
  // and the label still shows.
  GtkWidget* image = picture ? gtk_image_new_from_pixbuf(picture.get()) : gtk_image_new();
  gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return label;
}

GtkWidget* item_widget(const std::shared_ptr<web::MenuEntry>& entry, MenuActions& actions,
                       GtkAccelGroup* accelerators) {
  using web::MenuKind;
  if (entry->kind == MenuKind::predefined) {
    // Null tells fill_menu_shell to leave the entry out. A separator returns early too, with
    // neither label nor handler.
    if (!web::predefined_item_shown(entry->predefined)) return nullptr;
    if (entry->predefined == web::PredefinedItem::separator) return gtk_separator_menu_item_new();
  }
  GtkWidget* item = entry->kind == MenuKind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  const std::string text =
      entry->kind == MenuKind::predefined ? web::predefined_item_label(*entry, actions.product_name()) : entry->text;
  GtkWidget* label = labelled_item(item, text, entry->kind == MenuKind::icon ? entry->icon : nullptr);
  gtk_widget_set_sensitive(item, entry->enabled);
  // Before the handler is connected: setting the state activates the item.
  if (entry->kind == MenuKind::check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry->checked);
  std::optional<web::Accelerator> accelerator = entry->accelerator;
  // A predefined item's shortcut follows from its kind; one set on the entry is ignored.
  if (entry->kind == MenuKind::predefined) accelerator = web::predefined_item_accelerator(entry->predefined);
  if (accelerator) apply_accelerator(item, label, *accelerator, accelerators);
  if (entry->kind == MenuKind::submenu) {
    // A submenu's item gets no handler, so opening it is not reported as a choice.
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), new_menu_of(*entry, actions, accelerators));
  } else {
    connect_activation(item, entry, actions);
  }
  return item;
}

}  // namespace

void fill_menu_shell(GtkMenuShell* shell, const web::MenuEntry& menu, MenuActions& actions,
                     GtkAccelGroup* accelerators) {
  for (const auto& entry : menu.items) {
    if (GtkWidget* item = item_widget(entry, actions, accelerators)) gtk_menu_shell_append(shell, item);
  }
}

GtkWidget* new_menu_of(const web::MenuEntry& menu, MenuActions& actions, GtkAccelGroup* accelerators) {
  GtkWidget* widget = gtk_menu_new();
  if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(widget), accelerators);
  fill_menu_shell(GTK_MENU_SHELL(widget), menu, actions, accelerators);
  // GtkMenu shows its items here, not itself, so nothing pops up yet. Submenus are not reached
  // from their parent, which is why each level does this for itself.
  gtk_widget_show_all(widget);
  return widget;
}

}  // namespace velloquin::framework::gtk
