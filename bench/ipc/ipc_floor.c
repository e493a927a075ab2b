// The least a page round trip can cost in this toolkit: one window, one web
// view, one script message handler with reply that answers at once with the
// monotonic clock, and a page that sends its calls one after another. The
// page's message carries what any command needs (a name and an argument
// object) in the cheapest form the toolkit takes, one text made once; the
// handler reads none of it.
//
// Driven over stdin, one line per request:
//   run <n>   the page makes n calls; when the last one has arrived, stdout
//             gets "rtt <d1> <d2> ..." with the n-1 times in microseconds
//             between consecutive arrivals (each one full round trip)
//   quit      ends the program (as does the end of stdin)
// stdout gets "ready" once the page has loaded.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

typedef struct {
  WebKitWebView *view;
  gint64 *stamps;
  guint count;
  guint wanted;
} Floor;

static const char kPage[] =
    "<!doctype html><title>floor</title><script>"
    "const floor = window.webkit.messageHandlers.floor;"
    "const message = '{\"c\":\"clock\",\"a\":{}}';"
    "async function run(n) { for (let i = 0; i < n; i++) await floor.postMessage(message); }"
    "</script>";

static void report(Floor *f) {
  GString *line = g_string_new("rtt");
  for (guint i = 1; i < f->count; i++) g_string_append_printf(line, " %" G_GINT64_FORMAT, f->stamps[i] - f->stamps[i - 1]);
  g_string_append_c(line, '\n');
  fputs(line->str, stdout);
  fflush(stdout);
  g_string_free(line, TRUE);
}

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *message, WebKitScriptMessageReply *reply,
                           gpointer data) {
  (void)manager;
  Floor *f = data;
  const gint64 now = g_get_monotonic_time();
  JSCValue *answer = jsc_value_new_number(jsc_value_get_context(message), (double)now);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (f->count < f->wanted) {
    f->stamps[f->count++] = now;
    if (f->count == f->wanted) report(f);
  }
  return TRUE;
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  fputs("ready\n", stdout);
  fflush(stdout);
}

static gboolean on_stdin(GIOChannel *channel, GIOCondition condition, gpointer data) {
  Floor *f = data;
  gchar *line = NULL;
  gsize length = 0;
  if (!(condition & G_IO_IN) || g_io_channel_read_line(channel, &line, &length, NULL, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  guint n = 0;
  if (sscanf(line, "run %u", &n) == 1 && n > 0) {
    g_free(f->stamps);
    f->stamps = g_new(gint64, n);
    f->count = 0;
    f->wanted = n;
    char script[64];
    snprintf(script, sizeof script, "run(%u)", n);
    webkit_web_view_evaluate_javascript(f->view, script, -1, NULL, NULL, NULL, NULL, NULL);
  } else if (strncmp(line, "quit", 4) == 0) {
    gtk_main_quit();
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fputs("ipc_floor: cannot open display\n", stderr);
    return 1;
  }
  Floor f = {0};
  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), &f);
  f.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, NULL));
  g_object_unref(manager);
  g_signal_connect(f.view, "load-changed", G_CALLBACK(on_load), NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ipc floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(f.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);

  GIOChannel *in = g_io_channel_unix_new(0);
  g_io_add_watch(in, G_IO_IN | G_IO_HUP | G_IO_ERR, on_stdin, &f);
  webkit_web_view_load_html(f.view, kPage, "http://localhost/");
  gtk_main();
  g_io_channel_unref(in);
  g_free(f.stamps);
  return 0;
}
