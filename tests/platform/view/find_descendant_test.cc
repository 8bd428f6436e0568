#include "view/find_descendant.h"

#include "screen_test.h"

#include <gtest/gtest.h>

namespace pellora::view {
namespace {

class FindDescendantTest : public testing::ScreenTest {};

// Every search of the program and of the tests walks the tree this way: which widget a search
// gets depends on the order and on whether GTK's internal children are in it.
TEST_F(FindDescendantTest, AsksRootFirstThenGoesDepthFirstInternalChildrenIncluded) {
  GtkWidget* root = GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)));
  GtkWidget* first = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* deep = gtk_label_new("deep");
  gtk_container_add(GTK_CONTAINER(first), deep);
  gtk_container_add(GTK_CONTAINER(root), first);
  gtk_container_add(GTK_CONTAINER(root), gtk_label_new("later"));
  gtk_container_add(GTK_CONTAINER(root), gtk_scrolled_window_new(nullptr, nullptr));
  const auto isLabel = [](GtkWidget* widget) { return GTK_IS_LABEL(widget); };

  EXPECT_EQ(findDescendant(root, [](GtkWidget* widget) { return GTK_IS_BOX(widget); }), root);
  EXPECT_EQ(findDescendant(root, isLabel), deep) << "below the first child before the second";
  EXPECT_NE(findDescendant(root, [](GtkWidget* widget) { return GTK_IS_SCROLLBAR(widget); }),
            nullptr)
      << "a scrolled window's scrollbars are internal children";
  EXPECT_EQ(findDescendant(root, [](GtkWidget* widget) { return GTK_IS_BUTTON(widget); }), nullptr);
  EXPECT_EQ(findDescendant(nullptr, isLabel), nullptr);

  gtk_widget_destroy(root);
  g_object_unref(root);
}

}  // namespace
}  // namespace pellora::view
