/*
 * Writes the readable crash report to an open descriptor while the process is still inside its
 * fault signal, so text is formatted, buffered and read with fixed storage and plain system calls,
 * without heap or stdio. WriteCrashReport drives the order of the sections; each one calls Put,
 * which formats into a shared static buffer that Flush hands to write. Memory of the faulted
 * process is copied through SafeReadMemory, which fails softly on bad addresses, and the mappings
 * are read by ForEachMapsLine, which passes parsed lines to a visitor. The buffer, the descriptor,
 * the failure flag and the search and walk records are static, so two reports must not run at the
 * same time.
 */
#include "Platform/Windows/PlatformServices/CrashHandler/CrashReport.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "External/Minidump/MinidumpWriter.h"

namespace velka
{
namespace
{
// ---- formatting ----

struct Output
{
    char* out;
    size_t size;
    size_t length;

    // Drops characters once only the terminator's place is left, so overlong text is cut and never
    // overruns. The test is written as length + 1 < size because size - 1 would wrap for a size of
    // 0.
    void Put(char c)
    {
        if (length + 1 < size)
            out[length++] = c;
    }
};

// The padding is what the width leaves over, so a text of 7 in a width of 10 gets 3 blanks, and a
// text wider than the width is put whole, never shortened.
void PutPadded(Output& o, const char* text, size_t textLength, int width, bool left, char pad)
{
    const size_t padding = width > 0 && size_t(width) > textLength ? size_t(width) - textLength : 0;
    if (!left)
        for (size_t i = 0; i < padding; ++i)
            o.Put(pad);
    for (size_t i = 0; i < textLength; ++i)
        o.Put(text[i]);
    if (left)
        for (size_t i = 0; i < padding; ++i)
            o.Put(' ');
}

// A small printf for signal context. It knows %c, %s, %d, %u, %x and %%, the flags '-' and '0', a
// width, and 'l' or 'll'; there is no precision, no 'z' and no floating point. The result is the
// length actually stored, not the length that was wanted as with snprintf, so callers can add it
// to a write position directly.
size_t SafeFormatV(char* out, size_t size, const char* format, va_list args)
{
    Output o{out, size, 0};
    if (size == 0)
        return 0;
    for (const char* f = format; *f != 0; ++f)
    {
        if (*f != '%')
        {
            o.Put(*f);
            continue;
        }
        ++f;
        bool left = false, zero = false;
        // Flags come before the width, so the 0 in "%08x" is a flag while the 0 in "%10d" belongs
        // to the width.
        for (; *f == '-' || *f == '0'; ++f)
            (*f == '-' ? left : zero) = true;
        // Digits are ignored once the width has reached 1000, which keeps it below 10000 and the
        // int from overflowing.
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width < 1000 ? width * 10 + (*f - '0') : width;
        int longs = 0;
        for (; *f == 'l'; ++f)
            ++longs;
        // 20 decimal digits are enough for the largest 64-bit value, and hexadecimal needs 16.
        char digits[24];
        size_t n = 0;
        switch (*f)
        {
        // The format ended after a '%': stepping back lets the loop's own increment land on the
        // terminator instead of passing it.
        case 0: --f; break;
        case '%': o.Put('%'); break;
        case 'c':
        {
            const char c = char(va_arg(args, int));
            PutPadded(o, &c, 1, width, left, ' ');
            break;
        }
        case 's':
        {
            const char* s = va_arg(args, const char*);
            if (s == nullptr)
                s = "(null)";
            PutPadded(o, s, strlen(s), width, left, ' ');
            break;
        }
        case 'd':
        case 'u':
        case 'x':
        {
            unsigned long long value;
            bool negative = false;
            if (*f == 'd')
            {
                const long long v = longs >= 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
                negative = v < 0;
                // Negating in unsigned arithmetic also works for the smallest long long, whose
                // positive counterpart does not fit the signed type.
                value = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            }
            else
                value = longs >= 2 ? va_arg(args, unsigned long long) : longs == 1 ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            const unsigned base = *f == 'x' ? 16 : 10;
            // A do loop, so that 0 still yields one digit. The digits come out lowest first and
            // are copied in reverse below.
            do
            {
                digits[n++] = "0123456789abcdef"[value % base];
                value /= base;
            } while (value != 0);
            // Holds a sign and 20 digits with room to spare; zero padding stops at 25 characters
            // whatever the width, and PutPadded fills the rest with blanks. With "%05d" and -42
            // the sign goes in first, then two zeros, then the digits: "-0042".
            char text[26];
            size_t t = 0;
            if (negative)
                text[t++] = '-';
            // Zero padding goes between the sign and the digits.
            if (zero && !left)
                while (t + n < size_t(width) && t + n < sizeof(text) - 1)
                    text[t++] = '0';
            while (n > 0)
                text[t++] = digits[--n];
            PutPadded(o, text, t, width, left, ' ');
            break;
        }
        // An unknown conversion is printed as it stands and its argument is not consumed, so the
        // conversions after it would take the wrong arguments. "%zu" comes out as "%zu" here
        // although the compiler's format check accepts it.
        default:
            o.Put('%');
            o.Put(*f);
            break;
        }
    }
    o.out[o.length] = 0;
    return o.length;
}

// ---- the report's output: one static buffer, written out above 7168 bytes ----

constexpr size_t kBufferSize = 8192;
constexpr size_t kFlushAbove = 7168;
// The most characters one Put can add; text beyond that is cut.
constexpr size_t kMaxOneWrite = 1024;
char s_Buffer[kBufferSize];
size_t s_Pending = 0;
int s_Descriptor = -1;
// Stays set until the next report begins, so one failed write anywhere makes WriteCrashReport
// answer false.
bool s_WriteFailed = false;

// write may take only part of the data or be interrupted by another signal: the loop goes on with
// the remainder and repeats after EINTR. A result of 0 counts as failure, otherwise the loop might
// never end.
void WriteAll(int descriptor, const char* data, size_t length)
{
    while (length > 0)
    {
        const ssize_t n = write(descriptor, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            s_WriteFailed = true;
            return;
        }
        data += n;
        length -= size_t(n);
    }
}

// The pending text is dropped even when writing failed, so the report keeps running through its
// sections and later parts still get their chance.
void Flush()
{
    WriteAll(s_Descriptor, s_Buffer, s_Pending);
    s_Pending = 0;
}

// The flush happens before formatting, never in the middle of a text. What the last Put leaves in
// the buffer reaches the descriptor only through the Flush at the end of WriteCrashReport. The
// attribute makes the compiler check the arguments against the format.
void __attribute__((format(printf, 1, 2))) Put(const char* format, ...)
{
    if (s_Pending > kFlushAbove)
        Flush();
    va_list args;
    va_start(args, format);
    s_Pending += SafeFormatV(s_Buffer + s_Pending, kMaxOneWrite + 1, format, args);
    va_end(args);
}

// ---- small readers ----

// The file into buffer (zero-terminated, cut to size - 1); its length, or -1.
void JoinPath(char* out, size_t size, const char* root, const char* name) { SafeFormat(out, size, "%s%s", root, name); }

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// The value of a "Name:" line at the start of text or of one of its lines.
const char* FindField(const char* text, const char* name)
{
    // The name is compared only at line starts and must include its colon, otherwise a longer
    // field name with the same beginning would match. The result points into text, just behind the
    // colon, and is null when no line fits.
    const size_t n = strlen(name);
    for (const char* line = text; line != nullptr && *line != 0;)
    {
        if (strncmp(line, name, n) == 0)
            return line + n;
        line = strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return nullptr;
}

// Reads at most 16 digits, which is what 64 bits hold, and leaves p on the first character not
// used. A 17th digit is therefore left for the caller, whose check for a separator then rejects
// the line. False when there was no digit at all.
bool ParseHex(const char*& p, const char* end, uint64_t& value)
{
    value = 0;
    const char* begin = p;
    while (p < end && p - begin < 16)
    {
        const char c = *p;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        value = value * 16 + digit;
        ++p;
    }
    return p > begin;
}

// Without a context both pointers are 0. The sections then find no mapping and no readable bytes,
// and print their fallbacks.
uintptr_t InstructionPointer(const ucontext_t* context) { return context != nullptr ? uintptr_t(context->uc_mcontext.gregs[REG_RIP]) : 0; }
uintptr_t StackPointer(const ucontext_t* context) { return context != nullptr ? uintptr_t(context->uc_mcontext.gregs[REG_RSP]) : 0; }

// Faults the kernel raised carry an address; signals sent by a process do not.
bool FromTheKernel(const siginfo_t* info) { return info != nullptr && info->si_code > 0; }

// Compares the faulting address with the stack pointer, 64 KiB to either side. A null pointer
// access has an address near 0, far from any stack, and stays an access violation. A signal sent
// by a process has no fault address to compare and is turned away first.
bool LooksLikeStackOverflow(const siginfo_t* info, const ucontext_t* context)
{
    if (!FromTheKernel(info) || context == nullptr)
        return false;
    // A push, a call or a new frame's first store lands just below the
    // stack pointer; such an address that faults is the guard below the stack.
    const uintptr_t address = uintptr_t(info->si_addr);
    const uintptr_t sp = StackPointer(context);
    constexpr uintptr_t kNear = 64 * 1024;
    return address + kNear >= sp && address <= sp + kNear;
}

// ---- maps walks ----

struct FindMapping
{
    uintptr_t address;
    bool found;
    MapsLine line;
    char path[4096];
};

// The range is half open: an address equal to end belongs to the next mapping. Returning false
// ends the walk at the first hit.
bool VisitFind(const MapsLine& line, void* user)
{
    FindMapping& find = *static_cast<FindMapping*>(user);
    if (find.address < line.start || find.address >= line.end)
        return true;
    find.found = true;
    find.line = line;
    // line.path points into the reader's buffer, which is gone once ForEachMapsLine returns. The
    // path is copied and terminated here, and the kept line is pointed at the copy.
    const size_t n = line.pathLength < sizeof(find.path) - 1 ? line.pathLength : sizeof(find.path) - 1;
    memcpy(find.path, line.path, n);
    find.path[n] = 0;
    find.line.path = find.path;
    return false;
}

void MapsPath(const char* procRoot, char* out, size_t size) { JoinPath(out, size, procRoot, "/self/maps"); }

// The image being put together while the mappings go by. An ELF file is usually mapped in several
// pieces, so base and end grow over consecutive lines and the module is written only when the next
// one starts or the walk is over.
struct ModuleWalk
{
    int number = 0;
    uintptr_t lastBase = 0;
    bool active = false;
    uintptr_t base = 0;
    uintptr_t end = 0;
    uint64_t inode = 0;
    char device[16] = {};
    char path[4096] = {};
    long utcOffsetSeconds = 0;
};

// Files such as fonts or data archives can be mapped too; only images whose first four bytes are
// the ELF mark are listed. The number is raised after that test, so the listing has no gaps.
void WriteModule(ModuleWalk& walk)
{
    unsigned char magic[4] = {};
    if (SafeReadMemory(walk.base, magic, sizeof(magic)) != sizeof(magic) || memcmp(magic,
                                                                                   "\x7f"
                                                                                   "ELF",
                                                                                   4) != 0)
        return;
    long long fileSize = 0;
    char fileTime[32] = "";
    struct stat info;
    // A file that has been removed or replaced since it was mapped may fail here; the module is
    // still listed, with size 0 and an empty time.
    if (stat(walk.path, &info) == 0 && S_ISREG(info.st_mode))
    {
        fileSize = info.st_size;
        FormatCrashDateTime(info.st_mtime, walk.utcOffsetSeconds, fileTime);
    }
    Put("Module %d\r\n", ++walk.number);
    Put("%s\r\n", walk.path);
    Put("Image Base: 0x%016llx  Image Size: 0x%016llx\r\n", static_cast<unsigned long long>(walk.base),
        static_cast<unsigned long long>(walk.end - walk.base));
    Put("File Size:  %-10lld  File Time:  %s\r\n", fileSize, fileTime);
    // ELF files carry no version resource: the block stays, empty.
    Put("Version:\r\n");
    Put("   Company:    %s\r\n", "");
    Put("   Product:    %s\r\n", "");
    Put("   FileDesc:   %s\r\n", "");
    Put("   FileVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    Put("   ProdVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    Put("\r\n");
}

// A file mapping at offset 0 opens a module, and later mappings of the same inode, device and path
// extend it. Pieces at 0x1000-0x2000 and 0x2000-0x5000 give base 0x1000 and size 0x4000. Anonymous
// mappings in between do not end the module, and file mappings that fit nothing and start at
// another offset are ignored.
bool VisitModule(const MapsLine& line, void* user)
{
    ModuleWalk& walk = *static_cast<ModuleWalk*>(user);
    const bool file = line.pathLength > 0 && line.path[0] == '/' && line.inode != 0;
    if (walk.active && file && line.inode == walk.inode && strcmp(line.device, walk.device) == 0 && strlen(walk.path) == line.pathLength &&
        memcmp(walk.path, line.path, line.pathLength) == 0 && line.start >= walk.end)
    {
        walk.end = line.end;
        return true;
    }
    if (!file || line.offset != 0)
        return true;
    if (walk.active)
        WriteModule(walk);
    walk.active = false;
    // Each image once, in rising order: a base at or below the last seen
    // one (a damaged or repeated line) is passed over.
    if (walk.lastBase != 0 && line.start <= walk.lastBase)
        return true;
    // Remembered before the length test, so an image passed over for its long path still counts
    // for the rising order.
    walk.lastBase = line.start;
    if (line.pathLength >= sizeof(walk.path))
        return true;
    walk.active = true;
    walk.base = line.start;
    walk.end = line.end;
    walk.inode = line.inode;
    memcpy(walk.device, line.device, sizeof(walk.device));
    memcpy(walk.path, line.path, line.pathLength);
    walk.path[line.pathLength] = 0;
    return true;
}

void WriteMemoryLines(const char* procRoot)
{
    char path[256];
    char text[4096];
    JoinPath(path, sizeof(path), procRoot, "/meminfo");
    velka::minidump::ReadSmallFile(path, text, sizeof(text));
    const long long total = KilobyteFieldInBytes(text, "MemTotal:");
    long long available = KilobyteFieldInBytes(text, "MemAvailable:");
    // Kernels without MemAvailable still give MemFree, a lower figure because it leaves out
    // reclaimable cache.
    if (available < 0)
        available = KilobyteFieldInBytes(text, "MemFree:");
    const long long swapTotal = KilobyteFieldInBytes(text, "SwapTotal:");
    const long long swapFree = KilobyteFieldInBytes(text, "SwapFree:");
    JoinPath(path, sizeof(path), procRoot, "/self/status");
    velka::minidump::ReadSmallFile(path, text, sizeof(text));
    const long long used = KilobyteFieldInBytes(text, "VmSize:");

    // Rounds up, so 1 byte is 1 MB and 1048577 bytes are 2 MB; a missing field arrives as -1 and
    // prints as 0.
    auto mb = [](long long bytes) { return bytes > 0 ? int((bytes + 1048575) / 1048576) : 0; };
    // The range test guards the division against a missing or zero total. A total of 16 GB with 4
    // GB available gives 75.
    const int load = total > 0 && available >= 0 && available <= total ? int((total - available) * 100 / total) : 0;
    // The user half of the 47-bit address space.
    const long long addressSpace = 0x7ffffffff000ll;
    Put("%d%% memory in use.\r\n", load);
    Put("%d MB physical memory [%d MB free].\r\n", mb(total), mb(available));
    Put("%d MB paging file [%d MB free].\r\n", mb(swapTotal), mb(swapFree));
    // The free part is the address space minus VmSize, the address space reserved by the process,
    // not the memory it really occupies.
    Put("%d MB user address space [%d MB free].\r\n", mb(addressSpace), mb(used >= 0 ? addressSpace - used : addressSpace));
}

// Without a context every register prints as zero, so the layout of the report stays the same.
void WriteRegisters(const ucontext_t* context)
{
    static const greg_t kZero[NGREG] = {};
    const greg_t* r = context != nullptr ? context->uc_mcontext.gregs : kZero;
    auto u = [](greg_t v) { return static_cast<unsigned long long>(v); };
    // One slot packs four 16-bit selectors: CS is in the lowest bits and SS in the highest, hence
    // the mask and the shift by 48.
    const unsigned long long csgsfs = u(r[REG_CSGSFS]);
    Put("\r\nContext:\r\n");
    Put("RDI:    0x%016llx  RSI: 0x%016llx  RAX:   0x%016llx\r\n", u(r[REG_RDI]), u(r[REG_RSI]), u(r[REG_RAX]));
    Put("RBX:    0x%016llx  RCX: 0x%016llx  RDX:   0x%016llx\r\n", u(r[REG_RBX]), u(r[REG_RCX]), u(r[REG_RDX]));
    Put("RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%016llx\r\n", u(r[REG_RIP]), u(r[REG_RBP]), csgsfs & 0xFFFF);
    Put("EFlags: 0x%016llx  RSP: 0x%016llx  SegSs: 0x%016llx\r\n", u(r[REG_EFL]), u(r[REG_RSP]), (csgsfs >> 48) & 0xFFFF);
    Put("R8:     0x%016llx  R9:  0x%016llx  R10:   0x%016llx\r\n", u(r[REG_R8]), u(r[REG_R9]), u(r[REG_R10]));
    Put("R11:    0x%016llx  R12: 0x%016llx  R13:   0x%016llx\r\n", u(r[REG_R11]), u(r[REG_R12]), u(r[REG_R13]));
    Put("R14:    0x%016llx  R15: 0x%016llx\r\n", u(r[REG_R14]), u(r[REG_R15]));
}

void WriteCodeBytes(uintptr_t ip)
{
    unsigned char bytes[16];
    const size_t readable = SafeReadMemory(ip, bytes, sizeof(bytes));
    Put("\r\nBytes at CS:EIP:\r\n");
    for (size_t i = 0; i < sizeof(bytes); ++i)
    {
        if (i < readable)
            Put("%02x ", unsigned(bytes[i]));
        else
            Put("?? ");
    }
}

constexpr size_t kMaxStackBytes = 8192;
// Static, because these 8 KiB would take a noticeable share of the alternate signal stack.
uint64_t s_StackWords[kMaxStackBytes / 8];

void WriteStack(const char* procRoot, uintptr_t sp)
{
    Put("\r\n\r\nStack:\r\n");
    char mapsPath[256];
    MapsPath(procRoot, mapsPath, sizeof(mapsPath));
    static FindMapping find;
    find.address = sp;
    find.found = false;
    ForEachMapsLine(mapsPath, &VisitFind, &find);
    // Reads from the stack pointer up to the end of its mapping, at most 8192 bytes, in whole
    // words. With 260 bytes left, 256 are wanted, which makes 32 words in 8 lines. A stack pointer
    // outside every mapping makes this 0.
    const size_t wanted = find.found ? ((find.line.end - sp) < kMaxStackBytes ? (find.line.end - sp) : kMaxStackBytes) & ~size_t(7) : 0;
    const size_t got = wanted > 0 ? SafeReadMemory(sp, s_StackWords, wanted) & ~size_t(7) : 0;
    const size_t words = got / 8;
    // Four words per line, then the same bytes as text. A short last line gets 17 blanks for each
    // absent word, the width of 16 digits and a space, so that its text stays in the column.
    for (size_t first = 0; first < words; first += 4)
    {
        const size_t count = words - first < 4 ? words - first : 4;
        Put("0x%016llx: ", static_cast<unsigned long long>(sp + first * 8));
        for (size_t i = 0; i < count; ++i)
            Put("%016llx ", static_cast<unsigned long long>(s_StackWords[first + i]));
        char text[4 * 17 + 4 * 8 + 1];
        size_t t = 0;
        for (size_t i = count; i < 4; ++i)
            for (int k = 0; k < 17; ++k)
                text[t++] = ' ';
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&s_StackWords[first]);
        // Only printable ASCII is kept; a control byte in the dump could otherwise break the line.
        for (size_t i = 0; i < count * 8; ++i)
            text[t++] = bytes[i] < 32 || bytes[i] >= 127 ? '.' : char(bytes[i]);
        text[t] = 0;
        Put("%s\r\n", text);
    }
    // Also reached after a partial dump: the words that could be read stay in the report and this
    // line marks the break.
    if (got < wanted || wanted == 0)
    {
        Put("Exception encountered during stack dump.\r\n");
        return;
    }
    Put("\r\n");
}
} // namespace

size_t SafeFormat(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t n = SafeFormatV(out, size, format, args);
    va_end(args);
    return n;
}

// process_vm_readv on the own process answers an error for an unmapped or protected address, where
// a direct load would fault again inside the handler. The result counts the bytes readable from
// the start without a gap; bytes of out beyond it are left untouched.
size_t SafeReadMemory(uintptr_t address, void* out, size_t size)
{
    // Page by page: the first page that cannot be read ends the copy.
    constexpr uintptr_t kPage = 4096;
    const pid_t self = getpid();
    size_t done = 0;
    while (done < size)
    {
        // Stops at the top of the address space instead of wrapping round to address 0.
        const uintptr_t at = address + done;
        if (at < address)
            break;
        // The first chunk only reaches the next page border: 16 bytes from 0x1ff8 are read as 8
        // and 8, so an unreadable second page still leaves the first 8.
        size_t chunk = size_t(kPage - (at % kPage));
        if (chunk > size - done)
            chunk = size - done;
        iovec local{static_cast<char*>(out) + done, chunk};
        iovec remote{reinterpret_cast<void*>(at), chunk};
        const ssize_t n = process_vm_readv(self, &local, 1, &remote, 1, 0);
        if (n <= 0)
            break;
        done += size_t(n);
        if (size_t(n) < chunk)
            break;
    }
    return done;
}

// Does its own calendar arithmetic because localtime may take locks and read files, which a signal
// handler must not risk. The zone offset is passed in for the same reason.
void FormatCrashDateTime(int64_t utcSeconds, long utcOffsetSeconds, char out[32])
{
    int64_t t = utcSeconds + utcOffsetSeconds;
    int64_t days = t / 86400;
    int64_t rest = t % 86400;
    // Division rounds toward zero, so times before the epoch need a step down: -1 second becomes
    // day -1, second 86399.
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // Years are counted from March, which puts the leap day at the end, in eras of 400 years or
    // 146097 days. For t = 0, days is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306
    // and mp 10. That gives day 1, month 1 and, because January belongs to the March year before,
    // 369 + 1600 + 1 = 1970.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const long long year = (long long)(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    // Clearing the lowest bit rounds the seconds down to an even number: 37 prints as 36.
    const int hour = int(rest / 3600), minute = int(rest / 60 % 60), second = int(rest % 60) & ~1;
    SafeFormat(out, 32, "%lld-%02d-%02d_%02d%02d%02d", year, month, day, hour, minute, second);
}

// Takes a line such as "1000-3000 r-xp 2000 08:01 77 /a b" apart: start 0x1000, end 0x3000,
// readable, offset 0x2000, device "08:01", inode 77, path "/a b". The path is everything up to the
// end, blanks included; it points into line and has no terminator, so it is valid only as long as
// line is. On false, out may be partly filled.
bool ParseMapsLine(const char* line, size_t length, MapsLine& out)
{
    out = MapsLine();
    const char* p = line;
    const char* end = line + length;
    uint64_t start = 0, stop = 0;
    if (!ParseHex(p, end, start) || p >= end || *p++ != '-' || !ParseHex(p, end, stop) || p >= end || *p++ != ' ')
        return false;
    // Five characters must remain, the four permission letters and the blank behind them, because
    // the next steps read them without further bounds checks.
    if (stop <= start || end - p < 5)
        return false;
    out.readable = p[0] == 'r';
    p += 4;
    if (*p++ != ' ' || !ParseHex(p, end, out.offset) || p >= end || *p++ != ' ')
        return false;
    size_t d = 0;
    while (p < end && *p != ' ' && d < sizeof(out.device) - 1)
        out.device[d++] = *p++;
    // A device name too long for the field stops the copy before its blank, so the line is
    // rejected here rather than kept with a cut name.
    if (p >= end || *p++ != ' ' || d == 0)
        return false;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9')
    {
        out.inode = out.inode * 10 + uint64_t(*p - '0');
        ++p;
    }
    if (p == digits || (p < end && *p != ' '))
        return false;
    while (p < end && *p == ' ')
        ++p;
    out.start = uintptr_t(start);
    out.end = uintptr_t(stop);
    out.path = p;
    out.pathLength = size_t(end - p);
    return true;
}

// Reads in blocks and carries an unfinished line over to the next read. visit answers false to
// stop early, and must copy what it wants to keep, since the line's path lies in the local buffer.
// The result is false only when the file cannot be opened; a read error simply ends the walk, and
// malformed lines are passed over.
bool ForEachMapsLine(const char* mapsPath, bool (*visit)(const MapsLine& line, void* user), void* user)
{
    const int fd = open(mapsPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    size_t have = 0;
    bool skipping = false; // inside a line too long for the buffer
    bool more = true;
    while (more)
    {
        ssize_t n = read(fd, buffer + have, sizeof(buffer) - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            more = false;
            n = 0;
            // The last line may lack its line end.
            if (have > 0 && have < sizeof(buffer))
                buffer[have++] = '\n';
        }
        have += size_t(n);
        size_t begin = 0;
        bool stop = false;
        for (size_t i = 0; i < have && !stop; ++i)
        {
            if (buffer[i] != '\n')
                continue;
            if (!skipping)
            {
                MapsLine line;
                if (ParseMapsLine(buffer + begin, i - begin, line))
                    stop = !visit(line, user);
            }
            skipping = false;
            begin = i + 1;
        }
        if (stop)
            break;
        if (begin == 0 && have == sizeof(buffer))
        {
            // No line end in a full buffer: drop it and the rest of that line.
            skipping = true;
            // Emptying the buffer also keeps room for the next read. A read of 0 bytes would look
            // like the end of the file.
            have = 0;
            continue;
        }
        memmove(buffer, buffer + begin, have - begin);
        have -= begin;
    }
    close(fd);
    return true;
}

// 0 means that no process traces this one, and is also the answer when the field is missing. The
// loop's limit keeps a damaged number below a billion.
long TracerPidFromStatus(const char* text)
{
    const char* value = FindField(text, "TracerPid:");
    if (value == nullptr)
        return 0;
    long pid = 0;
    for (const char* p = SkipBlanks(value); *p >= '0' && *p <= '9' && pid < 100000000; ++p)
        pid = pid * 10 + (*p - '0');
    return pid;
}

// "MemTotal:   16 kB" gives 16384; the unit itself is not looked at. -1 stands for a missing field
// or one without a number, so that callers can tell it from a real 0.
long long KilobyteFieldInBytes(const char* text, const char* name)
{
    const char* value = FindField(text, name);
    if (value == nullptr)
        return -1;
    const char* p = SkipBlanks(value);
    if (*p < '0' || *p > '9')
        return -1;
    // Capped far above any real machine, so the byte count cannot overflow.
    constexpr long long kMaxKilobytes = 1ll << 50;
    long long kb = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        kb = kb < kMaxKilobytes ? kb * 10 + (*p - '0') : kMaxKilobytes;
    return (kb < kMaxKilobytes ? kb : kMaxKilobytes) * 1024;
}

// Translates the signal into the exception code the report prints. What has no closer match, such
// as SIGABRT or a floating-point fault other than the integer division, falls to 0xC0000006.
uint32_t CrashExceptionCode(int signalNumber, const siginfo_t* info, const ucontext_t* context)
{
    const int code = info != nullptr ? info->si_code : 0;
    switch (signalNumber)
    {
    case SIGSEGV: return LooksLikeStackOverflow(info, context) ? 0xC00000FDu : 0xC0000005u;
    case SIGFPE: return code == FPE_INTDIV ? 0xC0000094u : 0xC0000006u;
    case SIGILL: return 0xC000001Du;
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    default: return 0xC0000006u;
    }
}

// The table is expanded into the cases of the switch, so a code listed twice does not compile.
// CrashExceptionCode produces only six of these codes; the rest of the names serve callers that
// pass other values.
const char* CrashExceptionName(uint32_t code)
{
#define VELKA_EXCEPTION_NAMES(X)                 \
    X(0x40010005, "a Control-C")                 \
    X(0x40010008, "a Control-Break")             \
    X(0x80000002, "a Datatype Misalignment")     \
    X(0x80000003, "a Breakpoint")                \
    X(0xC0000005, "an Access Violation")         \
    X(0xC0000006, "an In Page Error")            \
    X(0xC0000017, "a No Memory")                 \
    X(0xC000001D, "an Illegal Instruction")      \
    X(0xC0000025, "a Noncontinuable Exception")  \
    X(0xC0000026, "an Invalid Disposition")      \
    X(0xC000008C, "a Array Bounds Exceeded")     \
    X(0xC000008D, "a Float Denormal Operand")    \
    X(0xC000008E, "a Float Divide by Zero")      \
    X(0xC000008F, "a Float Inexact Result")      \
    X(0xC0000090, "a Float Invalid Operation")   \
    X(0xC0000091, "a Float Overflow")            \
    X(0xC0000092, "a Float Stack Check")         \
    X(0xC0000093, "a Float Underflow")           \
    X(0xC0000094, "an Integer Divide by Zero")   \
    X(0xC0000095, "an Integer Overflow")         \
    X(0xC0000096, "a Privileged Instruction")    \
    X(0xC00000FD, "a Stack Overflow")            \
    X(0xC0000142, "a DLL Initialization Failed") \
    X(0xE06D7363, "a Microsoft C++ Exception")
#define VELKA_EXCEPTION_CASE(value, text) \
    case value##u: return text;
    switch (code)
    {
        VELKA_EXCEPTION_NAMES(VELKA_EXCEPTION_CASE)
    default: return "an Unknown exception type";
    }
#undef VELKA_EXCEPTION_CASE
#undef VELKA_EXCEPTION_NAMES
}

// Names the file whose mapping holds the address. Anonymous memory, such as generated code, and
// kernel entries in brackets have no path starting with '/', and give "Unknown". That same test
// ensures strrchr finds a slash.
void FaultingModuleName(const char* procRoot, uintptr_t address, char* out, size_t size)
{
    char mapsPath[256];
    MapsPath(procRoot, mapsPath, sizeof(mapsPath));
    static FindMapping find;
    find.address = address;
    find.found = false;
    ForEachMapsLine(mapsPath, &VisitFind, &find);
    if (!find.found || find.path[0] != '/')
    {
        SafeFormat(out, size, "%s", "Unknown");
        return;
    }
    const char* name = strrchr(find.path, '/') + 1;
    SafeFormat(out, size, "%s", *name != 0 ? name : "Unknown");
}

// The descriptor stays open and belongs to the caller. timeText receives the time printed in the
// report, so the caller can use the identical text elsewhere. A failed write does not stop the
// report; it only turns the result to false.
bool WriteCrashReport(int descriptor, const CrashReportInput& input, char timeText[32])
{
    s_Descriptor = descriptor;
    s_Pending = 0;
    s_WriteFailed = false;
    const uintptr_t ip = InstructionPointer(input.context);
    const uint32_t code = CrashExceptionCode(input.signalNumber, input.info, input.context);
    char module[256];
    FaultingModuleName(input.procRoot, ip, module, sizeof(module));
    const unsigned cs = input.context != nullptr ? unsigned(input.context->uc_mcontext.gregs[REG_CSGSFS] & 0xFFFF) : 0;

    Put("%s [version: %s]\r\n\r\n", input.applicationName, input.versionText);
    Put("%s caused %s (0x%08x)\r\n  in module %s at %04x:%016llx.\r\n\r\n", module, CrashExceptionName(code), code, module, cs,
        static_cast<unsigned long long>(ip));
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    FormatCrashDateTime(now.tv_sec, input.utcOffsetSeconds, timeText);
    Put("Error occurred at %s.\r\n", timeText);
    Put("%s, run by %s.\r\n", input.executablePath, input.userName);
    WriteMemoryLines(input.procRoot);
    // A SIGSEGV sent by another process has the same code but no fault address, so the line is
    // left out for it.
    if (code == 0xC0000005u && FromTheKernel(input.info))
    {
        // Bit 1 of the x86 page-fault error code is set when the access was a write.
        const bool write = input.context != nullptr && (input.context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        Put("%s location %016llx caused an access violation.\r\n", write ? "Write to" : "Read from",
            static_cast<unsigned long long>(uintptr_t(input.info->si_addr)));
    }
    WriteRegisters(input.context);
    WriteCodeBytes(ip);
    WriteStack(input.procRoot, StackPointer(input.context));

    char mapsPath[256];
    MapsPath(input.procRoot, mapsPath, sizeof(mapsPath));
    static ModuleWalk walk;
    // The record is static and would otherwise carry the number and last base of an earlier report
    // into this one.
    walk = ModuleWalk();
    walk.utcOffsetSeconds = input.utcOffsetSeconds;
    ForEachMapsLine(mapsPath, &VisitModule, &walk);
    // VisitModule writes a module only when another begins, so the last one is still waiting here.
    if (walk.active)
        WriteModule(walk);

    Put("\r\n== [end of %s] ==\r\n", "error.log");
    Flush();
    s_Descriptor = -1;
    return !s_WriteFailed;
}
} // namespace velka
