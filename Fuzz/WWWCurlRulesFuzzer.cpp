// Runs the download transport's readers of what a server or the desktop
// sends over fuzzed text: the status line of the response headers, the
// desktop's proxy list, the printed proxy and the buffer growth for fuzzed
// sizes. The first byte picks the reader; the rest is its input. Checks that
// a status error is a piece of the first line, that a proxy is a piece of
// the list without a ";", that a masked proxy keeps everything but the
// password, and that the buffer always fits the data or refuses it. Built
// with VELKA_WWW_CURL_RULES_SEEDS it is instead the seed writer, which
// writes the answers of the tests' server:  VelkaWWWCurlRulesSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/WWWCurl.h"

#ifdef VELKA_WWW_CURL_RULES_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<uint8_t, std::string>> kSeeds = {
        {0, "HTTP/1.1 404 Not Found\r\n\r\nConnection: close\r\n\r\n"},
        {0, "HTTP/1.1 301 Moved\r\n\r\nLocation: /a\r\n\r\n\r\n\r\nHTTP/1.1 200 OK\r\n\r\n"},
        {0, "ICY 200 OK\r\n"},
        {1, "ftp=ftp.example:21;http=proxy.example:8080"},
        {1, "first.example:3128;second.example:3128"},
        {2, "http://user:secret@proxy.example:8080"},
        {3, std::string("\x00\x10\x00\x00\x00\x08\x00\x00\x00\x01\x00\x00\x00\x20\x00\x00", 16)},
    };
    int index = 0;
    for (const auto& [mode, text] : kSeeds)
        if (!WriteModeSeedFile(argv[1], "seed" + std::to_string(index++), mode, text))
            return 1;
    return 0;
}
#else
namespace
{
uint32_t ReadU32(const uint8_t* data)
{
    uint32_t value;
    memcpy(&value, data, sizeof(value));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4)
    {
    case 0:
    {
        std::string error = HttpStatusError(text);
        std::string firstLine = text.substr(0, text.find('\n'));
        if (!error.empty() &&
            (firstLine.size() < error.size() || firstLine.compare(firstLine.size() - error.size(), error.size(), error) != 0))
            abort();
        break;
    }
    case 1:
    {
        std::string proxy = ProxyFromList(text);
        if (proxy.find(';') != std::string::npos || text.find(proxy) == std::string::npos)
            abort();
        break;
    }
    case 2:
    {
        std::string masked = MaskProxyPassword(text);
        // Masking only replaces a password with "***"; the rest stays.
        size_t at = text.rfind('@');
        if (masked != text && (at == std::string::npos || masked.substr(masked.rfind('@')) != text.substr(at)))
            abort();
        break;
    }
    default:
    {
        if (size < 1 + 16)
            return 0;
        uint32_t capacity = ReadU32(data + 1), used = ReadU32(data + 5), n = ReadU32(data + 9), known = ReadU32(data + 13);
        used = std::min(used, capacity);
        uint32_t grown = GrowBufferCapacity(capacity, used, n, known);
        const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
        if (uint64_t(used) + n > limit ? grown != 0 : (grown < uint64_t(used) + n || grown > limit))
            abort();
        break;
    }
    }
    return 0;
}
#endif
