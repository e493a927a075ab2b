/*
 * Turns a page's dialog call into a GTK dialog and answers the call when the user closes it.
 * Arguments are read and checked in full first, so a refusal is reported at once and no dialog has
 * been made. Otherwise the call is copied to the heap, travels as the data of the "response"
 * signal, and is resolved and freed by that handler. For file choosers the handler also opens the
 * file and asset scopes for the picked paths before it answers.
 */
#include "shell/services/dialog.h"

#include <gtk/gtk.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.h"
#include "shell/plugin_call.h"
#include "shell/scope.h"
#include "shell/window_text.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// A window that is no longer open gives nullptr, and GTK then shows the dialog without a parent.
GtkWindow* parent_of(PluginCall& call) {
  Window* w = call.app->get_window(call.window_label);
  return w ? static_cast<GtkWindow*>(w->native_handle()) : nullptr;
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // the bytes of UTF-8 text can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A text the dialog shows, within the bound of shell/window_text.h.
std::expected<void, std::string> check_shown(std::string_view op, std::string_view key, std::string_view text) {
  if (auto fits = check_window_text(key, text); !fits) return std::unexpected(invalid_args(op, key, fits.error()));
  return {};
}

// Keeps three outcomes apart: an error for a wrong or overlong text, an empty optional for an
// absent one, and the text itself. Callers must test the outer value before they look at the inner
// one.
std::expected<std::optional<std::string>, std::string> shown_text_arg(const Json& args, std::string_view op,
                                                                      std::string_view key) {
  auto text = optional_text_arg(args, op, key);
  if (!text || !*text) return text;
  if (auto fits = check_shown(op, key, **text); !fits) return std::unexpected(fits.error());
  return text;
}

struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// The filters of `options`, read whole before any toolkit call.
std::expected<std::vector<Filter>, std::string> read_filters(const Json& options, std::string_view op) {
  std::vector<Filter> out;
  // A missing list and an explicit null both mean no filters, which is not an error.
  if (!options.contains("filters") || options["filters"].is_null()) return out;
  if (!options["filters"].is_array()) return std::unexpected(invalid_args(op, "filters", "expected a list"));
  for (const auto& f : options["filters"]) {
    if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array() ||
        (f.contains("name") && !f["name"].is_string()))
      return std::unexpected(invalid_args(op, "filters", "expected {name, extensions}"));
    Filter filter;
    if (f.contains("name")) filter.name = f["name"].get<std::string>();
    if (auto fits = check_shown(op, "filters", filter.name); !fits) return std::unexpected(fits.error());
    for (const auto& ext : f["extensions"]) {
      // An extension that is no string is skipped, whereas a name that is no string refuses the
      // whole call.
      if (!ext.is_string()) continue;
      filter.extensions.push_back(ext.get<std::string>());
      if (auto fits = check_shown(op, "filters", filter.extensions.back()); !fits) return std::unexpected(fits.error());
    }
    out.push_back(std::move(filter));
  }
  return out;
}

