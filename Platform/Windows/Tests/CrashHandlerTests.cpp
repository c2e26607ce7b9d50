// The crash handler: real crashes of the helper executable run from a
// temporary folder (the report's fields, the dump read back, the copied log, the exit signal,
// quiet runs, a traced child, two threads, two instances, a listed module),
// the handler's decisions on made-up crashes in forked children, the
// report's memory and stack sections on pages laid out by the test, and the
// signal-safe formatter and parsers.
#include "External/Minidump/TestSupport/MinidumpReader.h"
#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"
#include "Platform/Windows/PlatformServices/CrashHandler/CrashReport.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Takes directories directly inside the folder whose names start with "Crash_"; the match is
// case-sensitive, so the "crash_" folders of reporter mode do not count. The iterator gives no
// fixed order, so callers count the result, loop over it, or take the first entry after checking
// that there is one. A missing folder makes the iterator throw.
std::vector<fs::path> CrashFolders(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory() && entry.path().filename().string().rfind("Crash_", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// Splits at "\r\n" and keeps blank lines, because the layout test addresses lines by index:
// "a\r\n\r\nb" gives "a", "" and "b". A "\n" on its own stays inside its line. Text that ends in
// "\r\n" yields no extra empty line, since the rest is added only when something is left.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The helper copied into its own temporary folder, where its crash folders go.
class CrashTestRun
{
public:
    // The members are initialised before this body runs, so the folder exists when the copy is
    // made. The copy keeps the file's permissions and can be executed.
    CrashTestRun() { fs::copy_file(VELKA_CRASH_TEST_EXECUTABLE, m_Executable); }
    const fs::path& Folder() const { return m_Folder.Path(); }

    // Replaces the forked child with the helper, so that the result carries the helper's own
    // signal. Both output streams go to the pipe, so the printed addresses and the user's message
    // arrive together in the result's output.
    ChildProcessResult Run(const std::vector<std::string>& arguments) const
    {
        return RunInChildProcess([&](int out) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(m_Executable.c_str())};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            // execv finds the end of the arguments by this null. On success it does not return, so
            // the 127 below means that the helper could not be started.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            return 127;
        });
    }

    // Starts without waiting (several instances at once).
    pid_t Start(const std::string& mode) const
    {
        // The caller owns the returned pid and must wait for it, or the ended child stays a
        // zombie.
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(m_Executable.c_str(), m_Executable.c_str(), mode.c_str(), "-silent-crashes", nullptr);
            // _exit, not exit: the child is a copy of the test process and must not run its exit
            // handlers or flush its copied stream buffers.
            _exit(127);
        }
        return pid;
    }

    // The one crash folder's error.log (empty, with a failure, when there is not exactly one).
    std::string OnlyReport() const
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a string. The caller gets an empty string and its own checks then
        // fail too.
        const std::vector<fs::path> folders = CrashFolders(Folder());
        EXPECT_EQ(folders.size(), 1u);
        return folders.size() == 1 ? ReadFileOrMissing((folders[0] / "error.log").string()) : std::string();
    }

private:
    // Must stay declared before m_Executable, whose initialiser asks this folder for a path.
    TemporaryFolder m_Folder{"velka-crash"};
    std::string m_Executable = m_Folder.PathOf("VelkaCrashTest");
};

// A data folder for the scripting runtime, with the managed probe; made once.
const std::string& RuntimeDataFolder()
{
    // A static, so that the folder stays on disk for all the tests that share it. It is set up
    // before the path and therefore destroyed after it. A failed write is reported in the test
    // that calls first; later callers get the same path without a new attempt.
    static TemporaryFolder s_Folder{"velka-crash-runtime"};
    static const std::string s_Path = [] {
        const std::string path = s_Folder.PathOf("Game_Data");
        std::string error;
        EXPECT_TRUE(WriteMonoDataFolder(path, {VELKA_CRASH_PROBE_ASSEMBLY}, &error)) << error;
        return path;
    }();
    return s_Path;
}

// The arguments of a row, with the runtime started first when asked.
std::vector<std::string> WithRuntime(std::vector<std::string> arguments, bool runtime)
{
    // Appended at the end, so that the mode stays the helper's first argument.
    if (runtime)
    {
        arguments.push_back("-runtime");
        arguments.push_back(RuntimeDataFolder());
    }
    return arguments;
}

// The closing line is the last thing in a report, so its presence at the very end shows that the
// report was neither cut off nor followed by a second one. The size is compared first, as the
// subtraction would wrap round for a shorter text.
bool EndsComplete(const std::string& report)
{
    const std::string end = "\r\n\r\n== [end of error.log] ==\r\n";
    return report.size() >= end.size() && report.compare(report.size() - end.size(), end.size(), end) == 0;
}

// Gives the first line with the prefix. When there is none it returns a text naming the prefix,
// which makes a failed comparison readable and lets a test assert absence by comparing with "<no
// line Read from >".
std::string FindLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return "<no line " + prefix + ">";
}

// The size test must come first: for a text shorter than the ending, the start position would wrap
// round and compare would throw.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The number after a label in the helper's output ("faulting thread 123").
unsigned long long Reported(const std::string& output, const std::string& label)
{
    // Reads at the first occurrence of the label; stoull skips blanks and stops at the first
    // character that is no digit. A missing label gives 0, which no thread id has, so callers can
    // test for it. A label with no number after it throws.
    const size_t at = output.find(label);
    return at == std::string::npos ? 0 : std::stoull(output.substr(at + label.size()));
}

// The dump of a crash of the helper: the exception on the thread that
// faulted, with the code of the report, its instruction pointer inside the
// helper's function of that name (or in the C library when function is
// empty), that thread's stack, and the helper and the C library among the
// modules with the build ids of their files.
void CheckCrashDump(const fs::path& dumpPath, const std::string& output, const fs::path& executable, const char* function, uint32_t code)
{
    namespace md = velka::minidump;
    std::string error;
    // The ASSERTs from here on leave this function only; the calling test goes on with its report
    // checks.
    const std::optional<md::ReadDump> dump = md::ReadMinidumpFile(dumpPath.string(), &error);
    ASSERT_TRUE(dump.has_value()) << error;
    const unsigned long long faulting = Reported(output, "faulting thread ");
    ASSERT_NE(faulting, 0u) << output;
    EXPECT_EQ(dump->exception.ThreadId, faulting);
    EXPECT_EQ(dump->exception.Exception.ExceptionCode, code);
    const uint64_t rip = dump->exceptionContext.Rip;
    // The exception record and the saved context come from the same fault and must name the same
    // instruction.
    EXPECT_EQ(dump->exception.Exception.ExceptionAddress, rip);
    const md::ReadModule* module = dump->ModuleAt(rip);
    ASSERT_NE(module, nullptr) << std::hex << rip;
    // For a fault raised inside the C library the helper has no function bounds to print, so there
    // the module's name alone is checked.
    if (*function != 0)
    {
        // The helper's line "code <function> <start> <stop>".
        std::smatch bounds;
        // The bounds come from the running helper, since its load address can change with each
        // run. A line "code write 0x1000 0x1040" would accept instruction pointers from 0x1000 up
        // to, but not including, 0x1040.
        ASSERT_TRUE(std::regex_search(output, bounds, std::regex(std::string("code ") + function + " 0x([0-9a-f]+) 0x([0-9a-f]+)")))
            << output;
        const unsigned long long start = std::stoull(bounds[1], nullptr, 16);
        const unsigned long long stop = std::stoull(bounds[2], nullptr, 16);
        ASSERT_LT(start, stop) << output;
        EXPECT_TRUE(rip >= start && rip < stop) << function << ": " << std::hex << rip << " not in " << start << "-" << stop;
        EXPECT_EQ(fs::path(module->name), executable);
    }
    else
    {
        EXPECT_TRUE(EndsWith(module->name, "/libc.so.6")) << module->name;
    }
    const md::ReadThread* thread = dump->FindThread(uint32_t(faulting));
    ASSERT_NE(thread, nullptr);
    // The faulting thread is by now deep in the handler. Its entry must still show the registers
    // of the fault, not those of the code writing the dump.
    EXPECT_EQ(thread->context.Rip, rip);
    EXPECT_FALSE(thread->stack.empty());
    for (const md::ReadThread& other : dump->threads)
        EXPECT_TRUE(other.hasContext) << "thread " << other.id;
    // Counts matches over the whole list, so the final comparison with 2 fails both when one of
    // the two modules is missing and when one is listed twice.
    int found = 0;
    for (const md::ReadModule& listed : dump->modules)
        if (fs::path(listed.name) == executable || EndsWith(listed.name, "/libc.so.6"))
        {
            ++found;
            EXPECT_FALSE(listed.buildId.empty()) << listed.name;
            // The id in the dump must equal the one read from the file on disk, since that is what
            // ties a dump to the right symbols.
            EXPECT_EQ(listed.buildId, md::ElfFileBuildId(listed.name)) << listed.name;
        }
    EXPECT_EQ(found, 2);
}
} // namespace

