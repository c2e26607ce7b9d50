#pragma once
// Guards a read of a path where a test put a named pipe: should the reader
// still wait on the pipe after the deadline (30 s unless given; far longer
// than any refusal takes, well within the per-test timeout), the watchdog
// opens the pipe for writing and closes it again, which ends a blocked open
// or read with end-of-file. So a reader that waits on the pipe fails the
// test through Fired() instead of hanging it. Test thread only.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class NamedPipeWatchdog
{
public:
    explicit NamedPipeWatchdog(std::string pipePath, int limitSeconds = 30);
    // Stops the watchdog (as Finish does).
    ~NamedPipeWatchdog();
    NamedPipeWatchdog(const NamedPipeWatchdog&) = delete;
    NamedPipeWatchdog& operator=(const NamedPipeWatchdog&) = delete;

    // Call when the guarded read has returned; true when the watchdog had to
    // release it (the reader waited on the pipe).
    bool Finish();

private:
    void Run(int limitSeconds);

    std::string m_Path;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::atomic<bool> m_Fired{false};
    std::thread m_Thread;
};
