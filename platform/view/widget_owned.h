#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace pellora::view {

// Gives `widget` an object to own, under `key`: the object is freed when the widget is destroyed
// (its "destroy" signal, not its last reference), and with it whatever the object holds (provider
// subscriptions, timers). A screen object and its root widget are tied this way. The object is
// held by a shared_ptr, so a step that may outlive the widget can watch it through a weak_ptr.
// Returns the widget.
template <class T>
GtkWidget* giveToWidget(GtkWidget* widget, const char* key, std::shared_ptr<T> object) {
  g_object_set_data_full(G_OBJECT(widget), key, new std::shared_ptr<T>(std::move(object)),
                         [](gpointer held) { delete static_cast<std::shared_ptr<T>*>(held); });
  // Dropping the data runs the deleter above.
  g_signal_connect_data(widget, "destroy", G_CALLBACK(+[](GtkWidget* destroyed, gpointer name) {
                          g_object_set_data(G_OBJECT(destroyed), static_cast<const char*>(name),
                                            nullptr);
                        }),
                        const_cast<char*>(key), nullptr, GConnectFlags(0));
  return widget;
}

// The object `widget` owns under `key`; null before giveToWidget and once the widget is
// destroyed.
template <class T>
T* ownedBy(GtkWidget* widget, const char* key) {
  auto* held = static_cast<std::shared_ptr<T>*>(g_object_get_data(G_OBJECT(widget), key));
  return held ? held->get() : nullptr;
}

}  // namespace pellora::view
