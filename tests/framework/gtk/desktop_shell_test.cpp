// The menus, tray icons and window icon of the window front end, and the page it shows while the
// interface cannot be loaded. The tray's checks talk to the icon over the session bus, through a
// status-notifier watcher of the test's own, the panel's side of the protocol.

#include <gio/gio.h>

#include <algorithm>
#include <cmath>

#include "config/url.hpp"
#include "framework/gtk/front_end_fixture.hpp"
#include "framework/gtk/menu_bar.hpp"
#include "framework/gtk/pixbufs.hpp"
#include "framework/web/core_plugins.hpp"

namespace velloquin::framework::gtk {
namespace {

// The page builds this before it calls ready; every menu event is reported.
constexpr const char* kMenuPage = R"(<script>
  const V = window.__VELLOQUIN__;
  (async () => {
    await V.listen('velloquin://menu', e => V.invoke('report', e.payload));
    const bar = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [
      {id: 'file', text: 'File', items: [
        {id: 'export', text: 'Export_sheet', accelerator: 'CmdOrCtrl+Shift+E'},
        {id: 'grid', text: 'Show grid', checked: true},
        {item: 'Separator'},
        {item: 'Hide'}]},
      {id: 'help', text: 'Help', enabled: false, items: [{id: 'guide', text: 'Guide'}]}]}});
    V.invoke('ready', {bar: bar[0], previous: await V.invoke('plugin:menu|set_as_window_menu', {rid: bar[0]})});
  })();
</script>)";

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* item = list; item != nullptr; item = item->next) out.push_back(GTK_WIDGET(item->data));
  g_list_free(list);
  return out;
}

std::string label_of(GtkWidget* item) {
  const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return text != nullptr ? text : "";
}

class DesktopShellTest : public GtkFrontEndTest {
 protected:
  void adjust(Context& context) override { context.default_window_icon = lib::generated_context({}).default_window_icon; }

  // The holder of the window's menu bar, once the page has set it.
  GtkWidget* menu_bar_holder() {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(front_end_.window()));
    if (child == nullptr || !GTK_IS_BOX(child)) return nullptr;
    for (GtkWidget* widget : children_of(child)) {
      if (GTK_IS_SCROLLED_WINDOW(widget) && GTK_IS_MENU_BAR(menu_bar_in(widget))) return widget;
    }
    return nullptr;
  }
  GtkWidget* menu_bar() { return menu_bar_in(menu_bar_holder()); }
};

TEST_F(DesktopShellTest, TheMenuBarGoesAboveThePageAndAChosenItemReachesIt) {
  load(kMenuPage, kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  EXPECT_EQ(*calls_->find("ready"), R"({"bar":1,"previous":null})");
  GtkWidget* bar = menu_bar();
  ASSERT_NE(bar, nullptr);
  const std::vector<GtkWidget*> top = children_of(bar);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(label_of(top[0]), "File");
  EXPECT_FALSE(gtk_widget_get_sensitive(top[1]));
  // The page's box holds the bar over the web view, which fills the rest.
  const std::vector<GtkWidget*> box = children_of(gtk_bin_get_child(GTK_BIN(front_end_.window())));
  EXPECT_EQ(box, (std::vector<GtkWidget*>{menu_bar_holder(), GTK_WIDGET(front_end_.web_view())}));

  GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0]));
  const std::vector<GtkWidget*> items = children_of(file);
  // The other platform's Hide has nothing to do here and is not shown.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(label_of(items[0]), "Export_sheet") << "an underscore is no mnemonic";
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[2]));
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(items[1]));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[1])));

  gtk_menu_item_activate(GTK_MENU_ITEM(items[1]));
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"), R"({"id":"grid"})");
  // The accelerator works from the keyboard, in the window the bar belongs to.
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(front_end_.window()), GDK_KEY_e,
                                        static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
  ASSERT_TRUE(spin_until([&] { return calls_->all("report").size() == 2; }));
  EXPECT_EQ(calls_->all("report")[1], R"({"id":"export"})");
}

