#pragma once
// Threads of the library that did not end within their owner's wait. They are parked here rather
// than detached: the library lives in a module a host may unload, and a thread still running its
// code then would run unmapped code. The module's unload check asks `JoinFinishedThreads`, which
// joins the parked threads that have finished (after a join none of their code runs any more) and
// answers whether any is left.
#include <future>
#include <thread>

namespace VTRQMX {

// Takes a running thread; `finished` becomes ready when its work is done. When memory runs out
// and the thread cannot be parked, waits for it to end instead.
void ParkThread(std::thread thread, std::future<void> finished);
// Joins every parked thread whose work is done; true when no parked thread is left.
bool JoinFinishedThreads();

}  // namespace VTRQMX
