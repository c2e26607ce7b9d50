// The crash tests' helper: sets up the player's crash reporter and console
// report as the player does, then faults as asked. Run from a temporary
// folder, so the crash folder appears there.
//   VelkaCrashTest <mode> [-silent-crashes] [module path for "listed"]
// Modes: read, write, divide, ud2, abort, kill, stack-overflow, worker,
// worker-overflow, two-threads, misaligned, listed, none.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Platform/Windows/CrashHandler/PlayerCrashReporter.h"
#include "Platform/Windows/WinUtilsStartup.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
std::atomic<int> s_Ready{0};
std::atomic<bool> s_Go{false};

__attribute__((noinline)) void WriteTo(uintptr_t address) { *reinterpret_cast<volatile int*>(address) = 1; }
__attribute__((noinline)) int ReadFrom(uintptr_t address) { return *reinterpret_cast<volatile int*>(address); }

__attribute__((noinline)) int Recurse(long depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == 0)
        return frame[0];
    return Recurse(depth - 1) + frame[0];
}

void* WorkerWrite(void*)
{
    WriteTo(0x30);
    return nullptr;
}

void* WorkerOverflow(void*)
{
    Recurse(1L << 40);
    return nullptr;
}

void* WorkerTogether(void*)
{
    s_Ready.fetch_add(1);
    while (!s_Go.load())
    {
    }
    WriteTo(0x50);
    return nullptr;
}

// In assembly, so that the undefined-behaviour sanitizer cannot stop it first.
__attribute__((noinline)) int Divide(int a, int b)
{
    int quotient = a;
    __asm__ volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(b) : "rdx", "cc");
    return quotient;
}

__attribute__((noinline)) int MisalignedLoad()
{
    alignas(8) char bytes[16] = {};
    int value;
    // Alignment checking on, then a 4-byte load from an odd address.
    __asm__ volatile("pushfq\n\torq $0x40000, (%%rsp)\n\tpopfq\n\tmovl 1(%1), %0" : "=r"(value) : "r"(bytes) : "memory", "cc");
    return value;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s <mode> [-silent-crashes] [module]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    bool silent = false;
    const char* module = nullptr;
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "-silent-crashes") == 0)
            silent = true;
        else
            module = argv[i];
    }
    // The log in use, next to the executable like the player's data-folder log.
    std::string exe(4096, '\0');
    exe.resize(size_t(readlink("/proc/self/exe", exe.data(), exe.size())));
    const std::string log = exe.substr(0, exe.rfind('/')) + "/crash-test.log";
    const std::string logText = "crash test log: " + mode + "\n";
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, logText.data(), logText.size()) != ssize_t(logText.size()) || close(fd) != 0)
        return 3;

    winutils::SetDialogsDisabled(silent);
    velka::SetupPlayerCrashReporter(log.c_str());
    winutils::InstallUnhandledExceptionFilter();

    if (mode == "none")
        return 0;
    if (mode == "read")
        return ReadFrom(0x10);
    if (mode == "write")
        WriteTo(0x20);
    if (mode == "divide")
    {
        volatile int zero = 0;
        return Divide(argc, zero);
    }
    if (mode == "ud2")
        __builtin_trap();
    if (mode == "abort")
        abort();
    if (mode == "kill")
        kill(getpid(), SIGSEGV);
    if (mode == "stack-overflow")
        return Recurse(1L << 40);
    if (mode == "misaligned")
        return MisalignedLoad();
    if (mode == "listed" && module != nullptr)
    {
        void* library = dlopen(module, RTLD_NOW);
        if (library == nullptr)
            return 4;
        reinterpret_cast<void (*)()>(dlsym(library, "VelkaCrashTestFault"))();
    }
    if (mode == "worker" || mode == "worker-overflow")
    {
        Thread worker;
        worker.Run(mode == "worker" ? &WorkerWrite : &WorkerOverflow, nullptr, 256 * 1024);
        worker.WaitForExit(false);
    }
    if (mode == "two-threads")
    {
        Thread first, second;
        first.Run(&WorkerTogether, nullptr);
        second.Run(&WorkerTogether, nullptr);
        while (s_Ready.load() != 2)
        {
        }
        s_Go.store(true);
        first.WaitForExit(false);
        second.WaitForExit(false);
    }
    // Still here: the fault did not happen.
    fprintf(stderr, "no fault for mode %s\n", mode.c_str());
    return 5;
}