TEST_F(DesktopShellTest, TheCheckItemsStateIsThePagesToReadAndChange) {
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      const [rid] = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [{id: 'grid', text: 'Grid', checked: false}]}});
      const [grid] = await V.invoke('plugin:menu|get', {rid: rid, kind: 'Menu', id: 'grid'});
      await V.listen('velloquin://menu', async e => {
        V.invoke('report', {id: e.payload.id, checked: await V.invoke('plugin:menu|is_checked', {rid: grid, kind: 'Check'})});
      });
      await V.invoke('plugin:menu|set_as_window_menu', {rid: rid});
      V.invoke('ready', {grid: grid});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  GtkWidget* grid = children_of(menu_bar()).at(0);
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(grid));
  gtk_menu_item_activate(GTK_MENU_ITEM(grid));
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"), R"({"checked":true,"id":"grid"})");
}

// The GtkLabel inside a menu item, with or without an icon beside it.
GtkWidget* label_in(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (child == nullptr || GTK_IS_LABEL(child)) return child;
  for (GtkWidget* widget : children_of(child)) {
    if (GTK_IS_LABEL(widget)) return widget;
  }
  return nullptr;
}

GdkRGBA background_of(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BACKGROUND_COLOR,
                        &colour, nullptr);
  const GdkRGBA out = *colour;
  gdk_rgba_free(colour);
  return out;
}

double luminance(const GdkRGBA& colour) {
  const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

// The contrast ratio of a label's text to what shows behind it: the first opaque background from
// the item up to the window.
double label_contrast(GtkWidget* item) {
  GdkRGBA ground{1, 1, 1, 1};
  for (GtkWidget* widget = item; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    const GdkRGBA background = background_of(widget);
    if (background.alpha > 0.99) {
      ground = background;
      break;
    }
  }
  GtkStyleContext* style = gtk_widget_get_style_context(label_in(item));
  GdkRGBA text{};
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &text);
  // Text that is not opaque is seen mixed with the ground.
  text = GdkRGBA{text.red * text.alpha + ground.red * (1 - text.alpha),
                 text.green * text.alpha + ground.green * (1 - text.alpha),
                 text.blue * text.alpha + ground.blue * (1 - text.alpha), 1};
  const double a = luminance(text), b = luminance(ground);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TEST_F(DesktopShellTest, TheMenuBarsLabelsStandOutFromItInEveryState) {
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      const [rid] = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [
        {id: 'file', text: 'File', items: [{id: 'export', text: 'Export sheet'}]},
        {id: 'help', text: 'Help', enabled: false, items: [{id: 'guide', text: 'Guide'}]},
        {id: 'grid', text: 'Grid', checked: true},
        {id: 'quiet', text: 'Quiet', checked: false, enabled: false},
        {id: 'go', text: 'Go'}]}});
      await V.invoke('plugin:menu|set_as_window_menu', {rid: rid});
      V.invoke('ready', {});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  GtkWidget* bar = menu_bar();
  ASSERT_NE(bar, nullptr);
  const std::vector<GtkWidget*> items = children_of(bar);
  ASSERT_EQ(items.size(), 5u);
  for (GtkWidget* item : items) {
    const std::string name = label_of(item);
    EXPECT_GE(label_contrast(item), 4.5) << name;
    // Hovered, or open: an insensitive item is never either.
    if (!gtk_widget_get_sensitive(item)) continue;
    gtk_widget_set_state_flags(item, GTK_STATE_FLAG_PRELIGHT, FALSE);
    EXPECT_GE(label_contrast(item), 4.5) << name << " hovered";
    gtk_widget_unset_state_flags(item, GTK_STATE_FLAG_PRELIGHT);
  }
  // The bar's items look alike whatever the window's background, and its popups keep the theme.
  EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(items[2]) &&
              gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[2])));
  GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[0]));
  GtkWidget* export_item = children_of(file).at(0);
  EXPECT_FALSE(gtk_style_context_has_class(gtk_widget_get_style_context(file), "velloquin-menu-bar"));
  EXPECT_GE(label_contrast(export_item), 4.5);
}