// Runs each row in a fresh folder, so the single crash folder found belongs to that row. The same
// run is then checked four ways: the signal that ended the process, the copied log, the dump, and
// the text report.
TEST(CrashHandlerCrashes, EachFaultWritesOneReportAndEndsByItsSignal)
{
    const struct
    {
        const char* mode;
        int signal;
        const char* module;
        // Used twice: as the end of the report's third line, and as the source of the code that
        // the dump must hold. The number in brackets must therefore stay in step with the name.
        const char* exception;
        const char* access;   // "" when the report has no access line
        const char* function; // the helper's function holding the fault; "" for the C library
    } cases[] = {
        {"read", SIGSEGV, "VelkaCrashTest", "an Access Violation (0xc0000005)", "Read from location 0000000000000010", "read"},
        {"write", SIGSEGV, "VelkaCrashTest", "an Access Violation (0xc0000005)", "Write to location 0000000000000020", "write"},
        {"divide", SIGFPE, "VelkaCrashTest", "an Integer Divide by Zero (0xc0000094)", "", "divide"},
        {"ud2", SIGILL, "VelkaCrashTest", "an Illegal Instruction (0xc000001d)", "", "trap"},
        {"abort", SIGABRT, "libc.so.6", "an In Page Error (0xc0000006)", "", ""},
        {"kill", SIGSEGV, "libc.so.6", "an Access Violation (0xc0000005)", "", ""},
        {"stack-overflow", SIGSEGV, "VelkaCrashTest", "a Stack Overflow (0xc00000fd)", "", "recurse"},
        {"worker", SIGSEGV, "VelkaCrashTest", "an Access Violation (0xc0000005)", "Write to location 0000000000000030", "write"},
        {"worker-overflow", SIGSEGV, "VelkaCrashTest", "a Stack Overflow (0xc00000fd)", "", "recurse"},
        {"misaligned", SIGBUS, "VelkaCrashTest", "a Datatype Misalignment (0x80000002)", "", "misaligned"},
        // Managed faults first, which the runtime turns into exceptions.
        {"managed-then-write", SIGSEGV, "VelkaCrashTest", "an Access Violation (0xc0000005)", "Write to location 0000000000000020",
         "write"},
    };
    // Each row alone, and with the scripting runtime started first, whose own
    // fault handlers and signal stack are then in place.
    for (const bool runtime : {false, true})
        for (const auto& c : cases)
        {
            // This row's first faults are managed ones, which need the runtime to turn them into
            // exceptions.
            if (!runtime && std::string(c.mode) == "managed-then-write")
                continue;
            SCOPED_TRACE(std::string(c.mode) + (runtime ? " with the runtime" : ""));
            const CrashTestRun run;
            const ChildProcessResult result = run.Run(WithRuntime({c.mode}, runtime));
            // The handler must let the process die by the original signal, so that a parent sees a
            // crash and not an ordinary exit. The exit status is -1 when a signal ended the child.
            EXPECT_EQ(result.signal, c.signal) << result.output;
            EXPECT_EQ(result.exitStatus, -1) << result.output;
            if (runtime && std::string(c.mode) == "managed-then-write")
            {
                // Shows that the earlier faults reached the runtime's handlers and made no report
                // of their own; the folder count below confirms that only the last one did.
                EXPECT_NE(result.output.find("managed faults caught: 11"), std::string::npos) << result.output;
            }
            const std::vector<fs::path> folders = CrashFolders(run.Folder());
            // An ASSERT, because the first entry is used right after it.
            ASSERT_EQ(folders.size(), 1u) << result.output;
            const std::string name = folders[0].filename().string();
            // The last digit is even because crash times are rounded down to two seconds: 12:00:59
            // gives a name ending in 120058.
            EXPECT_TRUE(std::regex_match(name, std::regex(R"(Crash_\d{4}-\d\d-\d\d_\d\d\d\d\d[02468])"))) << name;
            EXPECT_EQ(ReadFileOrMissing((folders[0] / "output_log.txt").string()), std::string("crash test log: ") + c.mode + "\n");
            const std::string exception = c.exception;
            // From "an Access Violation (0xc0000005)" the text after "(0x" is "c0000005)"; stoul
            // reads it in base 16 and stops at the bracket.
            const uint32_t code = uint32_t(std::stoul(exception.substr(exception.rfind("(0x") + 3), nullptr, 16));
            CheckCrashDump(folders[0] / "crash.dmp", result.output, run.Folder() / "VelkaCrashTest", c.function, code);

            const std::string report = ReadFileOrMissing((folders[0] / "error.log").string());
            EXPECT_TRUE(EndsComplete(report)) << report;
            const std::vector<std::string> lines = Lines(report);
            ASSERT_GT(lines.size(), 10u);
            // The title and a blank line come first, so the cause is at index 2 and the module at
            // index 3.
            EXPECT_EQ(lines[2], std::string(c.module) + " caused " + c.exception);
            EXPECT_TRUE(std::regex_match(lines[3], std::regex(std::string("  in module ") + c.module + " at 0033:[0-9a-f]{16}\\.")))
                << lines[3];
            if (*c.access != 0)
            {
                EXPECT_EQ(FindLine(lines, c.access), std::string(c.access) + " caused an access violation.");
            }
            else
            {
                // A report must not invent an address for faults that have none to tell; the
                // placeholder text proves that no such line exists.
                EXPECT_EQ(FindLine(lines, "Read from "), "<no line Read from >");
                EXPECT_EQ(FindLine(lines, "Write to "), "<no line Write to >");
            }
            // The user is told where the folder is.
            EXPECT_NE(result.output.find("The crash report folder named \"" + name + "\" next to game executable."), std::string::npos)
                << result.output;
            EXPECT_NE(result.output.find("Crash!!!"), std::string::npos);
        }
}

