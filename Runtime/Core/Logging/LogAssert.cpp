/*
 * Takes log entries from the engine and sends them to the script callback, the registered log
 * callbacks and the console stream. DebugStringToFile gathers a stack trace, natively or through
 * the hook, and WriteDebugString does the sending under a per-thread depth guard. The console
 * stream is chosen at the first output after the player's setting is known, and may then be
 * redirected with stdout and stderr into the log file until CloseLogFile restores them. Lazily
 * built locks let static initialisers log.
 */
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Core/CoreHooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadLocalSlot.h"

extern char** environ;

namespace
{
// Objects that any static initialiser may reach through the log: built on
// first use in static storage and never destroyed, so exit-time destructors
// can still log.
template<class T>
class LazyGlobal
{
public:
    // constexpr makes the object constant-initialised, so it is ready before any dynamic
    // initialiser runs and Get can be called from one.
    constexpr LazyGlobal() = default;
    T& Get()
    {
        std::call_once(m_Once, [this] { new (m_Storage) T(); });
        return *std::launder(reinterpret_cast<T*>(m_Storage));
    }

private:
    alignas(T) unsigned char m_Storage[sizeof(T)] = {};
    std::once_flag m_Once;
};

std::atomic<int> s_StackTraceLogType{kStackTraceLogScriptOnly};
std::atomic<ManagedLogCallback> s_ManagedLogCallback{nullptr};
std::atomic<ManagedLogCallback> s_ManagedLogCallbackAnyThread{nullptr};
std::atomic<StackTraceHook> s_StackTraceHook{nullptr};
std::atomic<PlayerLogSettingQuery> s_PlayerLogSettingQuery{nullptr};

// Nesting depth of the writer on this thread: 0 outside it, 1 in an entry, 2 in an entry logged
// from within that one.
ThreadLocalSlot s_ReentryGuard;

using LogCallbackList = std::vector<LogEntryHandler, stl_allocator<LogEntryHandler, MemLabelIdentifier::kMemUtility>>;
LogCallbackList* s_LogCallbacks = nullptr; // created on first registration
LazyGlobal<Mutex> s_LogCallbackLock;
FILE* s_CleanedLogFile = nullptr;

LazyGlobal<VelkaStr> s_LogFilePath;
std::atomic<FILE*> s_ConsoleStream{nullptr};
LazyGlobal<Mutex> s_ConsoleSelectionLock;
// -1 while the streams are not redirected, otherwise close-on-exec copies of the original
// descriptors 1 and 2 for CloseLogFile to put back.
int s_SavedStdout = -1;
int s_SavedStderr = -1;

LazyGlobal<Mutex> s_StackTraceLock;

struct ReportedOnceKey
{
    VelkaStr message;
    int mode;
    int instanceID;
    // All three fields take part, so the same text with another mode or object counts as a new
    // message.
    bool operator<(const ReportedOnceKey& o) const
    {
        return std::tie(message, mode, instanceID) < std::tie(o.message, o.mode, o.instanceID);
    }
};
using ReportedOnceSet =
    std::set<ReportedOnceKey, std::less<ReportedOnceKey>, stl_allocator<ReportedOnceKey, MemLabelIdentifier::kMemUtility>>;
// Null before CreateReportedOnceSet and after DestroyReportedOnceSet; DebugStringToFileOnce then
// logs every time.
ReportedOnceSet* s_ReportedOnce = nullptr;
LazyGlobal<Mutex> s_ReportedOnceLock;

void CreateReportedOnceSet(void*)
{
    Mutex::AutoLock lock(s_ReportedOnceLock.Get());
    if (s_ReportedOnce == nullptr)
        s_ReportedOnce = VELKA_NEW(ReportedOnceSet, kMemUtility)();
}

void DestroyReportedOnceSet(void*)
{
    Mutex::AutoLock lock(s_ReportedOnceLock.Get());
    VELKA_DELETE(s_ReportedOnce, kMemUtility);
    s_ReportedOnce = nullptr;
}

InitAndCleanupRegistration s_ReportedOnceRegistration(ProcessStatic::LogReportedOnce, CreateReportedOnceSet, DestroyReportedOnceSet);

void ConsoleOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleOutput(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleOutputV(format, args);
    va_end(args);
}

bool LogToFileCallback(LogType, const char* format, va_list args)
{
    FILE* f = s_CleanedLogFile;
    if (f == nullptr)
        return false;
    vfprintf(f, format, args);
    fflush(f);
    return true;
}

const char* OrEmpty(const char* s) { return s ? s : ""; }
}

