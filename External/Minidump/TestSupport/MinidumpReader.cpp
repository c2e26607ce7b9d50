/*
 * Turns the bytes of a crash dump back into plain structures, so that tests can compare what was
 * written with what crashed. ReadMinidumpFile loads a file and hands it to ReadMinidump, which
 * walks the stream directory and copies each known stream into a ReadDump. Reads of dump data go
 * through Bytes, which checks each range against the data, so a damaged offset ends in an error
 * text and not in a stray read. ElfFileBuildId stands apart: it takes the build id from an ELF
 * file on disk, for comparison with the one in a module record.
 */
#include "External/Minidump/TestSupport/MinidumpReader.h"

#include <cstring>
#include <elf.h>
#include <fstream>

namespace velka::minidump
{
namespace
{
// A bounds-checked view of the dump. It keeps a reference and no copy, so the vector must outlive
// it.
class Bytes
{
public:
    explicit Bytes(const std::vector<unsigned char>& data) : m_Data(data) {}

    template<class T>
    bool Read(uint64_t at, T& out) const
    {
        // The offset is compared first, so the subtraction cannot wrap; adding sizeof(T) to a huge
        // offset could. With 100 bytes of data, a 4-byte value may start at 96 but not at 97.
        if (at > m_Data.size() || m_Data.size() - at < sizeof(T))
            return false;
        // Copied rather than cast, because an offset in the file need not be aligned for T.
        memcpy(&out, m_Data.data() + at, sizeof(T));
        return true;
    }
    bool Range(const LocationDescriptor& where, std::vector<unsigned char>& out) const
    {
        // Summed in 64 bits, so a large offset and size cannot wrap round to a small end. An empty
        // range passes and gives an empty vector.
        if (uint64_t(where.Rva) + where.DataSize > m_Data.size())
            return false;
        out.assign(m_Data.begin() + where.Rva, m_Data.begin() + where.Rva + where.DataSize);
        return true;
    }
    // Converts a length-prefixed UTF-16 little-endian string to UTF-8. The length counts bytes,
    // without itself or the terminator.
    bool String(uint32_t at, std::string& out) const
    {
        uint32_t length = 0;
        // The length must be even, as a unit takes two bytes. A length of 10 means five units and
        // needs 16 bytes from at: 4 for the length, 10 of text and 2 for the terminator.
        if (!Read(at, length) || length % 2 != 0 || uint64_t(at) + 4 + length + 2 > m_Data.size())
            return false;
        out.clear();
        for (uint32_t i = 0; i < length / 2; ++i)
        {
            uint32_t code = uint32_t(m_Data[at + 4 + 2 * i]) | uint32_t(m_Data[at + 5 + 2 * i]) << 8;
            // A high surrogate joins with the unit after it, and ++i skips that one. D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate in the last place
            // has no partner and is encoded as it stands.
            if (code >= 0xD800 && code < 0xDC00 && i + 1 < length / 2)
            {
                const uint32_t low = uint32_t(m_Data[at + 6 + 2 * i]) | uint32_t(m_Data[at + 7 + 2 * i]) << 8;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
            // The shifts bind tighter than the ors. 0xE9 takes the two-byte form: 0xC0 | 3 is C3
            // and 0x80 | 0x29 is A9.
            if (code < 0x80)
                out += char(code);
            else if (code < 0x800)
                out += {char(0xC0 | code >> 6), char(0x80 | (code & 0x3F))};
            else if (code < 0x10000)
                out += {char(0xE0 | code >> 12), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
            else
                out += {char(0xF0 | code >> 18), char(0x80 | ((code >> 12) & 0x3F)), char(0x80 | ((code >> 6) & 0x3F)),
                        char(0x80 | (code & 0x3F))};
        }
        // A missing terminator makes the string bad even though out has already been filled.
        return m_Data[at + 4 + length] == 0 && m_Data[at + 5 + length] == 0;
    }

private:
    const std::vector<unsigned char>& m_Data;
};

// Lets a caller report and leave in one return statement; error may be null when no text is
// wanted.
std::optional<ReadDump> Fail(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    return std::nullopt;
}
} // namespace

// The pointer leads into threads, so it holds only while that vector is neither changed nor
// destroyed.
const ReadThread* ReadDump::FindThread(uint32_t id) const
{
    for (const ReadThread& thread : threads)
        if (thread.id == id)
            return &thread;
    return nullptr;
}

const ReadModule* ReadDump::ModuleAt(uint64_t address) const
{
    // The range is half open: base 0x1000 with size 0x200 holds 0x11FF but not 0x1200. Testing the
    // lower bound first keeps the subtraction from wrapping.
    for (const ReadModule& module : modules)
        if (address >= module.base && address - module.base < module.size)
            return &module;
    return nullptr;
}

std::optional<ReadDump> ReadMinidump(const std::vector<unsigned char>& data, std::string* error)
{
    const Bytes bytes(data);
    ReadDump dump;
    // Only the low 16 bits of the version are compared; the upper half may hold anything.
    if (!bytes.Read(0, dump.header) || dump.header.Signature != kSignature || (dump.header.Version & 0xFFFF) != kVersion)
        return Fail(error, "no minidump header");
    // One flag each for system information, exception, thread list and module list, so the streams
    // may come in any order.
    bool seen[4] = {};
    for (uint32_t i = 0; i < dump.header.NumberOfStreams; ++i)
    {
        Directory entry = {};
        if (!bytes.Read(uint64_t(dump.header.StreamDirectoryRva) + i * sizeof(Directory), entry))
            return Fail(error, "stream directory past the end");
        const LocationDescriptor& at = entry.Location;
        switch (entry.StreamType)
        {
        case kSystemInfoStream:
            // A stream larger than the structure is accepted, and only its leading part is read.
            if (at.DataSize < sizeof(SystemInfo) || !bytes.Read(at.Rva, dump.systemInfo) ||
                !bytes.String(dump.systemInfo.CSDVersionRva, dump.systemVersion))
                return Fail(error, "bad system information");
            seen[0] = true;
            break;
        case kExceptionStream:
            // The crashing thread's context is required here, whereas a thread in the list may
            // lack one.
            if (at.DataSize < sizeof(ExceptionStream) || !bytes.Read(at.Rva, dump.exception) ||
                dump.exception.ThreadContext.DataSize < sizeof(ContextAmd64) ||
                !bytes.Read(dump.exception.ThreadContext.Rva, dump.exceptionContext))
                return Fail(error, "bad exception stream");
            seen[1] = true;
            break;
        case kThreadListStream:
        {
            uint32_t count = 0;
            // The 4 is the count itself, which stands before the records. This bounds count by the
            // stream's stated size before the loop trusts it.
            if (!bytes.Read(at.Rva, count) || uint64_t(count) * sizeof(Thread) + 4 > at.DataSize)
                return Fail(error, "bad thread list");
            for (uint32_t k = 0; k < count; ++k)
            {
                Thread record = {};
                if (!bytes.Read(uint64_t(at.Rva) + 4 + k * sizeof(Thread), record))
                    return Fail(error, "thread past the end");
                ReadThread thread;
                thread.id = record.ThreadId;
                // Three cases: a whole context counts only if its flags are not zero, a context of
                // size zero means the thread has none, and anything else fails the dump.
                if (record.ThreadContext.DataSize >= sizeof(ContextAmd64) && bytes.Read(record.ThreadContext.Rva, thread.context))
                    thread.hasContext = thread.context.ContextFlags != 0;
                else if (record.ThreadContext.DataSize != 0)
                    return Fail(error, "thread context past the end");
                thread.stackStart = record.Stack.StartOfMemoryRange;
                if (!bytes.Range(record.Stack.Memory, thread.stack))
                    return Fail(error, "thread stack past the end");
                dump.threads.push_back(std::move(thread));
            }
            seen[2] = true;
            break;
        }
        case kModuleListStream:
        {
            uint32_t count = 0;
            if (!bytes.Read(at.Rva, count) || uint64_t(count) * sizeof(Module) + 4 > at.DataSize)
                return Fail(error, "bad module list");
            for (uint32_t k = 0; k < count; ++k)
            {
                Module record = {};
                if (!bytes.Read(uint64_t(at.Rva) + 4 + k * sizeof(Module), record))
                    return Fail(error, "module past the end");
                ReadModule module;
                module.base = record.BaseOfImage;
                module.size = record.SizeOfImage;
                if (!bytes.String(record.ModuleNameRva, module.name))
                    return Fail(error, "bad module name");
                std::vector<unsigned char> cv;
                if (!bytes.Range(record.CvRecord, cv))
                    return Fail(error, "code-view record past the end");
                // A record of another kind, or one under 4 bytes, leaves the build id empty and is
                // no error. The id is whatever follows the 4-byte signature.
                uint32_t signature = 0;
                if (cv.size() >= 4 && (memcpy(&signature, cv.data(), 4), signature == kCvSignatureElfBuildId))
                    module.buildId.assign(cv.begin() + 4, cv.end());
                dump.modules.push_back(std::move(module));
            }
            seen[3] = true;
            break;
        }
        // Streams of other types are skipped.
        default: break;
        }
    }
    for (bool found : seen)
        if (!found)
            return Fail(error, "a stream is missing");
    return dump;
}

std::optional<ReadDump> ReadMinidumpFile(const std::string& path, std::string* error)
{
    // Opened at the end, so that tellg gives the file's size; the seek back to 0 must come before
    // the read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return Fail(error, "cannot open " + path);
    std::vector<unsigned char> data(size_t(file.tellg()));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size())))
        return Fail(error, "cannot read " + path);
    return ReadMinidump(data, error);
}

