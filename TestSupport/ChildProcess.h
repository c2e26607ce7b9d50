#pragma once
// Runs part of a test in another process. A forked child sees this
// process's state as it is and leaves it untouched; a test started anew from
// this executable sees the state a process starts with. The child's verdict
// is its exit status; what it writes to its output descriptor comes back as
// text. Test thread only; every child started is waited for.
#include <functional>
#include <string>
#include <sys/types.h>
#include <type_traits>
#include <utility>

struct ChildProcessResult
{
    int exitStatus = -1; // -1 when the child did not exit normally or did not start
    int signal = 0;      // the signal that ended it, if one did
    std::string output;
    bool Succeeded() const { return exitStatus == 0; }
};

// A child body may take the output descriptor or nothing, and answer an exit
// status (int), pass/fail (bool: true is 0, false is 1) or nothing (0).
template<class Body>
std::function<int(int)> ChildBody(Body body)
{
    return [body = std::move(body)](int outputDescriptor) mutable -> int {
        auto run = [&] {
            if constexpr (std::is_invocable_v<Body&, int>)
                return body(outputDescriptor);
            else
                return body();
        };
        using Result = decltype(run());
        if constexpr (std::is_void_v<Result>)
        {
            run();
            return 0;
        }
        else if constexpr (std::is_same_v<Result, bool>)
            return run() ? 0 : 1;
        else
            return static_cast<int>(run());
    };
}

class ChildProcess
{
public:
    // Forks; the child runs body and exits with its result (0-255).
    template<class Body>
    explicit ChildProcess(Body body)
    {
        Start(ChildBody(std::move(body)));
    }
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the child's output to its end and reaps it; later calls return the same.
    const ChildProcessResult& Wait();

private:
    void Start(std::function<int(int)> body);

    pid_t m_Pid = -1;
    int m_Output = -1;
    bool m_Waited = false;
    ChildProcessResult m_Result;
};

// Forks, runs body in the child and waits for it.
template<class Body>
ChildProcessResult RunInChildProcess(Body body)
{
    ChildProcess child(std::move(body));
    return child.Wait();
}

// Writes all of text to descriptor (a child reporting to its parent).
void WriteToDescriptor(int descriptor, const std::string& text);

// Runs the test named (Suite.Name) of this executable alone in a new process
// and waits for it; IsInNewTestProcess is true there, and the test ends with
// FinishNewTestProcess. Its exit status is kNewTestProcessPassed only when it
// ran to that end without a failure (a name that matches no test exits 0).
ChildProcessResult RunTestInNewProcess(const std::string& testName);
bool IsInNewTestProcess();
constexpr int kNewTestProcessPassed = 42;
[[noreturn]] void FinishNewTestProcess();
