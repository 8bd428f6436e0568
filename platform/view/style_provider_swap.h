#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace pellora::view {

// Holds one CSS provider on a screen and replaces it in one step. A theme change loads the whole
// new style sheet once and lets the CSS transitions of the sheet animate the change:
// regenerating CSS on every frame of a change costs far more than that.
class StyleProviderSwap {
 public:
  explicit StyleProviderSwap(GdkScreen* screen,
                             guint priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  StyleProviderSwap(const StyleProviderSwap&) = delete;
  StyleProviderSwap& operator=(const StyleProviderSwap&) = delete;
  // Takes the provider off the screen.
  ~StyleProviderSwap();

  // Puts css in place of the current sheet. The same text as the current sheet changes nothing.
  // A sheet with errors is not used (GTK would drop all of it): the current one stays, and the
  // result is false with error (when given) set to the first problem.
  bool swap(std::string_view css, std::string* error = nullptr);

  GtkCssProvider* provider() const { return provider_; }

 private:
  GdkScreen* screen_;
  guint priority_;
  GtkCssProvider* provider_ = nullptr;
  std::string css_;
};

}  // namespace pellora::view
