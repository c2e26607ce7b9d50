#pragma once
// Test helper: polls a condition with short sleeps for up to 10 s, so a
// fault fails the test instead of hanging it. Any thread.
#include <chrono>
#include <thread>

template<class Pred>
bool WaitUntil(Pred pred)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
