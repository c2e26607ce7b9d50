#pragma once
// The minidump writer: "crash.dmp" of a crashed process in the standard
// layout (MinidumpFormat.h), shaped like the other platform's
// MiniDumpWriteDump. Implemented for real: system information (CPUID, the
// kernel's name and release), the exception record with the crashing
// thread's context, every thread with its registers and stack memory, and
// the modules from the process's mappings with their build ids. Not written:
// heap memory, handles, unloaded modules, user and callback streams, module
// version blocks (left zero: ELF images have none).
//
// Threading: MiniDumpWriteDumpFromChild runs on the crashing thread inside
// its signal handler and only starts and waits for a child (raw clone, no
// fork handlers); the child reads the crashed process from outside
// (process_vm_readv, ptrace) so nothing unsafe runs in it. No heap, no locks,
// no stdio on either side. Errors: false when the dump could not be written
// whole; what the file holds then is undefined (the caller deletes it).
#include <cstdint>
#include <sys/types.h>

namespace velka::minidump
{
struct CrashExceptionInformation
{
    pid_t threadId = 0;
    uint32_t exceptionCode = 0;
    uint32_t exceptionFlags = 0;
    uint64_t exceptionAddress = 0;
    uint32_t parameterCount = 0; // at most 15
    uint64_t parameters[15] = {};
    // The crashing thread's ucontext_t, an address in the crashed process.
    uint64_t contextAddress = 0;
};

// Writes the dump of process (which must let the caller trace it) into the
// open descriptor, from offset 0. Any thread of process but the crashing one
// is stopped (ptrace seize and interrupt) while its registers are read, then
// let go; the crashing thread's registers come from its ucontext. The
// process is read through the crashing thread, which outlives a first thread
// that has ended. False when that context cannot be read or a write fails.
bool MiniDumpWriteDump(pid_t process, int descriptor, const CrashExceptionInformation& exception);

// Called in the crashed process: starts a child that is allowed to trace
// this process (PR_SET_PTRACER where Yama asks for it), lets it write the
// dump of this process into descriptor and waits for its answer at most
// timeoutMilliseconds (a child that takes longer is killed).
bool MiniDumpWriteDumpFromChild(int descriptor, const CrashExceptionInformation& exception, int timeoutMilliseconds);

// Reads the file at path into out, at most size - 1 bytes, and ends it with
// a zero; its length, or -1 (out then empty) when it cannot be opened. Safe
// in a signal handler: no allocation, no buffered stream.
long ReadSmallFile(const char* path, char* out, size_t size);
} // namespace velka::minidump
