// The desktop's reduced-motion preference as GSettings reports it, against GLib's in-memory
// settings backend instead of the user's real desktop configuration.
#include "panel/platform/reduced_motion.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrel::panel {
namespace {

TEST(ReducedMotion, FollowsTheDesktopsAnimationSwitch) {
  // Before GLib picks a backend: keep the real dconf database out of the test.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
             : nullptr;
  if (!schema) GTEST_SKIP() << "GNOME's desktop schemas are not installed";
  g_settings_schema_unref(schema);

  EXPECT_FALSE(systemPrefersReducedMotion()) << "animations are on by default";

  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  ASSERT_TRUE(g_settings_set_boolean(settings, "enable-animations", FALSE));
  EXPECT_TRUE(systemPrefersReducedMotion());
  ASSERT_TRUE(g_settings_set_boolean(settings, "enable-animations", TRUE));
  EXPECT_FALSE(systemPrefersReducedMotion());
  g_object_unref(settings);
}

}  // namespace
}  // namespace kestrel::panel
