#include "kitchen_simulator.h"

#include "random_text.h"

#include <algorithm>
#include <cstring>

namespace pellora::devserver {

namespace {

// A kitchen that keeps a few orders on the go and a ready column that does not overflow.
constexpr std::size_t kFewestPreparing = 2;
constexpr std::size_t kMostReady = 5;
// New orders come less often the more are being prepared: none at all from this many on.
constexpr std::size_t kBusyKitchen = 7;

std::uint32_t seed() {
  const std::string bytes = randomBytes(sizeof(std::uint32_t));
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace

KitchenSimulator::KitchenSimulator(OrderQueue& orders, std::chrono::seconds period)
    : orders_(orders), period_(period), random_(seed()) {}

void KitchenSimulator::start() {
  timer_ = async::PeriodicTimer::every(period_, [this] { step(); });
}

void KitchenSimulator::step() {
  const auto& preparing = orders_.preparing();
  const auto& ready = orders_.ready();
  if (preparing.size() < kFewestPreparing) return addOrder();
  if (ready.size() >= kMostReady) {
    orders_.collect(ready.front());
    return;
  }
  // Out of ten: new orders from 5 (two preparing) down to 0 (a busy kitchen), collections 2,
  // and the rest orders becoming ready.
  const auto roll = random_() % 10;
  const auto newOrders = preparing.size() < kBusyKitchen ? kBusyKitchen - preparing.size() : 0;
  if (roll < newOrders) return addOrder();
  if (roll >= 8 && !ready.empty()) {
    orders_.collect(ready.front());
    return;
  }
  // Orders are not finished strictly in turn: one of the three oldest.
  const auto pick = random_() % std::min<std::size_t>(3, preparing.size());
  orders_.markReady(preparing[pick]);
}

void KitchenSimulator::addOrder() {
  // Skips numbers the control API has put in the queue meanwhile.
  while (orders_.contains(nextNumber_)) {
    nextNumber_ = nextNumber_ == kLastNumber ? kFirstNumber : nextNumber_ + 1;
  }
  const std::int64_t number = nextNumber_;
  nextNumber_ = nextNumber_ == kLastNumber ? kFirstNumber : nextNumber_ + 1;
  orders_.add(number);
}

}  // namespace pellora::devserver
