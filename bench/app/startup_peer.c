// The least a start-up to the painted library can cost in this toolkit: one
// window, one web view loading the same built front end from the same
// origin (karvo://localhost/, served from web/dist), over a copy of the same
// web view data (so that its local storage is the program's), with a bridge
// whose every command is answered at once by the main process from a table
// of the program's own answers. The page then does the work it does in the
// program and reaches the same library; what the program adds beside it is
// its own start-up and the cost of answering.
//
//   startup_peer --dist DIR --webview DIR --replies FILE
// FILE holds one command per line: the message text as the page sends it, a
// tab, then "v" and the answer's JSON text or "e" and the error's. A message
// that the table lacks gets the last answer of the same command name, and
// is counted; the count goes to standard error at exit.
//
// With TAVRO_PEER_PROXY=<unix socket path> the program sends each message
// to that socket instead ("<id>\t<message>\n") and answers with what comes
// back ("<id>\t<v|e><json>\n"): start-up.mjs records the table so, the
// answers coming from the running program.
//
// The program lets WebKitWebDriver drive its view, as ipc_floor does.
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

// The page's bridge: the same members as the program's, over the "karvo"
// handler with reply. Commands go as one JSON text {"c":name,"a":args}.
static const char kBridge[] =
    "(() => {"
    "  const handler = window.webkit.messageHandlers.karvo;"
    "  const post = handler.postMessage.bind(handler);"
    "  const stringify = JSON.stringify, parse = JSON.parse;"
    "  const listeners = new Map(), channels = new Map(); let nextChannel = 1;"
    "  const toBase64 = (bytes) => { let s = '';"
    "    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));"
    "    return btoa(s); };"
    "  const settle = (reply) => { if (typeof reply === 'string') return parse(reply);"
    "    if (reply !== null && typeof reply === 'object') throw reply.error; return reply; };"
    "  const invoke = (command, args) => {"
    "    let body;"
    "    if (args instanceof ArrayBuffer) body = ',\"b\":\"' + toBase64(new Uint8Array(args)) + '\"}';"
    "    else if (ArrayBuffer.isView(args)) body = ',\"b\":\"' + toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) + '\"}';"
    "    else body = ',\"a\":' + stringify(args === undefined ? {} : args) + '}';"
    "    return post('{\"c\":' + stringify(String(command)) + body).then(settle);"
    "  };"
    "  const listen = (event, fn) => {"
    "    let set = listeners.get(event); if (!set) { set = new Set(); listeners.set(event, set); }"
    "    if (set.size === 0) invoke('plugin:event|listen', { event }).catch(() => {});"
    "    set.add(fn);"
    "    return () => { if (set.delete(fn) && set.size === 0) invoke('plugin:event|unlisten', { event }).catch(() => {}); };"
    "  };"
    "  const emit = (event, text) => { for (const fn of Array.from(listeners.get(event) ?? [])) fn(parse(text)); };"
    "  const channel = (fn) => { const id = nextChannel++; channels.set(id, fn); return id; };"
    "  const dropChannel = (id) => { channels.delete(id); };"
    "  const toChannel = (id, text) => channels.get(id)?.(parse(text));"
    "  Object.defineProperty(window, '__KARVO_INTERNALS__', { value: Object.freeze({ invoke, listen, emit, channel,"
    "    dropChannel, toChannel, label: 'main-page', automation: true }), writable: false, configurable: false });"
    "})();";

static const char *kAppPages[] = {"karvo://localhost/*", NULL};

typedef struct {
  char *dist;
  GHashTable *answers;       // message text → answer line ("v…" or "e…")
  GHashTable *by_name;       // command name → its last answer line
  guint misses;
  GSocketConnection *proxy;  // record mode only
  GDataInputStream *proxy_in;
  GHashTable *waiting;       // id → Pending
  guint64 next_id;
} Peer;

// A message sent to the proxy, waiting for its answer.
typedef struct {
  WebKitScriptMessageReply *reply;
  JSCContext *context;
} Pending;

static void drop_pending(gpointer data) {
  Pending *pending = data;
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  g_free(pending);
}

