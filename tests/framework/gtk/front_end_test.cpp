// The window front end against a real web view on a virtual display: calls through
// the bridge, events into the page, the refusal of a page of another origin, and the
// end of the loop when the window closes. Pages are given as HTML with the
// development address as their base, so no server is needed; the policy is left out
// here so that the pages may carry inline scripts (the end-to-end test runs under it).

#include "framework/gtk/front_end_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velloquin::framework::gtk {
namespace {

using ::testing::ElementsAre;

TEST_F(GtkFrontEndTest, OpensOneWindowWithTheConfiguredTitle) {
  // A null window ends the test here, because the checks below pass it on to GTK calls.
  ASSERT_NE(front_end_.window(), nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(front_end_.window())), "Velloquin");
  // A GtkBin has one child, so finding the web view there also shows that no other container sits
  // between it and the window.
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(front_end_.window())), GTK_WIDGET(front_end_.web_view()));
}

TEST_F(GtkFrontEndTest, CallsAreAnsweredWithTheReplyOrTheErrorValue) {
  // In the page, settle turns a resolved call into {ok: value} and a rejected one into {err:
  // value}, so one array can record both kinds of outcome. Each call is awaited before the next,
  // which fixes the order of the entries, and report goes last, so its arrival means that all the
  // answers are in. The last three entries go straight to the message channel, whose replies are
  // JSON text and need JSON.parse.
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    const channel = window.webkit.messageHandlers.velloquin;
    async function settle(promise) {
      try { return {ok: await promise}; } catch (error) { return {err: error}; }
    }
    (async () => {
      const out = [];
      out.push(await settle(V.invoke('echo', {b: [1, 2], a: 'x'})));
      out.push(await settle(V.invoke('fail', {})));
      out.push(await settle(V.invoke('nope', {})));
      out.push(await settle(V.invoke('later', {})));
      out.push(await settle(V.invoke('echo')));
      out.push(JSON.parse(await channel.postMessage({cmd: 'echo', args: '{'})));
      out.push(JSON.parse(await channel.postMessage({cmd: 5, args: '{}'})));
      out.push(JSON.parse(await channel.postMessage({cmd: 'echo\u0000', args: '{}'})));
      V.invoke('report', {out: out});
    })();
  </script>)",
       kApplicationBase);
  // The page's script goes on asynchronously after the load, so the test waits for its report and
  // not for the load.
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));

  // A message posted past the bridge script lacks its token, and is refused like a foreign page's.
  EXPECT_EQ(*calls_->find("report"), R"({"out":[{"ok":{"a":"x","b":[1,2]}},)"
                                     R"({"err":{"code":"internal","detail":null,"message":"boom"}},)"
                                     R"({"err":"Command nope not found"},)"
                                     R"({"ok":"late"},)"
                                     R"({"ok":{}},)"
                                     R"({"err":"Command echo not allowed: only the application's own interface may )"
                                     R"(call commands"},)"
                                     R"({"err":"The command message is malformed."},)"
                                     R"({"err":"Command echo\u0000 not allowed: only the application's own )"
                                     R"(interface may call commands"}]})");
}

TEST_F(GtkFrontEndTest, BytesGivenAsTheArgumentsReachTheCommandAsRawBytes) {
  // The calls cover each shape in which a page can hold bytes. The DataView starts at byte 1 and
  // is 3 long, so of 9, 0, 255, 128, 7 only 0, 255, 128 may arrive. The Uint16Array holds 258,
  // which is 0x0102 and lies in memory as 2, 1 on a little-endian machine: the bytes are sent, not
  // the element values.
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      const buffer = new Uint8Array([9, 0, 255, 128, 7]).buffer;
      await V.invoke('echo', new Uint8Array([0, 1, 255]));
      await V.invoke('echo', buffer);
      await V.invoke('echo', new DataView(buffer, 1, 3));
      await V.invoke('echo', new Uint16Array([258]));
      await V.invoke('echo', new Uint8Array(0));
      await V.invoke('echo', [1, 2]);
      V.invoke('report', {});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  // An empty byte array still arrives as bytes, unlike missing arguments, which become {}. The
  // plain array [1, 2] stays ordinary JSON. The list is in call order because the page awaits each
  // echo before the next.
  EXPECT_THAT(calls_->all("echo"), ElementsAre(R"({"bytes":[0,1,255]})", R"({"bytes":[9,0,255,128,7]})",
                                               R"({"bytes":[0,255,128]})", R"({"bytes":[2,1]})",
                                               R"({"bytes":[]})", "[1,2]"));
}

