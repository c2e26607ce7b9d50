/*
 * Turns the two kinds of "__info" text into values and back, and derives folder names. Reading
 * goes from ReadText through SplitLines to a Parse function, which takes its numbers from
 * ReadCacheNumber; writing goes from a Format function to WriteText. The Parse and Format
 * functions touch no file, so the text rules stand apart from the disk. No state is kept between
 * calls, and failures come back as return values.
 */
#include "Runtime/Files/Loading/Cache/CacheInfo.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <sys/stat.h>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Loading/WebStreams/WebStreamHandlers.h"

namespace
{
// Lines ended by "\n"; text after the last "\n" is a line too.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size())
    {
        // A final "\n" adds no empty line, but one in the middle does: "a\n" gives one line,
        // "a\n\nb" gives three. Line counts in the parsers rely on this.
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

bool IsCacheNameCharacter(unsigned char c)
{
    // Tests ASCII ranges directly, so the locale has no say. Bytes above 127 fail one by one: a
    // character stored in two bytes becomes "__" in SanitizeCacheName.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\v' ||
           c == '\f' || c == '\r';
}

bool ReadText(const VelkaStr& path, std::string& text)
{
    VelkaStr read;
    if (!ReadStringFromFile(&read, path.c_str()))
        return false;
    text.assign(read.data(), read.size());
    return true;
}

bool WriteText(const VelkaStr& path, const std::string& text)
{
    // A link in the file's place is replaced, not written through.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !DeleteFileOrDirectory(path.c_str(), false))
        return false;
    if (!WriteBytesToFile(text.data(), text.size(), path.c_str()))
        return false;
    SetFileFlags(path.c_str(), 10, 10);
    return true;
}
} // namespace

int32_t ReadCacheNumber(const std::string& line)
{
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || (line[at] >= '\t' && line[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < line.size() && (line[at] == '-' || line[at] == '+'))
        negative = line[at++] == '-';
    int64_t value = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
    {
        // Because value is capped at 2147483648 after each digit, the next step reaches at most
        // 21474836489 and cannot overflow 64 bits, however long the line is.
        value = value * 10 + (line[at] - '0');
        // Saturates like the C library's conversion.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    // The cap is one above INT32_MAX so that -2147483648 and anything below it give INT32_MIN,
    // while 2147483648 without a sign gives INT32_MAX.
    if (negative)
        return value > int64_t(INT32_MAX) ? INT32_MIN : int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// The first line must be negative, which tells an entry's text from other content. Null outputs
// are skipped. *time may already be set when a later check answers false, but *names changes only
// on full success.
bool ParseEntryInfo(const std::string& text, int32_t* time, std::vector<VelkaStr>* names)
{
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty() || ReadCacheNumber(lines[0]) >= 0)
        return false;
    if (lines.size() < 2)
        return false;
    if (time != nullptr)
        *time = ReadCacheNumber(lines[1]);
    if (lines.size() < 3)
        return false;
    if (names == nullptr)
        return true;
    // Three lines precede the names. "-1\n1700\n2\na\nb\n" has 5 lines, so a count of 2 passes and
    // 3 fails.
    const int32_t count = ReadCacheNumber(lines[2]);
    // The count must be backed by lines: nothing is sized by it.
    if (count < 0 || lines.size() < 4 || size_t(count) > lines.size() - 3)
        return false;
    // Names are gathered aside and swapped in at the end, so one unsafe name leaves the caller's
    // list as it was.
    std::vector<VelkaStr> read;
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string& name = lines[3 + size_t(i)];
        if (!IsSafeContainedName(name))
            return false;
        read.emplace_back(name.c_str(), name.size());
    }
    names->swap(read);
    return true;
}

std::string FormatEntryInfo(const std::vector<VelkaStr>& names, int64_t time)
{
    // Only the low 32 bits of the time are kept, as a signed number, which is the range
    // ReadCacheNumber can return.
    std::string text = "-1\n" + std::to_string(int32_t(uint32_t(uint64_t(time)))) + "\n" + std::to_string(names.size()) + "\n";
    for (const VelkaStr& name : names)
        text.append(name.data(), name.size()).push_back('\n');
    return text;
}

// One line alone is valid and leaves *oldest untouched. With more lines the second must be at
// least 1 and a third must exist. *expiry is set before these checks, so it may have changed even
// when the answer is false.
bool ParseCacheInfo(const std::string& text, uint64_t* expiry, uint64_t* oldest)
{
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty())
        return false;
    // A negative time is long past.
    const int32_t readExpiry = ReadCacheNumber(lines[0]);
    if (expiry != nullptr)
        *expiry = readExpiry < 0 ? 0 : uint64_t(readExpiry);
    if (lines.size() == 1)
        return true;
    if (ReadCacheNumber(lines[1]) < 1 || lines.size() < 3)
        return false;
    const int32_t readOldest = ReadCacheNumber(lines[2]);
    if (oldest != nullptr)
        *oldest = readOldest < 0 ? 0 : uint64_t(readOldest);
    return true;
}

std::string FormatCacheInfo(uint64_t expiry, uint64_t oldest)
{
    // Two 64-bit numbers need at most 20 digits each; with "1" and three line ends that is 44
    // characters plus the terminator.
    char text[80];
    snprintf(text, sizeof(text), "%llu\n%d\n%llu\n", (unsigned long long)expiry, 1, (unsigned long long)oldest);
    return text;
}

bool ReadEntryInfo(const VelkaStr& folder, int32_t* time, std::vector<VelkaStr>* names)
{
    std::string text;
    return ReadText(AppendPathName(folder, "__info"), text) && ParseEntryInfo(text, time, names);
}

uint64_t WriteEntryInfo(const VelkaStr& folder, const std::vector<VelkaStr>& names, int64_t time)
{
    const std::string text = FormatEntryInfo(names, time);
    // The text begins with "-1", so its size is never 0 and a 0 can only mean that the write
    // failed.
    return WriteText(AppendPathName(folder, "__info"), text) ? text.size() : 0;
}

bool ReadCacheInfo(const VelkaStr& folder, uint64_t* expiry, uint64_t* oldest)
{
    std::string text;
    return ReadText(AppendPathName(folder, "__info"), text) && ParseCacheInfo(text, expiry, oldest);
}

bool WriteCacheInfoFile(const VelkaStr& folder, uint64_t expiry, uint64_t oldest)
{
    return WriteText(AppendPathName(folder, "__info"), FormatCacheInfo(expiry, oldest));
}

VelkaStr SanitizeCacheName(const VelkaStr& name)
{
    VelkaStr out = name;
    for (char& c : out)
        if (!IsCacheNameCharacter(static_cast<unsigned char>(c)))
            c = '_';
    return out;
}

VelkaStr SanitizeCacheNameLegacy(const VelkaStr& name)
{
    VelkaStr out = name;
    // Validity is read from name while the marks go into out, so a mark never affects a later
    // test. "a.b" becomes "a._": the dot stays and its successor is replaced. An invalid last
    // character has no successor and changes nothing.
    for (size_t i = out.size(); i-- > 0;)
        if (!IsCacheNameCharacter(static_cast<unsigned char>(name[i])) && i + 1 < out.size())
            out[i + 1] = '_';
    return out;
}

VelkaStr CacheSha1Hex(const void* data, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data, length, digest, &size, EVP_sha1(), nullptr) != 1)
        return VelkaStr();
    static const char kHex[] = "0123456789abcdef";
    VelkaStr out;
    for (unsigned int i = 0; i < size; ++i)
    {
        // High half first: the byte 0xa3 becomes "a3".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

VelkaStr MakeEntryFolderName(const VelkaStr& address, const VelkaStr& qualifier, const Hash128& versionHash)
{
    // Only the last component counts, so "x/b.bundle?v=2" and "y/b.bundle" both contribute
    // "b.bundle" and share a folder name when qualifier and version agree.
    VelkaStr text = GetLastPathNameComponent(address);
    const size_t query = text.find('?');
    if (query != VelkaStr::npos)
        text.resize(query);
    text += qualifier;
    if (versionHash.IsValid())
        text += Hash128ToString(versionHash);
    return CacheSha1Hex(text.data(), text.size());
}
