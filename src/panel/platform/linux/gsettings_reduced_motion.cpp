// Linux: the desktop's "reduce animation" switch is GNOME's
// org.gnome.desktop.interface enable-animations, the setting GTK applications follow too.
// Kept apart from Qt headers: GLib's object headers clash with Qt's keyword macros.
#include <gio/gio.h>

#include <memory>

#include "panel/platform/reduced_motion.h"

namespace kestrel::panel {
namespace {

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
struct ObjectUnref {
  void operator()(GSettings* settings) const { g_object_unref(settings); }
};

}  // namespace

bool systemPrefersReducedMotion() {
  constexpr const char* kSchema = "org.gnome.desktop.interface";
  constexpr const char* kKey = "enable-animations";
  // g_settings_new aborts on an unknown schema, so look it up first: desktops without
  // GNOME's schemas simply have no such preference.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not owned
  if (!source) return false;
  std::unique_ptr<GSettingsSchema, SchemaUnref> schema(
      g_settings_schema_source_lookup(source, kSchema, TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), kKey)) return false;
  std::unique_ptr<GSettings, ObjectUnref> settings(g_settings_new(kSchema));
  return !g_settings_get_boolean(settings.get(), kKey);
}

}  // namespace kestrel::panel