TEST_F(GtkFrontEndTest, EventsReachEveryListenerOfTheirNameInOrder) {
  // The page reports at the fourth delivery: a and b for the first progress event, c for the other
  // event, and a for the second progress event. It calls ready only after all three listen calls
  // have been answered, so no event can be sent before its listener is in place.
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    const got = [];
    function check() { if (got.length === 4) V.invoke('report', {got: got}); }
    (async () => {
      await V.listen('velloquin://progress', e => { got.push('a:' + JSON.stringify(e.payload)); check(); });
      const stop = await V.listen('velloquin://progress', e => {
        got.push('b:' + JSON.stringify(e.payload)); stop(); check();
      });
      await V.listen('other', e => { got.push('c:' + e.event + ':' + JSON.stringify(e.payload)); check(); });
      V.invoke('ready', {});
    })();
  </script>)",
       kApplicationBase);
  // Emitting before this point could lose the first event, since the listeners might not be
  // registered yet.
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));

  // From a worker thread, as commands send them; the second progress event no
  // longer reaches the listener that stopped listening.
  const AppHandle app = app_->handle();
  // The join holds this thread until all three emits have returned, so the main loop does not turn
  // meanwhile. An emit that waited for the page to handle its event would therefore block the test
  // for good.
  std::thread([app] {
    EXPECT_TRUE(app.emit("velloquin://progress", R"({"n":1})").has_value());
    EXPECT_TRUE(app.emit("other", R"({"m":"\u2028"})").has_value());
    EXPECT_TRUE(app.emit("velloquin://progress", R"({"n":2})").has_value());
  }).join();
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  // The payloads were turned into text by JSON.stringify and then again as part of the report,
  // hence the escaped quotes. The middle piece is an ordinary literal because a raw string would
  // keep \xE2 as four characters and not as one byte.
  EXPECT_EQ(*calls_->find("report"),
            // The line separator needs no escape in JSON or in a script, and arrives as it left.
            R"({"got":["a:{\"n\":1}","b:{\"n\":1}","c:other:{\"m\":\")"
            "\xE2\x80\xA8"
            R"(\"}","a:{\"n\":2}"]})");
}

TEST_F(GtkFrontEndTest, ANavigationStoppedBeforeItCommitsLeavesThePageItsListeners) {
  // A server that takes connections and never answers: the navigation to it cannot commit.
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  // The port stays zero, so bind lets the system pick a free one and getsockname below reads it
  // back for the URL. A fixed port could clash with another process.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes connections into the backlog without any accept, so the web view
  // connects, sends its request and then waits for an answer.
  ASSERT_EQ(::listen(server, 8), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  // The page reports whatever ping brings, so the report can come only from a listener that
  // survived the stopped navigation.
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      await V.listen('ping', e => { V.invoke('report', {got: e.payload}); });
      V.invoke('ready', {});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));

  bool started = false;
  bool finished = false;
  // A signal handler is a plain C function pointer and its lambda may capture nothing, so the two
  // flags are reached through this struct, passed as the user data.
  struct Seen {
    bool* started;
    bool* finished;
  } seen{&started, &finished};
  const gulong handler = g_signal_connect(
      front_end_.web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* s = static_cast<Seen*>(data);
        if (event == WEBKIT_LOAD_STARTED) *s->started = true;
        if (event == WEBKIT_LOAD_FINISHED) *s->finished = true;
      }),
      &seen);
  // Writing the URL as a JSON string gives it the quotes and escapes of a JavaScript literal.
  run_script_and_wait(("location.href = " + json::to_compact_json(json::Value(silent)) + ";").c_str());
  // The outcomes are kept in variables and asserted only after the clean-up. An ASSERT here would
  // return at once, leaving the handler with pointers to dead locals and the socket open.
  const bool began = spin_until([&] { return started; });
  if (began) webkit_web_view_stop_loading(front_end_.web_view());
  // WebKitGTK ends a load that failed or was stopped with WEBKIT_LOAD_FINISHED as well, so this
  // wait ends although nothing was committed.
  const bool ended = began && spin_until([&] { return finished; });
  // The handler must go before started, finished and seen leave scope, because the web view
  // outlives them.
  g_signal_handler_disconnect(front_end_.web_view(), handler);
  ::close(server);
  ASSERT_TRUE(ended);

  // The old page is still the one shown. If its listeners were dropped when a navigation starts
  // and not when it commits, the report would never come.
  ASSERT_TRUE(app_->handle().emit("ping", R"("after")").has_value());
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"), R"({"got":"after"})");
}

