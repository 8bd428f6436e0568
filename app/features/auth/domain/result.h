#pragma once

#include "features/auth/domain/auth_failure.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace pellora {

// The success value of an operation that returns nothing.
struct Unit {
  bool operator==(const Unit&) const = default;
};

// What a sign-in repository operation completes with: either a failure or a success value.
// Repositories never throw; callers take the value apart with fold.
template <typename T>
class Result {
 public:
  using FailurePtr = std::shared_ptr<const AuthFailure>;

  static Result failure(FailurePtr failure) {
    return Result(std::in_place_index<0>, std::move(failure));
  }
  static Result success(T value) { return Result(std::in_place_index<1>, std::move(value)); }

  bool isFailure() const { return value_.index() == 0; }
  bool isSuccess() const { return value_.index() == 1; }

  // Runs exactly one handler, onFailure(const FailurePtr&) or onSuccess(const T&), and returns
  // what it returns.
  template <typename OnFailure, typename OnSuccess>
  auto fold(OnFailure&& onFailure, OnSuccess&& onSuccess) const
      -> std::common_type_t<std::invoke_result_t<OnFailure, const FailurePtr&>,
                            std::invoke_result_t<OnSuccess, const T&>> {
    if (isFailure()) {
      return std::invoke(std::forward<OnFailure>(onFailure), std::get<0>(value_));
    }
    return std::invoke(std::forward<OnSuccess>(onSuccess), std::get<1>(value_));
  }

 private:
  template <std::size_t I, typename V>
  Result(std::in_place_index_t<I> side, V&& value) : value_(side, std::forward<V>(value)) {}

  // Indexed rather than by type, so a T that converts to a failure pointer stays unambiguous.
  std::variant<FailurePtr, T> value_;
};

}  // namespace pellora