// Checks the text of one read fault by fixed line indices. The access line sits at index 11, so
// the indices after it hold only for a fault that has such a line. From the stack on, the length
// varies and positions are counted from the blank line that ends it.
TEST(CrashHandlerCrashes, ReportLayout)
{
    const CrashTestRun run;
    const ChildProcessResult result = run.Run({"read"});
    ASSERT_EQ(result.signal, SIGSEGV);
    const std::string text = run.OnlyReport();
    const std::vector<std::string> lines = Lines(text);
    // Guards the fixed indices used below.
    ASSERT_GT(lines.size(), 40u);

    EXPECT_EQ(lines[0], "Velka Player [version: Velka 5.2.4f1_751053c7ce19]");
    EXPECT_EQ(lines[1], "");
    std::smatch where;
    ASSERT_TRUE(std::regex_match(lines[3], where, std::regex("  in module VelkaCrashTest at 0033:([0-9a-f]{16})\\.")));
    // Kept so that the register block can be required to show the same instruction pointer as the
    // module line.
    const std::string rip = where[1];
    EXPECT_EQ(lines[4], "");
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(Error occurred at \d{4}-\d\d-\d\d_\d{6}\.)"))) << lines[5];
    // The user name depends on the machine, so the expected line borrows its tail from the line
    // itself, from the last " by " on. What is really compared is the path and the words before
    // the name; the next check makes sure that those words are there.
    EXPECT_EQ(lines[6], (run.Folder() / "VelkaCrashTest").string() + ", run by " + lines[6].substr(lines[6].rfind(" by ") + 4));
    EXPECT_NE(lines[6].find(", run by "), std::string::npos);
    EXPECT_TRUE(std::regex_match(lines[7], std::regex(R"(\d+% memory in use\.)"))) << lines[7];
    // Physical memory cannot be zero, so the number must start with 1 to 9. The paging file below
    // may be "0 MB" on a machine without swap.
    EXPECT_TRUE(std::regex_match(lines[8], std::regex(R"([1-9]\d* MB physical memory \[\d+ MB free\]\.)"))) << lines[8];
    EXPECT_TRUE(std::regex_match(lines[9], std::regex(R"(\d+ MB paging file \[\d+ MB free\]\.)"))) << lines[9];
    // 134217728 MB is 2^27 times 2^20 bytes, that is 2^47 bytes or 128 TB: the user half of the
    // x86-64 address space.
    EXPECT_TRUE(std::regex_match(lines[10], std::regex(R"(134217728 MB user address space \[\d+ MB free\]\.)"))) << lines[10];
    EXPECT_EQ(lines[11], "Read from location 0000000000000010 caused an access violation.");
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "Context:");
    // Seven lines, at indices 14 to 20. The two selectors are fixed because 64-bit user code on
    // Linux runs with 0x33 and 0x2b.
    const char* const registers[] = {
        "RDI:    0x[0-9a-f]{16}  RSI: 0x[0-9a-f]{16}  RAX:   0x[0-9a-f]{16}",
        "RBX:    0x[0-9a-f]{16}  RCX: 0x[0-9a-f]{16}  RDX:   0x[0-9a-f]{16}",
        "RIP:    0x(RIP)  RBP: 0x[0-9a-f]{16}  SegCs: 0x0000000000000033",
        "EFlags: 0x[0-9a-f]{16}  RSP: 0x[0-9a-f]{16}  SegSs: 0x000000000000002b",
        "R8:     0x[0-9a-f]{16}  R9:  0x[0-9a-f]{16}  R10:   0x[0-9a-f]{16}",
        "R11:    0x[0-9a-f]{16}  R12: 0x[0-9a-f]{16}  R13:   0x[0-9a-f]{16}",
        "R14:    0x[0-9a-f]{16}  R15: 0x[0-9a-f]{16}",
    };
    for (size_t i = 0; i < std::size(registers); ++i)
    {
        // Only "RIP)" with its bracket is replaced, so the label "RIP:" stays. The third pattern
        // becomes "RIP:    0x(" followed by the 16 digits found above and ")"; the other rows pass
        // through unchanged.
        const std::string pattern = std::regex_replace(registers[i], std::regex("RIP\\)"), rip + ")");
        EXPECT_TRUE(std::regex_match(lines[14 + i], std::regex(pattern))) << lines[14 + i];
    }
    EXPECT_EQ(lines[21], "");
    EXPECT_EQ(lines[22], "Bytes at CS:EIP:");
    // 16 code bytes, no line end after them, then the stack header.
    EXPECT_TRUE(std::regex_match(lines[23], std::regex("([0-9a-f]{2} ){16}"))) << lines[23];
    EXPECT_EQ(lines[24], "");
    EXPECT_EQ(lines[25], "Stack:");
    // Three groups: the address, one to four words of 16 digits each followed by a blank, and the
    // rest, which holds padding and the character view.
    const std::regex stackLine(R"(0x([0-9a-f]{16}): ((?:[0-9a-f]{16} ){1,4})(.*))");
    size_t line = 26;
    size_t words = 0;
    // Zero means that no stack line has been seen yet, so the first address is taken as it comes.
    unsigned long long expectedAddress = 0;
    for (; line < lines.size() && !lines[line].empty(); ++line)
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[line], m, stackLine)) << lines[line];
        const unsigned long long address = std::stoull(m[1], nullptr, 16);
        if (expectedAddress != 0)
        {
            EXPECT_EQ(address, expectedAddress);
        }
        // A word takes 17 characters, 16 digits and a blank. A row with two words has a second
        // group of 34 characters, so count is 2, and the rest must be 2 x 17 blanks of padding
        // plus 2 x 8 characters, 50 in all.
        const size_t count = m[2].length() / 17;
        // Padding for the missing words, then 8 characters per word (which may be blanks themselves).
        const std::string rest = m[3];
        ASSERT_EQ(rest.size(), (4 - count) * 17 + count * 8) << lines[line];
        EXPECT_EQ(rest.substr(0, (4 - count) * 17), std::string((4 - count) * 17, ' '));
        words += count;
        // A full row covers four words of 8 bytes, so rows must follow each other 32 bytes apart.
        expectedAddress = address + 32;
    }
    EXPECT_GT(words, 4u);
    EXPECT_LE(words, 1024u) << "at most 8 KB of stack";
    // Modules: the executable first, with the empty version block.
    ASSERT_LT(line + 11, lines.size());
    EXPECT_EQ(lines[line + 1], "Module 1");
    EXPECT_EQ(lines[line + 2], (run.Folder() / "VelkaCrashTest").string());
    EXPECT_TRUE(std::regex_match(lines[line + 3], std::regex("Image Base: 0x[0-9a-f]{16}  Image Size: 0x[0-9a-f]{16}")));
    EXPECT_EQ(lines[line + 4].substr(0, 12), "File Size:  ");
    // "File Size:  " is 12 characters long and the number is padded to ten, so this cuts out just
    // the number; stoll stops at the padding.
    EXPECT_EQ(std::stoll(lines[line + 4].substr(12, 10)), (long long)fs::file_size(run.Folder() / "VelkaCrashTest"));
    EXPECT_TRUE(std::regex_match(lines[line + 4], std::regex(R"(File Size:  \d+ *  File Time:  \d{4}-\d\d-\d\d_\d{6})")));
    const std::vector<std::string> version = {
        "Version:", "   Company:    ", "   Product:    ", "   FileDesc:   ", "   FileVer:    0.0.0.0", "   ProdVer:    0.0.0.0", ""};
    // Seven lines from line + 5 to line + 11, the last one blank; this is why the ASSERT above
    // asks for more than line + 11 lines.
    for (size_t i = 0; i < version.size(); ++i)
        EXPECT_EQ(lines[line + 5 + i], version[i]);
    EXPECT_NE(text.find("/libc.so.6\r\nImage Base: "), std::string::npos);
    int modules = 0;
    for (const std::string& l : lines)
        if (std::regex_match(l, std::regex("Module \\d+")))
        {
            // The counter is raised before the comparison, so the numbers must run from 1 upwards
            // without gaps or repeats.
            EXPECT_EQ(l, "Module " + std::to_string(++modules));
        }
    EXPECT_GE(modules, 3);
    const std::string end = "\r\n\r\n== [end of error.log] ==\r\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(CrashHandlerCrashes, AFaultDuringAnotherThreadsLongReportWaitsForItsEnd)
{
    // The main thread's write fault is reported for longer than a later
    // fault of another kind (a division on a second thread) could wait
    // before: that one must neither cut the report off nor end the process.
    const CrashTestRun run;
    const ChildProcessResult result = run.Run({"fault-during-report", "-silent-crashes"});
    // A division ends a process with SIGFPE, so this signal also shows that the second thread's
    // fault did not decide how the process ended.
    EXPECT_EQ(result.signal, SIGSEGV) << result.output;
    const std::string report = run.OnlyReport();
    EXPECT_NE(report.find("Write to location 0000000000000060"), std::string::npos) << report;
    EXPECT_TRUE(EndsComplete(report)) << report;
}

