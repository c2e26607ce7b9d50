/*
 * Checks the systeminfo queries in two ways. The text parsers get literal cpuinfo, meminfo,
 * os-release and locale strings from tables, while the queries that take a root read files which a
 * FakeMachine writes below a temporary folder. Where the real host is asked, the checks hold to
 * bounds, fixed pieces of text or agreement between two calls, because its values differ from
 * machine to machine. The memory override outlives the call that sets it, so the test using it has
 * to clear it again.
 */
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Builds one cpuinfo block and closes it with the blank line that separates processors. A negative
// physical or core leaves that line out, so Processor(0, -1, -1) describes a processor without
// topology.
std::string Processor(int index, int physical, int core)
{
    std::string s = "processor\t: " + std::to_string(index) + "\nvendor_id\t: Test\n";
    if (physical >= 0)
        s += "physical id\t: " + std::to_string(physical) + "\n";
    if (core >= 0)
        s += "core id\t\t: " + std::to_string(core) + "\n";
    return s + "flags\t\t: fpu sse sse2\n\n";
}
}

TEST(SystemInfoCores, PhysicalCoresFromCpuInfoText)
{
    // Eighty different core ids on one socket: a count without the limit of 64 processors would
    // come out as 80.
    std::string manyCores;
    for (int i = 0; i < 80; ++i)
        manyCores += Processor(i, 0, i);
    // A core is told apart by its physical id and core id together. The pairs (0,0) (0,1) (0,0)
    // (0,1) make 2 cores, and core 0 on sockets 0 and 1 makes 2 as well. The block without a
    // trailing blank line also lacks a physical id and must still be counted. Text that lists no
    // processor gives 1, so callers get a usable count.
    const struct
    {
        const char* what;
        std::string text;
        int cores;
    } cases[] = {
        {"two cores, two threads each", Processor(0, 0, 0) + Processor(1, 0, 1) + Processor(2, 0, 0) + Processor(3, 0, 1), 2},
        {"two sockets, same core ids", Processor(0, 0, 0) + Processor(1, 1, 0), 2},
        {"no topology: each processor is a core", Processor(0, -1, -1) + Processor(1, -1, -1) + Processor(2, -1, -1), 3},
        {"last block without a blank line", Processor(0, 0, 0) + "processor\t: 1\ncore id\t\t: 1", 2},
        {"only the first 64 processors count", manyCores, 64},
        {"nothing listed", "", 1},
        {"not a cpuinfo text", "garbage\nprocessor without colon\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systeminfo::CountPhysicalCores(c.text.c_str()), c.cores) << c.what;
}

TEST(SystemInfoCores, ThisMachineHasAtLeastOneCoreAndNoMoreThanItsThreads)
{
    const int cores = systeminfo::GetPhysicalCoreCount();
    EXPECT_GE(cores, 1);
    // The standard lets hardware_concurrency return 0 when the number is not known, so the upper
    // bound is checked only for a real answer.
    const unsigned threads = std::thread::hardware_concurrency();
    if (threads > 0)
    {
        EXPECT_LE(static_cast<unsigned>(cores), threads);
    }
    EXPECT_EQ(systeminfo::GetPhysicalCoreCount(), cores);
}

TEST(SystemInfoCores, LogicalProcessorsAreAtLeastThePhysicalCores)
{
    // Hardware threads count one each; cores with two threads count twice.
    const int processors = systeminfo::GetProcessorCount();
    EXPECT_GE(processors, systeminfo::GetPhysicalCoreCount());
    const unsigned threads = std::thread::hardware_concurrency();
    if (threads > 0)
    {
        EXPECT_EQ(static_cast<unsigned>(processors), threads);
    }
}

TEST(SystemInfoMemory, PhysicalMemoryFromMemInfoTextRoundsUpToMiB)
{
    // The expected value is the kB count divided by 1024 and rounded up: 1048577 kB is just over
    // 1024 MiB and gives 1025, 1048575 kB gives 1024, and a single kB gives 1. A missing field or
    // a missing number gives 0.
    const struct
    {
        const char* what;
        const char* text;
        int megabytes;
    } cases[] = {
        {"exact MiB", "MemTotal:       1048576 kB\nMemFree:        1000 kB\n", 1024},
        {"one kB over", "MemTotal:       1048577 kB\n", 1025},
        {"one kB under", "MemTotal:       1048575 kB\n", 1024},
        {"not the first line", "MemFree: 5 kB\nMemTotal: 2048 kB\n", 2},
        {"small", "MemTotal: 1 kB\n", 1},
        {"no MemTotal", "MemFree: 5 kB\n", 0},
        {"no number", "MemTotal: kB\n", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systeminfo::PhysicalMemoryMBFromMemInfo(c.text), c.megabytes) << c.what;
}

TEST(SystemInfoMemory, TestAnswerHoldsUntilClearedAndTheMachineIsAskedEachTime)
{
    // Taken before the first override, so that the last check has the real answer to compare with.
    const int machine = systeminfo::GetPhysicalMemoryMB();
    EXPECT_GT(machine, 0);
    systeminfo::SetPhysicalMemoryMBForTests(449);
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), 449);
    systeminfo::SetPhysicalMemoryMBForTests(0);
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), 0);
    // A negative value ends the override. Zero cannot do that, since 0 is an answer a test may
    // want to set, as the check above shows.
    systeminfo::SetPhysicalMemoryMBForTests(-1);
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), machine);
}

