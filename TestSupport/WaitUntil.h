#pragma once
// Polls a condition until it holds, for up to the limit (10 s unless given),
// so a fault fails the test instead of hanging it: false when time ran out.
// Spins briefly first (a condition that needs the caller, such as running
// queued jobs, stays fast), then polls with short sleeps. For waiting on a
// result, never for ordering threads. Any thread.
#include <chrono>
#include <thread>

template<class Condition>
bool WaitUntil(Condition condition, int limitSeconds = 10)
{
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::seconds(limitSeconds);
    while (!condition())
    {
        auto now = std::chrono::steady_clock::now();
        if (now > deadline)
            return false;
        if (now - start < std::chrono::milliseconds(5))
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