TEST(CrashHandlerCrashes, SilentTracedTwoThreadsTwoInstancesAndListedModules)
{
    {
        SCOPED_TRACE("silent-crashes: the folder, but no message");
        const CrashTestRun run;
        const ChildProcessResult result = run.Run({"write", "-silent-crashes"});
        EXPECT_EQ(result.signal, SIGSEGV);
        EXPECT_NE(run.OnlyReport().find("Write to location"), std::string::npos);
        EXPECT_EQ(result.output.find("Oops!"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("crash report folder"), std::string::npos);
    }
    // Two threads faulting together: the first one's report, whole, and its
    // signal; the second waits for them. Repeated, as the order varies.
    for (const bool runtime : {false, true})
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            // Names the attempt in a failure, since a fault in the order of the threads may show
            // in some attempts and not in others.
            SCOPED_TRACE(std::string("two threads faulting together, attempt ") + std::to_string(attempt) +
                         (runtime ? " with the runtime" : ""));
            const CrashTestRun run;
            const ChildProcessResult result = run.Run(WithRuntime({"two-threads", "-silent-crashes"}, runtime));
            // One signal and exactly one folder are expected whichever thread gets to the handler
            // first.
            EXPECT_EQ(result.signal, SIGSEGV) << result.output;
            EXPECT_EQ(result.exitStatus, -1) << result.output;
            const std::string report = run.OnlyReport();
            EXPECT_NE(report.find("Write to location 0000000000000050"), std::string::npos);
            EXPECT_TRUE(EndsComplete(report)) << "the second thread let the report finish: " << report;
        }
    {
        SCOPED_TRACE("two instances at once: a folder each");
        const CrashTestRun run;
        // Both share one folder and start almost together, so their names, exact to two seconds,
        // are likely to collide. Neither may then write into the other's folder.
        const pid_t first = run.Start("read");
        const pid_t second = run.Start("read");
        for (pid_t pid : {first, second})
        {
            int status = 0;
            // Waiting for each pid by name works in either order, because a child that has ended
            // keeps its status until it is collected.
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
        }
        const std::vector<fs::path> folders = CrashFolders(run.Folder());
        ASSERT_EQ(folders.size(), 2u);
        for (const fs::path& folder : folders)
            EXPECT_NE(ReadFileOrMissing((folder / "error.log").string()).find("Read from location"), std::string::npos);
    }
    {
        SCOPED_TRACE("a crash in a listed module: no folder");
        const CrashTestRun run;
        const ChildProcessResult result = run.Run({"listed", VELKA_CRASH_TEST_LISTED_MODULE});
        // Leaving out the report must not swallow the crash: the process still ends by the signal.
        EXPECT_EQ(result.signal, SIGSEGV) << result.output;
        EXPECT_TRUE(CrashFolders(run.Folder()).empty());
    }
    {
        SCOPED_TRACE("a traced child: no folder");
        const CrashTestRun run;
        const std::string executable = (run.Folder() / "VelkaCrashTest").string();
        const pid_t pid = fork();
        if (pid == 0)
        {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            // Makes the test process the child's tracer, which is how a process looks from inside
            // when a debugger is attached. It must come before the exec, so that the helper is
            // traced from its start.
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            execl(executable.c_str(), executable.c_str(), "read", nullptr);
            _exit(127);
        }
        // A traced child stops before each signal is delivered. Going on with 0 drops the signal:
        // right for the trap that the exec raises, but dropping the SIGSEGV would run the same
        // instruction again and fault without end. The loop leaves when the child has ended and is
        // no longer merely stopped.
        int status = 0;
        // Pass every stop's signal on (the exec's SIGTRAP excepted).
        while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status))
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(intptr_t(WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status))));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
        EXPECT_TRUE(CrashFolders(run.Folder()).empty());
    }
}

namespace
{
// A made-up crash at an instruction address, with the test's own registers.
struct MadeUpCrash
{
    siginfo_t info = {};
    ucontext_t context = {};

    // The defaults describe a read of 0x10 from an unmapped address. getcontext fills in a real
    // register set, so the stack pointer is one that the handler can read from; only the
    // instruction pointer is then replaced.
    MadeUpCrash(uintptr_t ip, int signalNumber = SIGSEGV, int code = SEGV_MAPERR, uintptr_t address = 0x10)
    {
        getcontext(&context);
        context.uc_mcontext.gregs[REG_RIP] = greg_t(ip);
        info.si_signo = signalNumber;
        info.si_code = code;
        info.si_addr = reinterpret_cast<void*>(address);
    }
    // The result points into this object, which must outlive its use. In a call such as
    // HandleCrash(MadeUpCrash(ip).Crash()) the temporary lives until the whole expression ends, so
    // the pointers hold for the call.
    velka::CrashInfo Crash() const { return velka::CrashInfo{info.si_signo, &info, &context}; }
};

// Its own address serves as an instruction pointer that surely lies in the code of the test
// executable, which is not a listed module.
uintptr_t OwnCode() { return reinterpret_cast<uintptr_t>(&OwnCode); }

// Answers as the test says, so that one handler can be asked first with a debugger and then
// without one.
class FakeEnvironment : public velka::ExecutionEnvironment
{
public:
    bool debugger = true;
    bool IsDebuggerPresent() override { return debugger; }
};

// Writes each call down as one line, in order: "P name=value" for a property, "F description=path"
// for a file and "S text" for the submission. Comparing the text thus checks the order of the
// calls as well as their content.
class RecordingReporter : public velka::CrashReporter
{
public:
    std::string record;
    bool submitResult = true;
    void AddProperty(const char* name, const char* value) override { record += std::string("P ") + name + "=" + value + "\n"; }
    void AddFile(const char* description, const char* path) override { record += std::string("F ") + description + "=" + path + "\n"; }
    bool Submit(const char* text) override
    {
        record += std::string("S ") + text + "\n";
        return submitResult;
    }
};

// Refuses the first file creations, one by default, then passes the calls on. The count keeps
// falling below zero, which still means "pass on".
class FailingLogTool : public velka::detail::WindowsFileToolImpl
{
public:
    int failures = 1;
    int CreateFile(const char* path, int flags, int mode) override
    {
        if (failures-- > 0)
        {
            errno = EACCES;
            return -1;
        }
        return WindowsFileToolImpl::CreateFile(path, flags, mode);
    }
};
} // namespace

