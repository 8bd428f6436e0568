#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellora::devserver {

// The kitchen's orders: numbers being prepared and numbers ready for collection, each list in
// the order the numbers arrived in it. An order goes preparing -> ready -> collected (gone).
class OrderQueue {
 public:
  enum class Outcome {
    done,
    duplicate,    // the number is already in the queue
    unknown,      // the number is not in the queue
    wrongColumn,  // ready: not preparing; collect: not ready
  };
  // Called after every change, with the number that has just become ready, if any.
  using ChangeListener = std::function<void(std::optional<std::int64_t> newlyReady)>;

  void setListener(ChangeListener listener) { listener_ = std::move(listener); }

  Outcome add(std::int64_t number);
  Outcome markReady(std::int64_t number);
  Outcome collect(std::int64_t number);

  // Replaces the whole queue (a restart) without telling the listener; the caller makes sure no
  // number is in it twice.
  void restore(std::vector<std::int64_t> preparing, std::vector<std::int64_t> ready);

  const std::vector<std::int64_t>& preparing() const { return preparing_; }
  const std::vector<std::int64_t>& ready() const { return ready_; }
  bool contains(std::int64_t number) const;

  // The full snapshot as the queue service broadcasts it:
  // {"preparing":[...],"ready":[...],"newlyReadyNumber":N or null}.
  std::string snapshot(std::optional<std::int64_t> newlyReady = std::nullopt) const;

 private:
  void changed(std::optional<std::int64_t> newlyReady);

  std::vector<std::int64_t> preparing_;
  std::vector<std::int64_t> ready_;
  ChangeListener listener_;
};

}  // namespace pellora::devserver
