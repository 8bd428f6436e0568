#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace pellora::view {

namespace detail {
// A quark no other scope uses.
GQuark newScopeQuark();
void provideScope(GtkWidget* widget, GQuark quark, std::shared_ptr<const void> value);
std::shared_ptr<const void> nearestScope(GtkWidget* widget, GQuark quark);
}  // namespace detail

// A value that a widget provides to itself and everything inside it, such as the localizations
// of the active locale: the root view provides them, and a screen asks for "the nearest one
// above me" (AppLocalizations.of(widget) is of() on the app's scope). Each LocalizationScope
// object is its own scope; declare one per kind of value.
template <class T>
class LocalizationScope {
 public:
  LocalizationScope() : quark_(detail::newScopeQuark()) {}
  LocalizationScope(const LocalizationScope&) = delete;
  LocalizationScope& operator=(const LocalizationScope&) = delete;

  // Provides value at widget, replacing what widget provided before; null takes it back. The
  // widget holds the value until then or until it is finalized.
  void provide(GtkWidget* widget, std::shared_ptr<const T> value) const {
    detail::provideScope(widget, quark_, std::move(value));
  }

  // The value provided by widget itself or by the nearest of its ancestors; null when none
  // provides one (for example a widget not yet added to the window).
  std::shared_ptr<const T> of(GtkWidget* widget) const {
    return std::static_pointer_cast<const T>(detail::nearestScope(widget, quark_));
  }

 private:
  GQuark quark_;
};

}  // namespace pellora::view
