#include "app/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <optional>

#include "app/registry.h"
#include "app/setup.h"
#include "platform/error.h"
#include "shell/assets.h"
#include "shell/bridge.h"
#include "shell/process.h"
#include "store/open.h"

namespace app {

namespace {

struct Window {
  command::App* app = nullptr;
  db::DbPtr db;
  const shell::AppContext* ctx = nullptr;
  std::string label;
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

void restart_if_requested() {
  if (!shell::process::take_restart_request()) return;
  std::string error = shell::process::restart_now();
  std::cerr << error << "\n";
}

std::string mime_only(const std::string& content_type) {
  return content_type.substr(0, content_type.find(';'));
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  auto& w = state();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<shell::assets::Asset> asset;
  if (uri && shell::bridge::is_app_url(uri))
    asset = shell::assets::serve(*w.ctx->assets, path ? path : "/");
  if (!asset) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime_only(asset->content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (asset->is_html())
    soup_message_headers_append(headers, "Content-Security-Policy",
                                shell::assets::kContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  auto& w = state();
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_json(value, 0);
  if (!text) return;
  const char* page = webkit_web_view_get_uri(w.view);
  shell::bridge::handle_message(*w.app, w.db, command_table(), w.label, page ? page : "", text,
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
  auto kind = shell::bridge::navigation(uri ? uri : "");
  if (kind == shell::bridge::Navigation::allow &&
      type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (kind == shell::bridge::Navigation::open_external) open_external(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void send_event(const std::string& event, const nlohmann::json& payload) {
  evaluate_on_main(shell::bridge::event_script(event, payload));
}

}  // namespace

bool display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

void init_window_system(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) throw Error("cannot open the display");
}

void run_window(command::App& app, db::DbPtr db, const shell::AppContext& ctx) {
  auto& w = state();
  w.app = &app;
  w.db = std::move(db);
  w.ctx = &ctx;
  const shell::WindowConfig& cfg = ctx.window("main");
  w.label = cfg.label;
  g_set_application_name(ctx.product_name.c_str());

  // The web view's own storage (the interface language) lives in the data directory too.
  std::string base = (db::data_dir() / "webview").string();
  std::string cache = (db::data_dir() / "webview-cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  std::string scheme(shell::bridge::kScheme);
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::quillory", G_CALLBACK(on_script_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "quillory");

  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                        "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w.window);
  gtk_window_set_title(win, cfg.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(cfg.width), static_cast<int>(cfg.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(cfg.min_width);
  geometry.min_height = static_cast<int>(cfg.min_height);
  gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(ctx.icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, ctx.icon.width,
                               ctx.icon.height, ctx.icon.width * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  app.listen(send_event);
  webkit_web_view_load_uri(w.view, shell::bridge::page_url(cfg).c_str());
  gtk_widget_show_all(w.window);
  gtk_main();
  // The process ends with the loop; nothing may call into the view afterwards.
  w.view = nullptr;
}

}  // namespace app
