/*
 * Checks how values attached to widgets are found by walking up the GTK widget tree, and how a key
 * refers to a widget without owning it. The widgets are built without a window, and the tests hold
 * their own references to the topmost ones, so each test decides when they die.
 */
#include "view/localization_scope.h"
#include "view/messenger_key.h"

#include "screen_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pellora::view {
namespace {

class ScopeTest : public testing::ScreenTest {};

TEST_F(ScopeTest, AWidgetFindsTheNearestValueAtOrAboveIt) {
  const LocalizationScope<std::string> texts;
  const LocalizationScope<std::string> other;
  GtkWidget* root = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(root), page);
  gtk_container_add(GTK_CONTAINER(page), label);
  GtkWidget* loose = g_object_ref_sink(gtk_label_new(""));

  texts.provide(root, std::make_shared<const std::string>("en"));
  EXPECT_EQ(*texts.of(label), "en");
  EXPECT_EQ(*texts.of(root), "en") << "the providing widget itself";
  EXPECT_EQ(texts.of(loose), nullptr) << "not in the tree";
  EXPECT_EQ(other.of(label), nullptr) << "each scope is its own";

  texts.provide(page, std::make_shared<const std::string>("hu"));
  EXPECT_EQ(*texts.of(label), "hu");
  EXPECT_EQ(*texts.of(root), "en");
  // Providing null takes the page's own value away, so the lookup from the label goes on up to the
  // root's "en" again.
  texts.provide(page, nullptr);
  EXPECT_EQ(*texts.of(label), "en");

  // The widget holds the value for as long as it lives.
  std::weak_ptr<const std::string> held = texts.of(root);
  // Destroying the root takes its children down too; the unref after it drops the test's own
  // reference, and the stored string must go with the widget.
  gtk_widget_destroy(root);
  g_object_unref(root);
  EXPECT_TRUE(held.expired());
  g_object_unref(loose);
}

TEST_F(ScopeTest, TheMessengerKeyNamesTheAttachedAreaWhileItLives) {
  GtkWidget* area = g_object_ref_sink(gtk_overlay_new());
  auto key = std::make_unique<MessengerKey>();
  EXPECT_EQ(key->area(), nullptr);
  key->attach(area);
  EXPECT_EQ(key->area(), area);
  // This was the last reference, so the area is finalized here and the key must read null instead
  // of a dangling pointer.
  g_object_unref(area);
  EXPECT_EQ(key->area(), nullptr) << "the key does not keep the area";

  GtkWidget* next = g_object_ref_sink(gtk_overlay_new());
  key->attach(next);
  key.reset();
  g_object_unref(next);  // no key left to tell
}

}  // namespace
}  // namespace pellora::view