// The command name of a message text ({"c":"name",…}), or a copy of "".
static char *command_name(const char *message) {
  const char *start = strstr(message, "\"c\":\"");
  if (!start) return g_strdup("");
  start += 5;
  const char *end = strchr(start, '"');
  return end ? g_strndup(start, (gsize)(end - start)) : g_strdup("");
}

static void reply_with(WebKitScriptMessageReply *reply, JSCContext *context, const char *answer) {
  if (answer[0] == 'e') {
    JSCValue *error = jsc_value_new_object(context, NULL, NULL);
    JSCValue *text = jsc_value_new_from_json(context, answer + 1);
    jsc_value_object_set_property(error, "error", text);
    webkit_script_message_reply_return_value(reply, error);
    g_object_unref(text);
    g_object_unref(error);
    return;
  }
  JSCValue *value = jsc_value_new_string(context, answer + 1);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

static void load_answers(Peer *peer, const char *file) {
  char *text = NULL;
  GError *error = NULL;
  if (!g_file_get_contents(file, &text, NULL, &error)) {
    g_printerr("startup_peer: %s\n", error->message);
    exit(2);
  }
  char **lines = g_strsplit(text, "\n", -1);
  for (char **line = lines; *line; ++line) {
    char *tab = strchr(*line, '\t');
    if (!tab) continue;
    *tab = '\0';
    g_hash_table_replace(peer->answers, g_strdup(*line), g_strdup(tab + 1));
    g_hash_table_replace(peer->by_name, command_name(*line), g_strdup(tab + 1));
  }
  g_strfreev(lines);
  g_free(text);
}

static void read_proxy_line(Peer *peer);

static void on_proxy_line(GObject *source, GAsyncResult *result, gpointer data) {
  Peer *peer = data;
  char *line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, NULL, NULL);
  if (!line) return;
  char *tab = strchr(line, '\t');
  if (tab) {
    *tab = '\0';
    guint64 id = g_ascii_strtoull(line, NULL, 10);
    Pending *pending = g_hash_table_lookup(peer->waiting, &id);
    if (pending) {
      reply_with(pending->reply, pending->context, tab + 1);
      g_hash_table_remove(peer->waiting, &id);
    }
  }
  g_free(line);
  read_proxy_line(peer);
}

static void read_proxy_line(Peer *peer) {
  g_data_input_stream_read_line_async(peer->proxy_in, G_PRIORITY_DEFAULT, NULL, on_proxy_line, peer);
}

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *message, WebKitScriptMessageReply *reply,
                           gpointer data) {
  (void)manager;
  Peer *peer = data;
  char *text = jsc_value_to_string(message);
  if (peer->proxy) {
    guint64 *id = g_new(guint64, 1);
    *id = ++peer->next_id;
    Pending *pending = g_new(Pending, 1);
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->context = g_object_ref(jsc_value_get_context(message));
    g_hash_table_insert(peer->waiting, id, pending);
    char *line = g_strdup_printf("%" G_GUINT64_FORMAT "\t%s\n", *id, text);
    GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(peer->proxy));
    g_output_stream_write_all(out, line, strlen(line), NULL, NULL, NULL);
    g_free(line);
    g_free(text);
    return TRUE;
  }
  const char *answer = g_hash_table_lookup(peer->answers, text);
  if (!answer) {
    char *name = command_name(text);
    answer = g_hash_table_lookup(peer->by_name, name);
    g_free(name);
    peer->misses++;
    g_printerr("startup_peer: not in the table: %.200s\n", text);
  }
  reply_with(reply, jsc_value_get_context(message), answer ? answer : "v null");
  g_free(text);
  return TRUE;
}

static const char *content_type(const char *path) {
  static const char *const types[][2] = {
      {".html", "text/html"}, {".js", "application/javascript"}, {".css", "text/css"},  {".svg", "image/svg+xml"},
      {".png", "image/png"},  {".json", "application/json"},     {".woff2", "font/woff2"}, {".mp3", "audio/mpeg"},
      {".wasm", "application/wasm"},
  };
  for (gsize i = 0; i < G_N_ELEMENTS(types); ++i)
    if (g_str_has_suffix(path, types[i][0])) return types[i][1];
  return "application/octet-stream";
}

