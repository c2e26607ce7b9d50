#pragma once
// The crash handler: when the process faults it writes a crash folder
// ("Crash_<local date-time>" in the base folder) with a readable report
// "error.log" and a minidump "crash.dmp" (written by a child process that
// reads this one from outside, see External/Minidump), calls the crash
// callback with the folder (the player copies its log there), hands the
// report's properties and files to the crash reporter and tells the user
// where the folder is (on stderr, unless quiet). The process still ends by
// its own signal afterwards.
//
// One handler is installed at a time. Its fault-signal entry (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT with SA_SIGINFO | SA_ONSTACK) is the
// process's only one: the Windows utilities' console report runs inside it.
// SIGTRAP is never handled; the scripting runtime's SIGPWR and SIGXCPU are
// never touched. The runtime's own fault handlers stand behind the entry,
// which hands them only the faults of the runtime's code. The first thread
// to fault ends the process with its report and its signal; a thread that
// faults meanwhile waits for that.
//
// Threading: construct, install, set up and destroy on the main thread; the
// crash path runs on the crashing thread and is async-signal-safe (no heap,
// no locks, no stdio): every text it needs is held in fixed buffers filled
// before the crash. Errors: every failure in the crash path is local (a
// folder that cannot be made means no report; an unreadable module or
// memory byte is left out or printed "??").
#include <atomic>
#include <climits>
#include <csignal>
#include <cstddef>
#include <ucontext.h>

namespace velka
{
// Is a debugger attached. The default reads TracerPid of /proc/self/status.
class ExecutionEnvironment
{
public:
    virtual ~ExecutionEnvironment();
    virtual bool IsDebuggerPresent() = 0;
};

class DefaultExecutionEnvironment : public ExecutionEnvironment
{
public:
    bool IsDebuggerPresent() override;
};

// Receives a report's properties and files and may submit them elsewhere.
// Called from the crash path: implementations must be async-signal-safe.
class CrashReporter
{
public:
    virtual ~CrashReporter();
    virtual void AddProperty(const char* name, const char* value) = 0;
    virtual void AddFile(const char* description, const char* path) = 0;
    virtual bool Submit(const char* text) = 0;
};

// Ignores properties and files; Submit answers true.
class DefaultCrashReporter : public CrashReporter
{
public:
    void AddProperty(const char*, const char*) override {}
    void AddFile(const char*, const char*) override {}
    bool Submit(const char*) override { return true; }
};

// File operations of the crash path by UTF-8 path, named after the tool the
// handler has on the other platform; here they are plain POSIX calls.
// CreateFile answers a descriptor or -1; failures leave errno set.
class WindowsFileTool
{
public:
    virtual ~WindowsFileTool();
    virtual int CreateFile(const char* path, int flags, int mode) = 0;
    virtual bool WriteFile(int descriptor, const void* data, size_t count, size_t* written) = 0;
    virtual bool CloseFile(int descriptor) = 0;
    virtual bool DeleteFile(const char* path) = 0;
    virtual bool CreateDirectory(const char* path) = 0;
    virtual bool RemoveDirectory(const char* path) = 0;
};

namespace detail
{
class WindowsFileToolImpl : public WindowsFileTool
{
public:
    int CreateFile(const char* path, int flags, int mode) override;
    bool WriteFile(int descriptor, const void* data, size_t count, size_t* written) override;
    bool CloseFile(int descriptor) override;
    bool DeleteFile(const char* path) override;
    bool CreateDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
};
} // namespace detail

// One crash as the signal entry sees it.
struct CrashInfo
{
    int signalNumber = 0;
    const siginfo_t* info = nullptr;
    const ucontext_t* context = nullptr;
};

using CrashCallback = void (*)(const char* crashFolderPath);

struct CrashHandlerState
{
    static constexpr int kMaxReportFiles = 8;
    static constexpr size_t kTextSize = 256;

    // Not empty: the report is built in a temporary folder and handed to
    // the reporter's Submit. Empty for the player.
    char reporterTarget[kTextSize] = {};
    char applicationName[kTextSize] = {};
    char versionText[kTextSize] = {};
    bool quiet = false;
    CrashCallback crashCallback = nullptr;
    struct ReportFile
    {
        char path[PATH_MAX];
        char description[kTextSize];
    };
    ReportFile reportFiles[kMaxReportFiles] = {};
    int reportFileCount = 0;
    // "Crash_" + the local date-time of construction (empty in reporter
    // mode); a suffix "_2", "_3", ... is added at the crash when a folder of
    // that name exists.
    char folderName[kTextSize] = {};
    // With a trailing "/".
    char folderPath[PATH_MAX] = {};
    char errorLogPath[PATH_MAX] = {};
    char dumpPath[PATH_MAX] = {};
    ExecutionEnvironment* environment = nullptr;
    CrashReporter* reporter = nullptr;
    WindowsFileTool* fileTool = nullptr;
    // Set while a crash is handled and after one was: one report per handler.
    std::atomic<bool> handled{false};

    // Captured at Install for the report.
    char executablePath[PATH_MAX] = {};
    char userName[200] = {};
    long utcOffsetSeconds = 0;
};

class CrashHandler
{
public:
    // reporterTarget null or empty: the player's form. baseFolder: where the
    // crash folder goes (the executable's folder).
    CrashHandler(const char* reporterTarget, const char* applicationName, const char* versionText, const char* baseFolder);
    // Uninstalls when installed.
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    void SetCrashCallback(CrashCallback callback, bool quiet);
    // True when this handler is now the installed one (false when another is).
    bool Install();
    bool IsInstalled() const;
    // A further file of every report (at most kMaxReportFiles; later ones are dropped).
    void AddReportFile(const char* path, const char* description);

    // HandleCrash unless a debugger is attached.
    bool ProcessCrash(const CrashInfo& crash);
    // Writes the report; false when this crash is left alone (another crash
    // is or was handled, a listed module crashed, the report could not be
    // made, or the reporter refused it).
    bool HandleCrash(const CrashInfo& crash);

    // Tests replace the services; the handler never owns them.
    void SetExecutionEnvironment(ExecutionEnvironment* environment);
    void SetCrashReporter(CrashReporter* reporter);
    void SetFileTool(WindowsFileTool* fileTool);
    const CrashHandlerState& GetState() const { return m_State; }

private:
    CrashHandlerState m_State;
};

// Installs the fault-signal entry and gives the calling thread an alternate
// signal stack. Called again once the scripting runtime has put in its own
// handlers (and its own, smaller signal stack): the entry goes back in front
// and keeps the runtime's actions for the faults of the runtime's code.
// Idempotent.
void InstallCrashSignals();
// Faults of the scripting runtime's code (PlatformHooks::crashRuntimeCodeTest)
// go to the action that stood before the entry, which turns them into
// managed exceptions; a fault coming back out of that action is reported.
// The Windows utilities' console report, run first in the entry; null: none.
void SetCrashConsoleReport(void (*report)());
// Gives the calling thread an alternate signal stack of at least 64 KiB
// unless it has one that large (the main thread's is static).
void EnsureMainThreadSignalStack();
// The process-wide flag: a crash report is being written.
bool IsCrashHandlingInProgress();

// Copies the file at sourcePath to folder + name (folder ending in "/"),
// replacing it; async-signal-safe. False when either file fails or the
// source is no regular file (a pipe or device is never read).
bool CopyFileForCrashReport(const char* sourcePath, const char* folder, const char* name);
} // namespace velka
