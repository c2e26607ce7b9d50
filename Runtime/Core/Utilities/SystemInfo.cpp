/*
 * Answers questions about the host by reading small procfs and etc text files into fixed buffers
 * and handing them to parsers that work on the text alone. Functions taking a root put it in front
 * of the file path, which lets a fake tree stand in for the machine; the argument-free ones for
 * version, model and name keep the result for the empty root in a function-local static. Reading
 * failures surface as fallback answers such as 1, 0, -1 or "Unknown".
 */
#include "Runtime/Core/Utilities/SystemInfo.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace
{
constexpr int kMaxRecordedProcessors = 64;

// Core ids repeat from one processor package to the next, so both numbers are needed to tell cores
// apart.
struct CoreKey
{
    long physical;
    long core;
};

// Value of "key : value" when line starts with key; else false.
bool ReadField(const char* line, const char* key, long& value)
{
    size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0)
        return false;
    const char* p = line + n;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Only blanks may stand before the colon, so a longer field name that merely begins with key
    // is rejected.
    if (*p != ':')
        return false;
    char* end = nullptr;
    value = std::strtol(p + 1, &end, 10);
    return end != p + 1;
}
}

namespace systeminfo
{
// Walks the processor blocks and keeps each distinct core once. Four processors with physical id 0
// and core ids 0, 0, 1, 1 give 2.
int CountPhysicalCores(const char* text)
{
    CoreKey cores[kMaxRecordedProcessors];
    int coreCount = 0;
    int processors = 0;
    bool open = false; // inside a processor's block
    long physical = 0, core = -1;

    auto closeBlock = [&]() {
        if (!open)
            return;
        open = false;
        // closeBlock runs before processors is raised, so -processors is this block's own 1-based
        // number, negated: it differs for each block and cannot equal a real core id, which is 0
        // or more.
        CoreKey key{physical, core >= 0 ? core : -processors}; // no core id: each processor is a core
        for (int i = 0; i < coreCount; ++i)
            if (cores[i].physical == key.physical && cores[i].core == key.core)
                return;
        // Stays within the array: a block adds at most one entry, and at most
        // kMaxRecordedProcessors blocks are opened.
        cores[coreCount++] = key;
    };

    const char* line = text;
    while (line != nullptr && *line != 0)
    {
        const char* next = std::strchr(line, '\n');
        long value = 0;
        if (ReadField(line, "processor", value))
        {
            closeBlock();
            if (processors == kMaxRecordedProcessors)
                break;
            ++processors;
            open = true;
            physical = 0;
            core = -1;
        }
        else if (open && ReadField(line, "physical id", value))
            physical = value;
        else if (open && ReadField(line, "core id", value))
            core = value;
        line = next != nullptr ? next + 1 : nullptr;
    }
    // The last block has no following processor line to close it.
    closeBlock();
    return coreCount > 0 ? coreCount : 1;
}

int GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 ? static_cast<int>(count) : 1;
}

int GetPhysicalCoreCount()
{
    // The initializer runs once even with concurrent first callers, so the static text buffer has
    // a single writer; the 1 from a failed open is kept as well.
    static const int count = []() {
        FILE* f = std::fopen("/proc/cpuinfo", "re");
        if (f == nullptr)
            return 1;
        // Fixed buffer: this runs before the memory manager may exist.
        static char text[256 * 1024];
        size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        std::fclose(f);
        text[n] = 0;
        return CountPhysicalCores(text);
    }();
    return count;
}

int PhysicalMemoryMBFromMemInfo(const char* text)
{
    const char* line = text;
    while (line != nullptr && *line != 0)
    {
        if (std::strncmp(line, "MemTotal:", 9) == 0)
        {
            char* end = nullptr;
            const unsigned long long kb = std::strtoull(line + 9, &end, 10);
            if (end == line + 9)
                return 0;
            const unsigned long long bytes = kb * 1024ull;
            // Adding one byte less than a MiB rounds up: 2049 kB is 2098176 bytes and gives 3,
            // while 2048 kB gives exactly 2.
            return static_cast<int>((bytes + 1048575ull) / 1048576ull);
        }
        const char* next = std::strchr(line, '\n');
        line = next != nullptr ? next + 1 : nullptr;
    }
    return 0;
}

namespace
{
// -1 means no forced answer; 0 is a valid forced one.
std::atomic<int> g_PhysicalMemoryOverride{-1};
}

void SetPhysicalMemoryMBForTests(int megabytes)
{
    g_PhysicalMemoryOverride.store(megabytes < 0 ? -1 : megabytes, std::memory_order_relaxed);
}