std::vector<unsigned char> ElfFileBuildId(const std::string& path)
{
    // Only the headers and the note segments are read: executables with
    // debug information are large.
    std::ifstream file(path, std::ios::binary);
    auto readAt = [&](uint64_t at, void* out, size_t size) {
        // A short read leaves the stream in a failed state, which would make later reads fail too.
        // A file that did not open fails at the seek or read, so the result is empty.
        file.clear();
        file.seekg(std::streamoff(at));
        return bool(file.read(static_cast<char*>(out), std::streamsize(size)));
    };
    Elf64_Ehdr header;
    // The loop below steps by sizeof(Elf64_Phdr), so the file's own entry size has to match.
    if (!readAt(0, &header, sizeof(header)) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_phentsize != sizeof(Elf64_Phdr))
        return {};
    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr phdr;
        if (!readAt(header.e_phoff + uint64_t(i) * sizeof(phdr), &phdr, sizeof(phdr)))
            return {};
        // A note segment over 1 MiB is passed over, which bounds the allocation below.
        if (phdr.p_type != PT_NOTE || phdr.p_filesz > (1u << 20))
            continue;
        std::vector<unsigned char> notes(phdr.p_filesz);
        if (!readAt(phdr.p_offset, notes.data(), notes.size()))
            continue;
        const size_t align = phdr.p_align >= 8 ? 8 : 4;
        // Each note is a header, a name and a descriptor, the last two padded. The step is at the
        // end of the body, since it depends on the sizes just read.
        for (size_t n = 0; n + sizeof(Elf64_Nhdr) <= notes.size();)
        {
            Elf64_Nhdr note;
            memcpy(&note, notes.data() + n, sizeof(note));
            const size_t name = n + sizeof(note);
            const size_t desc = name + ((note.n_namesz + align - 1) & ~(align - 1));
            // A note reaching past the segment ends the search in this segment only; the next one
            // is still tried.
            if (desc + note.n_descsz > notes.size())
                break;
            // The name's size of 4 includes its terminating zero, which memcmp compares too.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && memcmp(notes.data() + name, "GNU", 4) == 0)
                return std::vector<unsigned char>(notes.begin() + long(desc), notes.begin() + long(desc + note.n_descsz));
            // With alignment 4, a 12-byte header, a 4-byte name and a 20-byte id put the next note
            // at n + 36.
            n = desc + ((note.n_descsz + align - 1) & ~(align - 1));
        }
    }
    return {};
}
} // namespace velka::minidump
