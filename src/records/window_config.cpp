/*
 * Maps JSON onto a `WindowConfig` through a compile-time table that pairs each key with the member
 * it fills. `read_window_config` hands its value to the generic `json::read_as`, which works from
 * this specialisation: the struct name for its messages, the keys, and whether a field may be
 * absent.
 */
#include "records/window_config.h"

#include "json/codec.h"

namespace tavro::json {

template <>
struct RecordSchema<records::WindowConfig> {
  using R = records::WindowConfig;
  static constexpr std::string_view name = "WindowConfig";
  // The order is part of the accepted format, because an array fills the fields by position: in
  // `["l","t","u",640]` the 640 goes to `width`. A field inserted in the middle shifts the meaning
  // of the elements after it.
  static constexpr auto fields = std::tuple{
      required_field("label", &R::label),
      required_field("title", &R::title),
      required_field("url", &R::url),
      defaulted_field("width", &R::width),
      defaulted_field("height", &R::height),
      defaulted_field("position_x", &R::position_x),
      defaulted_field("position_y", &R::position_y),
      defaulted_field("min_width", &R::min_width),
      defaulted_field("min_height", &R::min_height),
      defaulted_field("resizable", &R::resizable),
      defaulted_field("center", &R::center),
      defaulted_field("decorations", &R::decorations),
      defaulted_field("visible", &R::visible),
      defaulted_field("always_on_top", &R::always_on_top),
      defaulted_field("desktop_shell", &R::desktop_shell),
      defaulted_field("skip_taskbar", &R::skip_taskbar),
      defaulted_field("transparent", &R::transparent),
      defaulted_field("no_activate", &R::no_activate),
      defaulted_field("tool_window", &R::tool_window),
      defaulted_field("owner_label", &R::owner_label),
  };
};

}  // namespace tavro::json

namespace tavro::records {

std::expected<WindowConfig, std::string> read_window_config(const json::Value& value) {
  return json::read_as<WindowConfig>(value);
}

}  // namespace tavro::records
