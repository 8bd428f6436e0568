#pragma once

#include "core/router/router.h"
#include "core/screen_context.h"
#include "root/screen_factories.h"
#include "view/weak_widget.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace pellora {

// Keeps the pages of a view::PageStack in step with the router: one page per matched route,
// outermost at the bottom. On a change the pages of the routes that stay matched are kept (the
// board stays alive beneath the settings page), the others go, and the new routes get fresh
// screens from their factories; every route has one.
//
// Every change of location is also written to the start-up trace ("route: /home").
class RoutedPages {
 public:
  // Shows the router's current location at once and follows it until destroyed.
  RoutedPages(GtkWidget* stack, ScreenContext context, ScreenFactories factories);
  RoutedPages(const RoutedPages&) = delete;
  RoutedPages& operator=(const RoutedPages&) = delete;
  ~RoutedPages();

 private:
  struct Page {
    std::string route;
    GtkWidget* widget;
  };

  void follow();
  void step();
  GtkWidget* build(const std::string& route) const;

  view::WeakWidget stack_;
  ScreenContext context_;
  ScreenFactories factories_;
  // What the stack shows, bottom to top.
  std::vector<Page> shown_;
  std::string tracedLocation_;
  bool following_ = false;
  bool changedMeanwhile_ = false;
};

}  // namespace pellora
