// Win32 layer: PE version resources (see Version.h for what is real and what
// is faked).
//
// The block is the version resource as stored, padded to 4 bytes, then a
// trailer ("VLKA", the block's total size), then room for the ANSI copies of
// texts: the text at resource offset o goes to o * 3 / 2 in that room, which
// fits any UTF-16 text converted to UTF-8 and never overlaps the next one.
#include "External/Win32/Version.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "External/Win32/RegularFile.h"
#include "External/Win32/TextUnits.h"

namespace
{
constexpr char kTrailer[4] = { 'V', 'L', 'K', 'A' };
constexpr size_t kTrailerSize = 8;
constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kVersionResourceName = 1;
constexpr int kMaxSections = 96;

size_t Align4(size_t value) { return (value + 3) & ~size_t(3); }

class ImageReader
{
public:
    virtual ~ImageReader() = default;
    virtual bool Read(uint64_t offset, void* out, size_t size) const = 0;
};

class MemoryReader : public ImageReader
{
public:
    MemoryReader(const void* data, size_t size) : m_Data(static_cast<const unsigned char*>(data)), m_Size(size) {}
    bool Read(uint64_t offset, void* out, size_t size) const override
    {
        if (offset > m_Size || size > m_Size - offset)
            return false;
        memcpy(out, m_Data + offset, size);
        return true;
    }

private:
    const unsigned char* m_Data;
    size_t m_Size;
};

class FileReader : public ImageReader
{
public:
    FileReader(int descriptor, uint64_t size) : m_Descriptor(descriptor), m_Size(size) {}
    bool Read(uint64_t offset, void* out, size_t size) const override
    {
        if (offset > m_Size || size > m_Size - offset)
            return false;
        size_t done = 0;
        while (done < size)
        {
            ssize_t n = pread(m_Descriptor, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_Descriptor;
    uint64_t m_Size;
};

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t U32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

struct Section
{
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// The file offset of length bytes at rva, when a section's stored bytes hold them all.
bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t length, uint64_t& offset)
{
    for (const Section& s : sections)
    {
        if (rva < s.virtualAddress)
            continue;
        uint64_t inSection = rva - s.virtualAddress;
        if (inSection + length > s.rawSize)
            continue;
        offset = s.rawOffset + inSection;
        return true;
    }
    return false;
}

// The entry of a resource directory (at offset from the resource root) whose
// id matches, or the first one when anyId; its raw OffsetToData.
bool FindDirectoryEntry(const ImageReader& image, uint64_t root, uint32_t directory, uint32_t rootSpan, bool anyId, uint16_t id,
                        uint32_t& target)
{
    unsigned char header[16];
    if (directory > rootSpan || rootSpan - directory < 16 || !image.Read(root + directory, header, sizeof(header)))
        return false;
    uint32_t named = U16(header + 12), ids = U16(header + 14);
    uint64_t count = uint64_t(named) + ids;
    if (count * 8 > rootSpan - directory - 16)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        unsigned char entry[8];
        if (!image.Read(root + directory + 16 + i * 8, entry, sizeof(entry)))
            return false;
        bool isId = i >= named && (U32(entry) & 0x80000000u) == 0;
        if (anyId || (isId && U32(entry) == id))
        {
            target = U32(entry + 4);
            return true;
        }
    }
    return false;
}

DWORD ExtractResource(const ImageReader& image, std::vector<unsigned char>& resource)
{
    unsigned char dos[64];
    if (!image.Read(0, dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z')
        return ERROR_BAD_FORMAT;
    uint64_t peOffset = U32(dos + 0x3C);
    unsigned char pe[24];
    if (!image.Read(peOffset, pe, sizeof(pe)) || memcmp(pe, "PE\0\0", 4) != 0)
        return ERROR_BAD_FORMAT;
    int sectionCount = U16(pe + 6);
    uint32_t optionalSize = U16(pe + 20);
    if (sectionCount > kMaxSections)
        return ERROR_BAD_FORMAT;
    unsigned char optional[240] = {};
    uint32_t readSize = std::min<uint32_t>(optionalSize, sizeof(optional));
    if (readSize < 2 || !image.Read(peOffset + 24, optional, readSize))
        return ERROR_BAD_FORMAT;
    uint32_t countAt, directoriesAt;
    switch (U16(optional))
    {
    case 0x10B:
        countAt = 92;
        directoriesAt = 96;
        break;
    case 0x20B:
        countAt = 108;
        directoriesAt = 112;
        break;
    default: return ERROR_BAD_FORMAT;
    }
    if (readSize < directoriesAt + 3 * 8 || U32(optional + countAt) < 3)
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    uint32_t resourceRva = U32(optional + directoriesAt + 16);
    uint32_t resourceSpan = U32(optional + directoriesAt + 20);
    if (resourceRva == 0 || resourceSpan < 16)
        return ERROR_RESOURCE_DATA_NOT_FOUND;

    std::vector<Section> sections;
    uint64_t sectionTable = peOffset + 24 + optionalSize;
    for (int i = 0; i < sectionCount; ++i)
    {
        unsigned char s[40];
        if (!image.Read(sectionTable + uint64_t(i) * 40, s, sizeof(s)))
            return ERROR_BAD_FORMAT;
        sections.push_back({ U32(s + 12), U32(s + 16), U32(s + 20) });
    }
    // The tree's own offsets may reach anywhere in the section that holds
    // its root; the data directory's size is only a hint.
    uint64_t root;
    if (!RvaToOffset(sections, resourceRva, 16, root))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    uint32_t rootSpan = 0;
    for (const Section& s : sections)
        if (resourceRva >= s.virtualAddress && uint64_t(resourceRva - s.virtualAddress) + 16 <= s.rawSize)
            rootSpan = s.rawSize - (resourceRva - s.virtualAddress);

    // Exactly three levels (type, name, language): a tree whose links point
    // back at themselves is walked no deeper than that.
    uint32_t typeEntry, nameEntry, languageEntry;
    if (!FindDirectoryEntry(image, root, 0, rootSpan, false, kResourceTypeVersion, typeEntry) || !(typeEntry & 0x80000000u))
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!FindDirectoryEntry(image, root, typeEntry & 0x7FFFFFFFu, rootSpan, false, kVersionResourceName, nameEntry) ||
        !(nameEntry & 0x80000000u))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (!FindDirectoryEntry(image, root, nameEntry & 0x7FFFFFFFu, rootSpan, true, 0, languageEntry) || (languageEntry & 0x80000000u) ||
        languageEntry > rootSpan || rootSpan - languageEntry < 16)
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    unsigned char data[16];
    if (!image.Read(root + languageEntry, data, sizeof(data)))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    uint32_t dataRva = U32(data), dataSize = U32(data + 4);
    uint64_t dataOffset;
    if (dataSize < 6 || !RvaToOffset(sections, dataRva, std::min<uint32_t>(dataSize, 6), dataOffset))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    unsigned char head[6];
    if (!image.Read(dataOffset, head, sizeof(head)))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    uint32_t length = U16(head);
    uint64_t lengthOffset;
    if (length < 6 || length > dataSize || !RvaToOffset(sections, dataRva, length, lengthOffset))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    resource.resize(length);
    if (!image.Read(dataOffset, resource.data(), length))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    return ERROR_SUCCESS;
}

size_t BlockSize(size_t resourceLength)
{
    size_t aligned = Align4(resourceLength);
    return aligned + kTrailerSize + aligned * 3 / 2 + 4;
}

void MakeBlock(const std::vector<unsigned char>& resource, std::vector<unsigned char>& block)
{
    size_t aligned = Align4(resource.size());
    block.assign(BlockSize(resource.size()), 0);
    memcpy(block.data(), resource.data(), resource.size());
    memcpy(block.data() + aligned, kTrailer, 4);
    uint32_t total = static_cast<uint32_t>(block.size());
    memcpy(block.data() + aligned + 4, &total, 4);
}

DWORD ReadFileResource(LPCWSTR fileName, std::vector<unsigned char>& resource)
{
    if (fileName == nullptr || fileName[0] == 0)
        return ERROR_INVALID_PARAMETER;
    std::string path = win32::ToNativePath(fileName);
    // A pipe or a device in the file's place is no resource file, and is
    // refused without waiting on it.
    struct stat info;
    int error = 0;
    const int descriptor = win32::OpenRegularFile(path.c_str(), O_RDONLY, 0, info, error);
    if (descriptor < 0)
    {
        if (error == ENOTSUP || error == EISDIR)
            return ERROR_BAD_FORMAT;
        return error == ENOENT || error == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    }
    const DWORD result = ExtractResource(FileReader(descriptor, static_cast<uint64_t>(info.st_size)), resource);
    close(descriptor);
    return result;
}

// One node of the version tree, checked to lie inside [node, end).
struct Node
{
    size_t start;
    size_t end;
    size_t key;
    size_t keyLength;
    size_t value;
    size_t valueBytes;
    uint16_t valueLength;
    uint16_t type;
    size_t children;
};

bool ReadNode(const unsigned char* block, size_t start, size_t limit, Node& node)
{
    if (start > limit || limit - start < 6)
        return false;
    size_t length = U16(block + start);
    if (length < 6 || length > limit - start)
        return false;
    node.start = start;
    node.end = start + length;
    node.valueLength = U16(block + start + 2);
    node.type = U16(block + start + 4);
    node.key = start + 6;
    size_t p = node.key;
    while (p + 2 <= node.end && U16(block + p) != 0)
        p += 2;
    if (p + 2 > node.end)
        return false;
    node.keyLength = (p - node.key) / 2;
    node.value = std::min(Align4(p + 2), node.end);
    node.valueBytes = node.type == 1 ? size_t(node.valueLength) * 2 : node.valueLength;
    if (node.valueBytes > node.end - node.value)
        node.valueBytes = node.type == 1 ? ((node.end - node.value) & ~size_t(1)) : 0;
    node.children = std::min(Align4(node.value + node.valueBytes), node.end);
    return true;
}

bool KeyEquals(const unsigned char* block, const Node& node, const std::string& name)
{
    std::u16string wide = win32::ToUTF16(name);
    if (wide.size() != node.keyLength)
        return false;
    for (size_t i = 0; i < wide.size(); ++i)
    {
        char16_t a = U16(block + node.key + i * 2), b = wide[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b - u'A' + u'a');
        if (a != b)
            return false;
    }
    return true;
}
} // namespace

DWORD Win32VersionInfoFromImage(const void* image, size_t size, std::vector<unsigned char>& block) noexcept
{
    try
    {
        std::vector<unsigned char> resource;
        DWORD result = image ? ExtractResource(MemoryReader(image, size), resource) : ERROR_INVALID_PARAMETER;
        if (result == ERROR_SUCCESS)
            MakeBlock(resource, block);
        return result;
    }
    catch (...)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) noexcept
{
    if (handle)
        *handle = 0;
    try
    {
        std::vector<unsigned char> resource;
        DWORD result = ReadFileResource(fileName, resource);
        if (result != ERROR_SUCCESS)
        {
            SetLastError(result);
            return 0;
        }
        return static_cast<DWORD>(BlockSize(resource.size()));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) noexcept
{
    if (data == nullptr || size < 6)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try
    {
        std::vector<unsigned char> resource, block;
        DWORD result = ReadFileResource(fileName, resource);
        if (result != ERROR_SUCCESS)
        {
            SetLastError(result);
            return FALSE;
        }
        MakeBlock(resource, block);
        size_t copied = std::min<size_t>(size, block.size());
        memcpy(data, block.data(), copied);
        unsigned char* out = static_cast<unsigned char*>(data);
        if (copied < block.size())
        {
            // A short block: its length says what it holds, and without the
            // trailer no text is converted into it.
            uint16_t length = static_cast<uint16_t>(std::min<size_t>(resource.size(), copied));
            memcpy(out, &length, 2);
            if (copied >= Align4(resource.size()) + kTrailerSize)
            {
                uint32_t total = static_cast<uint32_t>(copied);
                memcpy(out + Align4(resource.size()) + 4, &total, 4);
            }
        }
        return TRUE;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL VerQueryValueA(LPCVOID blockData, LPCSTR subBlock, LPVOID* buffer, UINT* length) noexcept
{
    if (blockData == nullptr || subBlock == nullptr || buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try
    {
        unsigned char* block = const_cast<unsigned char*>(static_cast<const unsigned char*>(blockData));
        size_t resourceLength = U16(block);
        Node node;
        if (!ReadNode(block, 0, resourceLength, node))
        {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return FALSE;
        }
        std::string path(subBlock);
        size_t p = 0;
        bool root = true;
        while (p < path.size())
        {
            while (p < path.size() && path[p] == '\\')
                ++p;
            if (p >= path.size())
                break;
            size_t q = path.find('\\', p);
            std::string name = path.substr(p, q == std::string::npos ? std::string::npos : q - p);
            p = q == std::string::npos ? path.size() : q;
            bool found = false;
            size_t child = node.children;
            Node next;
            while (child < node.end && ReadNode(block, child, node.end, next))
            {
                if (KeyEquals(block, next, name))
                {
                    found = true;
                    break;
                }
                child = Align4(next.end);
            }
            if (!found)
            {
                SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
                return FALSE;
            }
            node = next;
            root = false;
        }
        if (root)
        {
            if (node.valueBytes < sizeof(VS_FIXEDFILEINFO))
            {
                SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
                return FALSE;
            }
            *buffer = block + node.value;
            if (length)
                *length = sizeof(VS_FIXEDFILEINFO);
            return TRUE;
        }
        if (node.type != 1)
        {
            *buffer = block + node.value;
            if (length)
                *length = static_cast<UINT>(node.valueBytes);
            return TRUE;
        }
        // A text: converted into the room after the trailer.
        size_t aligned = Align4(resourceLength);
        uint32_t total = 0;
        if (memcmp(block + aligned, kTrailer, 4) != 0)
        {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return FALSE;
        }
        memcpy(&total, block + aligned + 4, 4);
        std::u16string text;
        for (size_t i = 0; i + 2 <= node.valueBytes; i += 2)
        {
            char16_t c = U16(block + node.value + i);
            if (c == 0)
                break;
            text += c;
        }
        std::string narrow = win32::ToUTF8(text);
        size_t at = aligned + kTrailerSize + node.value * 3 / 2;
        if (at + narrow.size() + 1 > total)
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        memcpy(block + at, narrow.c_str(), narrow.size() + 1);
        *buffer = block + at;
        if (length)
            *length = static_cast<UINT>(narrow.size() + 1);
        return TRUE;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