TEST(CrashHandlerDecisions, WhichCrashesAreReported)
{
    TemporaryFolder folder("velka-crash-decisions");
    const std::string base = folder.Path().string();
    // Reads the disk at each call. The cases share this folder and count what is in it, so the
    // folders of one case must be removed before the next begins.
    auto childFolders = [&] { return CrashFolders(folder.Path()).size(); };

    // Each case runs in a child: the in-progress flag is process-wide.
    const ChildProcessResult listed = RunInChildProcess([&]() -> int {
        // Loaded for real, since the handler has to find the module that holds the address. In all
        // the cases each failed check returns a number of its own, so the exit status tells which
        // one it was.
        void* library = dlopen(VELKA_CRASH_TEST_LISTED_MODULE, RTLD_NOW);
        if (library == nullptr)
            return 10;
        velka::CrashHandler handler(nullptr, "App", "1.0", base.c_str());
        handler.SetCrashCallback(nullptr, true);
        if (handler.HandleCrash(MadeUpCrash(reinterpret_cast<uintptr_t>(dlsym(library, "VelkaCrashTestFault"))).Crash()))
            return 11;
        // Declining a crash must also clear the in-progress flag and leave nothing on disk.
        if (velka::IsCrashHandlingInProgress() || childFolders() != 0)
            return 12;
        // A later crash elsewhere is still reported.
        return handler.HandleCrash(MadeUpCrash(OwnCode()).Crash()) && childFolders() == 1 ? 0 : 13;
    });
    EXPECT_EQ(listed.exitStatus, 0) << "listed module";
    for (const auto& f : CrashFolders(folder.Path()))
        fs::remove_all(f);

    const ChildProcessResult debugged = RunInChildProcess([&]() -> int {
        velka::CrashHandler handler(nullptr, "App", "1.0", base.c_str());
        handler.SetCrashCallback(nullptr, true);
        FakeEnvironment environment;
        handler.SetExecutionEnvironment(&environment);
        // With a debugger present the crash is declined, and that must not use up the handler's
        // one report: the same handler reports once the debugger is gone.
        if (handler.ProcessCrash(MadeUpCrash(OwnCode()).Crash()) || childFolders() != 0)
            return 20;
        environment.debugger = false;
        if (!handler.ProcessCrash(MadeUpCrash(OwnCode()).Crash()) || childFolders() != 1)
            return 21;
        // One report per handler.
        return !handler.ProcessCrash(MadeUpCrash(OwnCode()).Crash()) && childFolders() == 1 ? 0 : 22;
    });
    EXPECT_EQ(debugged.exitStatus, 0) << "debugger, then two crashes";
    for (const auto& f : CrashFolders(folder.Path()))
        fs::remove_all(f);

    const ChildProcessResult existing = RunInChildProcess([&]() -> int {
        // The base is given with a trailing slash here; the path check below shows that it is not
        // doubled.
        velka::CrashHandler handler(nullptr, "App", "1.0", (base + "/").c_str());
        handler.SetCrashCallback(nullptr, true);
        // Copied into a string before the crash, because handling it changes the state's path when
        // the name is taken.
        const std::string taken = handler.GetState().folderPath;
        if (taken != base + "/" + handler.GetState().folderName + "/")
            return 30;
        fs::create_directory(taken);
        if (!handler.HandleCrash(MadeUpCrash(OwnCode()).Crash()))
            return 31;
        // For a taken path "/base/Crash_X/", parent_path drops the final slash, filename gives
        // "Crash_X", and the expected folder is "/base/Crash_X_2/".
        const std::string suffixed = base + "/" + fs::path(taken).parent_path().filename().string() + "_2/";
        if (handler.GetState().folderPath != suffixed || !fs::exists(suffixed + "error.log"))
            return 32;
        // The folder that was there first must stay untouched.
        return fs::is_empty(taken) ? 0 : 33;
    });
    EXPECT_EQ(existing.exitStatus, 0) << "an existing folder of the same name";
    for (const auto& f : CrashFolders(folder.Path()))
        fs::remove_all(f);

    const ChildProcessResult noLog = RunInChildProcess([&]() -> int {
        velka::CrashHandler handler(nullptr, "App", "1.0", base.c_str());
        handler.SetCrashCallback(nullptr, true);
        FailingLogTool tool;
        handler.SetFileTool(&tool);
        // Without an error log there is no report: the call fails, its folder is removed and the
        // flag is cleared. The tool's one refusal is then spent, so the same handler succeeds on
        // the next call.
        if (handler.HandleCrash(MadeUpCrash(OwnCode()).Crash()) || childFolders() != 0 || velka::IsCrashHandlingInProgress())
            return 40;
        return handler.HandleCrash(MadeUpCrash(OwnCode()).Crash()) && childFolders() == 1 ? 0 : 41;
    });
    EXPECT_EQ(noLog.exitStatus, 0) << "error log not created";
}

TEST(CrashHandlerDecisions, ReporterModeSubmitsAndCleansUpARefusedReport)
{
    TemporaryFolder temp("velka-crash-reporter");
    for (bool accepted : {true, false})
    {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        const ChildProcessResult result = RunInChildProcess([&](int out) -> int {
            // Set in the child, so the test process keeps its own value. In this mode the report
            // folder is made under the temporary folder and the base path passed to the handler
            // has no effect.
            setenv("TMPDIR", temp.Path().c_str(), 1);
            velka::CrashHandler handler("https://reports.example", "App", "1.0", "/ignored");
            RecordingReporter reporter;
            reporter.submitResult = accepted;
            handler.SetCrashReporter(&reporter);
            handler.AddReportFile("/var/log/game.log", "Output log file");
            const bool handled = handler.HandleCrash(MadeUpCrash(OwnCode()).Crash());
            // The child's memory is lost when it ends, so the folder path goes through the pipe as
            // the first line and the record after it.
            WriteToDescriptor(out, std::string(handler.GetState().folderPath) + "\n" + reporter.record);
            // The handler's result must be the reporter's answer.
            return handled == accepted ? 0 : 1;
        });
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const std::string folderPath = result.output.substr(0, result.output.find('\n'));
        EXPECT_TRUE(std::regex_match(folderPath, std::regex(temp.Path().string() + "/crash_[0-9a-f]{32}/"))) << folderPath;
        // Skips the path and the line end after it.
        const std::string record = result.output.substr(folderPath.size() + 1);
        // The time differs with each run, so the fixed comparison stops at "P Time=". What follows
        // the time is searched for separately, starting at the next line end.
        const std::string expected =
            "P AppName=App\nP Info=1.0\nP FilesPath=" + folderPath + "\nF Error log=" + folderPath + "error.log\nP Time=";
        EXPECT_EQ(record.substr(0, expected.size()), expected);
        EXPECT_NE(record.find("\nF Error dump=" + folderPath + "crash.dmp\nF Output log file=/var/log/game.log\nS \n"), std::string::npos)
            << record;
        // An accepted report keeps its files; a refused one is removed together with its folder.
        EXPECT_EQ(fs::exists(folderPath + "crash.dmp"), accepted);
        EXPECT_EQ(fs::exists(folderPath + "error.log"), accepted);
        EXPECT_EQ(fs::exists(folderPath), accepted);
        EXPECT_EQ(result.output.find("Oops!"), std::string::npos) << "no message in reporter mode";
    }
}

