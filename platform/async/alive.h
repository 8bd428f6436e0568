#pragma once

#include <concepts>
#include <memory>

namespace pellora::async {

// An owner that can be retired before it is destroyed says so through `bool mounted() const`
// (a controller whose provider has disposed of it): once retired, it counts as gone.
template <class Owner>
concept Retirable = requires(const Owner& owner) {
  { owner.mounted() } -> std::convertible_to<bool>;
};

// The lifetime guard of an asynchronous step that outlives its owner. The step holds the owner
// weakly and, after every wait, asks for it again and stops silently when it is gone:
//
//   const auto self = async::alive(weak);
//   if (!self) co_return;  // gone: stop silently
//
// Gives the owner, kept alive for as long as the result is held, or null when it is gone.
template <class Owner>
std::shared_ptr<Owner> alive(const std::weak_ptr<Owner>& weak) {
  std::shared_ptr<Owner> owner = weak.lock();
  if constexpr (Retirable<Owner>) {
    if (owner && !owner->mounted()) return nullptr;
  }
  return owner;
}

}  // namespace pellora::async
