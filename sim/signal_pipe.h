#pragma once

#include <array>

namespace tl7r::sim {

// The self-pipe a signal handler writes one byte into, so the poll loop wakes up for a
// signal without a race between checking a flag and going to sleep. Both ends are
// non-blocking and closed on exec.
std::array<int, 2> OpenSignalPipe();
void CloseSignalPipe(std::array<int, 2>& ends);

// restart: system calls the signal interrupts carry on instead of failing with EINTR.
void InstallSignalHandler(int signalNumber, void (*handler)(int), bool restart);

} // namespace tl7r::sim