// A request path's file under the built front end, or index.html for the
// routes of the single-page application.
static void serve(WebKitURISchemeRequest *request, gpointer data) {
  Peer *peer = data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  char *file = g_build_filename(peer->dist, path && path[0] ? path : "/", NULL);
  if (!g_file_test(file, G_FILE_TEST_IS_REGULAR)) {
    g_free(file);
    file = g_build_filename(peer->dist, "index.html", NULL);
  }
  char *bytes = NULL;
  gsize size = 0;
  GError *error = NULL;
  if (!g_file_get_contents(file, &bytes, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_free(file);
    return;
  }
  GInputStream *stream = g_memory_input_stream_new_from_data(bytes, (gssize)size, g_free);
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)size);
  webkit_uri_scheme_response_set_content_type(response, content_type(file));
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_free(file);
}

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer view) {
  (void)session;
  return WEBKIT_WEB_VIEW(view);
}

static void on_automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer view) {
  (void)context;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

static Peer *peer_for_report;
static void report_misses(void) {
  if (peer_for_report && peer_for_report->misses) g_printerr("startup_peer: %u messages not in the table\n", peer_for_report->misses);
}

int main(int argc, char **argv) {
  char *dist = NULL, *webview = NULL, *replies = NULL;
  GOptionEntry entries[] = {
      {"dist", 0, 0, G_OPTION_ARG_FILENAME, &dist, "the built front end", "DIR"},
      {"webview", 0, 0, G_OPTION_ARG_FILENAME, &webview, "the web view's data folder", "DIR"},
      {"replies", 0, 0, G_OPTION_ARG_FILENAME, &replies, "the table of answers", "FILE"},
      {"automation", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &(gboolean){0}, NULL, NULL},
      {NULL, 0, 0, 0, NULL, NULL, NULL},
  };
  GError *error = NULL;
  if (!gtk_init_with_args(&argc, &argv, NULL, entries, NULL, &error)) {
    g_printerr("startup_peer: %s\n", error ? error->message : "cannot open display");
    return 1;
  }
  const char *proxy_path = g_getenv("TAVRO_PEER_PROXY");
  if (!dist || !webview || (!replies && !proxy_path)) {
    g_printerr("startup_peer: --dist, --webview and --replies (or TAVRO_PEER_PROXY) are needed\n");
    return 2;
  }
  Peer peer = {.dist = dist};
  peer.answers = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  peer.by_name = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  peer.waiting = g_hash_table_new_full(g_int64_hash, g_int64_equal, g_free, drop_pending);
  if (proxy_path) {
    GSocketClient *client = g_socket_client_new();
    GSocketAddress *address = g_unix_socket_address_new(proxy_path);
    peer.proxy = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), NULL, &error);
    g_object_unref(address);
    g_object_unref(client);
    if (!peer.proxy) {
      g_printerr("startup_peer: %s\n", error->message);
      return 2;
    }
    peer.proxy_in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(peer.proxy)));
    read_proxy_line(&peer);
  } else {
    load_answers(&peer, replies);
  }
  peer_for_report = &peer;
  atexit(report_misses);

  // The program's own folders for its web view data: the same local storage.
  char *cache = g_build_filename(webview, "..", "webview-cache", NULL);
  WebKitWebsiteDataManager *data =
      webkit_website_data_manager_new("base-data-directory", webview, "base-cache-directory", cache, NULL);
  g_free(cache);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, "karvo", serve, &peer, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "karvo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "karvo");
  webkit_web_context_set_automation_allowed(context, TRUE);

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  WebKitUserScript *script = webkit_user_script_new(kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppPages, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "karvo", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::karvo", G_CALLBACK(on_message), &peer);
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", manager,
                                                     "is-controlled-by-automation", TRUE, NULL));
  g_object_unref(manager);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "start-up peer");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 638);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);

  webkit_web_view_load_uri(view, "karvo://localhost/");
  gtk_main();
  return 0;
}