TEST_F(GtkFrontEndTest, APageOfAnotherOriginIsRefusedAndHearsNothing) {
  // The foreign page plants its own deliver function under the name of the bridge's internals, so
  // an event sent to it would leave '|heard' in the title. The title also records whether the
  // bridge object exists and what the channel replied, because this page has no other way to tell
  // the test anything.
  load(R"(<script>
    window.__VELLOQUIN_INTERNALS__ = {deliver: () => { document.title += '|heard'; }};
    document.title = 'api:' + typeof window.__VELLOQUIN__;
    window.webkit.messageHandlers.velloquin.postMessage({cmd: 'report', args: '{}'})
        .then(reply => { document.title += '|' + reply; });
  </script>)",
       kForeignBase);
  // The first '|' is written with the reply, so the refusal has arrived once it shows.
  ASSERT_TRUE(spin_until([&] { return title().find('|') != std::string::npos; }));

  ASSERT_TRUE(app_->handle().emit("velloquin://progress", "{}").has_value());
  // The script has no effect. Waiting for it gives an event sent by the emit above its turn in the
  // page, so that the missing '|heard' in the title means something.
  run_script_and_wait("0");
  EXPECT_EQ(
      title(),
      "api:undefined|{\"err\":\"Command report not allowed: only the application's own interface may call "
      "commands\"}");
  // The refusal text alone would not show that the command stayed idle; the empty record of calls
  // does.
  EXPECT_EQ(calls_->size(), 0u);
}

TEST_F(GtkFrontEndTest, TheApplicationPageAgainAfterAForeignOneIsServed) {
  load("<script>document.title = 'foreign';</script>", kForeignBase);
  // Without this wait the second load could replace the foreign page before it had run at all, and
  // the test would no longer cover the change from one origin to the other.
  ASSERT_TRUE(spin_until([&] { return title() == "foreign"; }));
  load("<script>window.__VELLOQUIN__.invoke('ready', {});</script>", kApplicationBase);
  EXPECT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
}

TEST_F(GtkFrontEndTest, ClosingTheWindowEndsTheLoop) {
  // The close is queued before the loop exists and runs once run() turns it. Calling close()
  // directly would end the window before there was a loop to end.
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<GtkFrontEnd*>(data)->close();
        // Removing the source makes the callback run once, so close() is not called again by a
        // later turn of the loop.
        return G_SOURCE_REMOVE;
      },
      &front_end_);
  EXPECT_EQ(front_end_.run(app_->handle()), 0);
  // After run() has returned both accessors give null, so callers must not keep using pointers
  // they fetched earlier.
  EXPECT_EQ(front_end_.window(), nullptr);
  EXPECT_EQ(front_end_.web_view(), nullptr);
}


