#include "shell/gtk/page_call.h"

#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

void call_page_function(void* view, std::string_view body, std::span<const PageArgument> arguments) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  for (const PageArgument& a : arguments) {
    const std::string name(a.name);
    GVariant* value = std::holds_alternative<std::uint32_t>(a.value)
                          ? g_variant_new_uint32(std::get<std::uint32_t>(a.value))
                          : g_variant_new_take_string(g_strndup(std::get<std::string_view>(a.value).data(),
                                                                std::get<std::string_view>(a.value).size()));
    g_variant_builder_add(&args, "{sv}", name.c_str(), value);
  }
  // WebKit reads the arguments during the call and neither sinks nor keeps
  // the floating reference it is given, so the variant is held here and let
  // go after the call: handed over floating, every event's payload stayed
  // in memory for the life of the process.
  GVariant* held = g_variant_ref_sink(g_variant_builder_end(&args));
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), text.c_str(), static_cast<gssize>(text.size()),
                                                 held, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(held);
}

}  // namespace shell::gtk
