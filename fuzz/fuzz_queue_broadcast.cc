// Decodes arbitrary JSON text as a queue broadcast, as the board does with every MESSAGE body.
// Text that is not JSON is rejected before the decoder, as in the data source.
#include "features/queue_display/domain/queue_broadcast.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace {

template <typename Json>
void decode(std::string_view text) {
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return;
  pellora::QueueBroadcast broadcast;
  try {
    broadcast = pellora::QueueBroadcast::fromJson(json);
  } catch (const pellora::QueueBroadcastFormatError&) {
    return;
  }
  // A decoded broadcast survives its own encoding unchanged.
  if (pellora::QueueBroadcast::fromJson(broadcast.toJson()) != broadcast) __builtin_trap();
  (void)broadcast.toString();
  (void)std::hash<pellora::QueueBroadcast>{}(broadcast);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  decode<nlohmann::json>(text);
  decode<nlohmann::ordered_json>(text);
  return 0;
}