// Each page's bar, set on the test's word, and the window's size as the configuration gave it.
constexpr const char* kBarsPage = R"(<script>
  const V = window.__VELLOQUIN__;
  const bars = {
    long: [{id: 'long', text: 'x'.repeat(10000)}, {id: 'help', text: 'Help', items: [{id: 'guide', text: 'Guide'}]}],
    many: Array.from({length: 120}, (_, i) => ({id: 'item' + i, text: 'Item number ' + i})),
    tall: [{id: 'tall', text: 'Line\n'.repeat(60)}],
  };
  window.setBar = async name => {
    const [rid] = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {items: bars[name]}});
    await V.invoke('plugin:menu|set_as_window_menu', {rid: rid});
    V.invoke('report', {bar: name});
  };
  V.invoke('ready', {});
</script>)";

TEST_F(DesktopShellTest, NoMenuBarChangesTheWindowsSize) {
  load(kBarsPage, kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  GtkWidget* window = front_end_.window();
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window) != 0; }));
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  ASSERT_EQ(width, 1440);
  ASSERT_EQ(height, 900);

  std::size_t reports = 0;
  for (const char* name : {"long", "many", "tall"}) {
    run_script_and_wait((std::string("setBar('") + name + "')").c_str());
    ++reports;
    ASSERT_TRUE(spin_until([&] { return calls_->all("report").size() == reports; })) << name;
    // Laid out and on show: whatever the bar asked of the window has been asked by then.
    ASSERT_TRUE(spin_until([&] {
      GtkWidget* bar = menu_bar();
      return bar != nullptr && gtk_widget_get_mapped(bar) &&
             gtk_widget_get_allocated_width(menu_bar_holder()) > 1;
    })) << name;
    gint minimum_width = 0, minimum_height = 0;
    gtk_widget_get_preferred_width(window, &minimum_width, nullptr);
    gtk_widget_get_preferred_height(window, &minimum_height, nullptr);
    EXPECT_LE(minimum_width, 1024) << name;
    EXPECT_LE(minimum_height, 680) << name;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    EXPECT_EQ(width, 1440) << name;
    EXPECT_EQ(height, 900) << name;
    GdkWindow* surface = gtk_widget_get_window(window);
    EXPECT_EQ(gdk_window_get_width(surface), 1440) << name;
    EXPECT_EQ(gdk_window_get_height(surface), 900) << name;
    // The bar spans the window, one line high, and the page keeps the rest.
    EXPECT_EQ(gtk_widget_get_allocated_width(menu_bar_holder()), 1440) << name;
    EXPECT_LT(gtk_widget_get_allocated_height(menu_bar_holder()), 60) << name;
    EXPECT_GT(gtk_widget_get_allocated_height(GTK_WIDGET(front_end_.web_view())), 840) << name;
  }
}

TEST_F(DesktopShellTest, AContextMenuShowsOverTheWindowWhereThePageAsks) {
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      await V.listen('velloquin://menu', e => V.invoke('report', e.payload));
      const [rid] = await V.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [{id: 'copy-frame', text: 'Copy frame'}]}});
      V.invoke('ready', {popup: await V.invoke('plugin:menu|popup', {rid: rid, kind: 'Menu', at: {x: 40, y: 30}})});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  EXPECT_EQ(*calls_->find("ready"), R"({"popup":null})");
  GList* menus = gtk_menu_get_for_attach_widget(front_end_.window());
  ASSERT_EQ(g_list_length(menus), 1u);
  GtkWidget* menu = GTK_WIDGET(menus->data);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(menu) != 0; }));
  // As a click chooses it: the menu closes, then the item acts.
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), children_of(menu).at(0), TRUE);
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"), R"({"id":"copy-frame"})");
  EXPECT_FALSE(gtk_widget_get_mapped(menu));
}

TEST_F(DesktopShellTest, TheWindowCarriesTheApplicationsIcon) {
  GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(front_end_.window()));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  const Context context = lib::generated_context({});
  const guchar* pixels = gdk_pixbuf_read_pixels(icon);
  ASSERT_EQ(gdk_pixbuf_get_rowstride(icon), 32 * 4);
  EXPECT_TRUE(
      std::equal(context.default_window_icon.rgba.begin(), context.default_window_icon.rgba.end(), pixels));
}