int GetPhysicalMemoryMB()
{
    const int forced = g_PhysicalMemoryOverride.load(std::memory_order_relaxed);
    if (forced >= 0)
        return forced;
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (f == nullptr)
        return 0;
    // MemTotal is the first line; a small stack buffer holds it.
    char text[4096];
    size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    text[n] = 0;
    return PhysicalMemoryMBFromMemInfo(text);
}
}

namespace
{
// The file below root (which is "" or a folder) into buffer, cut to
// size - 1 bytes and zero-terminated; false when it cannot be opened.
bool ReadSourceFile(const char* root, const char* path, char* buffer, size_t size)
{
    // Emptied first because several callers ignore the result and parse the buffer anyway; after a
    // failure they see an empty text.
    buffer[0] = 0;
    char full[4096];
    // snprintf returns the full length wanted, so a path that would be cut is refused instead of
    // opening some other file.
    if (std::snprintf(full, sizeof(full), "%s%s", root != nullptr ? root : "", path) >= static_cast<int>(sizeof(full)))
        return false;
    FILE* f = std::fopen(full, "re");
    if (f == nullptr)
        return false;
    const size_t n = std::fread(buffer, 1, size - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    return true;
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* NextLine(const char* line)
{
    const char* next = std::strchr(line, '\n');
    return next != nullptr ? next + 1 : nullptr;
}

struct LanguageCode
{
    const char* code;
    int language;
};

// ISO 639 codes of the languages the engine numbers; the Serbo-Croatian
// group and the older Hebrew and Indonesian codes share a number.
constexpr LanguageCode kLanguageCodes[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"cs", 7},  {"da", 8},  {"nl", 9},
    {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18},
    {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26},
    {"nn", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"hr", 31}, {"bs", 31}, {"sk", 32}, {"sl", 33},
    {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};
}

namespace systeminfo
{
VelkaStr PrettyNameFromOSRelease(const char* text)
{
    for (const char* line = text; line != nullptr && *line != 0; line = NextLine(line))
    {
        if (std::strncmp(line, "PRETTY_NAME=", 12) != 0)
            continue;
        const char* p = line + 12;
        VelkaStr value;
        const char quote = (*p == '"' || *p == '\'') ? *p++ : 0;
        for (; *p != 0 && *p != '\n'; ++p)
        {
            if (quote != 0 && *p == quote)
                break;
            // Only double quotes honour a backslash: it is skipped and the next character taken
            // literally, so an escaped quote does not end the value. The p[1] tests keep the skip
            // from stepping over the terminating zero or the line end.
            if (quote == '"' && *p == '\\' && p[1] != 0 && p[1] != '\n')
                ++p;
            value += *p;
        }
        return value;
    }
    return VelkaStr();
}

// Reads up to three dot-separated numbers and stops at the first other character. "6.8-rc1" gives
// 6, 8, 0 and true; "6." also succeeds, as one number was read.
bool ParseKernelRelease(const char* text, int version[3])
{
    version[0] = version[1] = version[2] = 0;
    const char* p = text;
    for (int part = 0; part < 3; ++part)
    {
        if (*p < '0' || *p > '9')
            return part > 0;
        long value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // The value stops growing at six digits while the loop still consumes the rest, so an
            // overlong number such as 1234567 becomes 123456 and cannot overflow.
            if (value < 100000)
                value = value * 10 + (*p - '0');
            ++p;
        }
        version[part] = static_cast<int>(value);
        if (*p != '.')
            return true;
        ++p;
    }
    return true;
}

// A white-space character is kept only when text precedes it and another kind of character
// follows: "  A  B " becomes "A B".
VelkaStr CleanProcessorName(const char* text)
{
    VelkaStr out;
    for (const char* p = text; *p != 0; ++p)
    {
        if (!IsWhiteSpace(*p))
            out += *p;
        else if (!out.empty() && p[1] != 0 && !IsWhiteSpace(p[1]))
            out += *p;
    }
    return out;
}

VelkaStr ProcessorNameFromCpuInfo(const char* text)
{
    for (const char* line = text; line != nullptr && *line != 0; line = NextLine(line))
    {
        if (std::strncmp(line, "model name", 10) != 0)
            continue;
        const char* p = line + 10;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != ':')
            continue;
        const char* end = std::strchr(p + 1, '\n');
        const VelkaStr value(p + 1, end != nullptr ? static_cast<size_t>(end - (p + 1)) : std::strlen(p + 1));
        return CleanProcessorName(value.c_str());
    }
    return VelkaStr();
}

VelkaStr GetOperatingSystem(const char* root)
{
    char text[4096];
    int version[3];
    if (!ReadSourceFile(root, "/proc/sys/kernel/osrelease", text, sizeof(text)) || !ParseKernelRelease(text, version))
        return "Unknown Linux version";
    // The kernel release is already parsed, so text can be reused. If both files fail, it is empty
    // and so is the distribution name.
    if (!ReadSourceFile(root, "/etc/os-release", text, sizeof(text)))
        ReadSourceFile(root, "/usr/lib/os-release", text, sizeof(text));
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), " (%d.%d.%d) 64bit", version[0], version[1], version[2]);
    return VelkaStr("Linux ") + PrettyNameFromOSRelease(text) + numbers;
}