LogType LogTypeFromMode(int mode)
{
    // The order ranks the bits: a mode with both error and warning bits is an error, and one with
    // none of the masks is a plain log.
    if (mode & kExceptionModeMask)
        return LogType_Exception;
    if (mode & kErrorModeMask)
        return LogType_Error;
    if (mode & kAssertModeMask)
        return LogType_Assert;
    if (mode & kWarningModeMask)
        return LogType_Warning;
    return LogType_Log;
}

void SetStackTraceLogType(int type) { s_StackTraceLogType.store(type, std::memory_order_relaxed); }
StackTraceLogType GetStackTraceLogType() { return static_cast<StackTraceLogType>(s_StackTraceLogType.load(std::memory_order_relaxed)); }

CoreHooks GetCoreHooks()
{
    CoreHooks hooks;
    hooks.managedLog = s_ManagedLogCallback.load(std::memory_order_acquire);
    hooks.managedLogFromAnyThread = s_ManagedLogCallbackAnyThread.load(std::memory_order_acquire);
    hooks.stackTrace = s_StackTraceHook.load(std::memory_order_acquire);
    hooks.playerLogSetting = s_PlayerLogSettingQuery.load(std::memory_order_acquire);
    return hooks;
}

void SetCoreHooks(const CoreHooks& hooks)
{
    // Each pointer is stored on its own, so a thread logging at the same time may see some new
    // hooks and some old ones.
    s_ManagedLogCallback.store(hooks.managedLog, std::memory_order_release);
    s_ManagedLogCallbackAnyThread.store(hooks.managedLogFromAnyThread, std::memory_order_release);
    s_StackTraceHook.store(hooks.stackTrace, std::memory_order_release);
    s_PlayerLogSettingQuery.store(hooks.playerLogSetting, std::memory_order_release);
}

// ---- log callbacks ----

void AddLogCallback(LogEntryHandler fn)
{
    Mutex::AutoLock lock(s_LogCallbackLock.Get());
    if (s_LogCallbacks == nullptr)
        s_LogCallbacks = VELKA_NEW(LogCallbackList, kMemUtility)();
    // Duplicates are kept: a handler added twice is called twice, and RemoveLogCallback takes out
    // one entry per call.
    s_LogCallbacks->push_back(fn);
}

void RemoveLogCallback(LogEntryHandler fn)
{
    Mutex::AutoLock lock(s_LogCallbackLock.Get());
    if (s_LogCallbacks == nullptr)
        return;
    for (size_t i = 0; i < s_LogCallbacks->size(); ++i)
        if ((*s_LogCallbacks)[i] == fn)
        {
            s_LogCallbacks->erase(s_LogCallbacks->begin() + static_cast<ptrdiff_t>(i));
            break;
        }
}

void CallLogCallbacks(LogType type, const char* format, ...)
{
    // Called on a snapshot, outside the lock: threads log through the
    // callbacks concurrently, and a callback may add or remove entries.
    constexpr size_t kInline = 64;
    // Up to 64 handlers are copied to the stack, so logging needs no heap for the snapshot even
    // when memory has run out.
    LogEntryHandler inlineCopy[kInline];
    std::vector<LogEntryHandler> heapCopy;
    LogEntryHandler* handlers = inlineCopy;
    size_t count = 0;
    {
        // A handler removed by another thread after the copy can still be called for this entry,
        // so what it uses must outlive the removal.
        Mutex::AutoLock lock(s_LogCallbackLock.Get());
        if (s_LogCallbacks == nullptr || s_LogCallbacks->empty())
            return;
        count = s_LogCallbacks->size();
        if (count > kInline)
        {
            heapCopy.assign(s_LogCallbacks->begin(), s_LogCallbacks->end());
            handlers = heapCopy.data();
        }
        else
            std::copy(s_LogCallbacks->begin(), s_LogCallbacks->end(), inlineCopy);
    }
    va_list args;
    va_start(args, format);
    for (size_t i = 0; i < count; ++i)
    {
        va_list copy;
        // A va_list is used up by the handler that reads it, so each gets its own copy.
        va_copy(copy, args);
        handlers[i](type, format, copy);
        va_end(copy);
    }
    va_end(args);
}

