#pragma once

#include "view/weak_widget.h"

#include <gtk/gtk.h>

namespace pellora::view {

// Names the area of the window in which transient messages would appear. The root view holds
// the key (from the provider graph) and attaches its message area to it; code far from the root
// reaches the area through the key alone. Nothing shows messages yet: this is only the slot.
class MessengerKey {
 public:
  MessengerKey() = default;
  MessengerKey(const MessengerKey&) = delete;
  MessengerKey& operator=(const MessengerKey&) = delete;

  // Attaches area (null detaches). The key does not keep it alive: once the area is finalized
  // the slot is empty again.
  void attach(GtkWidget* area) { area_.reset(area); }
  GtkWidget* area() const { return area_.get(); }

 private:
  WeakWidget area_;
};

}  // namespace pellora::view
