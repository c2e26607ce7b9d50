// Implemented for real: the dump of a process read from outside through
// procfs, process_vm_readv and ptrace, and the child that writes it for a
// crashed process. Every buffer lives in one mapping the writer makes, so
// the writer needs no heap and little stack (it runs on a signal stack).
#include "External/Minidump/MinidumpWriter.h"

#include "External/Minidump/MinidumpFormat.h"

#include <cerrno>
#include <cpuid.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace velka::minidump
{
namespace
{
// Caps on the fixed arrays in Arena. Input beyond a cap is dropped rather than treated as an
// error: ParseMaps stops at kMaxMappings, ListThreads stops storing at its capacity, and
// ReadSmallFile cuts the maps text one byte short of kMaxMapsText to leave room for its
// terminator.
constexpr size_t kMaxThreads = 1024;
constexpr size_t kMaxMappings = 16384;
constexpr size_t kMaxMapsText = 4u << 20;
// Per thread: enough of the stack from the stack pointer up for a debugger
// to walk the innermost frames.
constexpr size_t kMaxStackBytes = 128 * 1024;
// Below the stack pointer: the red zone that leaf functions use.
constexpr uint64_t kRedZone = 128;
// A stack pointer this far below its stack (an overflow into the guard page)
// still gets that stack.
constexpr uint64_t kGuardGap = 64 * 1024;
// Longest build id copied into a module record; WriteModules sizes its record buffer from this
// same constant, so the two must stay tied.
constexpr size_t kMaxBuildIdBytes = 64;
constexpr size_t kMaxNameUnits = 4096;
// Milliseconds a thread gets to stop for the tracer.
constexpr int kStopAttempts = 2000;

// One line of the maps text. The path is kept as an offset and length into Arena::mapsText, so
// that text must stay unchanged as long as the mappings are in use. pathLength is 0 for a mapping
// without a path.
struct Mapping
{
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    bool readable;
    uint32_t pathAt; // into the maps text
    uint32_t pathLength;
};

// What is gathered for one thread before it is written out. A context whose ContextFlags is still
// 0 means that no registers were obtained. teb takes the fs base that ptrace reports and stays 0
// for a record filled from the signal context.
struct ThreadRecord
{
    pid_t id;
    ContextAmd64 context;
    uint64_t teb;
};

// The writer's working memory, one anonymous mapping.
struct Arena
{
    char mapsText[kMaxMapsText];
    Mapping mappings[kMaxMappings];
    ThreadRecord threads[kMaxThreads];
    // Used twice per crashing thread: first for its 512-byte floating-point image, then for its
    // stack. The image must be converted into the record's context before the stack is read over
    // it.
    alignas(16) unsigned char copy[kMaxStackBytes];
    // Two units more than the conversion limit, so the terminator that AppendString adds always
    // fits.
    char16_t name[kMaxNameUnits + 2];
    ucontext_t crashContext;
    pid_t threadIds[kMaxThreads];
    // The 256 entries match the e_phnum limit that ReadBuildId checks before it fills this array;
    // change both together.
    Elf64_Phdr phdrs[256];
    unsigned char notes[4096];
};

// Copies memory of another process and answers how many bytes arrived, which may be fewer than
// asked. Callers that need a whole structure compare the result with its size; the stack and note
// readers accept a shorter result and use just that many bytes.
size_t ReadRemote(pid_t process, uint64_t address, void* out, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        iovec local{static_cast<char*>(out) + done, size - done};
        iovec remote{reinterpret_cast<void*>(address + done), size - done};
        const ssize_t n = process_vm_readv(process, &local, 1, &remote, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 ends the loop as well as an error does; otherwise a read that makes no
        // progress would repeat forever.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

// Builds "/proc/<pid>/<leaf>" without the formatter of the C library.
void FormatProcPath(char* out, size_t size, pid_t process, const char* leaf)
{
    size_t at = 0;
    auto put = [&](char c) {
        // Keeps the last byte free for the terminator, so a path that is too long is cut short
        // instead of overrunning the buffer.
        if (at + 1 < size)
            out[at++] = c;
    };
    auto text = [&](const char* p) {
        for (; *p != 0; ++p)
            put(*p);
    };
    auto number = [&](pid_t id) {
        char digits[16];
        int n = 0;
        // Digits come out lowest first and are then emitted in reverse: 1234 is stored as 4, 3, 2,
        // 1. The n == 0 test makes the value 0 yield one digit instead of none.
        for (unsigned value = unsigned(id); n == 0 || value != 0; value /= 10)
            digits[n++] = char('0' + value % 10);
        while (n > 0)
            put(digits[--n]);
    };
    text("/proc/");
    number(process);
    put('/');
    text(leaf);
    out[at] = 0;
}

// Reads lower-case hex digits and leaves p on the first other character, so the caller can test
// the separator. "7f-" gives 7 * 16 + 15 = 127 with p on '-'. With no digit at all it answers 0
// and does not move p.
uint64_t ParseHex(const char*& p, const char* end)
{
    uint64_t value = 0;
    for (; p < end; ++p)
    {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        value = value * 16 + uint64_t(digit);
    }
    return value;
}

// Skips what is left of the current field and the run of spaces after it, never passing end. That
// run has variable width before the path, which is why it is consumed as a whole.
void SkipField(const char*& p, const char* end)
{
    while (p < end && *p != ' ')
        ++p;
    while (p < end && *p == ' ')
        ++p;
}

// "start-end perms offset dev inode   path"
size_t ParseMaps(Arena& arena, size_t textLength)
{
    size_t count = 0;
    const char* text = arena.mapsText;
    const char* const textEnd = text + textLength;
    for (const char* line = text; line < textEnd && count < kMaxMappings;)
    {
        const char* lineEnd = line;
        while (lineEnd < textEnd && *lineEnd != '\n')
            ++lineEnd;
        const char* p = line;
        Mapping m = {};
        m.start = ParseHex(p, lineEnd);
        // A line without the dash after its first number is ignored. As an example, "1000-3000
        // r--p 00000000 08:01 42   /lib/a" gives start 0x1000, end 0x3000, readable, offset 0 and
        // a path of 6 characters.
        if (p < lineEnd && *p == '-')
        {
            ++p;
            m.end = ParseHex(p, lineEnd);
            ++p;
            m.readable = p < lineEnd && *p == 'r';
            SkipField(p, lineEnd);
            m.offset = ParseHex(p, lineEnd);
            SkipField(p, lineEnd);
            SkipField(p, lineEnd); // device
            SkipField(p, lineEnd); // inode
            // The path is everything up to the end of the line, not one more field, because a file
            // name may contain spaces.
            m.pathAt = uint32_t(p - text);
            m.pathLength = uint32_t(lineEnd - p);
            // Only ranges with at least one byte are kept, so later code can subtract start from
            // end without wrapping.
            if (m.end > m.start)
                arena.mappings[count++] = m;
        }
        line = lineEnd + 1;
    }
    return count;
}

bool SamePath(const Arena& arena, const Mapping& a, const Mapping& b)
{
    // The lengths are compared first, so memcmp never reads past the shorter path. Two mappings
    // without a path compare as equal.
    return a.pathLength == b.pathLength && memcmp(arena.mapsText + a.pathAt, arena.mapsText + b.pathAt, a.pathLength) == 0;
}

// Writes the dump with positioned writes, so that space can be reserved first and patched with
// WriteAt once offsets are known. m_Offset is the end of the furthest write so far, and Append
// continues from there. A failure clears m_Ok for good; callers carry on and look at Ok() once at
// the end.
class Output
{
public:
    explicit Output(int descriptor) : m_Descriptor(descriptor) {}
    bool Ok() const { return m_Ok; }
    uint32_t Offset() const { return m_Offset; }

    // Appends at the next 8-byte boundary; answers where the data went.
    uint32_t Append(const void* data, size_t size)
    {
        static const char zeros[8] = {};
        // At offset 13 the padding is (8 - 5) % 8 = 3 bytes, which moves the data to 16. The outer
        // modulo turns a padding of 8 into 0 when the offset is already aligned.
        if (const uint32_t pad = (8 - m_Offset % 8) % 8; pad != 0)
            Write(m_Offset, zeros, pad);
        const uint32_t at = m_Offset;
        Write(at, data, size);
        return at;
    }

    void WriteAt(uint32_t at, const void* data, size_t size) { Write(at, data, size); }

private:
    void Write(uint32_t at, const void* data, size_t size)
    {
        // Positions in the dump are 32-bit, so a write that would end beyond that range is
        // refused. The sum is made in 64 bits: 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits
        // and pass the test.
        if (uint64_t(at) + size > 0xFFFFFFFFu)
        {
            m_Ok = false;
            return;
        }
        const char* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (done < size)
        {
            const ssize_t n = pwrite(m_Descriptor, bytes + done, size - done, off_t(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                m_Ok = false;
                return;
            }
            done += size_t(n);
        }
        // Patching an earlier record leaves the end where it was; only a write that reaches past
        // the end moves it. This is what makes reserving a table with WriteAt work, since later
        // Append calls then land behind it.
        if (at + size > m_Offset)
            m_Offset = uint32_t(at + size);
    }

    int m_Descriptor;
    uint32_t m_Offset = 0;
    bool m_Ok = true;
};

// A length-prefixed UTF-16 string with a terminator, from UTF-8 bytes.
uint32_t AppendString(Output& out, Arena& arena, const char* text, size_t length)
{
    size_t units = 0;
    // Each round stores at most two units, a surrogate pair, so the loop needs room for two before
    // it starts. Longer text is cut at a whole character.
    for (size_t i = 0; i < length && units + 2 <= kMaxNameUnits;)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        // The lead byte tells how many continuation bytes follow, and the mask below keeps its
        // payload bits. For C3 A9, extra is 1 and code starts as 3; the next byte makes it (3 <<
        // 6) | 0x29 = 0xE9. A continuation byte without a lead becomes the replacement character
        // U+FFFD.
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0)
            code = 0xFFFD, extra = 0;
        else if (extra != 0)
            code = c & (0x3Fu >> extra);
        ++i;
        for (; extra > 0; --extra, ++i)
        {
            // A missing or wrong continuation byte is not consumed: i stays on it and the next
            // round decodes it as the start of a new character.
            if (i >= length || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            {
                code = 0xFFFD;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
        }
        if (code >= 0x10000)
        {
            // Code points above 16 bits become a surrogate pair. U+1F600 leaves 0xF600 after the
            // subtraction, which gives 0xD83D and 0xDE00.
            code -= 0x10000;
            arena.name[units++] = char16_t(0xD800 + (code >> 10));
            arena.name[units++] = char16_t(0xDC00 + (code & 0x3FF));
        }
        else
            arena.name[units++] = char16_t(code);
    }
    arena.name[units] = 0;
    // The stored length counts bytes and leaves out the terminator, though the terminator is
    // written.
    const uint32_t byteLength = uint32_t(units * 2);
    const uint32_t at = out.Append(&byteLength, 4);
    // The text must follow its length directly. Append would pad to the next 8-byte boundary and
    // leave a gap, so WriteAt is used; it also moves the end of the output past the string.
    out.WriteAt(at + 4, arena.name, units * 2 + 2);
    return at;
}

// Has no end pointer, so the text must contain a non-digit such as its terminator. Without a
// leading digit it answers 0 and leaves p in place.
uint32_t ParseDecimal(const char*& p)
{
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + uint32_t(*p++ - '0');
    return value;
}

// Counts the processors of a list like "0-3,8,10-11".
uint8_t CountProcessors(const char* list)
{
    unsigned count = 0;
    for (const char* p = list; *p >= '0' && *p <= '9';)
    {
        const uint32_t first = ParseDecimal(p);
        uint32_t last = first;
        if (*p == '-')
        {
            ++p;
            last = ParseDecimal(p);
        }
        // Ranges include both ends: "0-3,8,10-11" adds 4, 1 and 2, which makes 7. A reversed range
        // adds nothing.
        if (last >= first)
            count += last - first + 1;
        if (*p != ',')
            break;
        ++p;
    }
    // The result must fit 8 bits, so larger counts become 255 instead of wrapping (256 would turn
    // into 0). A list that yields nothing counts as one processor.
    return uint8_t(count > 255 ? 255 : count == 0 ? 1 : count);
}

// Writes the record twice: first to fix its place in the file, then again once the version string
// behind it has an offset to store in CSDVersionRva.
Directory WriteSystemInfo(Output& out, Arena& arena)
{
    SystemInfo info = {};
    info.ProcessorArchitecture = kProcessorArchitectureAmd64;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d))
    {
        // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX, hence the swapped c and
        // d.
        info.VendorId[0] = b;
        info.VendorId[1] = d;
        info.VendorId[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d))
    {
        info.VersionInformation = a;
        info.FeatureInformation = d;
        // Family and model are split over base and extended bit fields, and the extended ones
        // count only for certain base families. A signature of 0x000906EA has base family 6, model
        // 0xE with extended model 9, and stepping 0xA, so the level is 6 and the revision is
        // 0x9E0A.
        const unsigned baseFamily = (a >> 8) & 0xF;
        const unsigned family = baseFamily == 0xF ? baseFamily + ((a >> 20) & 0xFF) : baseFamily;
        unsigned model = (a >> 4) & 0xF;
        if (baseFamily == 0x6 || baseFamily == 0xF)
            model |= ((a >> 16) & 0xF) << 4;
        info.ProcessorLevel = uint16_t(family);
        info.ProcessorRevision = uint16_t((model << 8) | (a & 0xF));
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d))
        info.AMDExtendedCpuFeatures = d;
    char online[256];
    info.NumberOfProcessors = ReadSmallFile("/sys/devices/system/cpu/online", online, sizeof(online)) > 0 ? CountProcessors(online) : 1;
    info.ProductType = 1;
    info.PlatformId = kPlatformIdLinux;
    utsname names = {};
    char version[sizeof(names.sysname) * 4 + 4] = {};
    size_t versionLength = 0;
    if (uname(&names) == 0)
    {
        const char* p = names.release;
        // ParseDecimal moves p to the character after the number, so each part is read only if a
        // dot follows the one before. "5.10.7-custom" gives 5, 10 and 7; absent parts stay 0.
        info.MajorVersion = ParseDecimal(p);
        if (*p == '.')
            info.MinorVersion = ParseDecimal(++p);
        if (*p == '.')
            info.BuildNumber = ParseDecimal(++p);
        // "<system> <release> <version> <machine>", the text readers show.
        const char* const parts[] = {names.sysname, names.release, names.version, names.machine};
        for (const char* part : parts)
        {
            if (versionLength != 0)
                version[versionLength++] = ' ';
            // The bound leaves space for the separator that the next part may add.
            for (; *part != 0 && versionLength + 2 < sizeof(version); ++part)
                version[versionLength++] = *part;
        }
    }
    const uint32_t at = out.Append(&info, sizeof(info));
    info.CSDVersionRva = AppendString(out, arena, version, versionLength);
    out.WriteAt(at, &info, sizeof(info));
    return Directory{kSystemInfoStream, {uint32_t(sizeof(info)), at}};
}

// Converts the registers a signal handler received. fxsave may be null; the context then does not
// claim floating-point state. Fields not set here, such as SegDs and SegEs, keep what the caller
// put there, so c must arrive zeroed.
void ContextFromUcontext(const ucontext_t& uc, const unsigned char* fxsave, ContextAmd64& c)
{
    const greg_t* g = uc.uc_mcontext.gregs;
    c.ContextFlags = kContextControl | kContextInteger | kContextSegments | (fxsave != nullptr ? kContextFloatingPoint : 0);
    c.Rax = uint64_t(g[REG_RAX]);
    c.Rcx = uint64_t(g[REG_RCX]);
    c.Rdx = uint64_t(g[REG_RDX]);
    c.Rbx = uint64_t(g[REG_RBX]);
    c.Rsp = uint64_t(g[REG_RSP]);
    c.Rbp = uint64_t(g[REG_RBP]);
    c.Rsi = uint64_t(g[REG_RSI]);
    c.Rdi = uint64_t(g[REG_RDI]);
    c.R8 = uint64_t(g[REG_R8]);
    c.R9 = uint64_t(g[REG_R9]);
    c.R10 = uint64_t(g[REG_R10]);
    c.R11 = uint64_t(g[REG_R11]);
    c.R12 = uint64_t(g[REG_R12]);
    c.R13 = uint64_t(g[REG_R13]);
    c.R14 = uint64_t(g[REG_R14]);
    c.R15 = uint64_t(g[REG_R15]);
    c.Rip = uint64_t(g[REG_RIP]);
    c.EFlags = uint32_t(g[REG_EFL]);
    // cs, gs, fs and (on newer kernels) ss, 16 bits each.
    const uint64_t segments = uint64_t(g[REG_CSGSFS]);
    c.SegCs = uint16_t(segments);
    c.SegGs = uint16_t(segments >> 16);
    c.SegFs = uint16_t(segments >> 32);
    // A zero in the top 16 bits is taken to mean that the kernel stored no ss, and a fixed
    // selector is used instead.
    c.SegSs = uint16_t(segments >> 48) != 0 ? uint16_t(segments >> 48) : uint16_t(0x2B);
    if (fxsave != nullptr)
    {
        memcpy(c.FltSave, fxsave, sizeof(c.FltSave));
        // MXCSR sits at byte 24 of an FXSAVE image; the context also has a field of its own for
        // it.
        memcpy(&c.MxCsr, fxsave + 24, 4);
    }
}

// The counterpart of ContextFromUcontext for registers read through ptrace, which supplies all
// segment registers. fp may be null, with the same effect on the flags.
void ContextFromRegisters(const user_regs_struct& r, const user_fpregs_struct* fp, ContextAmd64& c)
{
    c.ContextFlags = kContextControl | kContextInteger | kContextSegments | (fp != nullptr ? kContextFloatingPoint : 0);
    c.Rax = r.rax;
    c.Rcx = r.rcx;
    c.Rdx = r.rdx;
    c.Rbx = r.rbx;
    c.Rsp = r.rsp;
    c.Rbp = r.rbp;
    c.Rsi = r.rsi;
    c.Rdi = r.rdi;
    c.R8 = r.r8;
    c.R9 = r.r9;
    c.R10 = r.r10;
    c.R11 = r.r11;
    c.R12 = r.r12;
    c.R13 = r.r13;
    c.R14 = r.r14;
    c.R15 = r.r15;
    c.Rip = r.rip;
    c.EFlags = uint32_t(r.eflags);
    c.SegCs = uint16_t(r.cs);
    c.SegDs = uint16_t(r.ds);
    c.SegEs = uint16_t(r.es);
    c.SegFs = uint16_t(r.fs);
    c.SegGs = uint16_t(r.gs);
    c.SegSs = uint16_t(r.ss);
    if (fp != nullptr)
    {
        static_assert(sizeof(user_fpregs_struct) == sizeof(c.FltSave));
        memcpy(c.FltSave, fp, sizeof(c.FltSave));
        c.MxCsr = fp->mxcsr;
    }
}

// Stops one thread (seize and interrupt), reads its registers and lets it go
// on, passing on a signal it had stopped for. False when it cannot be traced.
bool ReadStoppedThread(pid_t thread, ThreadRecord& record)
{
    if (ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0)
        return false;
    // Seizing attaches without stopping the thread, so the stop has to be asked for separately.
    // PTRACE_INTERRUPT works only on a thread attached with PTRACE_SEIZE.
    ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr);
    // A thread that does not stop in time is left out; it goes on when the
    // writer ends.
    int status = 0;
    for (int attempt = 0;; ++attempt)
    {
        // __WALL is needed to wait for threads, which do not report to their tracer the way
        // ordinary child processes do. WNOHANG turns the wait into polling, so one stuck thread
        // cannot block the whole dump.
        const pid_t waited = waitpid(thread, &status, __WALL | WNOHANG);
        if (waited == thread)
            break;
        if ((waited < 0 && errno != EINTR) || attempt == kStopAttempts)
            return false;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    // The thread may have ended instead of stopping; then there is nothing to read or detach.
    if (!WIFSTOPPED(status))
        return false;
    user_regs_struct regs = {};
    user_fpregs_struct fp = {};
    bool ok = ptrace(PTRACE_GETREGS, thread, nullptr, &regs) == 0;
    const bool haveFp = ok && ptrace(PTRACE_GETFPREGS, thread, nullptr, &fp) == 0;
    if (ok)
    {
        ContextFromRegisters(regs, haveFp ? &fp : nullptr, record.context);
        record.teb = regs.fs_base;
    }
    // A signal-delivery stop carries a signal the thread must still get.
    const int pass = (status >> 16) == 0 && WSTOPSIG(status) != SIGTRAP ? WSTOPSIG(status) : 0;
    ptrace(PTRACE_DETACH, thread, nullptr, reinterpret_cast<void*>(intptr_t(pass)));
    return ok;
}

// Lists the thread ids of a process with the raw directory call, because opendir would allocate
// from the heap. Answers 0 when the directory cannot be opened and at most capacity ids otherwise.
size_t ListThreads(pid_t process, pid_t* out, size_t capacity)
{
    char path[64];
    FormatProcPath(path, sizeof(path), process, "task");
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t count = 0;
    alignas(8) char entries[4096];
    for (;;)
    {
        const long n = syscall(SYS_getdents64, fd, entries, sizeof(entries));
        if (n <= 0)
            break;
        for (long at = 0; at < n;)
        {
            // struct linux_dirent64: inode, offset, record length, type, name.
            unsigned short length;
            // The record length is at byte 16, behind two 8-byte fields, and the name starts at 19
            // after the 2-byte length and 1-byte type.
            memcpy(&length, entries + at + 16, sizeof(length));
            const char* name = entries + at + 19;
            if (length == 0)
                break;
            at += length;
            // Passes over "." and "..", and over ids that no longer fit.
            if (*name < '0' || *name > '9' || count == capacity)
                continue;
            const char* p = name;
            out[count++] = pid_t(ParseDecimal(p));
        }
    }
    close(fd);
    return count;
}

// The stack range to save for a stack pointer: from just below it to the
// end of its mapping, or, when it points into a guard page below a stack,
// that stack's lowest bytes.
bool StackRange(const Arena& arena, size_t mappingCount, uint64_t sp, uint64_t& start, uint64_t& size)
{
    const Mapping* found = nullptr;
    for (size_t i = 0; i < mappingCount && found == nullptr; ++i)
    {
        const Mapping& m = arena.mappings[i];
        // The maps text lists mappings by rising address, so the first match is the right one: a
        // mapping that contains sp comes before those above it. The second test takes the nearest
        // readable mapping that starts at most 64 KiB above sp.
        if (m.readable && sp >= m.start && sp < m.end)
            found = &m;
        else if (m.readable && m.start > sp && m.start - sp <= kGuardGap)
            found = &m;
    }
    if (found == nullptr)
        return false;
    // The start moves down by the red zone only while that stays inside the mapping. With a
    // mapping at 0x10000 and sp 0x11000 the range starts at 0x10F80; with sp 0x10040, or with sp
    // below the mapping, it starts at 0x10000.
    start = sp - kRedZone > found->start && sp >= kRedZone ? sp - kRedZone : found->start;
    if (start >= found->end)
        return false;
    size = found->end - start < kMaxStackBytes ? found->end - start : kMaxStackBytes;
    return true;
}

// The build id of the ELF image mapped at base, from its note segments.
size_t ReadBuildId(Arena& arena, pid_t process, uint64_t base, unsigned char* out)
{
    Elf64_Ehdr header;
    // Everything here comes from another process's memory, so the header is checked before its
    // counts are used. The limit of 256 keeps the table inside Arena::phdrs.
    if (ReadRemote(process, base, &header, sizeof(header)) != sizeof(header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > 256)
        return 0;
    Elf64_Phdr* phdrs = arena.phdrs;
    const size_t phdrBytes = size_t(header.e_phnum) * sizeof(Elf64_Phdr);
    if (ReadRemote(process, base + header.e_phoff, phdrs, phdrBytes) != phdrBytes)
        return 0;
    // The load bias: the first loaded segment (file offset 0) sits at base.
    uint64_t firstLoad = UINT64_MAX;
    for (int i = 0; i < header.e_phnum; ++i)
        if (phdrs[i].p_type == PT_LOAD && phdrs[i].p_vaddr < firstLoad)
            firstLoad = phdrs[i].p_vaddr - phdrs[i].p_offset;
    // The start value survives only if there is no loadable segment, and then no address in the
    // image can be worked out.
    if (firstLoad == UINT64_MAX)
        return 0;
    // The bias is what must be added to an address in the file to get the one in memory. An
    // executable linked at 0x400000 and mapped there has bias 0; a library linked at 0 has its
    // base as bias.
    const uint64_t bias = base - (firstLoad & ~uint64_t(0xFFF));
    for (int i = 0; i < header.e_phnum; ++i)
    {
        if (phdrs[i].p_type != PT_NOTE)
            continue;
        unsigned char* notes = arena.notes;
        const size_t want = phdrs[i].p_memsz < sizeof(arena.notes) ? size_t(phdrs[i].p_memsz) : sizeof(arena.notes);
        const size_t have = ReadRemote(process, bias + phdrs[i].p_vaddr, notes, want);
        const size_t align = phdrs[i].p_align >= 8 ? 8 : 4;
        for (size_t at = 0; at + sizeof(Elf64_Nhdr) <= have;)
        {
            Elf64_Nhdr note;
            memcpy(&note, notes + at, sizeof(note));
            const size_t nameAt = at + sizeof(note);
            const size_t descAt = nameAt + ((note.n_namesz + align - 1) & ~(align - 1));
            const size_t next = descAt + ((note.n_descsz + align - 1) & ~(align - 1));
            // The descriptor must lie wholly within the bytes read. As the name comes before it,
            // this bounds the name as well. A next offset that does not advance ends the walk
            // instead of looping.
            if (descAt + note.n_descsz > have || next <= at)
                break;
            // The name length of 4 includes the terminating zero of "GNU", and memcmp compares
            // that zero too.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && memcmp(notes + nameAt, "GNU", 4) == 0)
            {
                const size_t n = note.n_descsz < kMaxBuildIdBytes ? note.n_descsz : kMaxBuildIdBytes;
                memcpy(out, notes + descAt, n);
                return n;
            }
            at = next;
        }
    }
    return 0;
}

// Finds the ELF images among the mappings and writes a table of module records, followed by their
// names and build ids. It reads the target's memory again, so the process must still exist at this
// point.
Directory WriteModules(Output& out, Arena& arena, pid_t process, size_t mappingCount)
{
    // Two passes: count, then write the list and its names and records.
    auto isModuleStart = [&](size_t i) {
        const Mapping& m = arena.mappings[i];
        // The cheap tests come first and spare a remote read for most lines. The leading slash
        // leaves out entries such as [heap] and [vdso].
        if (!m.readable || m.offset != 0 || m.pathLength == 0 || arena.mapsText[m.pathAt] != '/')
            return false;
        char magic[SELFMAG];
        return ReadRemote(process, m.start, magic, SELFMAG) == SELFMAG && memcmp(magic, ELFMAG, SELFMAG) == 0;
    };
    auto moduleEnd = [&](size_t i) {
        size_t last = i;
        // Following mappings with the same path belong to the image until one has offset 0, which
        // starts another copy. File offsets 0, 0x1000, 0x3000, 0 give an image of three mappings,
        // and the fourth is looked at by itself.
        while (last + 1 < mappingCount && SamePath(arena, arena.mappings[last + 1], arena.mappings[i]) &&
               arena.mappings[last + 1].offset != 0)
            ++last;
        return last;
    };
    uint32_t count = 0;
    for (size_t i = 0; i < mappingCount; i = moduleEnd(i) + 1)
        if (isModuleStart(i))
            ++count;
    // The records must start right behind the 4-byte count, so they are placed with WriteAt rather
    // than Append, which would align them.
    const uint32_t listAt = out.Append(&count, 4);
    const uint32_t firstModuleAt = listAt + 4;
    // Reserve the records; names and code-view records follow them.
    Module empty = {};
    for (uint32_t k = 0; k < count; ++k)
        out.WriteAt(firstModuleAt + k * uint32_t(sizeof(Module)), &empty, sizeof(empty));
    uint32_t written = 0;
    // The limit on written keeps this pass inside the reserved table even if a mapping that was
    // not an ELF image in the first pass looks like one now.
    for (size_t i = 0; i < mappingCount && written < count; i = moduleEnd(i) + 1)
    {
        if (!isModuleStart(i))
            continue;
        const Mapping& first = arena.mappings[i];
        const Mapping& last = arena.mappings[moduleEnd(i)];
        Module module = {};
        module.BaseOfImage = first.start;
        // Spans from the first mapping to the end of the last one with the same path, gaps
        // included.
        module.SizeOfImage = uint32_t(last.end - first.start);
        module.ModuleNameRva = AppendString(out, arena, arena.mapsText + first.pathAt, first.pathLength);
        unsigned char record[4 + kMaxBuildIdBytes];
        const size_t idBytes = ReadBuildId(arena, process, first.start, record + 4);
        // Without a build id the module keeps an empty CvRecord.
        if (idBytes != 0)
        {
            memcpy(record, &kCvSignatureElfBuildId, 4);
            module.CvRecord = {uint32_t(4 + idBytes), out.Append(record, 4 + idBytes)};
        }
        out.WriteAt(firstModuleAt + written * uint32_t(sizeof(Module)), &module, sizeof(module));
        ++written;
    }
    return Directory{kModuleListStream, {4 + count * uint32_t(sizeof(Module)), listAt}};
}
} // namespace

// Must run in a process other than the one dumped, as a thread cannot trace its own thread group.
// Addresses in exception refer to the dumped process. True means that every write succeeded and
// the crashing thread's context was read; other threads that could not be stopped do not make it
// fail.
bool MiniDumpWriteDump(pid_t process, int descriptor, const CrashExceptionInformation& exception)
{
    void* memory = mmap(nullptr, sizeof(Arena), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    Arena& arena = *static_cast<Arena*>(memory);
    Output out(descriptor);
    // The process is read through its crashing thread: the first thread
    // (whose id is the process id) may have ended, and its memory with it.
    if (exception.threadId != 0)
        process = exception.threadId;

    char path[64];
    FormatProcPath(path, sizeof(path), process, "maps");
    const long mapsLength = ReadSmallFile(path, arena.mapsText, sizeof(arena.mapsText));
    // When the maps cannot be read the dump goes on with no mappings, and so without stacks and
    // modules.
    const size_t mappingCount = mapsLength > 0 ? ParseMaps(arena, size_t(mapsLength)) : 0;

    constexpr uint32_t kStreams = 4;
    Header header = {kSignature, kVersion, kStreams, uint32_t(sizeof(Header)), 0, uint32_t(time(nullptr)), 0};
    out.Append(&header, sizeof(header));
    // Reserves the directory with zeros, to be overwritten at the end. That later write uses
    // sizeof(Header) as its position, which matches Append only while the header size is a
    // multiple of 8.
    Directory directory[kStreams] = {};
    out.Append(directory, sizeof(directory));

    directory[0] = WriteSystemInfo(out, arena);

    // Threads: the crashing one from its signal context, the others stopped
    // one at a time while their registers are read.
    pid_t* ids = arena.threadIds;
    size_t threadCount = ListThreads(process, ids, kMaxThreads);
    bool crashingListed = false;
    for (size_t i = 0; i < threadCount; ++i)
        crashingListed = crashingListed || ids[i] == exception.threadId;
    // The crashing thread must be in the list even when the task directory could not be read or
    // did not show it, since its context is what the exception stream refers to.
    if (!crashingListed && threadCount < kMaxThreads)
        ids[threadCount++] = exception.threadId;
    uint32_t crashContextAt = 0;
    bool crashContextRead = false;
    const uint32_t threadListCount = uint32_t(threadCount);
    const uint32_t threadListAt = out.Append(&threadListCount, 4);
    Thread emptyThread = {};
    // Reserves the whole table first, so the contexts and stacks appended in the next loop land
    // behind it.
    for (size_t i = 0; i < threadCount; ++i)
        out.WriteAt(threadListAt + 4 + uint32_t(i * sizeof(Thread)), &emptyThread, sizeof(emptyThread));
    for (size_t i = 0; i < threadCount; ++i)
    {
        ThreadRecord& record = arena.threads[i];
        memset(&record, 0, sizeof(record));
        record.id = ids[i];
        if (ids[i] == exception.threadId)
        {
            if (ReadRemote(process, exception.contextAddress, &arena.crashContext, sizeof(ucontext_t)) == sizeof(ucontext_t))
            {
                const uint64_t fpAt = reinterpret_cast<uint64_t>(arena.crashContext.uc_mcontext.fpregs);
                // The fpregs pointer in the copied context is an address in the crashed process,
                // so it is followed with another remote read and never dereferenced here. If that
                // fails, the integer registers are still used.
                const bool haveFp = fpAt != 0 && ReadRemote(process, fpAt, arena.copy, 512) == 512;
                ContextFromUcontext(arena.crashContext, haveFp ? arena.copy : nullptr, record.context);
                crashContextRead = true;
            }
        }
        else
            ReadStoppedThread(ids[i], record);

        Thread thread = {};
        thread.ThreadId = uint32_t(record.id);
        thread.Teb = record.teb;
        thread.ThreadContext = {uint32_t(sizeof(ContextAmd64)), out.Append(&record.context, sizeof(ContextAmd64))};
        // The exception stream points at this same context instead of storing a second copy.
        if (ids[i] == exception.threadId)
            crashContextAt = thread.ThreadContext.Rva;
        uint64_t start = 0, size = 0;
        // Zero flags mark a thread whose registers could not be read; its stack pointer would be
        // meaningless. Such a thread is still listed, without a stack.
        if (record.context.ContextFlags != 0 && StackRange(arena, mappingCount, record.context.Rsp, start, size))
        {
            // The stored size is what was actually read, so a partly readable stack is kept as far
            // as it goes.
            const size_t have = ReadRemote(process, start, arena.copy, size_t(size));
            if (have != 0)
                thread.Stack = {start, {uint32_t(have), out.Append(arena.copy, have)}};
        }
        out.WriteAt(threadListAt + 4 + uint32_t(i * sizeof(Thread)), &thread, sizeof(thread));
    }
    directory[2] = Directory{kThreadListStream, {4 + threadListCount * uint32_t(sizeof(Thread)), threadListAt}};

    ExceptionStream stream = {};
    stream.ThreadId = uint32_t(exception.threadId);
    stream.Exception.ExceptionCode = exception.exceptionCode;
    stream.Exception.ExceptionFlags = exception.exceptionFlags;
    stream.Exception.ExceptionAddress = exception.exceptionAddress;
    // Caps the count at the size of the fixed parameter array, which the loop below fills.
    stream.Exception.NumberParameters =
        exception.parameterCount < uint32_t(kExceptionMaximumParameters) ? exception.parameterCount : uint32_t(kExceptionMaximumParameters);
    for (uint32_t k = 0; k < stream.Exception.NumberParameters; ++k)
        stream.Exception.ExceptionInformation[k] = exception.parameters[k];
    stream.ThreadContext = {crashContextAt != 0 ? uint32_t(sizeof(ContextAmd64)) : 0u, crashContextAt};
    // Written after the threads because it needs crashContextAt. The slot in the directory is
    // independent of the order in the file.
    directory[1] = Directory{kExceptionStream, {uint32_t(sizeof(stream)), out.Append(&stream, sizeof(stream))}};

    directory[3] = WriteModules(out, arena, process, mappingCount);
    // Only now are all stream positions known, so the zeros reserved at the start are replaced.
    out.WriteAt(sizeof(Header), directory, sizeof(directory));
    const bool ok = out.Ok() && crashContextRead;
    munmap(memory, sizeof(Arena));
    return ok;
}

// Starts a child that dumps its parent, and waits for it at most timeoutMilliseconds. One pipe
// tells the child to begin, the other brings back '1' or '0'. The child is reaped before this
// returns, and the descriptor stays open for the caller.
bool MiniDumpWriteDumpFromChild(int descriptor, const CrashExceptionInformation& exception, int timeoutMilliseconds)
{
    int go[2], answer[2];
    if (pipe2(go, O_CLOEXEC) != 0)
        return false;
    if (pipe2(answer, O_CLOEXEC) != 0)
    {
        close(go[0]);
        close(go[1]);
        return false;
    }
    // Taken before the clone, because in the child getpid would name the child itself.
    const pid_t crashed = getpid();
    // A bare clone: fork would run the process's fork handlers, which take
    // locks a crashed process may hold.
    const long child = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (child == 0)
    {
        // The writer must die of its own faults, not report them.
        struct sigaction defaults = {};
        defaults.sa_handler = SIG_DFL;
        const int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
        for (int signalNumber : faultSignals)
            sigaction(signalNumber, &defaults, nullptr);
        // The child drops its copies of the parent's ends. While it held go[1] itself, its read
        // from go[0] could never see the end of the pipe if the parent died.
        close(go[1]);
        close(answer[0]);
        char byte = 0;
        // Waits until the parent has permitted the tracing; attaching earlier could be refused.
        while (read(go[0], &byte, 1) < 0 && errno == EINTR)
        {
        }
        const char result = MiniDumpWriteDump(crashed, descriptor, exception) ? '1' : '0';
        while (write(answer[1], &result, 1) < 0 && errno == EINTR)
        {
        }
        // Leaves through the raw call, so exit handlers and buffered output inherited from the
        // crashed process do not run a second time. The outcome travels through the pipe, not the
        // exit status.
        syscall(SYS_exit_group, 0);
    }
    close(go[0]);
    // With this copy closed, a child that dies without answering closes the pipe, so poll wakes at
    // once and read returns 0. Otherwise the parent would sit out the full timeout.
    close(answer[1]);
    bool ok = false;
    if (child > 0)
    {
        // Under Yama's restricted tracing only a named tracer may attach.
        prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
        // Must come after the prctl above, as this byte lets the child start attaching.
        const char byte = 'g';
        while (write(go[1], &byte, 1) < 0 && errno == EINTR)
        {
        }
        pollfd wait{answer[0], POLLIN, 0};
        timespec started = {};
        clock_gettime(CLOCK_MONOTONIC, &started);
        for (;;)
        {
            timespec now = {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and still gives the right sum: from 10.9 s to
            // 12.1 s it is 2000 - 800 = 1200 ms. Working it out anew each round keeps interrupted
            // polls from extending the timeout.
            const long elapsed = (now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1000000;
            if (elapsed >= timeoutMilliseconds)
                break;
            const int n = poll(&wait, 1, int(timeoutMilliseconds - elapsed));
            if (n < 0 && errno == EINTR)
                continue;
            char result = 0;
            if (n > 0 && read(answer[0], &result, 1) == 1)
                ok = result == '1';
            break;
        }
        // The kill comes before the wait below, which has no time limit and would hang on a stuck
        // child.
        if (!ok)
            kill(pid_t(child), SIGKILL);
        int status = 0;
        while (waitpid(pid_t(child), &status, 0) < 0 && errno == EINTR)
        {
        }
        // Withdraws the tracing permission now that the child is gone.
        prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    }
    close(go[1]);
    close(answer[0]);
    return ok;
}
// Reads up to size - 1 bytes and always terminates the text, so size must be at least 1. Answers
// the number of bytes, or -1 with an empty text when the file cannot be opened. A longer file is
// cut without notice, and a read error midway keeps what came before it.
long ReadSmallFile(const char* path, char* out, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        out[0] = 0;
        return -1;
    }
    size_t have = 0;
    // Loops until the end of the file because procfs hands out long files such as maps in pieces,
    // so one read is not enough.
    while (have + 1 < size)
    {
        const ssize_t n = read(fd, out + have, size - 1 - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += size_t(n);
    }
    close(fd);
    out[have] = 0;
    return long(have);
}
} // namespace velka::minidump
