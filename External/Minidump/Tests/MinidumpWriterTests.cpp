// The dump writer on real crashes: a forked child faults (a null write on
// the main thread beside an idle thread, a stack overflow on a worker, an
// abort), its signal handler has the dump written by a writer child, and the
// dump is read back: the faulting thread, its instruction pointer inside the
// function that faulted, every thread's registers and stack, the modules
// with their build ids and the system information.
#include "External/Minidump/MinidumpWriter.h"
#include "External/Minidump/TestSupport/MinidumpReader.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cpuid.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// The faulting functions sit in sections of their own, so that the linker's
// start and stop symbols bound them.
extern "C" const char __start_velka_dump_write[], __stop_velka_dump_write[];
extern "C" const char __start_velka_dump_recurse[], __stop_velka_dump_recurse[];
extern "C" const char __start_velka_dump_abort[], __stop_velka_dump_abort[];

namespace velka::minidump
{

namespace
{
constexpr uintptr_t kWriteAddress = 0x20;
int s_DumpDescriptor = -1;

__attribute__((noinline, section("velka_dump_write"))) void WriteNull() { *reinterpret_cast<volatile int*>(kWriteAddress) = 1; }

__attribute__((noinline, section("velka_dump_recurse"))) int Recurse(long depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == 0)
        return frame[0];
    return Recurse(depth - 1) + frame[0];
}

__attribute__((noinline, section("velka_dump_abort"))) void CallAbort() { abort(); }

pid_t ThreadId() { return pid_t(syscall(SYS_gettid)); }

void GiveSignalStack()
{
    constexpr size_t kSize = 64 * 1024;
    stack_t stack = {};
    stack.ss_sp = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    stack.ss_size = kSize;
    sigaltstack(&stack, nullptr);
}

void OnCrash(int signalNumber, siginfo_t* info, void* context)
{
    CrashExceptionInformation exception;
    exception.threadId = ThreadId();
    exception.exceptionCode = signalNumber == SIGABRT ? 0x40000015u : 0xC0000005u;
    exception.exceptionFlags = uint32_t(signalNumber);
    exception.exceptionAddress = uint64_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    if (signalNumber == SIGSEGV)
    {
        exception.parameterCount = 2;
        exception.parameters[0] = 1;
        exception.parameters[1] = reinterpret_cast<uint64_t>(info->si_addr);
    }
    exception.contextAddress = reinterpret_cast<uint64_t>(context);
    MiniDumpWriteDumpFromChild(s_DumpDescriptor, exception, 20000);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

int s_IdlePipe[2];

void* Idle(void*)
{
    char byte;
    while (read(s_IdlePipe[0], &byte, 1) != 0)
    {
    }
    return nullptr;
}

struct WorkerStart
{
    int out;
};

void* OverflowingWorker(void* argument)
{
    GiveSignalStack();
    WriteToDescriptor(static_cast<WorkerStart*>(argument)->out, "faulting " + std::to_string(ThreadId()) + "\n");
    Recurse(1L << 40);
    return nullptr;
}

// Waits (bounded) until the process's first thread has ended and is a
// zombie, then writes to null.
void* WriteAfterLeaderEnded(void* argument)
{
    const pid_t leader = getpid();
    const std::string stat = "/proc/" + std::to_string(leader) + "/task/" + std::to_string(leader) + "/stat";
    for (int attempt = 0; attempt < 10000; ++attempt)
    {
        char text[512] = {};
        const int fd = open(stat.c_str(), O_RDONLY);
        const ssize_t n = fd >= 0 ? read(fd, text, sizeof(text) - 1) : -1;
        if (fd >= 0)
            close(fd);
        const char* close = n > 0 ? strrchr(text, ')') : nullptr;
        if (close != nullptr && close[1] == ' ' && close[2] == 'Z')
            break;
        usleep(1000);
    }
    WriteToDescriptor(static_cast<WorkerStart*>(argument)->out, "faulting " + std::to_string(ThreadId()) + "\n");
    WriteNull();
    return nullptr;
}

enum class Fault
{
    NullWrite,
    WorkerOverflow,
    Abort,
    AfterLeaderEnded
};

// The child: a handler as a crash handler has, an idle thread, then the fault.
ChildProcessResult CrashWithDump(const std::string& dumpPath, Fault fault)
{
    return RunInChildProcess([&](int out) -> int {
        s_DumpDescriptor = open(dumpPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        GiveSignalStack();
        struct sigaction action = {};
        action.sa_sigaction = &OnCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signalNumber : {SIGSEGV, SIGABRT})
            sigaction(signalNumber, &action, nullptr);
        if (pipe(s_IdlePipe) != 0)
            return 3;
        pthread_t idle;
        pthread_create(&idle, nullptr, &Idle, nullptr);
        WriteToDescriptor(out, "main " + std::to_string(getpid()) + "\n");
        if (fault == Fault::NullWrite)
        {
            WriteToDescriptor(out, "faulting " + std::to_string(ThreadId()) + "\n");
            WriteNull();
        }
        else if (fault == Fault::Abort)
        {
            WriteToDescriptor(out, "faulting " + std::to_string(ThreadId()) + "\n");
            CallAbort();
        }
        else if (fault == Fault::AfterLeaderEnded)
        {
            static WorkerStart start;
            start.out = out;
            pthread_t worker;
            pthread_create(&worker, nullptr, &WriteAfterLeaderEnded, &start);
            // This thread alone ends, without unwinding through the test.
            syscall(SYS_exit, 0);
        }
        else
        {
            WorkerStart start{out};
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, 256 * 1024);
            pthread_t worker;
            pthread_create(&worker, &attributes, &OverflowingWorker, &start);
            pthread_join(worker, nullptr);
        }
        return 4;
    });
}

// The number after "<label> " in the child's output; 0 when absent.
uint32_t Reported(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label + " ");
    return at == std::string::npos ? 0 : uint32_t(std::stoul(output.substr(at + label.size() + 1)));
}

