#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pellora::testing {

// Questions a test asks of a widget tree. Every search walks `root` and everything below it the
// way the program's own searches do (view::findDescendant): internal children included
// (gtk_container_forall), depth first in GTK's own order.

// Every widget at or below root, parents before their children.
void forEachWidget(GtkWidget* root, const std::function<void(GtkWidget*)>& visit);
// The first widget at or below root that `match` accepts; null when none does.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match);
// By gtk_widget_set_name.
GtkWidget* findByName(GtkWidget* root, const std::string& name);
// By type, subtypes included: the first one, or all of them in order.
GtkWidget* findByType(GtkWidget* root, GType type);
std::vector<GtkWidget*> findAllByType(GtkWidget* root, GType type);
// By style class.
GtkWidget* findByStyleClass(GtkWidget* root, const std::string& styleClass);
// The nearest widget at or above `widget` with the style class (the widget itself first, as
// gtk_widget_get_ancestor does); null when none has it. The part a found label belongs to.
GtkWidget* findAncestorByStyleClass(GtkWidget* widget, const std::string& styleClass);
// The label that shows exactly `text`.
GtkWidget* findLabel(GtkWidget* root, const std::string& text);
// The button whose own label is `label`, or whose accessible name is `name`.
GtkWidget* findButtonLabelled(GtkWidget* root, const std::string& label);
GtkWidget* findButtonNamed(GtkWidget* root, const std::string& name);

// The text of the label named `name`, or "<no label>".
std::string labelText(GtkWidget* root, const std::string& name);
// The texts of the labels a person can see: those mapped, below mapped parents.
std::multiset<std::string> shownLabelTexts(GtkWidget* root);

// What the style sheets give the widget in its current state: its colour and background colour
// as ARGB (0xAARRGGBB, channels rounded), and its font weight.
std::uint32_t cssColorOf(GtkWidget* widget);
std::uint32_t cssBackgroundOf(GtkWidget* widget);
int cssFontWeightOf(GtkWidget* widget);

}  // namespace pellora::testing
