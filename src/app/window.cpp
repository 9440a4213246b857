// The window module: GTK 3 + WebKitGTK, built as libquillory-window.so and loaded by the program
// only when it opens a window.
#include "app/window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace app::window {

namespace {

struct Window {
  const Host* host = nullptr;
  GtkApplication* application = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

Window& state() {
  static Window w;
  return w;
}

void evaluate(const std::string& script) {
  auto& w = state();
  if (!w.view) return;
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs the script on the main thread, whichever thread asks.
void evaluate_on_main(std::string script) {
  auto* heap = new std::string(std::move(script));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        evaluate(*static_cast<std::string*>(data));
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::string*>(data); });
}

// The restarted image claims the application id again: give the name back to the bus first, or
// the new process could find it still taken and only raise the window of the one it replaces.
void release_application_id() {
  auto& w = state();
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(w.application));
  const char* id = g_application_get_application_id(G_APPLICATION(w.application));
  if (!bus || !id) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

void restart_if_requested() {
  auto& w = state();
  if (!w.host->take_restart()) return;
  release_application_id();
  std::cerr << w.host->restart_now() << "\n";
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  auto& w = state();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<Page> page;
  if (uri) page = w.host->asset(uri, path ? path : "/");
  if (!page) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = g_bytes_new(page->bytes.data(), page->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  std::string mime = page->content_type.substr(0, page->content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", page->cache_control.c_str());
  if (page->html)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                w.host->content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Runs a task on the main loop, whichever thread asks; a restart it asked for follows, as after
// a message.
void post_to_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        if (state().window) restart_if_requested();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Ends the loop as closing the window does.
void close_window() {
  auto& w = state();
  if (w.window) {
    // Scripts still on their way to the page find no view.
    w.view = nullptr;
    gtk_widget_destroy(std::exchange(w.window, nullptr));
  }
  g_application_quit(G_APPLICATION(w.application));
}

// A start that failed: the user reads why, and closing the message ends the program.
void show_failure(std::string text) {
  post_to_main([text = std::move(text)] {
    auto& w = state();
    const std::string title = w.host->title + " could not start";
    GtkWidget* dialog =
        gtk_message_dialog_new(w.window ? GTK_WINDOW(w.window) : nullptr, GTK_DIALOG_MODAL,
                               GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                       gtk_widget_destroy(GTK_WIDGET(d));
                       close_window();
                     }),
                     nullptr);
    gtk_widget_show_all(dialog);
  });
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  auto& w = state();
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_json(value, 0);
  if (!text) return;
  const char* page = webkit_web_view_get_uri(w.view);
  w.host->message(page ? page : "", text,
                  [](std::string script) { evaluate_on_main(std::move(script)); });
  g_free(text);
  restart_if_requested();
}

void open_external(const char* uri) {
  GError* error = nullptr;
  // The desktop's default handler for the address (the browser); no shell is involved.
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    std::cerr << "Could not open " << uri << ": " << (error ? error->message : "") << "\n";
    if (error) g_error_free(error);
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  Navigation kind = state().host->navigation(uri ? uri : "");
  if (kind == Navigation::allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (kind == Navigation::open_external) open_external(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The browser's menu would offer Reload and Back, which drop the current screen: text fields keep
// the clipboard entries, everything else gets no menu.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  std::vector<WebKitContextMenuItem*> drop;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        if (!webkit_context_menu_item_is_separator(item)) break;
        [[fallthrough]];
      default:
        drop.push_back(item);
    }
  }
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0;
}

WebKitWebView* make_view(const Host& host) {
  // The web view's own storage (the interface language) lives in the data directory; its cache
  // is a cache like any other application's.
  std::string cache = std::string(g_get_user_cache_dir()) + "/" +
                      g_application_get_application_id(G_APPLICATION(state().application));
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", host.storage_dir.c_str(),
                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(web, host.scheme.c_str(), on_scheme_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, host.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, host.scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::quillory", G_CALLBACK(on_script_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "quillory");

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(web);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return view;
}

// The window and the view take the page's colour before anything loads: no grey frame shows
// while the page is on its way.
void paint_background(const Host& host) {
  auto& w = state();
  GdkRGBA colour;
  if (host.background.empty() || !gdk_rgba_parse(&colour, host.background.c_str())) return;
  webkit_web_view_set_background_color(w.view, &colour);
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + host.background + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w.window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void on_activate(GApplication*, gpointer) {
  auto& w = state();
  if (w.window) {
    // A second launch: show the window that is already open.
    gtk_window_present(GTK_WINDOW(w.window));
    return;
  }
  const Host& host = *w.host;
  w.view = make_view(host);
  w.window = gtk_application_window_new(w.application);
  GtkWindow* win = GTK_WINDOW(w.window);
  gtk_window_set_title(win, host.title.c_str());
  gtk_window_set_default_size(win, host.width, host.height);
  GdkGeometry geometry{};
  geometry.min_width = host.min_width;
  geometry.min_height = host.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (host.icon_rgba) {
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(host.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, host.icon_width,
                                 host.icon_height, host.icon_width * 4, nullptr, nullptr);
    gtk_window_set_icon(win, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  paint_background(host);
  // Closing the window asks the page first, so a page holding unsaved changes can ask the
  // user; the view's "close" follows once the page lets go.
  g_signal_connect(w.window, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     auto& w = state();
                     if (!w.view) return FALSE;
                     webkit_web_view_try_close(w.view);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(w.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) { close_window(); }),
                   nullptr);

  host.listen([](std::string script) { evaluate_on_main(std::move(script)); });
  host.shown(Loop{post_to_main, show_failure});
  webkit_web_view_load_uri(w.view, host.page_url.c_str());
  gtk_widget_show_all(w.window);
}

Claim claim(int& argc, char**& argv, const char* app_id, const char* product_name) {
  g_set_prgname(app_id);
  g_set_application_name(product_name);
  if (!gtk_init_check(&argc, &argv)) throw std::runtime_error("cannot open the display");
  auto& w = state();
  w.application = gtk_application_new(app_id, G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  // Without a session bus the application simply stays unique to this process.
  if (!g_application_register(G_APPLICATION(w.application), nullptr, &error)) {
    std::cerr << "Could not register " << app_id << ": " << (error ? error->message : "") << "\n";
    if (error) g_error_free(error);
    return Claim::primary;
  }
  if (!g_application_get_is_remote(G_APPLICATION(w.application))) return Claim::primary;
  g_application_activate(G_APPLICATION(w.application));
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(w.application)))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return Claim::raised;
}

// SIGINT and SIGTERM (a session's log-out, a service manager, Ctrl+C) close the window as the
// user would, so the loop ends and the program exits 0. GLib runs this on the main loop, not
// inside the signal handler.
gboolean on_stop_signal(gpointer) {
  close_window();
  return G_SOURCE_CONTINUE;
}

void run(const Host& host) {
  auto& w = state();
  w.host = &host;
  g_signal_connect(w.application, "activate", G_CALLBACK(on_activate), nullptr);
  g_unix_signal_add(SIGINT, on_stop_signal, nullptr);
  g_unix_signal_add(SIGTERM, on_stop_signal, nullptr);
  g_application_run(G_APPLICATION(w.application), 0, nullptr);
  // The process ends with the loop; nothing may call into the view afterwards.
  w.view = nullptr;
}

constexpr Module kModule{kInterface, claim, run};

}  // namespace

}  // namespace app::window

extern "C" __attribute__((visibility("default"))) const app::window::Module*
quillory_window_module() {
  return &app::window::kModule;
}