bool Inside(uint64_t address, const char* start, const char* stop)
{
    return address >= reinterpret_cast<uintptr_t>(start) && address < reinterpret_cast<uintptr_t>(stop);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A word of a thread's saved stack that is a return address into the
// function between start and stop: the call may be its last instruction, so
// the address may be its end.
bool StackHoldsReturnInto(const ReadThread& thread, const char* start, const char* stop)
{
    for (size_t at = 0; at + 8 <= thread.stack.size(); at += 8)
    {
        uint64_t word;
        memcpy(&word, thread.stack.data() + at, 8);
        if (word > reinterpret_cast<uintptr_t>(start) && word <= reinterpret_cast<uintptr_t>(stop))
            return true;
    }
    return false;
}

std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}
} // namespace

TEST(MinidumpWriter, CrashedChildsDumpNamesTheFaultingThreadItsFunctionAndModules)
{
    const struct
    {
        const char* name;
        Fault fault;
        int signal;
        uint32_t code;
    } cases[] = {
        {"null write", Fault::NullWrite, SIGSEGV, 0xC0000005u},
        {"stack overflow on a worker", Fault::WorkerOverflow, SIGSEGV, 0xC0000005u},
        {"abort", Fault::Abort, SIGABRT, 0x40000015u},
        // The first thread has ended and stays listed: it cannot be stopped.
        {"null write after the first thread ended", Fault::AfterLeaderEnded, SIGSEGV, 0xC0000005u},
    };
    const std::string self = SelfPath();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TemporaryFolder folder("velka-minidump");
        const std::string dumpPath = folder.PathOf("crash.dmp");
        const ChildProcessResult result = CrashWithDump(dumpPath, c.fault);
        ASSERT_EQ(result.signal, c.signal) << result.output;
        const uint32_t faulting = Reported(result.output, "faulting");
        ASSERT_NE(faulting, 0u) << result.output;

        std::string error;
        const std::optional<ReadDump> dump = ReadMinidumpFile(dumpPath, &error);
        ASSERT_TRUE(dump.has_value()) << error;

        // The exception: its thread, code, parameters and the thread's context.
        EXPECT_EQ(dump->exception.ThreadId, faulting);
        EXPECT_EQ(dump->exception.Exception.ExceptionCode, c.code);
        EXPECT_EQ(dump->exception.Exception.ExceptionFlags, uint32_t(c.signal));
        const uint64_t rip = dump->exceptionContext.Rip;
        EXPECT_EQ(dump->exception.Exception.ExceptionAddress, rip);
        EXPECT_EQ(dump->exceptionContext.ContextFlags & kContextFloatingPoint, kContextFloatingPoint);
        EXPECT_EQ(dump->exceptionContext.SegCs, 0x33);
        if (c.fault == Fault::NullWrite || c.fault == Fault::AfterLeaderEnded)
        {
            EXPECT_TRUE(Inside(rip, __start_velka_dump_write, __stop_velka_dump_write)) << std::hex << rip;
            ASSERT_EQ(dump->exception.Exception.NumberParameters, 2u);
            EXPECT_EQ(dump->exception.Exception.ExceptionInformation[1], kWriteAddress);
        }
        else if (c.fault == Fault::WorkerOverflow)
        {
            EXPECT_TRUE(Inside(rip, __start_velka_dump_recurse, __stop_velka_dump_recurse)) << std::hex << rip;
        }
        else
        {
            // abort's signal comes from inside the C library; the return
            // address into the caller is on the saved stack.
            const ReadModule* module = dump->ModuleAt(rip);
            ASSERT_NE(module, nullptr) << std::hex << rip;
            EXPECT_TRUE(EndsWith(module->name, "/libc.so.6")) << module->name;
        }

        // Threads: the main thread, the idle one and (for the workers) the
        // worker, each with registers and a stack around its stack pointer.
        EXPECT_EQ(dump->threads.size(), c.fault == Fault::WorkerOverflow || c.fault == Fault::AfterLeaderEnded ? 3u : 2u);
        EXPECT_NE(dump->FindThread(Reported(result.output, "main")), nullptr) << "the main thread";
        const ReadThread* crashed = dump->FindThread(faulting);
        ASSERT_NE(crashed, nullptr);
        ASSERT_TRUE(crashed->hasContext);
        EXPECT_EQ(crashed->context.Rip, rip);
        EXPECT_EQ(memcmp(&crashed->context, &dump->exceptionContext, sizeof(ContextAmd64)), 0);
        ASSERT_FALSE(crashed->stack.empty());
        if (c.fault == Fault::WorkerOverflow)
        {
            // The stack pointer is in the guard page just below the stack.
            EXPECT_LT(crashed->context.Rsp, crashed->stackStart + 128);
            EXPECT_LT(crashed->stackStart - crashed->context.Rsp, 64u * 1024u);
            EXPECT_TRUE(StackHoldsReturnInto(*crashed, __start_velka_dump_recurse, __stop_velka_dump_recurse));
        }
        else
        {
            EXPECT_LE(crashed->stackStart, crashed->context.Rsp);
            EXPECT_LT(crashed->context.Rsp, crashed->stackStart + crashed->stack.size());
        }
        if (c.fault == Fault::Abort)
        {
            EXPECT_TRUE(StackHoldsReturnInto(*crashed, __start_velka_dump_abort, __stop_velka_dump_abort));
        }
        for (const ReadThread& thread : dump->threads)
        {
            SCOPED_TRACE("thread " + std::to_string(thread.id));
            if (c.fault == Fault::AfterLeaderEnded && thread.id == Reported(result.output, "main"))
            {
                EXPECT_FALSE(thread.hasContext) << "an ended thread has no registers";
                EXPECT_TRUE(thread.stack.empty());
                continue;
            }
            ASSERT_TRUE(thread.hasContext) << "registers read through ptrace";
            EXPECT_NE(dump->ModuleAt(thread.context.Rip), nullptr) << std::hex << thread.context.Rip;
            EXPECT_FALSE(thread.stack.empty());
        }

        // Modules: this executable and the C library, with the build ids of
        // their files.
        int mains = 0, libcs = 0;
        for (const ReadModule& module : dump->modules)
        {
            EXPECT_EQ(module.name[0], '/') << module.name;
            EXPECT_GT(module.size, 0u);
            if (module.name == self)
            {
                ++mains;
                EXPECT_TRUE(Inside(reinterpret_cast<uintptr_t>(&WriteNull), reinterpret_cast<const char*>(module.base),
                                   reinterpret_cast<const char*>(module.base + module.size)));
                EXPECT_EQ(module.buildId, ElfFileBuildId(self));
            }
            if (EndsWith(module.name, "/libc.so.6"))
            {
                ++libcs;
                EXPECT_FALSE(module.buildId.empty());
                EXPECT_EQ(module.buildId, ElfFileBuildId(module.name));
            }
        }
        EXPECT_EQ(mains, 1);
        EXPECT_EQ(libcs, 1);

        // The system: this machine's processor and kernel.
        EXPECT_EQ(dump->systemInfo.ProcessorArchitecture, kProcessorArchitectureAmd64);
        EXPECT_EQ(dump->systemInfo.PlatformId, kPlatformIdLinux);
        EXPECT_GE(dump->systemInfo.NumberOfProcessors, 1);
        unsigned a = 0, b = 0, cx = 0, d = 0;
        ASSERT_TRUE(__get_cpuid(0, &a, &b, &cx, &d));
        EXPECT_EQ(dump->systemInfo.VendorId[0], b);
        EXPECT_EQ(dump->systemInfo.VendorId[1], d);
        EXPECT_EQ(dump->systemInfo.VendorId[2], cx);
        EXPECT_EQ(dump->systemVersion.rfind("Linux ", 0), 0u) << dump->systemVersion;
    }
}

TEST(MinidumpWriter, AFileThatCannotBeWrittenFailsTheDump)
{
    const TemporaryFolder folder("velka-minidump");
    const std::string path = folder.PathOf("crash.dmp");
    const ChildProcessResult result = RunInChildProcess([&]() -> bool {
        const int readOnly = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ucontext_t context;
        getcontext(&context);
        CrashExceptionInformation exception;
        exception.threadId = ThreadId();
        exception.contextAddress = reinterpret_cast<uint64_t>(&context);
        const bool refused = !MiniDumpWriteDumpFromChild(readOnly, exception, 20000);
        const int writable = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = MiniDumpWriteDumpFromChild(writable, exception, 20000);
        return refused && written;
    });
    EXPECT_TRUE(result.Succeeded()) << result.output;
    std::string error;
    EXPECT_TRUE(ReadMinidumpFile(path, &error).has_value()) << error;
}
} // namespace velka::minidump