int GetOSVersionNumberAt(const char* root)
{
    char text[256];
    int version[3];
    if (!ReadSourceFile(root, "/proc/sys/kernel/osrelease", text, sizeof(text)) || !ParseKernelRelease(text, version))
        return -1;
    // The cap keeps the minor number out of the hundreds: 6.1 gives 610 and 5.15 gives 590, where
    // an uncapped sum would give 650.
    return version[0] * 100 + (version[1] > 9 ? 9 : version[1]) * 10;
}

int GetOSVersionNumber()
{
    static const int number = GetOSVersionNumberAt("");
    return number;
}

VelkaStr GetProcessorType(const char* root)
{
    // The first processor's block is at the start of the file.
    char text[8192];
    ReadSourceFile(root, "/proc/cpuinfo", text, sizeof(text));
    VelkaStr name = ProcessorNameFromCpuInfo(text);
    return name.empty() ? VelkaStr("Unknown") : name;
}

VelkaStr GetDeviceModelAt(const char* root)
{
    int megabytes = 0;
    // The empty root goes through GetPhysicalMemoryMB and so honours a forced answer; another root
    // is parsed from its own meminfo.
    if (root == nullptr || *root == 0)
        megabytes = GetPhysicalMemoryMB();
    else
    {
        char text[4096];
        ReadSourceFile(root, "/proc/meminfo", text, sizeof(text));
        megabytes = PhysicalMemoryMBFromMemInfo(text);
    }
    char model[1200];
    std::snprintf(model, sizeof(model), "%s (%d MB)", GetProcessorType(root).c_str(), megabytes);
    return model;
}

VelkaStr GetDeviceModel()
{
    // Kept from the first call on, so a memory answer forced later no longer shows here.
    static const VelkaStr model = GetDeviceModelAt("");
    return model;
}

VelkaStr GetDeviceNameAt(const char* root)
{
    char name[1024] = {};
    if (root == nullptr || *root == 0)
    {
        // One byte is held back from a zeroed buffer, so a name that fills it is still terminated.
        if (gethostname(name, sizeof(name) - 1) != 0)
            name[0] = 0;
    }
    else if (ReadSourceFile(root, "/proc/sys/kernel/hostname", name, sizeof(name)))
        name[std::strcspn(name, "\n")] = 0;
    return name[0] != 0 ? VelkaStr(name) : VelkaStr(".");
}

VelkaStr GetDeviceName()
{
    static const VelkaStr name = GetDeviceNameAt("");
    return name;
}

int SystemLanguageFromLocale(const char* localeName)
{
    if (localeName == nullptr)
        return kSystemLanguageUnknown;
    // The language is the part before "_", "." or "@", in lower case.
    char code[4] = {};
    size_t n = 0;
    for (const char* p = localeName; *p != 0 && *p != '_' && *p != '.' && *p != '@'; ++p)
    {
        // Listed codes have two letters, and the last array element stays zero as terminator. A
        // fourth letter, as in "POSIX", makes the name unknown at once.
        if (n == sizeof(code) - 1)
            return kSystemLanguageUnknown;
        code[n++] = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    }
    for (const LanguageCode& entry : kLanguageCodes)
        if (std::strcmp(entry.code, code) == 0)
            return entry.language;
    return kSystemLanguageUnknown;
}

// The first variable that is set decides alone: LC_ALL "C" with LANG "de_DE" gives 42, not the
// number for "de".
int SystemLanguageFromVariables(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* value : {lcAll, lcMessages, lang})
        if (value != nullptr && *value != 0)
            return SystemLanguageFromLocale(value);
    return kSystemLanguageUnknown;
}

int GetSystemLanguage() { return SystemLanguageFromVariables(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")); }
}
