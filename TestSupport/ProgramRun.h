#pragma once
// Starts a program of the build the way a user starts it from a shell (its
// own executable, a working folder, its console in a file, an environment
// of its own) and waits for it within a limit, so a hang fails the test
// instead of stalling it. Everything the child needs is prepared before the
// fork. Test thread only; every program started is waited for.
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct ProgramStart
{
    std::string executable;                                       // also the program's argv[0]
    std::vector<std::string> arguments;                           // after argv[0]
    std::string folder;                                           // working folder; empty: this process's
    std::string console;                                          // takes stdout and stderr; empty: this process's
    std::vector<std::pair<std::string, std::string>> environment; // set over this process's; the last of a name holds
    std::vector<std::string> unset;                               // taken out of it
};

struct ProgramExit
{
    int exitStatus = -1; // -1 when it did not exit by itself
    int signal = 0;      // the signal that ended it, if one did
    bool killed = false; // still running at the limit, so killed
    bool Exited(int status) const { return !killed && signal == 0 && exitStatus == status; }
};

// The child's pid, or -1 when it could not be forked. A program that cannot
// start exits 127; a folder it cannot enter, 120.
pid_t StartProgram(const ProgramStart& start);

// Waits for pid up to limitSeconds; a program still running then is killed.
ProgramExit WaitForProgram(pid_t pid, int limitSeconds);

ProgramExit RunProgram(const ProgramStart& start, int limitSeconds);
