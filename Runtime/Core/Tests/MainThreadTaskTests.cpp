#include "Runtime/Core/Utilities/MainThreadTask.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
std::string g_TaskTrace;

class RecordingTask : public MainThreadTask
{
public:
    RecordingTask(char name, bool requeue = false) : m_Name(name), m_Requeue(requeue) {}
    ~RecordingTask() override { g_TaskTrace += '~'; }
    void Run() override
    {
        g_TaskTrace += m_Name;
        if (m_Requeue)
            AddMainThreadTask(new RecordingTask(static_cast<char>(m_Name + 1)));
    }

private:
    char m_Name;
    bool m_Requeue;
};
}

TEST(UtilitiesMainThreadTask, RunsInQueueOrderAndDeletesEachAfterRunning)
{
    g_TaskTrace.clear();
    RunMainThreadTasks(); // nothing queued
    EXPECT_EQ(g_TaskTrace, "");

    AddMainThreadTask(new RecordingTask('a'));
    AddMainThreadTask(new RecordingTask('b', true));
    AddMainThreadTask(new RecordingTask('d'));
    RunMainThreadTasks();
    // 'c' was queued by 'b' while the queue ran: it waits for the next call.
    EXPECT_EQ(g_TaskTrace, "a~b~d~");
    RunMainThreadTasks();
    EXPECT_EQ(g_TaskTrace, "a~b~d~c~");
}

TEST(UtilitiesMainThreadTask, TasksFromOtherThreadsAllRunAndCleanupDeletesUnrun)
{
    g_TaskTrace.clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i)
                AddMainThreadTask(new RecordingTask('x'));
        });
    for (auto& t : threads)
        t.join();
    RunMainThreadTasks();
    EXPECT_EQ(g_TaskTrace.size(), 200u);
    EXPECT_EQ(std::count(g_TaskTrace.begin(), g_TaskTrace.end(), 'x'), 100);

    g_TaskTrace.clear();
    AddMainThreadTask(new RecordingTask('z'));
    CleanupMainThreadTasks();
    EXPECT_EQ(g_TaskTrace, "~");
    RunMainThreadTasks();
    EXPECT_EQ(g_TaskTrace, "~");
}
