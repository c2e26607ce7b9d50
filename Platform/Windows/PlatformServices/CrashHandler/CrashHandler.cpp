#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "External/Minidump/MinidumpWriter.h"
#include "External/Win32/RegularFile.h"
#include "Platform/Windows/PlatformServices/CrashHandler/CrashReport.h"
#include "Platform/Windows/PlatformServices/PlatformFolders.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"

namespace velka
{
ExecutionEnvironment::~ExecutionEnvironment() = default;
CrashReporter::~CrashReporter() = default;
WindowsFileTool::~WindowsFileTool() = default;

namespace
{
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// A crash on a second thread waits this long for the first one's report.
constexpr int kWaitForOtherReportMs = 10000;
// A fault on a thread other than the first crashing one waits this long for
// the first one's report and signal to end the process; only a first thread
// that is stuck lets the later one end it instead.
constexpr int kWaitForFirstCrashMs = 60000;
constexpr size_t kSignalStackSize = 64 * 1024;
// The dump's writer child gets this long before it is given up.
constexpr int kDumpTimeoutMs = 10000;

// Crashes of these modules are left to others; compared without case. They
// are module names of the other platform and only match a file named so.
const char* const kIgnoredModules[] = {
    "iexplore.exe",
    "firefox.exe",
    "Flash9.ocx",
    "ntdll.dll",
    "Explorer.EXE",
    "QuickTimeH264.qtx",
    "wmnetmgr.dll",
    "RPCRT4.dll",
    "mshtml.dll",
    "ieframe.dll",
    "dirapi.dll",
    "mswsock.dll",
    "ole32.dll",
    "Download.dll",
    "WebHelper.dll",
    "AcroIEHelper.dll",
    "Shockwave 3d Asset.x32",
    "Flash9b.ocx",
    "Flash9c.ocx",
    "Flash9d.ocx",
    "Flash9e.ocx",
    "Flash9f.ocx",
    "Flash9g.ocx",
};

DefaultExecutionEnvironment s_DefaultEnvironment;
DefaultCrashReporter s_DefaultReporter;
detail::WindowsFileToolImpl s_DefaultFileTool;

std::atomic<CrashHandler*> s_Installed{nullptr};
// The kernel id of the thread writing a report; 0 when none is.
std::atomic<long> s_InProgress{0};
std::atomic<void (*)()> s_ConsoleReport{nullptr};
alignas(16) char s_MainSignalStack[kSignalStackSize];
// The kernel id of the thread whose fault ends the process; 0 before any.
std::atomic<long> s_FirstCrashThread{0};
// Per fault signal: the action that stood before the entry (the scripting
// runtime's), and the test of code that action answers for.
struct sigaction s_RuntimeActions[NSIG];
// Set while the calling thread runs the runtime's action: a fault that comes
// back from it is the runtime giving up, and gets the report.
thread_local bool t_InRuntimeAction __attribute__((tls_model("initial-exec"))) = false;

long CurrentThreadId() { return long(syscall(SYS_gettid)); }

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

bool IsIgnoredModule(const char* name)
{
    for (const char* ignored : kIgnoredModules)
        if (EqualsIgnoringCase(name, ignored))
            return true;
    return false;
}

void WriteStderr(const char* text)
{
    size_t left = strlen(text);
    while (left > 0)
    {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

void SleepMilliseconds(int ms)
{
    timespec wait{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

// Removes a folder and everything below it with the raw directory reads
// (opendir allocates); depth-bounded. True when every deletion succeeded.
bool DeleteFolderTree(const char* path, int depth)
{
    if (depth > 16)
        return false;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    alignas(8) char entries[4096];
    for (;;)
    {
        const long n = syscall(SYS_getdents64, fd, entries, sizeof(entries));
        if (n == 0)
            break;
        if (n < 0)
        {
            ok = false;
            break;
        }
        for (long at = 0; at < n;)
        {
            // struct linux_dirent64: inode, offset, record length, type, name.
            const unsigned short length = *reinterpret_cast<const unsigned short*>(entries + at + 16);
            const unsigned char type = static_cast<unsigned char>(entries[at + 18]);
            const char* name = entries + at + 19;
            at += length;
            if (length == 0)
                break;
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                continue;
            if (type == 4 /* DT_DIR */)
            {
                char child[PATH_MAX];
                SafeFormat(child, sizeof(child), "%s/%s", path, name);
                ok = DeleteFolderTree(child, depth + 1) && ok;
            }
            else
                ok = unlinkat(fd, name, 0) == 0 && ok;
        }
    }
    close(fd);
    return rmdir(path) == 0 && ok;
}

bool HasHandler(const struct sigaction& action)
{
    if ((action.sa_flags & SA_SIGINFO) != 0)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN && action.sa_handler != nullptr;
}

// Faults in code the scripting runtime compiled are its own (null references
// and divisions in scripts become managed exceptions): its action takes them
// and usually resumes the thread elsewhere. True when it did and returned.
bool ForwardToRuntime(int signalNumber, siginfo_t* info, void* context)
{
    bool (*isRuntimeCode)(const void*) = GetPlatformHooks().crashRuntimeCodeTest;
    if (isRuntimeCode == nullptr || context == nullptr || t_InRuntimeAction || signalNumber <= 0 || signalNumber >= NSIG)
        return false;
    const struct sigaction& action = s_RuntimeActions[signalNumber];
    if (!HasHandler(action))
        return false;
    const auto* machine = static_cast<const ucontext_t*>(context);
    if (!isRuntimeCode(reinterpret_cast<const void*>(machine->uc_mcontext.gregs[REG_RIP])))
        return false;
    t_InRuntimeAction = true;
    if ((action.sa_flags & SA_SIGINFO) != 0)
        action.sa_sigaction(signalNumber, info, context);
    else
        action.sa_handler(signalNumber);
    t_InRuntimeAction = false;
    return true;
}

void HandleCrashSignal(int signalNumber, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (ForwardToRuntime(signalNumber, info, context))
    {
        errno = savedErrno;
        return;
    }
    t_InRuntimeAction = false;
    const long self = CurrentThreadId();
    long first = 0;
    if (s_FirstCrashThread.compare_exchange_strong(first, self))
    {
        if (void (*report)() = s_ConsoleReport.load())
            report();
        if (CrashHandler* handler = s_Installed.load())
            handler->ProcessCrash(CrashInfo{signalNumber, info, static_cast<const ucontext_t*>(context)});
    }
    else if (first != self)
    {
        // Another thread faulted first: its report and its signal end the
        // process. Returning (or dying) here would cut that report off.
        for (int waited = 0; waited < kWaitForFirstCrashMs; waited += 10)
            SleepMilliseconds(10);
    }
    // The process ends by its own signal: the default action, raised again
    // (it stays pending until this entry returns).
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    errno = savedErrno;
    raise(signalNumber);
}

// Alignment checking stays on in the handler when the crashing code set it;
// library code (and a sanitizer's stack bookkeeping) would fault on its
// unaligned accesses, so it goes off before anything else runs.
__attribute__((no_sanitize("address", "undefined"))) void CrashSignalEntry(int signalNumber, siginfo_t* info, void* context)
{
    __asm__ volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
    HandleCrashSignal(signalNumber, info, context);
}

// UTC offset of local time now; DST changes after this are not followed.
long LocalUtcOffset()
{
    const time_t now = time(nullptr);
    tm local = {};
    return localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
}

void CopyText(char* out, size_t size, const char* text) { SafeFormat(out, size, "%s", text != nullptr ? text : ""); }

// "crash.dmp", written by a child that reads this process from outside.
// Without a signal context the calling thread's own registers stand in,
// reported as a breakpoint.
bool WriteCrashDump(int descriptor, const CrashInfo& crash)
{
    minidump::CrashExceptionInformation exception;
    exception.threadId = pid_t(CurrentThreadId());
    ucontext_t own;
    const ucontext_t* context = crash.context;
    if (context == nullptr)
    {
        if (getcontext(&own) != 0)
            return false;
        context = &own;
        exception.exceptionCode = 0x80000003u;
    }
    else
    {
        exception.exceptionCode = CrashExceptionCode(crash.signalNumber, crash.info, crash.context);
        // An access violation's parameters as the other platform gives them:
        // read (0) or write (1), then the address.
        if (exception.exceptionCode == 0xC0000005u && crash.info != nullptr && crash.info->si_code > 0)
        {
            exception.parameterCount = 2;
            exception.parameters[0] = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;
            exception.parameters[1] = uint64_t(uintptr_t(crash.info->si_addr));
        }
    }
    exception.exceptionAddress = uint64_t(context->uc_mcontext.gregs[REG_RIP]);
    exception.contextAddress = uint64_t(uintptr_t(context));
    return minidump::MiniDumpWriteDumpFromChild(descriptor, exception, kDumpTimeoutMs);
}
} // namespace

bool DefaultExecutionEnvironment::IsDebuggerPresent()
{
    char status[4096];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t have = 0;
    for (;;)
    {
        const ssize_t n = read(fd, status + have, sizeof(status) - 1 - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += size_t(n);
        if (have == sizeof(status) - 1)
            break;
    }
    close(fd);
    status[have] = 0;
    return TracerPidFromStatus(status) != 0;
}

namespace detail
{
int WindowsFileToolImpl::CreateFile(const char* path, int flags, int mode) { return open(path, flags | O_CLOEXEC, mode); }
bool WindowsFileToolImpl::WriteFile(int descriptor, const void* data, size_t count, size_t* written)
{
    const ssize_t n = write(descriptor, data, count);
    if (written != nullptr)
        *written = n > 0 ? size_t(n) : 0;
    return n >= 0;
}
bool WindowsFileToolImpl::CloseFile(int descriptor) { return close(descriptor) == 0; }
bool WindowsFileToolImpl::DeleteFile(const char* path) { return unlink(path) == 0; }
bool WindowsFileToolImpl::CreateDirectory(const char* path) { return mkdir(path, 0755) == 0; }
bool WindowsFileToolImpl::RemoveDirectory(const char* path) { return rmdir(path) == 0; }
} // namespace detail

CrashHandler::CrashHandler(const char* reporterTarget, const char* applicationName, const char* versionText, const char* baseFolder)
{
    CrashHandlerState& s = m_State;
    CopyText(s.reporterTarget, sizeof(s.reporterTarget), reporterTarget);
    CopyText(s.applicationName, sizeof(s.applicationName), applicationName);
    CopyText(s.versionText, sizeof(s.versionText), versionText);
    s.environment = &s_DefaultEnvironment;
    s.reporter = &s_DefaultReporter;
    s.fileTool = &s_DefaultFileTool;
    s.utcOffsetSeconds = LocalUtcOffset();
    if (s.reporterTarget[0] != 0)
    {
        const VelkaStr temp = GetTempFolder();
        mkdir(temp.c_str(), 0700);
        unsigned char guid[16] = {};
        if (getrandom(guid, sizeof(guid), 0) != ssize_t(sizeof(guid)))
        {
            const long long mix = (long long)time(nullptr) * 1000003 + getpid();
            memcpy(guid, &mix, sizeof(mix));
        }
        char hex[33];
        for (int i = 0; i < 16; ++i)
            SafeFormat(hex + 2 * i, 3, "%02x", unsigned(guid[i]));
        SafeFormat(s.folderPath, sizeof(s.folderPath), "%scrash_%s/", temp.c_str(), hex);
    }
    else
    {
        char dateTime[32];
        FormatCrashDateTime(time(nullptr), s.utcOffsetSeconds, dateTime);
        SafeFormat(s.folderName, sizeof(s.folderName), "Crash_%s", dateTime);
        const char* base = baseFolder != nullptr ? baseFolder : "";
        const size_t n = strlen(base);
        const bool slash = n > 0 && base[n - 1] == '/';
        SafeFormat(s.folderPath, sizeof(s.folderPath), "%s%s%s/", base, slash || n == 0 ? "" : "/", s.folderName);
    }
    SafeFormat(s.errorLogPath, sizeof(s.errorLogPath), "%serror.log", s.folderPath);
    SafeFormat(s.dumpPath, sizeof(s.dumpPath), "%scrash.dmp", s.folderPath);
}

CrashHandler::~CrashHandler()
{
    // The signal entry stays: without a handler it only reports to the
    // console and takes the default action, and putting back the actions
    // found at Install would undo those of the scripting runtime.
    CrashHandler* self = this;
    s_Installed.compare_exchange_strong(self, nullptr);
}

void CrashHandler::SetCrashCallback(CrashCallback callback, bool quiet)
{
    m_State.crashCallback = callback;
    m_State.quiet = quiet;
}

bool CrashHandler::Install()
{
    CrashHandler* expected = nullptr;
    if (!s_Installed.compare_exchange_strong(expected, this))
        return expected == this;
    CrashHandlerState& s = m_State;
    const ssize_t n = readlink("/proc/self/exe", s.executablePath, sizeof(s.executablePath) - 1);
    if (n > 0)
        s.executablePath[n] = 0;
    else
        CopyText(s.executablePath, sizeof(s.executablePath), "Unknown");
    char buffer[4096];
    passwd entry = {};
    passwd* found = nullptr;
    const char* user = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_name[0] != 0)
        user = found->pw_name;
    else if (const char* variable = getenv("USER"); variable != nullptr && *variable != 0)
        user = variable;
    CopyText(s.userName, sizeof(s.userName), user != nullptr ? user : "Unknown");
    s.utcOffsetSeconds = LocalUtcOffset();
    InstallCrashSignals();
    return true;
}

bool CrashHandler::IsInstalled() const { return s_Installed.load() == this; }

void CrashHandler::AddReportFile(const char* path, const char* description)
{
    CrashHandlerState& s = m_State;
    if (s.reportFileCount == CrashHandlerState::kMaxReportFiles)
        return;
    CrashHandlerState::ReportFile& file = s.reportFiles[s.reportFileCount++];
    CopyText(file.path, sizeof(file.path), path);
    CopyText(file.description, sizeof(file.description), description);
}

void CrashHandler::SetExecutionEnvironment(ExecutionEnvironment* environment)
{
    m_State.environment = environment != nullptr ? environment : &s_DefaultEnvironment;
}
void CrashHandler::SetCrashReporter(CrashReporter* reporter) { m_State.reporter = reporter != nullptr ? reporter : &s_DefaultReporter; }
void CrashHandler::SetFileTool(WindowsFileTool* fileTool) { m_State.fileTool = fileTool != nullptr ? fileTool : &s_DefaultFileTool; }

bool CrashHandler::ProcessCrash(const CrashInfo& crash)
{
    if (m_State.environment->IsDebuggerPresent())
        return false;
    return HandleCrash(crash);
}

bool CrashHandler::HandleCrash(const CrashInfo& crash)
{
    CrashHandlerState& s = m_State;
    const long self = CurrentThreadId();
    long writer = 0;
    if (!s_InProgress.compare_exchange_strong(writer, self))
    {
        // Another thread is writing the report: dying now would cut it off.
        // A crash inside the handler on the writing thread itself returns.
        for (int waited = 0; writer != self && waited < kWaitForOtherReportMs && s_InProgress.load() != 0; waited += 10)
            SleepMilliseconds(10);
        return false;
    }
    auto finish = [&](bool result, bool keepHandled) {
        if (!keepHandled)
            s.handled.store(false);
        s_InProgress.store(0);
        return result;
    };
    if (s.handled.exchange(true))
        return finish(false, true);

    char module[256];
    const uintptr_t ip = crash.context != nullptr ? uintptr_t(crash.context->uc_mcontext.gregs[REG_RIP]) : 0;
    FaultingModuleName("/proc", ip, module, sizeof(module));
    // Not ours to report; a later crash elsewhere still is.
    if (IsIgnoredModule(module))
        return finish(false, false);

    WindowsFileTool& files = *s.fileTool;
    const bool reporterMode = s.reporterTarget[0] != 0;
    if (!files.CreateDirectory(s.folderPath) && errno == EEXIST && !reporterMode)
    {
        // Another instance crashed within the same two seconds.
        const size_t nameLength = strlen(s.folderName);
        const size_t baseLength = strlen(s.folderPath) - nameLength - 1;
        for (int suffix = 2; suffix < 100; ++suffix)
        {
            char name[CrashHandlerState::kTextSize];
            SafeFormat(name, sizeof(name), "%s_%d", s.folderName, suffix);
            char base[PATH_MAX];
            memcpy(base, s.folderPath, baseLength);
            base[baseLength] = 0;
            char path[PATH_MAX];
            SafeFormat(path, sizeof(path), "%s%s/", base, name);
            if (files.CreateDirectory(path) || errno != EEXIST)
            {
                CopyText(s.folderName, sizeof(s.folderName), name);
                CopyText(s.folderPath, sizeof(s.folderPath), path);
                SafeFormat(s.errorLogPath, sizeof(s.errorLogPath), "%serror.log", s.folderPath);
                SafeFormat(s.dumpPath, sizeof(s.dumpPath), "%scrash.dmp", s.folderPath);
                break;
            }
        }
    }
    if (s.crashCallback != nullptr)
        s.crashCallback(s.folderPath);
    s.reporter->AddProperty("AppName", s.applicationName);
    s.reporter->AddProperty("Info", s.versionText);
    s.reporter->AddProperty("FilesPath", s.folderPath);

    const int log = files.CreateFile(s.errorLogPath, O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC, 0644);
    if (log < 0)
    {
        files.RemoveDirectory(s.folderPath);
        return finish(false, false);
    }
    s.reporter->AddFile("Error log", s.errorLogPath);
    CrashReportInput input = {};
    input.applicationName = s.applicationName;
    input.versionText = s.versionText;
    input.executablePath = s.executablePath[0] != 0 ? s.executablePath : "Unknown";
    input.userName = s.userName[0] != 0 ? s.userName : "Unknown";
    input.utcOffsetSeconds = s.utcOffsetSeconds;
    input.procRoot = "/proc";
    input.signalNumber = crash.signalNumber;
    input.info = crash.info;
    input.context = crash.context;
    char timeText[32];
    WriteCrashReport(log, input, timeText);
    s.reporter->AddProperty("Time", timeText);
    files.CloseFile(log);

    const int dump = files.CreateFile(s.dumpPath, O_RDWR | O_CREAT | O_TRUNC | O_DSYNC, 0644);
    if (dump >= 0)
    {
        const bool written = WriteCrashDump(dump, crash);
        if (files.CloseFile(dump) && written)
            s.reporter->AddFile("Error dump", s.dumpPath);
        else
            files.DeleteFile(s.dumpPath);
    }

    for (int i = 0; i < s.reportFileCount; ++i)
        s.reporter->AddFile(s.reportFiles[i].description, s.reportFiles[i].path);

    if (reporterMode)
    {
        if (!s.reporter->Submit(""))
        {
            // Trailing "/" dropped for the walk.
            char folder[PATH_MAX];
            CopyText(folder, sizeof(folder), s.folderPath);
            const size_t n = strlen(folder);
            if (n > 1)
                folder[n - 1] = 0;
            DeleteFolderTree(folder, 0);
            return finish(false, true);
        }
    }
    else if (!s.quiet)
    {
        char message[2048];
        SafeFormat(message, sizeof(message),
                   "Oops!\nThe game crashed.\nThe crash report folder named \"%s\" next to game executable.\n"
                   "It would be great if you'd send it to the developer of the game!\n",
                   s.folderName);
        WriteStderr(message);
    }
    return finish(true, true);
}

void InstallCrashSignals()
{
    EnsureMainThreadSignalStack();
    struct sigaction action = {};
    action.sa_sigaction = &CrashSignalEntry;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signalNumber : kFaultSignals)
    {
        struct sigaction previous = {};
        if (sigaction(signalNumber, &action, &previous) != 0)
            continue;
        // Installed again after the runtime put its own in: that one is kept
        // for the faults of its code. Ours found again changes nothing.
        const bool ours = (previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction == &CrashSignalEntry;
        if (!ours)
            s_RuntimeActions[signalNumber] = previous;
    }
}

void SetCrashConsoleReport(void (*report)()) { s_ConsoleReport.store(report); }

void EnsureMainThreadSignalStack()
{
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= kSignalStackSize)
        return;
    // The static stack serves the first thread that asks (the main thread),
    // again when something replaced it with a smaller one; another thread
    // gets a mapping of its own, kept for the process's life.
    static std::atomic<long> s_StaticStackOwner{0};
    const long self = CurrentThreadId();
    long owner = 0;
    void* memory = s_MainSignalStack;
    if (!s_StaticStackOwner.compare_exchange_strong(owner, self) && owner != self)
    {
        memory = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
    }
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    sigaltstack(&stack, nullptr);
}

bool IsCrashHandlingInProgress() { return s_InProgress.load() != 0; }

bool CopyFileForCrashReport(const char* sourcePath, const char* folder, const char* name)
{
    char target[PATH_MAX];
    SafeFormat(target, sizeof(target), "%s%s", folder, name);
    // Only a regular file: the log may be a pipe or a terminal, whose reads
    // would wait for ever inside the crash handler.
    struct stat info;
    int error = 0;
    const int from = win32::OpenRegularFile(sourcePath, O_RDONLY, 0, info, error);
    if (from < 0)
        return false;
    const int to = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (to < 0)
    {
        close(from);
        return false;
    }
    bool ok = true;
    char buffer[4096];
    for (;;)
    {
        ssize_t n = read(from, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        for (const char* p = buffer; n > 0;)
        {
            const ssize_t w = write(to, p, size_t(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
            {
                ok = false;
                n = 0;
                break;
            }
            p += w;
            n -= w;
        }
        if (!ok)
            break;
    }
    close(from);
    return close(to) == 0 && ok;
}
} // namespace velka
