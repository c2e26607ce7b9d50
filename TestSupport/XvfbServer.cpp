/*
 * Starts Xvfb as a child process, learns its display number through a pipe and stops it again. The
 * constructor blocks until the number has arrived, the child has closed its end or the time is up.
 * m_Pid is positive after construction only if a display was reported; a failed start reaps its
 * own child, which leaves the destructor nothing to do.
 */
#include "TestSupport/XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr int kXvfbStartTimeoutMs = 20000;

// The monotonic clock keeps the deadline right when the wall clock is changed.
long long XvfbNowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
} // namespace

bool IsContinuousIntegrationRun()
{
    // Only the exact text "true" counts; "1" or "TRUE" does not.
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string FindXvfbBinary()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr && *path != 0 ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/Xvfb";
        // An empty entry, as in "/a::/b", is skipped; it would otherwise test "/Xvfb" in the root
        // folder.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& extraArguments)
{
    std::string binary = FindXvfbBinary();
    if (binary.empty())
    {
        m_Missing = true;
        m_Reason = "no Xvfb on PATH";
        return;
    }
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs this process starts; the child below
    // lifts it for the write end alone.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        m_Reason = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(pipeFds[1]);
    std::vector<std::string> arguments = {binary, "-displayfd", fd, "-nolisten", "tcp", "-noreset", "-screen", "0", screen};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // These pointers refer to the strings in arguments, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
    {
        m_Reason = std::string("fork: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (pid == 0)
    {
        // The write end must survive exec; everything Xvfb prints goes nowhere.
        fcntl(pipeFds[1], F_SETFD, 0);
        int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        execv(argv[0], argv.data());
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // parent. The write end closes with it, which the parent reads as end of file.
        _exit(127);
    }
    // While the parent held this end open, read would never report end of file after the child's
    // death.
    close(pipeFds[1]);
    m_Pid = pid;

    // Xvfb writes the display number and a line feed once it accepts clients.
    std::string number;
    long long deadline = XvfbNowMs() + kXvfbStartTimeoutMs;
    bool done = false;
    while (!done)
    {
        // Recomputed each round, so interrupted polls and partial reads don't extend the total
        // wait.
        long long left = deadline - XvfbNowMs();
        if (left <= 0)
        {
            m_Reason = "no display number within the start-up time";
            break;
        }
        pollfd waitFor{pipeFds[0], POLLIN, 0};
        int ready = poll(&waitFor, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[32];
        ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
        if (got <= 0)
        {
            m_Reason = "Xvfb exited before it reported its display";
            break;
        }
        // The number may arrive in pieces: "9" and then "9\n" give "99", so the display is ":99".
        for (ssize_t i = 0; i < got; ++i)
        {
            if (buffer[i] == '\n')
                done = true;
            else if (buffer[i] >= '0' && buffer[i] <= '9')
                number += buffer[i];
        }
    }
    close(pipeFds[0]);
    if (done && !number.empty())
    {
        m_Display = ":" + number;
        return;
    }
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
    // The child is reaped and its id may be reused, so the destructor must not signal it.
    m_Pid = -1;
}

XvfbServer::~XvfbServer()
{
    if (m_Pid <= 0)
        return;
    kill(m_Pid, SIGTERM);
    // Allows about two seconds (200 times 10 ms) for an orderly exit before the forced kill.
    for (int i = 0; i < 200; ++i)
    {
        if (waitpid(m_Pid, nullptr, WNOHANG) == m_Pid)
            return;
        usleep(10000);
    }
    kill(m_Pid, SIGKILL);
    waitpid(m_Pid, nullptr, 0);
}
