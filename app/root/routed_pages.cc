#include "root/routed_pages.h"

#include "embedding/trace.h"
#include "view/page_stack.h"

#include <stdexcept>
#include <utility>

namespace pellora {

RoutedPages::RoutedPages(GtkWidget* stack, ScreenContext context, ScreenFactories factories)
    : stack_(stack), context_(std::move(context)), factories_(std::move(factories)) {
  context_.router->setChangeListener(
      [this](const std::vector<std::string>&, const std::vector<std::string>&) { follow(); });
  follow();
}

RoutedPages::~RoutedPages() {
  context_.router->setChangeListener({});
}

void RoutedPages::follow() {
  // A screen may navigate while it is being built; that change is taken once this one is placed.
  if (following_) {
    changedMeanwhile_ = true;
    return;
  }
  following_ = true;
  do {
    changedMeanwhile_ = false;
    step();
  } while (changedMeanwhile_);
  following_ = false;
}

void RoutedPages::step() {
  GtkWidget* stack = stack_.get();
  if (!stack) return;
  if (context_.router->location() != tracedLocation_) {
    tracedLocation_ = context_.router->location();
    embedding::trace("route: " + tracedLocation_);
  }
  const std::vector<std::string> next = context_.router->matchedRoutes();
  std::size_t kept = 0;
  while (kept < shown_.size() && kept < next.size() && shown_[kept].route == next[kept]) ++kept;
  const std::size_t dropped = shown_.size() - kept;
  if (dropped == 0 && kept == next.size()) return;

  std::vector<Page> added;
  for (std::size_t i = kept; i < next.size(); ++i) added.push_back({next[i], build(next[i])});
  shown_.resize(kept);
  shown_.insert(shown_.end(), added.begin(), added.end());

  if (added.empty() && kept > 0) {
    for (std::size_t i = 0; i < dropped; ++i) view::PageStack::pop(stack);
  } else if (dropped == 0) {
    for (const Page& page : added) view::PageStack::push(stack, page.widget);
  } else {
    // Nothing or only part of the stack stays (a redirect such as a sign-out): one transition.
    std::vector<GtkWidget*> pages;
    for (const Page& page : shown_) pages.push_back(page.widget);
    view::PageStack::replaceAll(stack, pages);
  }
}

GtkWidget* RoutedPages::build(const std::string& route) const {
  const auto factory = factories_.find(route);
  // Every route of the table has its screen (screen_factories.cc); a test that leaves one out
  // hears of it here.
  if (factory == factories_.end() || !factory->second) {
    throw std::logic_error("no screen for the route \"" + route + "\"");
  }
  return factory->second(context_);
}

}  // namespace pellora
