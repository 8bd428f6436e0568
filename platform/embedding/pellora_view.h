#pragma once

#include "embedding/pellora_plugin_registry.h"
#include "embedding/pellora_project.h"

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define PELLORA_TYPE_VIEW (pellora_view_get_type())
G_DECLARE_FINAL_TYPE(PelloraView, pellora_view, PELLORA, VIEW, GtkEventBox)

// The rendering view: once realized, it loads the project's application library and, from the
// main loop, runs its entry with the project's entry arguments; it shows the root widget that the
// entry hands over. It is also the plugin registry whose plugins the library finds, so plugins
// registered right after realizing are there before the entry runs.
//
// Signal "first-frame" (no arguments): emitted once, when the root widget has drawn its first
// frame. That frame is drawn offscreen, so a window can stay hidden until it has something to
// show.
PelloraView* pellora_view_new(PelloraProject* project);

void pellora_view_set_background_color(PelloraView* self, const GdkRGBA* color);

G_END_DECLS
