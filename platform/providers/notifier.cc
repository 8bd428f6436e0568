/*
 * Guards a controller's link to its element: once release has cleared both pointers, ref() throws
 * while assign() silently drops the state.
 */
#include "providers/notifier.h"

#include "providers/detail/element.h"

#include <stdexcept>
#include <utility>

namespace pellora::providers {

Ref& NotifierBase::ref() const {
  if (ref_ == nullptr)
    throw std::logic_error("Notifier::ref() used after the controller was disposed");
  return *ref_;
}

void NotifierBase::assign(detail::Box next) {
  if (element_ != nullptr) element_->assign(std::move(next));
}

}  // namespace pellora::providers
