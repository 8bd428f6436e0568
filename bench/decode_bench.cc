// How fast queue messages are read: STOMP frames through the streaming parser, broadcast bodies
// through the JSON parser and QueueBroadcast::fromJson, and both together as a message takes
// them on its way from the socket to the board.
#include "features/queue_display/domain/queue_broadcast.h"
#include "stomp/stomp_frame_parser.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace pellora {
namespace {

// A broadcast as the queue service sends it, with `count` numbers split over both columns.
std::string broadcastBody(int count) {
  nlohmann::ordered_json body;
  body["preparing"] = nlohmann::ordered_json::array();
  body["ready"] = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) body[i % 2 == 0 ? "preparing" : "ready"].push_back(100 + i);
  body["newlyReadyNumber"] = 101;
  return body.dump();
}

// One MESSAGE frame as it comes over the socket, with the headers a real broker adds.
std::string messageFrame(const std::string& body, int id) {
  return "MESSAGE\ndestination:/topic/restaurants/1004/queue-numbers\n"
         "content-type:application/json\nsubscription:sub-0\nmessage-id:m-" +
         std::to_string(id) + "\ncontent-length:" + std::to_string(body.size()) + "\n\n" + body +
         '\0' + '\n';
}

void StompFramesOneMessageEach(benchmark::State& state) {
  const std::string frame = messageFrame(broadcastBody(static_cast<int>(state.range(0))), 1);
  stomp::StompFrameParser parser;
  parser.setHeaderEscaping(true);
  for (auto _ : state) {
    parser.feed(frame);
    while (auto event = parser.next()) benchmark::DoNotOptimize(event->frame.body);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(StompFramesOneMessageEach)->Arg(20)->Arg(200);

// A frame cut into 64-byte pieces: the parser must not rescan what it has already seen.
void StompFramesInPieces(benchmark::State& state) {
  const std::string frame = messageFrame(broadcastBody(static_cast<int>(state.range(0))), 1);
  stomp::StompFrameParser parser;
  parser.setHeaderEscaping(true);
  for (auto _ : state) {
    for (std::size_t at = 0; at < frame.size(); at += 64) {
      parser.feed(std::string_view(frame).substr(at, 64));
      while (auto event = parser.next()) benchmark::DoNotOptimize(event->frame.body);
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(StompFramesInPieces)->Arg(20)->Arg(200);

void BroadcastsFromJsonText(benchmark::State& state) {
  const std::string body = broadcastBody(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(QueueBroadcast::fromJson(nlohmann::json::parse(body)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BroadcastsFromJsonText)->Arg(20)->Arg(200)->Arg(2000);

void MessagesFromSocketBytesToBroadcasts(benchmark::State& state) {
  const std::string frame = messageFrame(broadcastBody(static_cast<int>(state.range(0))), 1);
  stomp::StompFrameParser parser;
  parser.setHeaderEscaping(true);
  for (auto _ : state) {
    parser.feed(frame);
    while (auto event = parser.next()) {
      if (auto text = event->frame.textBody()) {
        benchmark::DoNotOptimize(QueueBroadcast::fromJson(nlohmann::json::parse(*text)));
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MessagesFromSocketBytesToBroadcasts)->Arg(20)->Arg(200);

}  // namespace
}  // namespace pellora

BENCHMARK_MAIN();
