/*
 * Answers a test's questions about a GTK widget tree: which widget matches, which texts show, and
 * what colours and font weight the styles give. The downward searches pass a predicate through
 * findWidget to view::findDescendant, so they share one walking order. Two walks stand apart: the
 * ancestor search climbs parent links, and the collection of shown texts recurses by itself, since
 * it must skip whole unmapped branches.
 */
#include "widget_queries.h"

#include "view/find_descendant.h"

#include <cmath>

namespace pellora::testing {
namespace {

// Scales each channel from 0..1 to 0..255 and packs them with alpha in the top byte. An opaque
// colour with red 1, green 0.5 and blue 0 gives 255, 255, lround(127.5) = 128 and 0, so
// 0xFFFF8000.
std::uint32_t argbOf(const GdkRGBA& color) {
  const auto channel = [](double value) {
    return static_cast<std::uint32_t>(std::lround(value * 255));
  };
  return channel(color.alpha) << 24 | channel(color.red) << 16 | channel(color.green) << 8 |
         channel(color.blue);
}

bool hasStyleClass(GtkWidget* widget, const std::string& styleClass) {
  return gtk_style_context_has_class(gtk_widget_get_style_context(widget), styleClass.c_str());
}

// A widget that is not mapped hides everything below it.
void addShownLabelTexts(GtkWidget* widget, std::multiset<std::string>& texts) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_LABEL(widget)) texts.insert(gtk_label_get_text(GTK_LABEL(widget)));
  if (!GTK_IS_CONTAINER(widget)) return;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer out) {
        addShownLabelTexts(child, *static_cast<std::multiset<std::string>*>(out));
      },
      &texts);
}

}  // namespace

void forEachWidget(GtkWidget* root, const std::function<void(GtkWidget*)>& visit) {
  findWidget(root, [&](GtkWidget* widget) {
    visit(widget);
    // Rejecting each widget keeps the search from stopping before the whole tree is visited.
    return false;
  });
}

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  return view::findDescendant(root, match);
}

GtkWidget* findByName(GtkWidget* root, const std::string& name) {
  // A widget that was given no name reports its type name here, so "GtkBox" can match an unnamed
  // box.
  return findWidget(root, [&](GtkWidget* widget) { return name == gtk_widget_get_name(widget); });
}

GtkWidget* findByType(GtkWidget* root, GType type) {
  return findWidget(root,
                    [type](GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, type); });
}

std::vector<GtkWidget*> findAllByType(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> found;
  forEachWidget(root, [&](GtkWidget* widget) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) found.push_back(widget);
  });
  return found;
}

GtkWidget* findByStyleClass(GtkWidget* root, const std::string& styleClass) {
  return findWidget(root, [&](GtkWidget* widget) { return hasStyleClass(widget, styleClass); });
}

GtkWidget* findAncestorByStyleClass(GtkWidget* widget, const std::string& styleClass) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    if (hasStyleClass(widget, styleClass)) return widget;
  }
  return nullptr;
}

GtkWidget* findLabel(GtkWidget* root, const std::string& text) {
  return findWidget(root, [&](GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget));
  });
}

GtkWidget* findButtonLabelled(GtkWidget* root, const std::string& label) {
  return findWidget(root, [&](GtkWidget* widget) {
    // The label is null for a button built around some other child, and comparing a string with
    // null is undefined, hence the test below.
    const char* text = GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget)) : nullptr;
    return text && label == text;
  });
}

GtkWidget* findButtonNamed(GtkWidget* root, const std::string& name) {
  return findWidget(root, [&](GtkWidget* widget) {
    return GTK_IS_BUTTON(widget) && name == atk_object_get_name(gtk_widget_get_accessible(widget));
  });
}

std::string labelText(GtkWidget* root, const std::string& name) {
  GtkWidget* label = findByName(root, name);
  // The fallback covers both a missing widget and a first match that is not a label; later widgets
  // of the same name are not tried.
  return label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "<no label>";
}

std::multiset<std::string> shownLabelTexts(GtkWidget* root) {
  std::multiset<std::string> texts;
  addShownLabelTexts(root, texts);
  return texts;
}

std::uint32_t cssColorOf(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA color;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &color);
  return argbOf(color);
}

std::uint32_t cssBackgroundOf(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA* color = nullptr;
  // For a boxed property GTK allocates a copy that the caller owns, so it is freed once its
  // channels are packed. The final null ends the property list.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &color,
                        nullptr);
  const std::uint32_t argb = argbOf(*color);
  gdk_rgba_free(color);
  return argb;
}

int cssFontWeightOf(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  int weight = 0;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "font-weight", &weight, nullptr);
  return weight;
}

}  // namespace pellora::testing
