/*
 * Joins a WebKitGTK page to the core. A script message is parsed on the main thread, run on a
 * worker and answered back on the main thread with an envelope as a JSON string. Requests for the
 * page's own scheme are served from the granted folders or the built front end, and events go the
 * other way, as script evaluated in the view. make_web_view hooks up the message and scheme
 * handlers before it creates the view, and one Page allocation is their shared state.
 */
#include "shell/gtk/bridge.h"

#include <gio/gio.h>

#include "app/shell_commands.h"
#include "shell/gtk/main_thread.h"
#include "shell/serve/files.h"
#include "util/fsio.h"
#include "util/json.h"
#include "util/log.h"
#include "util/token.h"

namespace plumeo::gtk {
namespace {

// Without a trailing slash: on_scheme cuts this off and keeps the path's leading slash, while
// on_decide_policy adds the slash itself.
constexpr std::string_view kOrigin = "plumeo://app";

// User data of on_message and on_scheme. `core` is only a reference, and worker jobs still use it
// after the callback has returned.
struct Page {
  Core& core;
  std::string ui_root;
};

// The reply leaves on the main thread, as WebKit requires.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  // Null when the value has no JSON form, such as undefined; that takes the same refusal path as
  // bad text.
  char* text = jsc_value_to_json(value, 0);
  // The arguments sit one level inside the message: the same cap as /ipc.
  Result<Json> parsed = text ? parse_body(text, kMaxArgDepth + 1) : Result<Json>(Err{"malformed message"});
  g_free(text);
  Json message = parsed ? std::move(*parsed) : Json();
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    // Text that parsed but is no command object gets the general refusal; text that did not parse
    // keeps its own parse error.
    const std::string refusal = compact_json(envelope(parsed ? Result<Json>(Err{"malformed message"}) : parsed));
    JSCValue* v = jsc_value_new_string(jsc_value_get_context(value), refusal.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
    return TRUE;
  }
  const std::string cmd = message["cmd"];
  Json args = message.contains("args") ? message["args"] : Json::object();
  // The command finishes after this handler returns, so the reply and its context each need a
  // reference of their own until the answer is sent.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // Commands may wait for the main thread (see wait_on_main), so running one here would block the
  // very loop it waits for.
  page.core.workers().post([&page, cmd, args = std::move(args), reply, context] {
    const Result<Json> answer = page.core.commands().call(cmd, args);
    logger("app")->debug("command {} answered {}", cmd, answer ? "ok" : "err: " + answer.error());
    // The envelope becomes text on the worker, so only a string crosses threads. The JSC value is
    // made, and both references are dropped, on the main thread.
    on_main([reply, context, text = compact_json(envelope(answer))] {
      JSCValue* v = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
  return TRUE;
}

// A granted folder may hold an SVG or HTML file: never let it run script.
constexpr std::string_view kAssetPolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// `policy`: the Content-Security-Policy the answer carries, none when empty.
void finish(WebKitURISchemeRequest* request, int status, const std::string& type, std::string bytes,
            std::string_view policy = {}) {
  // g_bytes_new copies the data, so the stream does not depend on `bytes` after this function
  // returns.
  GBytes* body = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  if (!policy.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(policy).c_str());
    // With nosniff WebKit refused the page's stylesheets and d2's worker: only assets carry it.
    if (policy == kAssetPolicy) soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes ownership of the headers, so they are not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Whatever the reason a read fails, the page gets a plain 404; the error text is not passed on.
void serve_file(WebKitURISchemeRequest* request, const std::string& path, std::string_view policy) {
  std::string error;
  std::optional<std::string> bytes = read_file(path, error);
  if (!bytes) return finish(request, 404, "text/plain", "not found\n");
  finish(request, 200, serve::content_type(path), std::move(*bytes), policy);
}

void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(kOrigin)) return finish(request, 404, "text/plain", "not found\n");
  const std::string_view raw = uri.substr(kOrigin.size(), uri.find_first_of("?#") - kOrigin.size());
  const std::optional<std::string> path = percent_decode(raw);
  if (path && path->starts_with("/asset/")) {
    // Cutting 6 characters from the 7 of "/asset/" keeps the slash: "/asset/home/a.png" asks for
    // "/home/a.png".
    const std::optional<std::string> file = page.core.assets().resolve(path->substr(6));
    if (!file) return finish(request, 403, "text/plain", "not in a granted folder\n");
    return serve_file(request, *file, kAssetPolicy);
  }
  // A path that could not be decoded ends as the same 404 as an unknown file.
  const std::optional<std::string> file = path ? serve::ui_file(page.ui_root, *path) : std::nullopt;
  if (!file) return finish(request, 404, "text/plain", "not found\n");
  if (file->ends_with(".html")) {
    std::string error;
    std::optional<std::string> html = read_file(*file, error);
    if (!html) return finish(request, 404, "text/plain", "not found\n");
    // A fresh nonce each time: markup that reaches the page cannot know it.
    const std::string nonce = random_token();
    // The markup and the policy must carry the same nonce, or the page's styles would not match
    // what the policy allows.
    return finish(request, 200, serve::content_type(*file), serve::with_style_nonce(std::move(*html), nonce),
                  serve::page_policy(*file, nonce));
  }
  // Only a document or a worker is governed by a policy.
  const bool worker = file->ends_with("/d2-worker.js");
  // The policy is a temporary string passed as a view; it lives until serve_file returns, which is
  // long enough because finish copies it.
  serve_file(request, *file, worker ? serve::page_policy(*file, {}) : std::string());
}

// Only the front end loads in the window; allowed links go to the browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves responses to WebKit's default handling. The types that remain are navigation and
  // new-window actions, both of which the cast below accepts.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(std::string(kOrigin) + "/")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Only a click or key press may start another program; a navigation begun by script alone is
  // dropped.
  if (webkit_navigation_action_is_user_gesture(action)) {
    if (Result<Json> r = launch_uri(uri); !r) logger("app")->warn("{}", r.error());
  }
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) logger("app")->info("page loaded");
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  logger("app")->error("the page's web process ended (reason {})", static_cast<int>(reason));
}

}  // namespace

// The script is built on the caller's thread, so `payload` need not outlive the call. The name
// "open-file" with a null payload becomes a call with ("open-file", null), and the && test makes
// it do nothing while the page has no handler.
void WindowEvents::emit(const std::string& name, const nlohmann::ordered_json& payload) {
  std::string script =
      "window.__plumeoEvent && window.__plumeoEvent(" + compact_json(name) + ", " + compact_json(payload) + ")";
  // The job captures `this`, so the object must outlive the jobs still queued.
  on_main([this, script = std::move(script)] {
    // The view is read when the job runs, not when the event is emitted, so an event queued just
    // before attach can still arrive.
    if (WebKitWebView* view = view_.load())
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

// The address is checked before the desktop sees it, which matters because on_decide_policy passes
// on whatever the page links to. Success is a JSON null.
Result<Json> launch_uri(const std::string& uri) {
  if (!url_may_open(uri)) return Err{"refused to open " + uri + ": only http, https and mailto addresses open"};
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = "cannot open " + uri + ": " + error->message;
    g_error_free(error);
    return Err{message};
  }
  return Json(nullptr);
}

WebKitWebView* make_web_view(Core& core, const std::string& ui_root) {
  auto* page = new Page{core, ui_root};  // lives as long as the process
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/plumeo/webkit";
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/plumeo/webkit";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Must come before the first load, since the start page itself has this scheme.
  webkit_web_context_register_uri_scheme(context, "plumeo", on_scheme, page, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "plumeo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "plumeo");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name must equal the detail of the signal connected below. Both are set before the view
  // exists, so no page can post a message too early.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "plumeo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::plumeo", G_CALLBACK(on_message), page);

  // Context and content manager can only be set at construction. The view takes its own
  // references, so ours are dropped right after; the view itself is returned floating, for the
  // container it is added to.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  // No GPU compositing: with a 1 MB essay (bench/window.py) it cost ~80 MB
  // and ~400 ms of first paint, and on desktops without a compositing window
  // manager it left the area a closed menu covered unpainted.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  return view;
}

}  // namespace plumeo::gtk
