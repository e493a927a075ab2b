/*
 * Shows a tray icon with a menu through GtkStatusIcon and passes its events to the callbacks in
 * the TraySpec. make_status_icon_tray constructs the object and then runs build(), which loads the
 * image, fills the menu and connects the signals. Those signals carry the object's own address, so
 * it lives on the heap and its destructor cuts them off. Clicks reach on_icon through on_button,
 * chosen menu items reach on_menu, and popup() opens the menu for the right button and, if the
 * spec asks, the left one. As with other GTK calls, these belong on the thread that runs the GTK
 * main loop.
 */
#include "platform/status_icon_tray.h"

#include <gtk/gtk.h>

#include <optional>

namespace tavro::platform {
namespace {

// GtkStatusIcon is deprecated in GTK 3 but is still the way to an XEmbed
// tray, which is what X11 panels host.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

std::optional<TrayButton> button_of(guint button) {
  // Other numbers, such as those of side buttons, give nothing, and on_button then reports no
  // event.
  switch (button) {
    case 1: return TrayButton::Left;
    case 2: return TrayButton::Middle;
    case 3: return TrayButton::Right;
    default: return std::nullopt;
  }
}

class StatusIconTray : public TrayIcon {
 public:
  explicit StatusIconTray(TraySpec spec) : spec_(std::move(spec)) {}

  // May stop halfway with an error; the destructor then frees what was made, as the pointers not
  // yet set are still null.
  std::expected<void, std::string> build() {
    icon_ = gtk_status_icon_new();
    if (!spec_.icon_png.empty()) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      GError* error = nullptr;
      // Closing completes the decoding and can fail as well, for instance on a cut-off image, so
      // both results count.
      const bool read = gdk_pixbuf_loader_write(loader, spec_.icon_png.data(), spec_.icon_png.size(), &error) &&
                        gdk_pixbuf_loader_close(loader, &error);
      if (!read) {
        std::string text = error ? error->message : "unreadable image";
        if (error) g_error_free(error);
        g_object_unref(loader);
        return std::unexpected("tray icon image: " + text);
      }
      // The pixbuf belongs to the loader; the status icon takes a reference of its own, so the
      // loader can go right after.
      gtk_status_icon_set_from_pixbuf(icon_, gdk_pixbuf_loader_get_pixbuf(loader));
      g_object_unref(loader);
    }
    gtk_status_icon_set_name(icon_, spec_.id.c_str());
    gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());

    menu_ = GTK_MENU(gtk_menu_new());
    // Takes a reference for this object, which the destructor gives back after destroying the
    // menu.
    g_object_ref_sink(menu_);
    for (const TrayMenuItem& item : spec_.menu) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      // The widget owns this copy of the id and frees it by g_free when it goes. The `+` below
      // turns the lambda into the plain function pointer that G_CALLBACK can cast.
      g_object_set_data_full(G_OBJECT(widget), "tavro-item-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* widget, gpointer self) {
                         auto* tray = static_cast<StatusIconTray*>(self);
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "tavro-item-id"));
                         if (tray->spec_.on_menu) tray->spec_.on_menu(id ? id : "");
                       }),
                       this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
      gtk_widget_show(widget);
    }

    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIconTray::on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIconTray::on_button), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer self) {
                       static_cast<StatusIconTray*>(self)->popup(icon, button, time);
                     }),
                     this);
    g_signal_connect(icon_, "activate", G_CALLBACK(+[](GtkStatusIcon* icon, gpointer self) {
                       auto* tray = static_cast<StatusIconTray*>(self);
                       // The activate signal carries no button or time, so button 1 and the
                       // current event's time stand for them.
                       if (tray->spec_.menu_on_left_click) tray->popup(icon, 1, gtk_get_current_event_time());
                     }),
                     this);
    gtk_status_icon_set_visible(icon_, TRUE);
    return {};
  }

  ~StatusIconTray() override {
    if (icon_) {
      // Disconnected first, so that hiding and releasing the icon cannot call back into an object
      // being destroyed.
      g_signal_handlers_disconnect_by_data(icon_, this);
      gtk_status_icon_set_visible(icon_, FALSE);
      g_object_unref(icon_);
    }
    if (menu_) {
      gtk_widget_destroy(GTK_WIDGET(menu_));
      g_object_unref(menu_);
    }
  }

  const std::string& id() const override { return spec_.id; }

 private:
  void popup(GtkStatusIcon* icon, guint button, guint time) {
    if (spec_.menu.empty()) return;
    // The position function takes the status icon as its user data, so `icon` has to be passed
    // along with it.
    gtk_menu_popup(menu_, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
  }

  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    auto* tray = static_cast<StatusIconTray*>(self);
    const auto button = button_of(event->button);
    if (!button || !tray->spec_.on_icon) return FALSE;
    TrayIconEvent e;
    e.button = *button;
    // Root coordinates are positions on the screen, not within the icon.
    e.x = event->x_root;
    e.y = event->y_root;
    // GDK sends a double click as an extra event after the second press, so on_icon gets Down, Up,
    // Down, DoubleClick, Up. DoubleClick leaves e.state at its default, and a triple click is not
    // reported.
    switch (event->type) {
      case GDK_BUTTON_PRESS: e.kind = TrayIconEvent::Kind::Click; e.state = TrayButtonState::Down; break;
      case GDK_BUTTON_RELEASE: e.kind = TrayIconEvent::Kind::Click; e.state = TrayButtonState::Up; break;
      case GDK_2BUTTON_PRESS: e.kind = TrayIconEvent::Kind::DoubleClick; break;
      default: return FALSE;
    }
    tray->spec_.on_icon(e);
    return FALSE;  // the menu still opens on the right button
  }

  TraySpec spec_;
  GtkStatusIcon* icon_ = nullptr;
  GtkMenu* menu_ = nullptr;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

std::expected<std::unique_ptr<TrayIcon>, std::string> make_status_icon_tray(TraySpec spec) {
  auto tray = std::make_unique<StatusIconTray>(std::move(spec));
  // build() is apart from the constructor so that it can return an error; on failure the
  // unique_ptr destroys the half-built tray.
  if (auto built = tray->build(); !built) return std::unexpected(built.error());
  return tray;
}

}  // namespace tavro::platform
