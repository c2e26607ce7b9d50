#include "TestSupport/ChildProcess.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* kNewProcessVariable = "VELKA_TEST_IN_NEW_PROCESS";

void Reap(pid_t pid, ChildProcessResult& result)
{
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    if (waited != pid)
        return;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}
}

void ChildProcess::Start(std::function<int(int)> body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    fflush(nullptr);
    m_Pid = fork();
    if (m_Pid == 0)
    {
        close(fds[0]);
        int status = body(fds[1]);
        RemoveTemporaryFoldersOfThisProcess();
        _exit(status & 0xFF);
    }
    close(fds[1]);
    if (m_Pid < 0)
    {
        close(fds[0]);
        return;
    }
    m_Output = fds[0];
}

ChildProcess::~ChildProcess() { Wait(); }

const ChildProcessResult& ChildProcess::Wait()
{
    if (m_Waited)
        return m_Result;
    m_Waited = true;
    if (m_Output != -1)
    {
        char buffer[512];
        for (;;)
        {
            ssize_t n = read(m_Output, buffer, sizeof(buffer));
            if (n > 0)
                m_Result.output.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        close(m_Output);
        m_Output = -1;
    }
    if (m_Pid > 0)
        Reap(m_Pid, m_Result);
    return m_Result;
}

void WriteToDescriptor(int descriptor, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        ssize_t n = write(descriptor, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

ChildProcessResult RunTestInNewProcess(const std::string& testName)
{
    ChildProcessResult result;
    std::string filter = "--gtest_filter=" + testName;
    std::string marker = std::string(kNewProcessVariable) + "=1";
    char* argv[] = {const_cast<char*>("self"), filter.data(), nullptr};
    // The child's report must not replace the parent's.
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "GTEST_OUTPUT=", 13) != 0)
            env.push_back(*e);
    env.push_back(marker.data());
    env.push_back(nullptr);
    fflush(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()) != 0)
        return result;
    Reap(pid, result);
    return result;
}

bool IsInNewTestProcess() { return getenv(kNewProcessVariable) != nullptr; }

void FinishNewTestProcess()
{
    RemoveTemporaryFoldersOfThisProcess();
    fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : kNewTestProcessPassed);
}