namespace
{
// A fake machine: files below a temporary root, read through the root
// parameter of the queries.
class FakeMachine
{
public:
    // Takes the path as it would be on a real machine, with its leading slash. substr(1) drops
    // that slash, because joining a folder with an absolute path discards the folder and would aim
    // the write at the real /etc or /proc.
    void Write(const std::string& path, const std::string& content)
    {
        const std::filesystem::path full = m_Root.Path() / path.substr(1);
        std::filesystem::create_directories(full.parent_path());
        // A fatal assertion needs a function returning void, and it leaves only Write: the calling
        // test goes on with the failure recorded.
        ASSERT_TRUE(WriteWholeFile(full.string(), content)) << path;
    }
    // The pointer goes into m_RootText and is good only as long as this object lives.
    const char* Root() const { return m_RootText.c_str(); }

private:
    // Has to stay declared before m_RootText, whose initializer calls m_Root.Path(): members are
    // built in declaration order.
    TemporaryFolder m_Root{"velka-systeminfo"};
    std::string m_RootText = m_Root.Path().string();
};
}

TEST(SystemInfoOperatingSystem, TextAndVersionNumberFromOSReleaseAndKernel)
{
    const char* const kDebian = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
    // The number is major * 100 + min(minor, 9) * 10, without the patch: 6.7.4 gives 670, 5.15.0
    // gives 590 and 6.19.2 gives 690. The text keeps the full version and fills in a missing patch
    // as 0. Without a usable kernel release the answers are the unknown text and -1, even if
    // os-release is there.
    const struct
    {
        const char* what;
        const char* osRelease;    // /etc/os-release, null: absent
        const char* libOSRelease; // /usr/lib/os-release, null: absent
        const char* kernel;       // proc/sys/kernel/osrelease, null: absent
        const char* text;
        int number;
    } cases[] = {
        {"distribution kernel", kDebian, nullptr, "6.1.0-18-amd64\n", "Linux Debian GNU/Linux 12 (bookworm) (6.1.0) 64bit", 610},
        {"the /usr/lib copy", nullptr, "PRETTY_NAME='Arch Linux'\n", "6.7.4-arch1-1\n", "Linux Arch Linux (6.7.4) 64bit", 670},
        {"/etc wins over /usr/lib", kDebian, "PRETTY_NAME=Other\n", "6.1.0\n", "Linux Debian GNU/Linux 12 (bookworm) (6.1.0) 64bit", 610},
        {"no os-release: two spaces", nullptr, nullptr, "5.15.0-91-generic", "Linux  (5.15.0) 64bit", 590},
        {"no patch number", "PRETTY_NAME=Plain\n", nullptr, "5.4", "Linux Plain (5.4.0) 64bit", 540},
        {"minor above 9 is capped in the number", kDebian, nullptr, "6.19.2\n", "Linux Debian GNU/Linux 12 (bookworm) (6.19.2) 64bit", 690},
        {"no kernel release", kDebian, nullptr, nullptr, "Unknown Linux version", -1},
        {"kernel release not a number", kDebian, nullptr, "linux\n", "Unknown Linux version", -1},
    };
    for (const auto& c : cases)
    {
        // Each row gets its own root, so a file written for an earlier row cannot stand in for one
        // that this row leaves absent.
        FakeMachine machine;
        if (c.osRelease)
            machine.Write("/etc/os-release", c.osRelease);
        if (c.libOSRelease)
            machine.Write("/usr/lib/os-release", c.libOSRelease);
        if (c.kernel)
            machine.Write("/proc/sys/kernel/osrelease", c.kernel);
        EXPECT_EQ(systeminfo::GetOperatingSystem(machine.Root()), c.text) << c.what;
        EXPECT_EQ(systeminfo::GetOSVersionNumberAt(machine.Root()), c.number) << c.what;
    }
}

