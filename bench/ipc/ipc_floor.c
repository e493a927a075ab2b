// The least a page round trip can cost in this toolkit: one window, one web
// view, one script message handler with reply that answers at once with the
// monotonic clock in microseconds. The page holds the handler and a message
// that carries what any command needs (a name and an argument object) in the
// cheapest form the toolkit takes, one text made once; the handler reads
// none of it.
//
// The program lets WebKitWebDriver drive its one view, as the real program
// does when it runs for automation, so that roundtrip.mjs runs the same
// loop of calls in both pages.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><title>floor</title><script>"
    "window.floor = { handler: window.webkit.messageHandlers.floor, message: '{\"c\":\"clock\",\"a\":{}}' };"
    "</script>";

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *message, WebKitScriptMessageReply *reply,
                           gpointer data) {
  (void)manager;
  (void)data;
  JSCValue *answer = jsc_value_new_number(jsc_value_get_context(message), (double)g_get_monotonic_time());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer view) {
  (void)session;
  return WEBKIT_WEB_VIEW(view);
}

static void on_automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer view) {
  (void)context;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

int main(int argc, char **argv) {
  if (!gtk_init_check(&argc, &argv)) {
    g_printerr("ipc_floor: cannot open display\n");
    return 1;
  }
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_set_automation_allowed(context, TRUE);

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), NULL);
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", manager,
                                                     "is-controlled-by-automation", TRUE, NULL));
  g_object_unref(manager);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ipc floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 638);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);

  webkit_web_view_load_html(view, kPage, "http://localhost/");
  gtk_main();
  return 0;
}
