#pragma once
// Facts about the machine the player runs on. Any thread may call; answers
// are computed once and cached unless said otherwise. Nothing is logged;
// only the functions that answer text allocate.
//
// Every machine source is read below a root folder: "" is the machine's own
// "/", tests pass a folder holding a fake procfs/sysfs/etc tree. The text
// parsers take file contents and never read past their terminating zero.
#include "Runtime/Core/Containers/VelkaStr.h"

namespace systeminfo
{
// Logical processors online (hardware threads); 1 when the machine
// cannot be queried. Asked anew on every call.
int GetProcessorCount();

// Physical processor cores (not hardware threads); 1 when the machine
// cannot be queried.
int GetPhysicalCoreCount();

// The count for a /proc/cpuinfo text: distinct (physical id, core id)
// pairs among the first 64 processors listed; processors without a core
// id count one each; 1 when no processor is listed.
int CountPhysicalCores(const char* cpuinfoText);

// Total physical memory in MiB, rounded up; 0 when it cannot be read.
// Read anew on every call (unless a test has set an answer).
int GetPhysicalMemoryMB();

// The MiB for a /proc/meminfo text: its MemTotal (kB) rounded up to MiB;
// 0 without a MemTotal line.
int PhysicalMemoryMBFromMemInfo(const char* meminfoText);

// Tests only: GetPhysicalMemoryMB answers megabytes while it is 0 or more;
// a negative value reads the machine again.
void SetPhysicalMemoryMBForTests(int megabytes);

// "Linux " + the os-release pretty name + " (" + kernel major.minor.patch
// + ") 64bit"; "Unknown Linux version" when the kernel release cannot be
// read. Read anew on every call.
VelkaStr GetOperatingSystem(const char* root = "");
// Kernel major * 100 + minor * 10 (minor capped at 9); -1 when unknown.
// The machine's answer is cached; a root's is not.
int GetOSVersionNumber();
int GetOSVersionNumberAt(const char* root);

// The cpuinfo "model name" of the first processor, white space cleaned
// (CleanProcessorName); "Unknown" when there is none. Read anew.
VelkaStr GetProcessorType(const char* root = "");
// "%s (%d MB)" with the processor type and the physical memory; the
// machine's answer is cached.
VelkaStr GetDeviceModel();
VelkaStr GetDeviceModelAt(const char* root);
// The host name; "." when it cannot be read or is empty. Root "" asks
// gethostname (cached), a root reads its proc/sys/kernel/hostname.
VelkaStr GetDeviceName();
VelkaStr GetDeviceNameAt(const char* root);
// The engine's language number from the first set of LC_ALL,
// LC_MESSAGES and LANG; "C", "POSIX" and unlisted languages give 42.
int GetSystemLanguage();

// Parsers of the sources above (also what the fuzz target drives).
// The PRETTY_NAME value of an os-release text, quotes and escapes
// removed; empty when absent.
VelkaStr PrettyNameFromOSRelease(const char* osReleaseText);
// Major, minor and patch of a kernel release text ("6.1.0-18-amd64");
// parts that are missing are 0; false when it does not begin with a number.
bool ParseKernelRelease(const char* releaseText, int version[3]);
// The first "model name" value of a cpuinfo text, cleaned; empty when absent.
VelkaStr ProcessorNameFromCpuInfo(const char* cpuinfoText);
// Leading and trailing white space dropped, each run of white space
// shrunk to its last character.
VelkaStr CleanProcessorName(const char* text);
// The language number of one locale name ("de_CH.UTF-8", "pt_BR", "C");
// and of the three variables in their order of precedence (null or
// empty: not set).
int SystemLanguageFromLocale(const char* localeName);
int SystemLanguageFromVariables(const char* lcAll, const char* lcMessages, const char* lang);
constexpr int kSystemLanguageUnknown = 42;
}
