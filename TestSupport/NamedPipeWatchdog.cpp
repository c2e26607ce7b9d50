#include "TestSupport/NamedPipeWatchdog.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

NamedPipeWatchdog::NamedPipeWatchdog(std::string pipePath, int limitSeconds) : m_Path(std::move(pipePath))
{
    m_Thread = std::thread([this, limitSeconds] { Run(limitSeconds); });
}

NamedPipeWatchdog::~NamedPipeWatchdog() { Finish(); }

bool NamedPipeWatchdog::Finish()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Finished = true;
    }
    m_Done.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
    return m_Fired.load();
}

void NamedPipeWatchdog::Run(int limitSeconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Done.wait_for(lock, std::chrono::seconds(limitSeconds), [this] { return m_Finished; }))
        return;
    m_Fired.store(true);
    // A writer's open without waiting succeeds only once a reader holds the
    // pipe; it is tried until the reader has come and gone.
    while (!m_Done.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_Finished; }))
    {
        const int writer = open(m_Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            close(writer);
    }
}
