#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pellora {

// A reply of the identity provider that is not a JSON object, lacks a required member, or has a
// member of the wrong type or out of range. The message names the member, never its value: the
// values are codes and tokens.
class AuthReplyFormatError : public std::runtime_error {
 public:
  // `member` empty: the reply itself is not a JSON object.
  AuthReplyFormatError(std::string member, std::string_view problem)
      : std::runtime_error(member.empty() ? "identity provider reply " + std::string(problem)
                                          : "identity provider reply member \"" + member + "\" " +
                                                std::string(problem)),
        member_(std::move(member)) {}

  const std::string& member() const { return member_; }

 private:
  std::string member_;
};

}  // namespace pellora
