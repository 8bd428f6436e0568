#pragma once

#include <chrono>
#include <string>

namespace pellora {

// The countdown's remaining time: whole minutes, at least two digits, a colon and the seconds
// within the minute ("09:05", "100:00"). A time already past reads "00:00".
std::string formatRemainingTime(std::chrono::seconds remaining);

}  // namespace pellora