void add_filters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
  for (const auto& f : filters) {
    // The new filter starts with a floating reference that the chooser takes over when it is
    // added, so nothing is unreferenced here.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& e : f.extensions) {
      gtk_file_filter_add_pattern(filter, ("*." + e).c_str());
      // Patterns are matched by case, so "docx" yields *.docx and *.DOCX. An extension without
      // letters, such as "001", is its own upper case and gets a single pattern.
      if (upper(e) != e) gtk_file_filter_add_pattern(filter, ("*." + upper(e)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// What has to outlive choose until the user responds. It holds its own copy of the call and the
// one reference to the dialog, and on_response releases both.
struct Pending {
  PluginCall call;
  GtkFileChooserNative* dialog;
  bool save;
  bool multiple;
  bool directory;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  Json answer(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> picked;
    // The caller owns the list and each string in it, so the strings are freed one by one after
    // copying and the list itself last.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      picked.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    // What the user picked becomes reachable to the page: through the file
    // service, and read only by its asset URL (an audio element reads an
    // imported file's length there).
    AppHandle& app = *pending->call.app;
    // The scopes are opened before the call is resolved, so the page can use a path as soon as it
    // receives it. The asset scope is not given write access.
    for (const auto& p : picked) {
      if (pending->directory) {
        app.fs_scope().allow_directory(p, true, /*writable=*/true);
        app.asset_scope().allow_directory(p, true);
      } else {
        app.fs_scope().allow_file(p, /*writable=*/true);
        app.asset_scope().allow_file(p);
      }
    }
    // With multiple the answer is a list even for one picked path. After a cancel it stays null,
    // not an empty list.
    if (pending->multiple) {
      answer = Json::array();
      for (const auto& p : picked) answer.push_back(p);
    } else if (!picked.empty()) {
      answer = picked.front();
    }
  }
  pending->call.resolve(answer);
  // A native chooser is not a widget that GTK owns, so this drops the reference taken when it was
  // made. It must come before the delete, which takes the pointer away.
  g_object_unref(pending->dialog);
  delete pending;
}

std::expected<void, std::string> choose(PluginCall& call, bool save) {
  auto args = call.args();
  if (!args) return std::unexpected(args.error());
  // Missing options, or options that are no object, count as an empty object, so a page may ask
  // for a dialog without any.
  const Json options = args->contains("options") && (*args)["options"].is_object() ? (*args)["options"] : Json::object();
  auto title = shown_text_arg(options, call.operation, "title");
  auto default_path = shown_text_arg(options, call.operation, "defaultPath");
  auto multiple = optional_flag_arg(options, call.operation, "multiple");
  auto directory = optional_flag_arg(options, call.operation, "directory");
  auto filters = read_filters(options, call.operation);
  if (!title) return std::unexpected(title.error());
  if (!default_path) return std::unexpected(default_path.error());
  if (!multiple) return std::unexpected(multiple.error());
  if (!directory) return std::unexpected(directory.error());
  if (!filters) return std::unexpected(filters.error());
  // A save dialog ignores directory, and multiple further down, because it answers exactly one
  // path.
  const bool is_directory = !save && directory->value_or(false);
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : is_directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title->value_or("").c_str(), parent_of(call), action,
                                                             nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  add_filters(chooser, *filters);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!save) gtk_file_chooser_set_select_multiple(chooser, multiple->value_or(false));
  // For a save with "/tmp/a.txt", where no such folder exists, the chooser starts in /tmp with the
  // name a.txt filled in. An open preselects that file instead. A relative path such as "a.txt"
  // still gives a save its name but has no effect on an open, unless it names a folder.
  if (*default_path && !(*default_path)->empty()) {
    const fs::path p = **default_path;
    // With an error code is_directory reports failure as false instead of throwing, so an
    // unreadable path is handled like a file name.
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      if (p.has_parent_path() && p.is_absolute()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      else if (p.is_absolute()) gtk_file_chooser_set_filename(chooser, p.c_str());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The call is copied because the answer comes long after this function has returned.
  auto* pending = new Pending{call, dialog, save, !save && multiple->value_or(false), is_directory};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return {};
}

std::expected<void, std::string> message(PluginCall& call) {
  auto args = call.args();
  if (!args) return std::unexpected(args.error());
  auto text = text_arg(*args, call.operation, "message");
  auto title = shown_text_arg(*args, call.operation, "title");
  auto kind = optional_text_arg(*args, call.operation, "kind");
  if (!text) return std::unexpected(text.error());
  if (auto fits = check_shown(call.operation, "message", *text); !fits) return fits;
  if (!title) return std::unexpected(title.error());
  if (!kind) return std::unexpected(kind.error());
  GtkMessageType type = GTK_MESSAGE_INFO;
  // An absent kind compares unequal to both texts and passes the last test too, which leaves the
  // information type.
  if (*kind == "warning") type = GTK_MESSAGE_WARNING;
  else if (*kind == "error") type = GTK_MESSAGE_ERROR;
  else if (*kind && **kind != "info") return std::unexpected(invalid_args(call.operation, "kind", "expected info, warning or error"));
  // The text is passed as an argument of "%s", so a percent sign in a page's message is shown as
  // it is and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(call), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text->c_str());
  if (*title) gtk_window_set_title(GTK_WINDOW(dialog), (*title)->c_str());
  auto* pending = new PluginCall(call);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
                     auto* c = static_cast<PluginCall*>(data);
                     // The response code is not looked at, so closing the dialog by other means
                     // than the button also answers "Ok".
                     c->resolve("Ok");
                     delete c;
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  gtk_widget_show(dialog);
  return {};
}

// Ties each operation to its function. A false return means the operation is unknown here and the
// call has been left unanswered.
class DialogService : public Service {
 public:
  std::string_view name() const override { return "dialog"; }
  std::expected<void, std::string> init(AppHandle&) override { return {}; }
  bool call(PluginCall& call) override {
    std::expected<void, std::string> started;
    if (call.operation == "open") started = choose(call, false);
    else if (call.operation == "save") started = choose(call, true);
    else if (call.operation == "message") started = message(call);
    else return false;
    // Rejects only when no dialog was started. Once one is showing, its response handler gives the
    // answer, so a call is not answered twice.
    if (!started) call.reject(started.error());
    return true;
  }
};

}  // namespace

std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace shell
