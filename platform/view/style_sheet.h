#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace pellora::view {

// Every style sheet of the program goes onto the screen through this file, at a priority its
// caller names. Between sheets the higher priority wins whatever the selectors; at equal priority
// the sheet added later wins.

// A sheet that stays as long as the screen does, put on once: later calls with the same `name`
// change nothing. For fixed rules (a screen's own), which name the theme's colours (@primary) and
// so follow a theme change and its transitions by themselves.
void installStyleSheet(GdkScreen* screen, const char* name, std::string_view css, guint priority);

// One sheet on a screen that is replaced in one step. A theme change loads the whole new sheet
// once and lets the CSS transitions of the sheet animate the change: regenerating CSS on every
// frame of a change costs far more than that.
class StyleSheet {
 public:
  StyleSheet(GdkScreen* screen, guint priority);
  StyleSheet(const StyleSheet&) = delete;
  StyleSheet& operator=(const StyleSheet&) = delete;
  // Takes the sheet off the screen.
  ~StyleSheet();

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