// The panel's side of the status-notifier protocol: owns the watcher's name on the session bus
// and records the items that register with it. As a desktop's watcher does, it knows an item once:
// AppIndicator registers its item again when it sees the watcher's name appear, which it may do
// after its first registration on a busy machine, and a second registration of the same item is
// no new item.
class StatusNotifierWatcher {
 public:
  StatusNotifierWatcher() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      ADD_FAILURE() << "no session bus: " << (error != nullptr ? error->message : "?");
      g_clear_error(&error);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{
        &StatusNotifierWatcher::on_call, &StatusNotifierWatcher::on_property, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<StatusNotifierWatcher*>(self)->owned_ = true; },
        nullptr, this, nullptr);
  }
  ~StatusNotifierWatcher() {
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (object_ != 0) g_dbus_connection_unregister_object(bus_, object_);
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  bool owned() const { return owned_; }
  // "<bus name> <object path>" of each item that registered.
  const std::vector<std::string>& items() const { return items_; }

  // A property of an item, read over the bus as the panel reads it; the error text otherwise.
  std::string item_property(const std::string& item, const char* name) {
    const auto blank = item.find(' ');
    std::optional<std::string> answer;
    g_dbus_connection_call(bus_, item.substr(0, blank).c_str(), item.substr(blank + 1).c_str(),
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &StatusNotifierWatcher::on_reply, &answer);
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); }));
    return answer.value_or("no answer");
  }

  void call_item(const std::string& item, const char* method, GVariant* arguments) {
    const auto blank = item.find(' ');
    std::optional<std::string> answer;
    g_dbus_connection_call(bus_, item.substr(0, blank).c_str(), item.substr(blank + 1).c_str(),
                           "org.kde.StatusNotifierItem", method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, &StatusNotifierWatcher::on_reply, &answer);
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); }));
  }

 private:
  static constexpr const char* kInterface = R"(<node><interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface></node>)";

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* watcher = static_cast<StatusNotifierWatcher*>(self);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // An item names its object path, or a bus name of its own with the default path.
      const std::string item = service[0] == '/' ? std::string(sender) + " " + service
                                                 : std::string(service) + " /StatusNotifierItem";
      if (std::find(watcher->items_.begin(), watcher->items_.end(), item) == watcher->items_.end()) {
        watcher->items_.push_back(item);
        g_dbus_connection_emit_signal(watcher->bus_, nullptr, "/StatusNotifierWatcher",
                                      "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", item.c_str()), nullptr);
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError**, gpointer self) {
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    std::vector<const gchar*> items;
    for (const std::string& item : static_cast<StatusNotifierWatcher*>(self)->items_)
      items.push_back(item.c_str());
    return g_variant_new_strv(items.data(), static_cast<gssize>(items.size()));
  }

  static void on_reply(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    auto* answer = static_cast<std::optional<std::string>*>(data);
    if (reply == nullptr) {
      *answer = std::string("error: ") + error->message;
      g_clear_error(&error);
      return;
    }
    GVariant* value = nullptr;
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) g_variant_get(reply, "(v)", &value);
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      *answer = g_variant_get_string(value, nullptr);
    } else {
      *answer = std::string("");
    }
    if (value != nullptr) g_variant_unref(value);
    g_variant_unref(reply);
  }

  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  std::vector<std::string> items_;
};