void CleanupLogCallbacks()
{
    {
        Mutex::AutoLock lock(s_LogCallbackLock.Get());
        VELKA_DELETE(s_LogCallbacks, kMemUtility);
        s_LogCallbacks = nullptr;
        s_CleanedLogFile = nullptr;
    }
    VelkaStr().swap(s_LogFilePath.Get());
}

void SetCleanedLogFile(FILE* stream)
{
    s_CleanedLogFile = stream;
    if (stream != nullptr)
        AddLogCallback(LogToFileCallback);
}

// ---- console stream and log file ----

void ConsoleOutputV(const char* format, va_list args)
{
    FILE* stream = s_ConsoleStream.load(std::memory_order_acquire);
    if (stream == nullptr)
    {
        bool usePlayerLog = false;
        PlayerLogSettingQuery query = s_PlayerLogSettingQuery.load(std::memory_order_acquire);
        if (query == nullptr || !query(usePlayerLog))
        {
            // Settings not loaded yet: later outputs look again.
            vfprintf(stdout, format, args);
            fflush(stdout);
            return;
        }
        Mutex::AutoLock lock(s_ConsoleSelectionLock.Get());
        // Checked again under the lock, because another thread may have chosen the stream while
        // this one waited; redirecting must not run twice at once.
        if (s_ConsoleStream.load(std::memory_order_acquire) == nullptr)
        {
            if (usePlayerLog)
                RedirectStandardStreamsToLogFile();
            else
                s_ConsoleStream.store(stdout, std::memory_order_release);
        }
        stream = s_ConsoleStream.load(std::memory_order_acquire);
    }
    vfprintf(stream, format, args);
    fflush(stream);
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleOutputV(format, args);
    va_end(args);
}

VelkaStr SetLogFilePath(const VelkaStr& path)
{
    VelkaStr& stored = s_LogFilePath.Get();
    stored = path;
    // VELKA_LOG_FILE can only replace a path, not add one: an empty path keeps file logging off
    // whatever the variable holds.
    if (!stored.empty())
    {
        const char* overridePath = getenv("VELKA_LOG_FILE");
        if (overridePath != nullptr && overridePath[0] != 0)
            stored = overridePath;
    }
    return stored;
}

void RedirectStandardStreamsToLogFile()
{
    const VelkaStr& path = s_LogFilePath.Get();
    // Either saved descriptor being set means the streams are already redirected; saving again
    // would record the log file as the original stdout.
    if (!path.empty() && s_SavedStdout == -1 && s_SavedStderr == -1)
    {
        fflush(stdout);
        fflush(stderr);
        s_SavedStdout = fcntl(1, F_DUPFD_CLOEXEC, 0);
        s_SavedStderr = fcntl(2, F_DUPFD_CLOEXEC, 0);
        bool ok = s_SavedStdout != -1 && s_SavedStderr != -1;
        // The file is opened before descriptors 1 and 2 are touched, so a path
        // that cannot be opened leaves both streams working as they were.
        // Without blocking: a pipe nobody reads would hold the open for ever.
        int fd = ok ? open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644) : -1;
        const int openError = errno;
        if (fd != -1)
        {
            // Writes wait for a slow reader as they would on a terminal.
            const int flags = fcntl(fd, F_GETFL);
            if (flags != -1)
                fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        else if (ok)
        {
            fprintf(stdout, "Could not open the log file '%s' (%s); the log goes to the console.\n", path.c_str(), strerror(openError));
            fflush(stdout);
        }
        ok = ok && fd != -1;
        ok = ok && dup2(fd, 1) != -1;
        // Descriptor 2 is copied from 1, so both share one open file; after this 1 keeps it open
        // and fd can be closed.
        ok = ok && dup2(1, 2) != -1;
        if (fd != -1)
            close(fd);
        if (ok)
        {
            // Unbuffered, so text from both streams reaches the file in the order written and a
            // crash loses none of it.
            setvbuf(stdout, nullptr, _IONBF, 0);
            setvbuf(stderr, nullptr, _IONBF, 0);
        }
        else
            CloseLogFile();
    }
    // Set last, because CloseLogFile on the failed path clears it; stdout is right either way, as
    // it is descriptor 1 that was redirected.
    s_ConsoleStream.store(stdout, std::memory_order_release);
}