namespace
{
// The report of a made-up crash, written into a pipe-less temporary file.
std::string ReportOf(const MadeUpCrash& crash)
{
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X
    // characters.
    char path[] = "/tmp/velka-report-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "<no file>";
    // Program, version and user are made up, but "/proc" is the real one, so modules and mappings
    // are those of the test process itself. The values are given by position and must follow the
    // order of the struct's fields.
    velka::CrashReportInput input = {"App", "1.0", "/bin/app", "someone", 0, "/proc", crash.info.si_signo, &crash.info, &crash.context};
    char timeText[32];
    velka::WriteCrashReport(fd, input, timeText);
    close(fd);
    std::string text = ReadFileOrMissing(path);
    unlink(path);
    return text;
}

// Gives the text between the first "from" and the next "to", without either: "a[b]c" between "["
// and "]" gives "b". Without a "to" it runs to the end. Without a "from" it gives a text that
// names what was missing.
std::string Section(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return "<no " + from + ">";
    const size_t end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
}
} // namespace

namespace
{
// Opens "crash.dmp" for reading only, so that its dump cannot be written.
class ReadOnlyDumpTool : public velka::detail::WindowsFileToolImpl
{
public:
    // O_CREAT still makes the file although nothing can be written to it, so a failed dump leaves
    // an empty file behind, and the test can see whether the handler deletes it.
    int CreateFile(const char* path, int flags, int mode) override
    {
        if (EndsWith(path, "/crash.dmp"))
            return WindowsFileToolImpl::CreateFile(path, O_RDONLY | O_CREAT, mode);
        return WindowsFileToolImpl::CreateFile(path, flags, mode);
    }
};
} // namespace

TEST(CrashHandlerFiles, TheDumpIsReportedDeletedWhenItFailsAndABreakpointWithoutContext)
{
    enum class Kind
    {
        SignalContext,
        NoContext,
        Unwritable
    };
    const struct
    {
        const char* name;
        Kind kind;
    } cases[] = {{"a signal's context", Kind::SignalContext}, {"no context", Kind::NoContext}, {"an unwritable dump", Kind::Unwritable}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TemporaryFolder folder("velka-crash-dump");
        const ChildProcessResult result = RunInChildProcess([&](int out) -> int {
            velka::CrashHandler handler(nullptr, "App", "1.0", folder.Path().c_str());
            handler.SetCrashCallback(nullptr, true);
            RecordingReporter reporter;
            // Set without a report address: the folder still goes under the given base, and the
            // record shows which files the handler offers.
            handler.SetCrashReporter(&reporter);
            ReadOnlyDumpTool tool;
            if (c.kind == Kind::Unwritable)
                handler.SetFileTool(&tool);
            const MadeUpCrash crash(OwnCode(), SIGSEGV, SEGV_MAPERR, 0x10);
            const bool handled =
                handler.HandleCrash(c.kind == Kind::NoContext ? velka::CrashInfo{SIGSEGV, nullptr, nullptr} : crash.Crash());
            // The crash is handled on the child's calling thread, so the dump must name this
            // thread id.
            WriteToDescriptor(out, "thread " + std::to_string(gettid()) + "\n" + handler.GetState().dumpPath + "\n" + reporter.record);
            return handled ? 0 : 1;
        });
        // All three cases must count as handled: a dump that cannot be written does not fail the
        // report, whose error log is still kept.
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        const size_t pathAt = result.output.find('\n') + 1;
        // The second line of the output, between the first line end and the next.
        const std::string dumpPath = result.output.substr(pathAt, result.output.find('\n', pathAt) - pathAt);
        const bool listed = result.output.find("\nF Error dump=" + dumpPath + "\n") != std::string::npos;
        EXPECT_EQ(listed, c.kind != Kind::Unwritable) << result.output;
        EXPECT_TRUE(fs::exists(fs::path(dumpPath).parent_path() / "error.log"));
        if (c.kind == Kind::Unwritable)
        {
            EXPECT_FALSE(fs::exists(dumpPath));
            continue;
        }
        std::string error;
        const std::optional<velka::minidump::ReadDump> dump = velka::minidump::ReadMinidumpFile(dumpPath, &error);
        ASSERT_TRUE(dump.has_value()) << error;
        EXPECT_EQ(dump->exception.ThreadId, Reported(result.output, "thread "));
        if (c.kind == Kind::NoContext)
        {
            // With neither signal information nor a context there is no fault to describe, so the
            // dump carries the Windows breakpoint code and no parameters.
            EXPECT_EQ(dump->exception.Exception.ExceptionCode, 0x80000003u);
            EXPECT_EQ(dump->exception.Exception.NumberParameters, 0u);
        }
        else
        {
            // The made-up context's instruction pointer, and a read of 0x10.
            EXPECT_EQ(dump->exception.Exception.ExceptionCode, 0xC0000005u);
            // The child is a fork of this process, so the function has the same address in both.
            EXPECT_EQ(dump->exceptionContext.Rip, OwnCode());
            // As in a Windows access violation, the first parameter tells a read from a write and
            // the second is the address.
            ASSERT_EQ(dump->exception.Exception.NumberParameters, 2u);
            EXPECT_EQ(dump->exception.Exception.ExceptionInformation[1], 0x10u);
        }
    }
}

TEST(CrashHandlerFiles, OnlyARegularLogIsCopiedIntoTheFolder)
{
    TemporaryFolder folder("velka-crash-copy");
    const std::string target = folder.Path().string() + "/";
    ASSERT_TRUE(WriteWholeFile(folder.PathOf("log.txt"), "the log\n"));
    const std::string fifo = folder.PathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // In a child that an alarm ends: a pipe's read would wait for ever.
    const ChildProcessResult result = RunInChildProcess([&] {
        // SIGALRM ends the child by default, so a copy that hangs shows as a signal and not as
        // exit status 0.
        alarm(10);
        // The process itself writes the pipe, as a player logging into one does.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (reader < 0 || writer < 0)
            return 3;
        if (!velka::CopyFileForCrashReport(folder.PathOf("log.txt").c_str(), target.c_str(), "copy.txt"))
            return 4;
        if (velka::CopyFileForCrashReport(fifo.c_str(), target.c_str(), "from-pipe.txt"))
            return 5;
        if (velka::CopyFileForCrashReport(folder.Path().c_str(), target.c_str(), "from-folder.txt"))
            return 6;
        return 0;
    });
    EXPECT_EQ(result.exitStatus, 0) << "signal " << result.signal;
    EXPECT_EQ(ReadFileOrMissing(folder.PathOf("copy.txt")), "the log\n");
    // A refused source must not leave an empty target behind either.
    EXPECT_FALSE(fs::exists(folder.PathOf("from-pipe.txt")));
    EXPECT_FALSE(fs::exists(folder.PathOf("from-folder.txt")));
}

