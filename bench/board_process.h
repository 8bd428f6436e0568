#pragma once

#include "devserver_process.h"
#include "program_process.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace pellora::bench {

// What the benchmarks that run the installed board as a process share.

// Says why on stderr, with the program's own error output, and ends the benchmark.
[[noreturn]] void fail(const std::string& why, testing::ProgramProcess* program = nullptr);

// Runs the main loop for `duration` of real time.
void waitReal(std::chrono::milliseconds duration);

// A call to the development server's control API that must succeed.
void postOrThrow(testing::DevServerProcess& server, const std::string& path,
                 const std::string& body);

// How many numbers the first list of a board trace line holds:
// "board: preparing=[1,2] ready=[3] overlay=none" holds 2.
std::size_t numbersIn(const std::string& boardLine);

// Once the board has connected, orders 200 numbers and waits until it shows them, entered and
// settled.
void showTwoHundredNumbers(testing::DevServerProcess& server, testing::ProgramProcess& board);

}  // namespace pellora::bench