void RemovePreviousLogFile(const VelkaStr& path)
{
    // Only a file of our own making: a device, a pipe, a folder or a link
    // given as the log stays where it is, and the log is appended to it.
    struct stat info;
    // lstat looks at the name itself, where stat would follow a link. Call this before the
    // redirection opens the file, or the log goes on into a file that has no name.
    if (!path.empty() && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        unlink(path.c_str());
}

void CloseLogFile()
{
    // With no stream chosen the next output selects again, and since the path is emptied below it
    // ends up on stdout.
    s_ConsoleStream.store(nullptr, std::memory_order_release);
    // Flushed first so that buffered text still lands in the log file and not on the restored
    // console.
    fflush(stdout);
    fflush(stderr);
    if (s_SavedStdout != -1)
    {
        dup2(s_SavedStdout, 1);
        close(s_SavedStdout);
        s_SavedStdout = -1;
    }
    if (s_SavedStderr != -1)
    {
        dup2(s_SavedStderr, 2);
        close(s_SavedStderr);
        s_SavedStderr = -1;
    }
    VelkaStr().swap(s_LogFilePath.Get());
}

namespace
{
bool HasDesktop()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        const char* value = getenv(name);
        if (value != nullptr && value[0] != '\0')
            return true;
    }
    return false;
}

// The first executable "xdg-open" along PATH; empty when there is none.
VelkaStr FindDesktopOpener()
{
    const char* path = getenv("PATH");
    if (path == nullptr)
        return VelkaStr();
    // A PATH of "/bin::/usr/bin" tries /bin/xdg-open, ./xdg-open and /usr/bin/xdg-open in turn;
    // the last entry has no colon after it and ends the search.
    for (const char* p = path;;)
    {
        const char* end = strchr(p, ':');
        const size_t length = end != nullptr ? size_t(end - p) : strlen(p);
        // An empty PATH entry is the current folder.
        VelkaStr candidate = length == 0 ? VelkaStr(".") : VelkaStr(p, length);
        candidate = Concat(candidate, "/xdg-open");
        struct stat info;
        // Folders can have the execute bit too, so the candidate must also be a regular file.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == nullptr)
            return VelkaStr();
        p = end + 1;
    }
}

void LogCannotOpenLogFile(const VelkaStr& path, const char* reason)
{
    LogString(Format("Cannot open the log file \"%s\": %s", path.c_str(), reason).c_str());
}
} // namespace

