#pragma once
// The web-request tests' set-up: the module initialised with its queue on a
// test whose thread counts as the main thread, and a run of one request
// that pumps the main thread's work until it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"

class WebRequestModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeWebRequestModule();
        CreateWebRequestJobQueue();
    }
    void TearDown() override
    {
        ShutdownWebRequestModule();
        EXPECT_EQ(GetLiveWebRequestCount(), 0u);
        EXPECT_EQ(GetCurlGlobalCount(), 0);
        Thread::mainThreadId = m_SavedMainThread;
    }

    // Sends the request and pumps until it is done (false after a minute).
    static bool Run(VelkaWebRequest& request)
    {
        WebRequestAsyncOperation* operation = request.Begin();
        if (operation == nullptr)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
        {
            PumpWebRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool done = operation->IsDone();
        // The worker may still wait for its completion on this thread.
        while (request.GetRefCount() > 2 && std::chrono::steady_clock::now() < deadline)
        {
            PumpWebRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        operation->Release();
        return done;
    }

private:
    Thread::ThreadID m_SavedMainThread = 0;
};
