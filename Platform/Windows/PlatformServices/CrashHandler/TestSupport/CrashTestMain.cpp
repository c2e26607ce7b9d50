// The crash tests' helper: sets up the player's crash reporter and console
// report as the player does (and, with "-runtime", starts the scripting
// runtime from that data folder as the player does), then faults as asked.
// Run from a temporary folder, so the crash folder appears there.
//   VelkaCrashTest <mode> [-silent-crashes] [-runtime <data folder>] [module path for "listed"]
// Modes: read, write, divide, ud2, abort, kill, stack-overflow, worker,
// worker-overflow, two-threads, fault-during-report (a second thread faults
// while the report of the first takes long), misaligned, listed, none, and with the
// runtime managed-then-write (managed faults the runtime turns into caught
// exceptions, then a native write fault).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/PlatformServices/CrashHandler/PlayerCrashReporter.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"

// The faulting functions sit in sections of their own; the linker's start
// and stop symbols bound them, and the helper prints the bounds so that a
// test can tell whether a dump's instruction pointer lies inside.
#define VELKA_CRASH_SECTIONS(X) X(read) X(write) X(recurse) X(divide) X(trap) X(misaligned)
#define VELKA_CRASH_BOUNDS(name) extern "C" const char __start_velka_crash_##name[], __stop_velka_crash_##name[];
VELKA_CRASH_SECTIONS(VELKA_CRASH_BOUNDS)
#undef VELKA_CRASH_BOUNDS

namespace
{
std::atomic<int> s_Ready{0};
std::atomic<bool> s_Go{false};

__attribute__((noinline, section("velka_crash_write"))) void WriteTo(uintptr_t address) { *reinterpret_cast<volatile int*>(address) = 1; }
__attribute__((noinline, section("velka_crash_read"))) int ReadFrom(uintptr_t address) { return *reinterpret_cast<volatile int*>(address); }
__attribute__((noinline, section("velka_crash_trap"))) void Trap() { __builtin_trap(); }

void PrintFaultingThread() { fprintf(stderr, "faulting thread %ld\n", long(gettid())); }

__attribute__((noinline, section("velka_crash_recurse"))) int Recurse(long depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == 0)
        return frame[0];
    return Recurse(depth - 1) + frame[0];
}

void* WorkerWrite(void*)
{
    PrintFaultingThread();
    WriteTo(0x30);
    return nullptr;
}

void* WorkerOverflow(void*)
{
    PrintFaultingThread();
    Recurse(1L << 40);
    return nullptr;
}

// In assembly, so that the undefined-behaviour sanitizer cannot stop it first.
__attribute__((noinline, section("velka_crash_divide"))) int Divide(int a, int b)
{
    int quotient = a;
    __asm__ volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(b) : "rdx", "cc");
    return quotient;
}

std::atomic<bool> s_ReportStarted{false};

// A report that takes long: the other thread faults meanwhile.
void SlowReport(const char*)
{
    s_ReportStarted.store(true);
    timespec wait{11, 0};
    while (nanosleep(&wait, &wait) != 0)
    {
    }
}

void* WorkerDuringReport(void*)
{
    while (!s_ReportStarted.load())
    {
    }
    volatile int zero = 0;
    return reinterpret_cast<void*>(intptr_t(Divide(1, zero)));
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

// The runtime as the player starts it: "Managed" and "Mono" of the data
// folder, the runtime's "etc", the library found there or the system's.
bool StartRuntime(const std::string& data, int argc, char** argv)
{
    const std::vector<VelkaStr> folders = {(data + "/Managed").c_str(), (data + "/Mono").c_str()};
    return GetPlayerShellHooks().engine.loadMonoRuntime(folders, (data + "/Mono/etc").c_str(), GetMonoLibraryPath((data + "/Mono").c_str()),
                                                        argc, argv);
}

// What CrashProbe.ManagedFaults answers; -1 when it cannot be called or threw.
int RunManagedFaults(const std::string& data)
{
    using namespace monoapi;
    MonoAssembly* assembly = mono_domain_assembly_open(mono_get_root_domain(), (data + "/Managed/CrashProbe.dll").c_str());
    MonoClass* probe = assembly != nullptr ? mono_class_from_name(mono_assembly_get_image(assembly), "", "CrashProbe") : nullptr;
    MonoMethod* method = probe != nullptr ? mono_class_get_method_from_name(probe, "ManagedFaults", 0) : nullptr;
    if (method == nullptr)
        return -1;
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, nullptr, &thrown);
    return result != nullptr && thrown == nullptr ? *static_cast<int*>(mono_object_unbox(result)) : -1;
}

__attribute__((noinline, section("velka_crash_misaligned"))) int MisalignedLoad()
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
    std::string runtimeData;
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "-silent-crashes") == 0)
            silent = true;
        else if (strcmp(argv[i], "-runtime") == 0 && i + 1 < argc)
            runtimeData = argv[++i];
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
    InstallPlayerHooks();
    GetPlayerShellHooks().engine.setupCrashReporter(log.c_str());
    winutils::InstallUnhandledExceptionFilter();
    if (!runtimeData.empty() && !StartRuntime(runtimeData, argc, argv))
    {
        fprintf(stderr, "the scripting runtime did not start\n");
        return 6;
    }
#define VELKA_CRASH_PRINT(name)                                                                     \
    fprintf(stderr, "code " #name " %p %p\n", static_cast<const void*>(__start_velka_crash_##name), \
            static_cast<const void*>(__stop_velka_crash_##name));
    VELKA_CRASH_SECTIONS(VELKA_CRASH_PRINT)
#undef VELKA_CRASH_PRINT
    if (mode != "worker" && mode != "worker-overflow")
        PrintFaultingThread();
    if (mode == "managed-then-write")
    {
        const int caught = RunManagedFaults(runtimeData);
        fprintf(stderr, "managed faults caught: %d\n", caught);
        if (caught != 11)
            return 7;
        WriteTo(0x20);
    }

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
        Trap();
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
    if (mode == "fault-during-report")
    {
        PlatformHooks hooks = GetPlatformHooks();
        hooks.playerCrashCallback = &SlowReport;
        SetPlatformHooks(hooks);
        Thread second;
        second.Run(&WorkerDuringReport, nullptr);
        WriteTo(0x60);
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