void OpenLogFileInShell()
{
    const VelkaStr path = s_LogFilePath.Get();
    if (path.empty())
    {
        LogString("Cannot open the log file: this player writes none.");
        return;
    }
    // Without a desktop nobody would see a viewer, and xdg-open would pick a
    // text-mode one that fights the player for the terminal.
    if (!HasDesktop())
    {
        LogCannotOpenLogFile(path, "no desktop to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set).");
        return;
    }
    const VelkaStr opener = FindDesktopOpener();
    if (opener.empty())
    {
        LogCannotOpenLogFile(path, "xdg-open is not on PATH.");
        return;
    }
    // The path is one argv element of xdg-open, never shell text; a leading
    // "-" would read as an option, so such a relative path gets "./".
    VelkaStr argument = path[0] == '-' ? Concat(VelkaStr("./"), path.c_str()) : path;
    char program[] = "xdg-open";
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn does not search PATH, hence the full name from FindDesktopOpener, and it returns
    // the error number instead of setting errno.
    const int error = posix_spawn(&pid, opener.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
    {
        LogCannotOpenLogFile(path, Format("xdg-open could not be started (%s).", strerror(error)).c_str());
        return;
    }
    // The viewer may keep running; reap it off the calling thread.
    std::thread([pid] {
        int status = 0;
        // waitpid is repeated when a signal interrupts it; without a completed wait the ended
        // viewer would stay a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
}

// Writes each line as its own console entry and cuts longer ones: with the default 1023, a line of
// 2500 characters comes out as 1023, 1023 and 454. Blank lines disappear, since runs of line
// breaks are skipped.
void PrintLongTextToConsole(const char* text, int maxLength)
{
    if (text == nullptr)
        return;
    // Any other non-positive length would never advance.
    if (maxLength <= 0)
        maxLength = 1023;
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    while (*p)
    {
        size_t length = strcspn(p, "\r\n");
        if (length > static_cast<size_t>(maxLength))
            length = static_cast<size_t>(maxLength);
        printf_console("%s\n", VelkaStr(p, length).c_str());
        p += length;
        while (*p == '\r' || *p == '\n')
            ++p;
    }
}

// ---- stack traces ----

__attribute__((noinline)) VelkaStr NativeStackTrace(int skipFrames)
{
    Mutex::AutoLock lock(s_StackTraceLock.Get());
    std::vector<void*> frames(128);
    int count = 0;
    for (;;)
    {
        count = backtrace(frames.data(), static_cast<int>(frames.size()));
        // A full buffer may have cut the trace short, so it doubles from 128 up to 65536 frames
        // until there is room to spare.
        if (count < static_cast<int>(frames.size()) || frames.size() >= (1u << 16))
            break;
        frames.resize(frames.size() * 2);
    }

    VelkaStr result;
    // Counts from the direct caller: 1 leaves out the function that called this one.
    int skip = skipFrames;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i)
    {
        if (skip > 0)
        {
            --skip;
            continue;
        }
        void* address = frames[static_cast<size_t>(i)];
        if (address == nullptr)
            continue;
        Dl_info info{};
        const char* module = "(<unknown>)";
        const char* symbol = "";
        char* demangled = nullptr;
        if (dladdr(address, &info) != 0)
        {
            if (info.dli_fname != nullptr && info.dli_fname[0] != 0)
                module = GetLastPathNameComponent(info.dli_fname, strlen(info.dli_fname));
            if (info.dli_sname != nullptr)
            {
                int status = 0;
                // __cxa_demangle returns malloc memory, freed below once Format has copied the
                // text; a name that is not C++ fails and is shown as it is.
                demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                symbol = status == 0 && demangled ? demangled : info.dli_sname;
            }
        }
        // No source lines without debug-info readers: the short frame form.
        result += Format("0x%016" PRIXPTR " (%s) %s\n", reinterpret_cast<uintptr_t>(address), module, symbol);
        free(demangled);
    }
    return result;
}

// ---- the writer ----

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, int identifier,
                       DebugReportCallback reportCallback)
{
    message = OrEmpty(message);
    file = OrEmpty(file);
    VelkaStr stackTrace, strippedStackTrace, fileString;
    StackTraceHook hook = s_StackTraceHook.load(std::memory_order_acquire);
    if (GetStackTraceLogType() == kStackTraceLogFull)
    {
        // Full traces bypass the hook: the native trace is used for both texts, and file and line
        // stay the caller's.
        stackTrace = NativeStackTrace(0);
        strippedStackTrace = stackTrace;
    }
    else if (hook != nullptr)
    {
        fileString = file;
        VelkaStr messageString(message);
        hook(messageString, stackTrace, strippedStackTrace, errorNum, fileString, line, mode, instanceID);
        // What the hook leaves in fileString is what gets logged, and the string outlives the call
        // below. messageString is not read back, so the original message is written.
        file = fileString.c_str();
    }
    WriteDebugString(message, stackTrace.c_str(), strippedStackTrace.c_str(), errorNum, file, line, mode, instanceID, identifier,
                     reportCallback);
}

void WriteDebugString(const char* message, const char* stackTrace, const char* strippedStackTrace, int errorNum, const char* file, int line,
                      int mode, int, int, DebugReportCallback)
{
    message = OrEmpty(message);
    file = OrEmpty(file);
    LogType type = LogTypeFromMode(mode);
    // An entry logged from inside the writer on the same thread (a script's
    // log handler that logs, or reports its own exception) still reaches the
    // log and the console, but not the scripts again: one level, so a handler
    // cannot recurse. What a sink logs below that is dropped.
    const int depth = s_ReentryGuard.GetInt();
    if (depth > 1)
        return;
    // Everything after this must reach the SetInt at the end; a return in between would leave the
    // thread's depth raised, and its later entries would skip scripts or be dropped.
    s_ReentryGuard.SetInt(depth + 1);

    if (depth == 0)
    {
        // On the main thread its own callback takes precedence; without one, or on another thread,
        // the any-thread callback is used if set.
        ManagedLogCallback managed = s_ManagedLogCallbackAnyThread.load(std::memory_order_acquire);
        if (Thread::mainThreadId == Thread::GetCurrentThreadID())
            if (ManagedLogCallback mainThread = s_ManagedLogCallback.load(std::memory_order_acquire))
                managed = mainThread;
        if (managed != nullptr)
            managed(VelkaStr(message), VelkaStr(OrEmpty(stackTrace)), type);
    }

    // The console text is the message, then "\n" and the stripped stack when
    // there is one. It is written in pieces rather than built, so that the
    // allocator's own out-of-memory report can pass through here.
    const char* stackSeparator = strippedStackTrace != nullptr ? "\n" : "";
    const char* stack = OrEmpty(strippedStackTrace);

    // The message is passed as an argument, never as the format, so a % in it is printed as it
    // stands.
    if (errorNum != 0)
        CallLogCallbacks(type, "%s (Error: %d)\n\n", message, errorNum);
    else
        CallLogCallbacks(type, "%s\n\n", message);

    // A non-null stripped stack counts even when empty, and DebugStringToFile always passes one,
    // so its entries take the multi-line form.
    bool multiLine = strippedStackTrace != nullptr || strchr(message, '\n') != nullptr;
    if (errorNum != 0)
    {
        if (multiLine)
            ConsoleOutput("%s%s%s \n(Error: %i Filename: %s Line: %i)\n\n", message, stackSeparator, stack, errorNum, file, line);
        else
            ConsoleOutput("%s (Error: %i Filename: %s Line: %i)\n", message, errorNum, file, line);
    }
    else if ((mode & kFileAndLineModeMask) != 0 || GetStackTraceLogType() != kStackTraceLogNone)
    {
        if (multiLine)
            ConsoleOutput("%s%s%s \n(Filename: %s Line: %i)\n\n", message, stackSeparator, stack, file, line);
        else
            ConsoleOutput("%s (Filename: %s Line: %i)\n", message, file, line);
    }
    else
        ConsoleOutput("%s\n", message);

    s_ReentryGuard.SetInt(depth);
}

void DebugStringToFileOnce(const char* message, int mode, int instanceID)
{
    message = OrEmpty(message);
    {
        // The lock covers only the lookup. Writing under it would hold up other threads and call
        // handlers with the lock held.
        Mutex::AutoLock lock(s_ReportedOnceLock.Get());
        // insert reports whether the key was new, so threads sending the same message at once log
        // it once. File and line are not part of the key.
        if (s_ReportedOnce != nullptr && !s_ReportedOnce->insert(ReportedOnceKey{VelkaStr(message), mode, instanceID}).second)
            return;
    }
    DebugStringToFile(message, 0, "", 0, mode, instanceID, 0, nullptr);
}

void ClearReportedOnceMessages()
{
    Mutex::AutoLock lock(s_ReportedOnceLock.Get());
    // Messages already reported may be logged once more after this.
    if (s_ReportedOnce != nullptr)
        s_ReportedOnce->clear();
}