TEST(SystemInfoOperatingSystem, PrettyNameQuotingAndThisMachine)
{
    // Inside double quotes the backslash escapes are undone, inside single quotes the backslash
    // and the n stay two characters, and a bare value runs to the end of its line, blanks
    // included. A missing closing quote ends the value with the text.
    const struct
    {
        const char* text;
        const char* name;
    } cases[] = {
        {"PRETTY_NAME=\"A \\\"quoted\\\" \\\\ name\"\n", "A \"quoted\" \\ name"},
        {"PRETTY_NAME='single \\n'\n", "single \\n"},
        {"PRETTY_NAME=bare words\nNAME=x\n", "bare words"},
        {"PRETTY_NAME=\"unterminated", "unterminated"},
        {"NAME=x\n# PRETTY_NAME=\"comment\"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systeminfo::PrettyNameFromOSRelease(c.text), c.name) << c.text;

    const VelkaStr os = systeminfo::GetOperatingSystem();
    // rfind with position 0 can match only at the very start, which makes this a starts-with test.
    EXPECT_EQ(os.rfind("Linux ", 0), 0u) << os;
    EXPECT_NE(os.find(") 64bit"), VelkaStr::npos) << os;
    // By the numbering in the table above 200 means kernel 2.0, so the -1 of an unknown version
    // fails here too.
    EXPECT_GE(systeminfo::GetOSVersionNumber(), 200);
}

TEST(SystemInfoProcessor, ModelNameWhiteSpaceIsTrimmedAndCollapsed)
{
    // The ends are trimmed, and of each inner run of white space the first character stays as it
    // is: a space, tab, space run becomes a space, two tabs become one tab. The first model name
    // wins. A blank value, a longer key such as "model names" or a missing file gives "Unknown".
    const struct
    {
        const char* cpuinfo; // null: no cpuinfo file
        const char* type;
    } cases[] = {
        {"processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n", "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"},
        {"model name\t:   Leading  and  double  blanks   \n", "Leading and double blanks"},
        {"model name\t: a \t b\t\tc\n", "a b\tc"},
        {"model name: no tab before the colon\n", "no tab before the colon"},
        {"processor\t: 0\nmodel name\t: First\n\nprocessor\t: 1\nmodel name\t: Second\n", "First"},
        {"model name\t: last line without line feed", "last line without line feed"},
        {"model name\t:    \n", "Unknown"},
        {"processor\t: 0\nvendor_id\t: ARM\n", "Unknown"},
        {"model names\t: not the field\n", "Unknown"},
        {nullptr, "Unknown"},
    };
    for (const auto& c : cases)
    {
        FakeMachine machine;
        if (c.cpuinfo)
            machine.Write("/proc/cpuinfo", c.cpuinfo);
        EXPECT_EQ(systeminfo::GetProcessorType(machine.Root()), c.type) << (c.cpuinfo ? c.cpuinfo : "(none)");
    }
    EXPECT_FALSE(systeminfo::GetProcessorType().empty());
}

TEST(SystemInfoProcessor, DeviceModelIsProcessorAndRoundedUpMemory)
{
    // 8388608 / 1024 is exactly 8192, and one kB more is rounded up to 8193. Without MemTotal the
    // size appears as 0 instead of being left out.
    const struct
    {
        const char* memTotal;
        const char* model;
    } cases[] = {
        {"MemTotal:        8388608 kB\n", "Test CPU (8192 MB)"},
        // The kernel counts in kB: the smallest step over 8 GiB.
        {"MemTotal:        8388609 kB\n", "Test CPU (8193 MB)"},
        {"MemFree:         1 kB\n", "Test CPU (0 MB)"},
    };
    for (const auto& c : cases)
    {
        FakeMachine machine;
        machine.Write("/proc/cpuinfo", "model name\t: Test  CPU \n");
        machine.Write("/proc/meminfo", c.memTotal);
        EXPECT_EQ(systeminfo::GetDeviceModelAt(machine.Root()), c.model) << c.memTotal;
    }
    EXPECT_EQ(systeminfo::GetDeviceModel(), systeminfo::GetDeviceModelAt(""));
}

TEST(SystemInfoDevice, DeviceNameIsTheHostNameOrADot)
{
    const struct
    {
        const char* hostname; // null: no file
        const char* name;
    } cases[] = {
        {"render-box\n", "render-box"}, {"no-newline", "no-newline"}, {"\n", "."}, {"", "."}, {nullptr, "."},
    };
    for (const auto& c : cases)
    {
        FakeMachine machine;
        if (c.hostname)
            machine.Write("/proc/sys/kernel/hostname", c.hostname);
        EXPECT_EQ(systeminfo::GetDeviceNameAt(machine.Root()), c.name) << (c.hostname ? c.hostname : "(none)");
    }
    char host[256] = {};
    // The size passed leaves out the last byte, which stays zero: POSIX does not promise a
    // terminator when the name is cut.
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(systeminfo::GetDeviceName(), host[0] ? host : ".");
}

TEST(SystemInfoLanguage, LocaleNamesMapToEngineLanguages)
{
    // The part before '_', '.' or '@' decides, in either case, so "EN_gb" gives 10. Several codes
    // share one number: nb and nn, hr and sr, he and iw. Anything not recognised gives 42, and so
    // does "english", which is not cut down to "en".
    const struct
    {
        const char* locale;
        int language;
    } cases[] = {
        {"en_US.UTF-8", 10}, {"de_CH.UTF-8", 15}, {"de", 15},    {"fr_FR@euro", 14},  {"pt_BR", 28}, {"zh_TW.UTF-8", 6},
        {"nb_NO", 26},       {"nn_NO", 26},       {"hr_HR", 31}, {"sr_RS@latin", 31}, {"he_IL", 17}, {"iw_IL", 17},
        {"EN_gb", 10},       {"af_ZA", 0},        {"vi_VN", 39}, {"uk_UA", 38},       {"sw_KE", 42}, {"C", 42},
        {"POSIX", 42},       {"C.UTF-8", 42},     {"", 42},      {"english", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systeminfo::SystemLanguageFromLocale(c.locale), c.language) << c.locale;

    // The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES,
    // LANG. In the second row the empty lcAll is passed over and de_DE gives 15.
    const struct
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int language;
    } precedence[] = {
        {"ja_JP", "de_DE", "fr_FR", 22}, {"", "de_DE", "fr_FR", 15},      {nullptr, nullptr, "fr_FR", 14},
        {nullptr, "", "", 42},           {nullptr, nullptr, nullptr, 42},
    };
    for (const auto& c : precedence)
        EXPECT_EQ(systeminfo::SystemLanguageFromVariables(c.lcAll, c.lcMessages, c.lang), c.language);
}