TEST_F(GtkFrontEndTest, TheWindowsFrameworkCommandsAnswerWithinTheCapability) {
  // Each answer is recorded as a value or an error, in call order. The first calls name no window
  // and are answered for the page's own; label picks one explicitly.
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    async function settle(promise) {
      try { return {ok: await promise}; } catch (error) { return {err: error}; }
    }
    (async () => {
      const out = [];
      out.push(await settle(V.invoke('plugin:window|title')));
      out.push(await settle(V.invoke('plugin:window|get_all_windows')));
      out.push(await settle(V.invoke('plugin:app|version')));
      out.push(await settle(V.invoke('plugin:window|is_resizable', {label: 'main'})));
      out.push(await settle(V.invoke('plugin:window|title', {label: 'other'})));
      out.push(await settle(V.invoke('plugin:window|set_title', {title: 'x'})));
      out.push(await settle(V.invoke('plugin:webview|get_all_webviews')));
      out.push(await settle(V.invoke('plugin:webview|internal_toggle_devtools')));
      out.push(await settle(V.invoke('plugin:menu|new')));
      V.invoke('report', {out: out});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  // The errors come from different stages. The title of window other and the developer tools pass
  // the capability and fail inside the command, set_title is stopped by the capability, and
  // menu|new gets as far as the check of its arguments, which shows that it is granted.
  EXPECT_EQ(*calls_->find("report"),
            R"({"out":[{"ok":"Velloquin"},{"ok":["main"]},{"ok":"0.1.0"},{"ok":true},)"
            R"({"err":"There is no window labelled other."},)"
            R"({"err":"Command plugin:window|set_title not allowed: no capability of this page grants it"},)"
            R"({"ok":[{"label":"main","windowLabel":"main"}]},)"
            R"({"err":"The developer tools are not enabled in this window."},)"
            R"({"err":"invalid args `kind` for command `plugin:menu|new`: missing required key kind"}]})");
  // The refused set_title must also have left the real title alone.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(front_end_.window())), "Velloquin");
}

TEST_F(GtkFrontEndTest, ThePagesOwnEventsReachItsListeners) {
  // The page emits three times and reports at the second payload it hears, so the report holds the
  // first two payloads and not the 3.
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      const got = [];
      await V.listen('page:ping', e => {
        got.push(e.payload);
        if (got.length === 2) V.invoke('report', {got: got});
      });
      await V.invoke('plugin:event|emit', {event: 'page:ping', payload: {n: 1}});
      await V.invoke('plugin:event|emit_to', {event: 'page:ping', target: {kind: 'window', label: 'other'}, payload: 2});
      await V.invoke('plugin:event|emit_to', {event: 'page:ping', target: {kind: 'webviewWindow', label: 'main'}, payload: 3});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  // The default listener hears every target; the emission for another window reaches it too.
  EXPECT_EQ(*calls_->find("report"), R"({"got":[{"n":1},2]})");
}

TEST_F(GtkFrontEndTest, AnOpenDialogIsAnsweredWithThePathOrNull) {
  // The file has to exist, because the dialog is expected to select it. The spaces in its name
  // check that the path is carried through unchanged.
  const std::filesystem::path chosen = std::filesystem::temp_directory_path() / "velloquin dialog test.png";
  { std::ofstream(chosen) << "x"; }
  // path_json holds the path with quotes and escapes, so it can stand in the script as a literal
  // and later in the expected report.
  std::string path_json;
  json::write_json_string(path_json, chosen.string());
  std::string page = R"(<script>
    const V = window.__VELLOQUIN__;
    (async () => {
      const first = await V.invoke('plugin:dialog|open', {title: 'Choose a source', defaultPath: DEFAULT});
      V.invoke('ready', {});
      const second = await V.invoke('plugin:dialog|open', {multiple: true});
      V.invoke('report', {first: first, second: second});
    })();
  </script>)";
  // The 7 is the length of the placeholder DEFAULT. The search is case-sensitive, so the option
  // name defaultPath before it does not match.
  page.replace(page.find("DEFAULT"), 7, path_json);
  load(page, kApplicationBase);

  GtkWidget* dialog = nullptr;
  // The assignment inside the condition keeps the dialog found by the last round for the checks
  // below.
  ASSERT_TRUE(spin_until([&] { return (dialog = other_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Choose a source");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(front_end_.window()));
  // The file chooser loads its folder asynchronously and has no selection at first, so the name
  // may be null for some rounds. Accepting before the file is selected could answer with something
  // other than the chosen path. GTK returns a newly allocated string, which each round frees.
  ASSERT_TRUE(spin_until([&] {
    gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    const bool ready = selected != nullptr && chosen == selected;
    g_free(selected);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // ready is called between the two dialogs. Waiting for it makes sure that the first has been
  // answered, so the next search does not pick it up again.
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));

  ASSERT_TRUE(spin_until([&] { return (dialog = other_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }));
  // Cancelling resolves the call with null and does not reject it; a rejection would end the
  // page's script before the report.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"), "{\"first\":" + path_json + ",\"second\":null}");
  std::filesystem::remove(chosen);
}

TEST_F(GtkFrontEndTest, AlertAndConfirmAreNativeDialogs) {
  // The timeout lets the page's first script return before alert stops the script. alert and
  // confirm each hold it until their dialog is answered, so the dialogs come one at a time, in
  // this order.
  load(R"(<script>
    setTimeout(() => {
      alert('Frames exported.');
      const yes = confirm('Replace the sheet?');
      window.__VELLOQUIN__.invoke('report', {confirmed: yes});
    }, 0);
  </script>)",
       kApplicationBase);
  for (const char* text : {"Frames exported.", "Replace the sheet?"}) {
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(spin_until([&] { return (dialog = other_toplevel(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; })) << text;
    // g_object_get hands out a copy of the text, which the caller has to free.
    gchar* shown = nullptr;
    g_object_get(dialog, "text", &shown, nullptr);
    EXPECT_STREQ(shown, text);
    g_free(shown);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The next round searches by type alone, so it must not start while this dialog is still
    // there, or it would find the alert where it expects the question.
    ASSERT_TRUE(spin_until([&] { return other_toplevel(GTK_TYPE_MESSAGE_DIALOG) != dialog; }));
  }
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"), R"({"confirmed":true})");
}

// A left click of the pointer at a point of the web view, as the user makes it.
void click(GtkWidget* widget, double x, double y) {
  // The coordinates are relative to this GdkWindow, so the widget must already be realized.
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  // A link is followed when the button is released over it, so the press alone would not do.
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    // An event made by hand has no device; it is given the seat's pointer, as a real click would
    // carry.
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    // The event is handed to GTK directly, without passing through the display's queue.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

TEST_F(GtkFrontEndTest, ANewWindowLinkGoesToTheOpenerAndOpensNoView) {
  // With no margin and blocks 200 pixels high, the first link covers heights 0 to 200 and the
  // second 200 to 400. The points (50, 50) and (50, 300) used below therefore fall on one link
  // each.
  load(R"(<body style="margin:0">
    <a target="_blank" href="https://example.com/help?a=1"
       style="display:block;width:300px;height:200px">help</a>
    <a id="file" target="_blank" href="file:///etc/passwd" style="display:block;width:300px;height:200px">x</a>
    <script>window.__VELLOQUIN__.invoke('ready', {});</script></body>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  GtkWidget* view = GTK_WIDGET(front_end_.web_view());
  // The script can call ready before the page is laid out and drawn, so an early click may hit
  // nothing and is repeated until the opener is asked. The 20 turns of the loop do not block, so a
  // lost click cannot hang the test.
  ASSERT_TRUE(spin_until([&] {
    click(view, 50, 50);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    return opened_->size() > 0;
  }));
  EXPECT_EQ(opened_->find("open"), "https://example.com/help?a=1");
  // Another scheme goes nowhere, and no second view or window appears.
  click(view, 50, 300);
  run_script_and_wait("0");
  // The repeated clicks may have opened the first link more than once, so every entry is compared
  // and the number of entries is left open.
  for (const std::string& url : opened_->all("open")) EXPECT_EQ(url, "https://example.com/help?a=1");
  EXPECT_STREQ(webkit_web_view_get_uri(front_end_.web_view()), kApplicationBase);
  // GTK also lists windows that are not shown, so only visible ones are counted. The list belongs
  // to the caller, the widgets in it do not.
  GList* toplevels = gtk_window_list_toplevels();
  int shown = 0;
  for (GList* item = toplevels; item != nullptr; item = item->next) shown += gtk_widget_get_visible(GTK_WIDGET(item->data)) ? 1 : 0;
  g_list_free(toplevels);
  EXPECT_EQ(shown, 1);
}

TEST_F(GtkFrontEndTest, AFrameOfAnotherOriginInsideThePageIsRefused) {
  // The frame sends an empty token and passes the reply to its parent, as it cannot report by
  // itself. A data URL gives it an origin of its own, different from that of the page around it.
  const std::string frame =
      "<script>window.webkit.messageHandlers.velloquin.postMessage({cmd: 'report', args: '{}', token: ''})"
      ".then(r => parent.postMessage(r, '*'));</script>";
  std::string frame_json;
  json::write_json_string(frame_json, "data:text/html," + frame);
  // The listener is set up before the iframe element is parsed, so the frame's message cannot
  // arrive too early.
  std::string page = R"(<script>
    window.addEventListener('message', e => window.__VELLOQUIN__.invoke('ready', {reply: e.data}));
  </script><iframe src=SRC></iframe>)";
  // The JSON string brings the double quotes that the src attribute needs; the frame's own script
  // uses only single quotes, so nothing ends the attribute early.
  page.replace(page.find("SRC"), 3, frame_json);
  load(page, kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
  // The frame got its reply as JSON text, and the page passes that text on as a string, hence the
  // escaped quotes.
  EXPECT_EQ(*calls_->find("ready"),
            R"({"reply":"{\"err\":\"Command report not allowed: only the application's own interface may call )"
            R"(commands\"}"})");
  // Besides the refusal sent back, the command itself must not have run.
  EXPECT_FALSE(calls_->find("report").has_value());
}

}  // namespace
}  // namespace velloquin::framework::gtk
