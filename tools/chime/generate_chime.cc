// Writes the board's chime for a newly ready number: two bell-like tones a fourth apart (E5, then
// A5 over its tail), 16-bit mono PCM at 48 kHz in a WAV file. Synthesised here at build time, so
// the program ships no sound made elsewhere.
//
//   pellora_chime_generator OUT.wav

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kLength = 0.65;  // seconds; the voice waits this long after the chime starts
constexpr double kSecondAt = 0.18;
constexpr double kPeak = 0.5;  // -6 dBFS: clearly heard, never harsh

// One struck tone: a fast attack, then each partial dies away exponentially, the higher ones
// sooner, as a small bell does.
double tone(double frequency, double t) {
  if (t < 0) return 0;
  const double attack = std::min(1.0, t / 0.004);
  const double partials[][3] = {{1.0, 1.0, 0.20}, {2.0, 0.35, 0.11}, {3.0, 0.12, 0.06}};
  double value = 0;
  for (const auto& [multiple, amplitude, decay] : partials) {
    value += amplitude * std::exp(-t / decay) *
             std::sin(2 * std::numbers::pi * frequency * multiple * t);
  }
  return attack * value;
}

void put16(std::ofstream& out, std::uint16_t v) {
  const char bytes[] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.write(bytes, 2);
}
void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
    return 2;
  }
  const auto frames = static_cast<std::size_t>(kLength * kRate);
  std::vector<double> samples(frames);
  double loudest = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The last 20 ms fade out, so the file never ends on a click.
    const double tail = std::min(1.0, (kLength - t) / 0.02);
    samples[i] = tail * (tone(659.25, t) + 0.9 * tone(880.0, t - kSecondAt));
    loudest = std::max(loudest, std::abs(samples[i]));
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  const auto dataBytes = static_cast<std::uint32_t>(frames * 2);
  out.write("RIFF", 4);
  put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  for (const double sample : samples) {
    const double scaled = sample / loudest * kPeak * 32767.0;
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(scaled))));
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