TEST_F(DesktopShellTest, ATrayIconRegistersOnTheSessionBusAndTellsThePageOfItsEvents) {
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      await V.listen('velloquin://tray', e => V.invoke('report', e.payload));
      // Without an icon of its own, it shows the application's.
      const [tray, id] = await V.invoke('plugin:tray|new', {options: {id: 'status', title: 'Idle'}});
      await V.invoke('plugin:tray|set_title', {rid: tray, title: 'Exporting'});
      V.invoke('ready', {tray: tray, id: id});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  EXPECT_EQ(*calls_->find("ready"), R"({"id":"status","tray":1})");
  // With no watcher on the bus, AppIndicator shows the icon as a status icon of its own (a plug for an
  // X tray); finding its picture there once read past the end of a list and ended the program.
  // (By its type's name: the X11 header that declares it clashes with the test framework's.)
  ASSERT_TRUE(spin_until([] {
    const GType plug = g_type_from_name("GtkPlug");
    return plug != 0 && other_toplevel(plug) != nullptr;
  }));
  // Then the panel comes, as when a desktop's panel starts after the application. The other way round
  // meets a race in AppIndicator: when the watcher is on the bus as an icon starts, its answer to the
  // icon's watch for it can come before the icon's own bus connection, and the icon then asks for the
  // watcher's proxy on no connection at all and never registers. A busy machine makes that happen.
  StatusNotifierWatcher watcher;
  ASSERT_TRUE(spin_until([&] { return watcher.owned() && !watcher.items().empty(); }));
  ASSERT_EQ(watcher.items().size(), 1u) << ::testing::PrintToString(watcher.items());
  const std::string item = watcher.items().front();
  EXPECT_NE(item.find("/org/ayatana/NotificationItem/velloquin_tray_"), std::string::npos) << item;
  EXPECT_EQ(watcher.item_property(item, "Title"), "Exporting");
  EXPECT_EQ(watcher.item_property(item, "Status"), "Active");
  EXPECT_EQ(watcher.item_property(item, "IconName").rfind("icon-", 0), 0u);

  watcher.call_item(item, "Scroll", g_variant_new("(is)", 2, "vertical"));
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"), R"({"delta":2,"direction":"down","id":"status","type":"Scroll"})");

  run_script_and_wait(
      "window.__VELLOQUIN__.invoke('plugin:tray|remove_by_id', {id: 'status'}).then(r => "
      "window.__VELLOQUIN__.invoke('removed', {r: r}))");
  ASSERT_TRUE(spin_until([&] { return watcher.item_property(item, "Title").starts_with("error: "); }));
}

// WebKit lets its script context for the page's messages go some ten seconds after the last one;
// the sanitized program ended there once (see the build's vptr note), so the test waits it out.
TEST_F(GtkFrontEndTest, TheWebViewLettingItsScriptContextGoEndsNothing) {
  load("<script>window.__VELLOQUIN__.invoke('ready', {});</script>", kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  spin_until([&] { return std::chrono::steady_clock::now() > until; });
  load("<script>window.__VELLOQUIN__.invoke('report', {});</script>", kApplicationBase);
  EXPECT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
}

// With the interface's address on a port where nothing answers yet.
class UnreachableInterfaceTest : public GtkFrontEndTest {
 protected:
  void adjust(Context& context) override {
    GSocketListener* probe = g_socket_listener_new();
    port_ = g_socket_listener_add_any_inet_port(probe, nullptr, nullptr);
    g_socket_listener_close(probe);
    g_object_unref(probe);
    auto url = config::parse_absolute_url("http://localhost:" + std::to_string(port_) + "/");
    ASSERT_TRUE(url.has_value());
    context.config.build.dev_url = *url;
  }

  std::string address() const { return "http://localhost:" + std::to_string(port_) + "/index.html"; }

  guint16 port_ = 0;
};

// Answers every connection with the one page and closes it.
gboolean serve_page(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer) {
  char request[4096];
  (void)g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(connection)), request, sizeof request, nullptr,
                            nullptr);
  const std::string body = "<!doctype html><title>served</title>";
  const std::string response = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  (void)g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), response.data(),
                                  response.size(), nullptr, nullptr, nullptr);
  return TRUE;
}

TEST_F(UnreachableInterfaceTest, AStandInPageNamesTheAddressAndTheInterfaceLoadsOnceItAnswers) {
  webkit_web_view_load_uri(front_end_.web_view(), address().c_str());
  ASSERT_TRUE(spin_until([&] { return title() == "Velloquin: the interface is not reachable"; }));
  EXPECT_STREQ(webkit_web_view_get_uri(front_end_.web_view()), address().c_str());

  GSocketService* service = g_threaded_socket_service_new(2);
  ASSERT_TRUE(g_socket_listener_add_inet_port(G_SOCKET_LISTENER(service), port_, nullptr, nullptr));
  g_signal_connect(service, "run", G_CALLBACK(serve_page), nullptr);
  g_socket_service_start(service);
  EXPECT_TRUE(spin_until([&] { return title() == "served"; }));
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  g_object_unref(service);
}

}  // namespace
}  // namespace velloquin::framework::gtk