TEST(CrashReportSections, CodeBytesAndStackOnLaidOutPages)
{
    // Three pages: none, readable, none; so the middle one is its own mapping.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    char* pages = static_cast<char*>(mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    char* middle = pages + page;
    ASSERT_EQ(mprotect(middle, page, PROT_READ | PROT_WRITE), 0);
    // Chosen for the character view, which follows memory order, low byte first:
    // 0x4142434445464748 reads "HGFEDCBA". In the third word 0x20 to 0x24 are shown as they are,
    // while 0x7f, 0x80 and 0xff become dots.
    const uint64_t words[6] = {0x4142434445464748ull, 0x0001020304050607ull, 0x7f80ff2021222324ull,
                               0x1111111111111111ull, 0x2222222222222222ull, 0x0000000000000000ull};
    // Puts the 48 bytes at the very end of the page, so the dump has to stop at the end of the
    // mapping after six words and not fill its last row.
    char* stackTop = middle + page - sizeof(words);
    memcpy(stackTop, words, sizeof(words));

    // Eight bytes before the page's end: half of the 16 code bytes can be read, the other half lie
    // in the page without access.
    MadeUpCrash crash(uintptr_t(middle) + page - 8, SIGSEGV, SEGV_MAPERR, 0x10);
    crash.context.uc_mcontext.gregs[REG_RSP] = greg_t(uintptr_t(stackTop));
    const std::string report = ReportOf(crash);
    // The last word of the page, then the unmapped page after it.
    EXPECT_EQ(Section(report, "Bytes at CS:EIP:\r\n", "\r\n"), "00 00 00 00 00 00 00 00 ?? ?? ?? ?? ?? ?? ?? ?? ");
    char first[32], second[32];
    snprintf(first, sizeof(first), "0x%016llx: ", (unsigned long long)uintptr_t(stackTop));
    snprintf(second, sizeof(second), "0x%016llx: ", (unsigned long long)uintptr_t(stackTop + 32));
    // Six words below the stack's end: four, then two padded with 2 x 17 spaces.
    const std::string expectedStack = std::string(first) +
                                      "4142434445464748 0001020304050607 7f80ff2021222324 1111111111111111 "
                                      "HGFEDCBA........$#\"! ...........\r\n" +
                                      second + "2222222222222222 0000000000000000 " + std::string(34, ' ') + "\"\"\"\"\"\"\"\"........\r\n";
    EXPECT_EQ(Section(report, "\r\nStack:\r\n", "\r\nModule 1"), expectedStack);

    // A stack pointer in no mapping and an instruction pointer nowhere.
    MadeUpCrash lost(0x8, SIGSEGV, SEGV_MAPERR, 0x8);
    lost.context.uc_mcontext.gregs[REG_RSP] = greg_t(uintptr_t(pages));
    const std::string lostReport = ReportOf(lost);
    std::string unreadable;
    for (int i = 0; i < 16; ++i)
        unreadable += "?? ";
    EXPECT_EQ(Section(lostReport, "Bytes at CS:EIP:\r\n", "\r\n"), unreadable);
    EXPECT_EQ(Section(lostReport, "\r\nStack:\r\n", "\r\n"), "Exception encountered during stack dump.");
    // An address in no module must still give a whole report, with "Unknown" in both places where
    // the module is named.
    EXPECT_NE(lostReport.find("Unknown caused an Access Violation (0xc0000005)\r\n  in module Unknown at "), std::string::npos);
    EXPECT_NE(lostReport.find("App [version: 1.0]\r\n\r\n"), std::string::npos);
    EXPECT_NE(lostReport.find("/bin/app, run by someone.\r\n"), std::string::npos);
    munmap(pages, 3 * page);

    // Signals sent by a process carry no address: no access line.
    MadeUpCrash sent(OwnCode(), SIGSEGV, SI_USER, 0);
    EXPECT_EQ(ReportOf(sent).find("caused an access violation"), std::string::npos);
    MadeUpCrash fault(OwnCode(), SIGSEGV, SEGV_ACCERR, 0x1234);
    // Bit 1 of the x86 page fault error code marks a write, so 2 must turn the line into "Write
    // to".
    fault.context.uc_mcontext.gregs[REG_ERR] = 2;
    EXPECT_NE(ReportOf(fault).find("\r\nWrite to location 0000000000001234 caused an access violation.\r\n"), std::string::npos);
}

TEST(CrashReportText, ExceptionCodesAndNames)
{
    // The default address and stack pointer lie far apart, so a row tests for a stack overflow
    // only when it passes an address near the stack pointer. At 8 bytes below it a real fault
    // counts as an overflow; a signal sent by a process does not, as it has no fault address.
    auto code = [](int signalNumber, int siCode, uintptr_t address = 0x10, uintptr_t sp = 0x7fff00000000) {
        MadeUpCrash crash(OwnCode(), signalNumber, siCode, address);
        crash.context.uc_mcontext.gregs[REG_RSP] = greg_t(sp);
        return velka::CrashExceptionCode(signalNumber, &crash.info, &crash.context);
    };
    const struct
    {
        const char* what;
        uint32_t got;
        uint32_t expected;
        const char* name;
    } cases[] = {
        {"null read", code(SIGSEGV, SEGV_MAPERR), 0xC0000005u, "an Access Violation"},
        {"just below the stack pointer", code(SIGSEGV, SEGV_MAPERR, 0x7fff00000000 - 8), 0xC00000FDu, "a Stack Overflow"},
        {"sent SEGV near the stack", code(SIGSEGV, SI_USER, 0x7fff00000000 - 8), 0xC0000005u, "an Access Violation"},
        {"integer divide", code(SIGFPE, FPE_INTDIV), 0xC0000094u, "an Integer Divide by Zero"},
        {"float divide", code(SIGFPE, FPE_FLTDIV), 0xC0000006u, "an In Page Error"},
        {"illegal instruction", code(SIGILL, ILL_ILLOPN), 0xC000001Du, "an Illegal Instruction"},
        {"misaligned", code(SIGBUS, BUS_ADRALN), 0x80000002u, "a Datatype Misalignment"},
        {"bus error", code(SIGBUS, BUS_ADRERR), 0xC0000006u, "an In Page Error"},
        {"abort", code(SIGABRT, SI_TKILL), 0xC0000006u, "an In Page Error"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.got, c.expected) << c.what;
        EXPECT_STREQ(velka::CrashExceptionName(c.got), c.name) << c.what;
    }
    EXPECT_STREQ(velka::CrashExceptionName(0xE06D7363u), "a Microsoft C++ Exception");
    EXPECT_STREQ(velka::CrashExceptionName(0x40010005u), "a Control-C");
    // A code without a name gets a text of its own and not a null, so it can be printed directly.
    EXPECT_STREQ(velka::CrashExceptionName(0x12345678u), "an Unknown exception type");
}

