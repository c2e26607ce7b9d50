#pragma once
// The crash report "error.log" and the pieces it is made of, all usable from
// a signal handler: a small formatter, the text parsers of procfs files, the
// signal-to-exception-code table, guarded reads of the process's own memory
// and the writer that puts the report together.
//
// Threading: any thread, including a thread inside a signal handler. Nothing
// here allocates, takes a lock or looks at the locale; the one output buffer
// is process-wide, so only one report is written at a time (the crash
// handler's in-progress flag sees to that). Errors: unreadable memory and
// files give "??", "Unknown" or a left-out entry; nothing throws or logs.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ucontext.h>

namespace velka
{
// printf-style text into out (always zero-terminated when size > 0),
// returning the length written. Conversions: %s %c %d %u %x %lld %llu %llx
// and %%, with "-" (left-align), "0" (zero-pad) and a width; nothing else.
size_t SafeFormat(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The process's own memory at address into out, as far as it is readable
// (process_vm_readv, so an unmapped or unreadable page ends the read instead
// of faulting). The number of bytes read.
size_t SafeReadMemory(uintptr_t address, void* out, size_t size);

// The date-time text "%d-%02d-%02d_%02d%02d%02d" of a moment (seconds since
// the epoch, UTC) shifted by utcOffsetSeconds, with the seconds rounded down
// to even (the two-second steps of the old file-system date).
void FormatCrashDateTime(int64_t utcSeconds, long utcOffsetSeconds, char out[32]);

// One line of /proc/<pid>/maps. The path is a view into the line (not
// zero-terminated), empty for anonymous mappings.
struct MapsLine
{
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool readable = false;
    uint64_t offset = 0;
    uint64_t inode = 0;
    char device[16] = {};
    const char* path = nullptr;
    size_t pathLength = 0;
};
// Parses one line (without its line end) of length bytes; false for a
// damaged line.
bool ParseMapsLine(const char* line, size_t length, MapsLine& out);

// Calls visit for each line of the maps file at path (read in fixed chunks;
// lines longer than the chunk are skipped); visit answers false to stop.
// False when the file cannot be opened.
bool ForEachMapsLine(const char* mapsPath, bool (*visit)(const MapsLine& line, void* user), void* user);

// The TracerPid of a /proc/<pid>/status text; 0 when absent.
long TracerPidFromStatus(const char* statusText);
// A "Name:  <value> kB" line of a meminfo or status text, in bytes; -1 when absent.
long long KilobyteFieldInBytes(const char* text, const char* name);

// Exception codes of the report, from the signal and its details.
uint32_t CrashExceptionCode(int signalNumber, const siginfo_t* info, const ucontext_t* context);
// "an Access Violation" etc.; "an Unknown exception type" for other codes.
const char* CrashExceptionName(uint32_t code);

// What the report needs to know besides the crash itself, captured when the
// handler was installed (the crash path cannot ask for it safely).
struct CrashReportInput
{
    const char* applicationName;
    const char* versionText;
    const char* executablePath; // "Unknown" when it could not be read
    const char* userName;       // "Unknown" when it could not be read
    long utcOffsetSeconds;
    const char* procRoot; // "/proc" (tests: a fake tree)
    int signalNumber;
    const siginfo_t* info;
    const ucontext_t* context;
};

// The file name (after the last "/") of the module that holds address, from
// the maps file below procRoot; "Unknown" when no file mapping holds it.
void FaultingModuleName(const char* procRoot, uintptr_t address, char* out, size_t size);

// Writes the whole report to the open descriptor; the "Time" text (the
// report's date-time) goes to timeText. False when a write failed.
bool WriteCrashReport(int descriptor, const CrashReportInput& input, char timeText[32]);
} // namespace velka
