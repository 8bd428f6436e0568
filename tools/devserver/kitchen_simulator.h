#pragma once

#include "async/clock.h"
#include "order_queue.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace pellora::devserver {

// Makes the board look alive in demos: every period one thing happens in the kitchen (a new
// order, an order becoming ready, a collected order leaving), through the same OrderQueue the
// control API changes, so every step is broadcast. Runs on the installed clock.
class KitchenSimulator {
 public:
  // The numbers it hands out; after the last it starts again at the first.
  static constexpr std::int64_t kFirstNumber = 101;
  static constexpr std::int64_t kLastNumber = 999;

  KitchenSimulator(OrderQueue& orders, std::chrono::seconds period);
  KitchenSimulator(const KitchenSimulator&) = delete;
  KitchenSimulator& operator=(const KitchenSimulator&) = delete;

  void start();

  // One kitchen event.
  void step();

 private:
  void addOrder();

  OrderQueue& orders_;
  std::chrono::seconds period_;
  async::PeriodicTimer timer_;
  std::int64_t nextNumber_ = kFirstNumber;
  std::minstd_rand random_;
};

}  // namespace pellora::devserver