TEST(CrashReportText, SafeFormatterAndDateTimes)
{
    char out[64];
    // The returned length leaves out the terminating zero, as strlen does.
    const size_t length = velka::SafeFormat(out, sizeof(out), "%s [%d] %u %x", "a", -42, 7u, 0xbeefu);
    EXPECT_STREQ(out, "a [-42] 7 beef");
    EXPECT_EQ(length, strlen(out));
    const struct
    {
        std::string got;
        const char* expected;
    } cases[] = {
        {[] {
             // Each row formats in a function of its own, so its buffer is separate and is copied
             // into a string before it goes out of scope.
             char b[64];
             velka::SafeFormat(b, sizeof(b), "%08x|%04x|%02x", 0xc0000005u, 0x33u, 5u);
             return std::string(b);
         }(),
         "c0000005|0033|05"},
        {[] {
             char b[64];
             velka::SafeFormat(b, sizeof(b), "%016llx", 0x7ffe1234ull);
             return std::string(b);
         }(),
         "000000007ffe1234"},
        {[] {
             char b[64];
             // A minus sign pads on the right: the seven digits of 4140880 get three blanks.
             // Without it the padding goes on the left, and the sign counts towards the width, so
             // -3 in five places has three blanks before it.
             velka::SafeFormat(b, sizeof(b), "%-10lld|%-10d|%5d", 4140880ll, 0, -3);
             return std::string(b);
         }(),
         "4140880   |0         |   -3"},
        {[] {
             char b[64];
             velka::SafeFormat(b, sizeof(b), "%d%% %c|%3s|%-3s|", 100, 'x', "a", "b");
             return std::string(b);
         }(),
         "100% x|  a|b  |"},
        {[] {
             char b[64];
             // The smallest 64-bit number has no literal of its own, hence the "- 1". Its positive
             // counterpart does not fit the signed type, so it is the case that simple negation
             // gets wrong.
             velka::SafeFormat(b, sizeof(b), "%lld %llu", -9223372036854775807ll - 1, 18446744073709551615ull);
             return std::string(b);
         }(),
         "-9223372036854775808 18446744073709551615"},
        {[] {
             // Eight bytes hold seven characters and the terminating zero, so the text is cut to
             // "truncat".
             char b[8];
             velka::SafeFormat(b, sizeof(b), "%s", "truncated text");
             return std::string(b);
         }(),
         "truncat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);

    const struct
    {
        int64_t seconds;
        // Seconds east of UTC, added before the date is worked out: 1709208059 is 12:00:59, with
        // 3600 it becomes 13:00:59, and rounding down gives 130058. The offset can carry the date
        // into the next or the previous year.
        long offset;
        const char* text;
    } times[] = {
        {0, 0, "1970-01-01_000000"},
        {1709208059, 0, "2024-02-29_120058"}, // a leap day; odd seconds round down
        {1709208059, 3600, "2024-02-29_130058"},
        {1704067199, 7200, "2024-01-01_015958"}, // across the year
        {1704067200, -3600, "2023-12-31_230000"},
        {951782400, 0, "2000-02-29_000000"},
        {4102444800, 0, "2100-01-01_000000"},
    };
    for (const auto& t : times)
    {
        char text[32];
        velka::FormatCrashDateTime(t.seconds, t.offset, text);
        EXPECT_STREQ(text, t.text) << t.seconds << " " << t.offset;
    }
}

TEST(CrashReportText, ProcfsParsers)
{
    const struct
    {
        const char* line;
        // When false, the fields after it are not compared. The refused rows have an end before
        // the start, a start that is no hexadecimal number, missing fields, an inode with a letter
        // in it, a start of 20 digits that exceeds 64 bits, and an empty line.
        bool ok;
        uintptr_t start, end;
        uint64_t offset, inode;
        const char* path;
    } maps[] = {
        {"55d0c0a00000-55d0c0a2b000 r--p 00000000 08:01 1234567                    /usr/bin/game", true, 0x55d0c0a00000, 0x55d0c0a2b000, 0,
         1234567, "/usr/bin/game"},
        {"7ffd1c000000-7ffd1c021000 rw-p 00000000 00:00 0                          [stack]", true, 0x7ffd1c000000, 0x7ffd1c021000, 0, 0,
         "[stack]"},
        {"7f00000a0000-7f00000b0000 r-xp 0001f000 fd:00 42 /lib/with space (deleted)", true, 0x7f00000a0000, 0x7f00000b0000, 0x1f000, 42,
         "/lib/with space (deleted)"},
        {"7f00000a0000-7f00000b0000 ---p 00000000 00:00 0", true, 0x7f00000a0000, 0x7f00000b0000, 0, 0, ""},
        {"7f00000b0000-7f00000a0000 r--p 00000000 00:00 0", false, 0, 0, 0, 0, ""},
        {"zzzz-7f00000b0000 r--p 00000000 00:00 0 /x", false, 0, 0, 0, 0, ""},
        {"1000-2000 r--p", false, 0, 0, 0, 0, ""},
        {"1000-2000 r--p 0 08:01 12x /x", false, 0, 0, 0, 0, ""},
        {"10000000000000000000-2000 r--p 0 08:01 1 /x", false, 0, 0, 0, 0, ""},
        {"", false, 0, 0, 0, 0, ""},
    };
    for (const auto& m : maps)
    {
        velka::MapsLine line;
        ASSERT_EQ(velka::ParseMapsLine(m.line, strlen(m.line), line), m.ok) << m.line;
        if (!m.ok)
            continue;
        EXPECT_EQ(line.start, m.start) << m.line;
        EXPECT_EQ(line.end, m.end);
        EXPECT_EQ(line.offset, m.offset);
        EXPECT_EQ(line.inode, m.inode);
        // The path comes with a length, so it is built from both and not read as a terminated
        // string. It runs to the end of the line, blanks and "(deleted)" included.
        EXPECT_EQ(std::string(line.path, line.pathLength), m.path);
    }

    // A whole file: a line longer than the reader's buffer is passed over,
    // the last line needs no line end.
    TemporaryFolder folder("velka-maps");
    const std::string text = "1000-2000 r--p 00000000 08:01 5 /a\n"
                             "3000-4000 r--p 00000000 08:01 6 /" +
                             std::string(10000, 'b') +
                             "\n"
                             "5000-6000 r--p 00000000 08:01 7 /c\n"
                             "garbage line\n"
                             "7000-8000 r--p 00000000 08:01 8 /d";
    ASSERT_TRUE(WriteWholeFile(folder.PathOf("maps"), text));
    std::string seen;
    // The callback captures nothing and so can be a plain function pointer; the string it adds to
    // comes back through the user pointer. Its true lets the reading go on.
    EXPECT_TRUE(velka::ForEachMapsLine(
        folder.PathOf("maps").c_str(),
        [](const velka::MapsLine& line, void* user) {
            *static_cast<std::string*>(user) += std::string(line.path, line.pathLength) + ";";
            return true;
        },
        &seen));
    // The overlong line and the garbage line are both skipped without ending the reading, and
    // neither spoils the line after it.
    EXPECT_EQ(seen, "/a;/c;/d;");
    EXPECT_FALSE(velka::ForEachMapsLine(
        folder.PathOf("missing").c_str(), [](const velka::MapsLine&, void*) { return true; }, nullptr));

    EXPECT_EQ(velka::TracerPidFromStatus("Name:\tgame\nTracerPid:\t4242\nUid:\t0\n"), 4242);
    EXPECT_EQ(velka::TracerPidFromStatus("TracerPid:\t0\n"), 0);
    // A status without the field counts as not traced, the same as a tracer id of 0.
    EXPECT_EQ(velka::TracerPidFromStatus("Name:\tgame\n"), 0);
    // The label is found on the second line, and 1 kB gives 1024 bytes.
    EXPECT_EQ(velka::KilobyteFieldInBytes("MemTotal:       8388608 kB\nMemFree: 1 kB\n", "MemFree:"), 1024);
    EXPECT_EQ(velka::KilobyteFieldInBytes("MemTotal:       8388608 kB\n", "MemTotal:"), 8589934592ll);
    // A field without digits gives -1, as a missing one does, so that "not known" differs from a
    // real amount of 0.
    EXPECT_EQ(velka::KilobyteFieldInBytes("MemTotal: kB\n", "MemTotal:"), -1);
    EXPECT_EQ(velka::KilobyteFieldInBytes("", "SwapTotal:"), -1);
    // The count stops at 2^50 kB, which is 2^60 bytes and still fits a signed 64-bit number.
    EXPECT_EQ(velka::KilobyteFieldInBytes("VmSize: 111111211111111111111111111 kB\n", "VmSize:"), (1ll << 50) * 1024)
        << "a huge count is capped, not overflowed";
}
