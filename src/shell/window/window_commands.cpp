/*
 * Connects the page's window commands to the shell. The visibility commands act through a copied
 * app handle, while the hit rect and click-through commands share one switch, the caller's or a
 * polled one made here. Handlers check their arguments first and return on the first bad one,
 * before anything changes.
 */
#include "shell/window/window_commands.h"

#include "shell/window/cursor_poller.h"
#include "shell/window/placement.h"

namespace kestrel::shell {
namespace {

Result<Json> done(const Result<void>& outcome) {
  if (!outcome) return fail(outcome.error());
  return Json(nullptr);
}

}  // namespace

void register_window_commands(CommandTable& table, const AppHandle& app,
                              ClickThroughState& clickThrough, ClickThroughSwitch* clickSwitch) {
  // Stays null when the caller brings a switch, which must then outlive the handlers, as
  // `clickThrough` must in either case. Otherwise the two handlers that use the raw pointer also
  // capture this one, which keeps the polled switch alive after this function returns.
  std::shared_ptr<ClickThroughSwitch> polled;
  if (!clickSwitch) {
    polled = std::make_shared<PolledClickThrough>(app, clickThrough);
    clickSwitch = polled.get();
  }

  table.add("set_overlay_visible", [app](const CommandArgs& args) -> Result<Json> {
    auto visible = args.boolean("visible");
    if (!visible) return fail(visible.error());
    return done(set_overlay_visible(app, visible.value()));
  });

  table.add("toggle_overlay_visible", [app](const CommandArgs&) -> Result<Json> {
    return done(toggle_overlay_visible(app));
  });

  table.add("set_hit_rect",
            [&clickThrough, clickSwitch, polled](const CommandArgs& args) -> Result<Json> {
              auto x = args.number("x");
              if (!x) return fail(x.error());
              auto y = args.number("y");
              if (!y) return fail(y.error());
              auto width = args.number("width");
              if (!width) return fail(width.error());
              auto height = args.number("height");
              if (!height) return fail(height.error());
              // The outcome is held back so that the switch hears of the change before a refusal
              // is returned.
              auto stored =
                  set_hit_rect(clickThrough, {x.value(), y.value(), width.value(), height.value()});
              // A refused rectangle changed the store too: the full window again.
              clickSwitch->hitRectChanged();
              return done(stored);
            });

  // Acts on the window whose page sent it; the overlay is the only window with a page.
  table.add("set_click_through", [clickSwitch, polled](const CommandArgs& args) -> Result<Json> {
    auto enabled = args.boolean("enabled");
    if (!enabled) return fail(enabled.error());
    return done(clickSwitch->force(enabled.value()));
  });
}

}  // namespace kestrel::shell
