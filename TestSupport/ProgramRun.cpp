#include "TestSupport/ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport/WaitUntil.h"

extern char** environ;

namespace
{
// This process's environment with the start's changes, as "NAME=value".
std::vector<std::string> ChildEnvironment(const ProgramStart& start)
{
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry[name.size()] == '=' && entry.compare(0, name.size(), name) == 0;
    };
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        bool dropped = false;
        for (const std::string& name : start.unset)
            dropped = dropped || named(text, name);
        for (const auto& change : start.environment)
            dropped = dropped || named(text, change.first);
        if (!dropped)
            entries.push_back(text);
    }
    // A name given twice takes its last value.
    for (size_t i = 0; i < start.environment.size(); ++i)
    {
        bool later = false;
        for (size_t j = i + 1; j < start.environment.size(); ++j)
            later = later || start.environment[j].first == start.environment[i].first;
        if (!later)
            entries.push_back(start.environment[i].first + "=" + start.environment[i].second);
    }
    return entries;
}

ProgramExit ExitOf(int status)
{
    ProgramExit exit;
    if (WIFEXITED(status))
        exit.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        exit.signal = WTERMSIG(status);
    return exit;
}
} // namespace

pid_t StartProgram(const ProgramStart& start)
{
    std::vector<std::string> arguments{start.executable};
    arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment(start);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Only async-signal-safe calls from here on: the test may run threads.
    if (!start.console.empty())
    {
        const int file = open(start.console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0)
            _exit(121);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
    }
    if (!start.folder.empty() && chdir(start.folder.c_str()) != 0)
        _exit(120);
    execve(start.executable.c_str(), argv.data(), envp.data());
    _exit(127);
}

ProgramExit WaitForProgram(pid_t pid, int limitSeconds)
{
    if (pid < 0)
        return ProgramExit();
    int status = 0;
    pid_t waited = 0;
    const bool ended = WaitUntil(
        [&] {
            waited = waitpid(pid, &status, WNOHANG);
            return waited == pid || (waited < 0 && errno != EINTR);
        },
        limitSeconds);
    if (ended)
        return waited == pid ? ExitOf(status) : ProgramExit();
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    ProgramExit exit;
    exit.killed = true;
    return exit;
}

ProgramExit RunProgram(const ProgramStart& start, int limitSeconds) { return WaitForProgram(StartProgram(start), limitSeconds); }
