// Runs the web requests' readers of what a server or a script sends over
// fuzzed text: the response header blocks (through the transport's header
// callback, with its bounds), the header validators and the write callback
// into a buffer handler. The first byte picks the reader; the rest is its
// input. Checks that every stored header name is a piece of the input, that
// a value the validator passes also passes again once stored, and that the
// buffer holds exactly the bytes written. Built with
// VELKA_WEB_REQUEST_HEADER_SEEDS it is instead the seed writer:
//   VelkaWebRequestHeaderSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/WebRequest/CurlTransport.h"
#include "Runtime/Network/WebRequest/HeaderMap.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"

#ifdef VELKA_WEB_REQUEST_HEADER_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<uint8_t, std::string>> kSeeds = {
        {0, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\n"},
        {0, "Set: one\r\nset: two\r\nX-Empty:\r\nno colon\r\n"},
        {1, "Content-Type\ntext/html; charset=utf-8"},
        {1, "X-Test\n\"quoted \\\" escape\""},
        {1, "X-Fold\nline\r\n folded"},
        {2, std::string(64, 'b')},
    };
    int index = 0;
    for (const auto& [mode, text] : kSeeds)
        if (!WriteModeSeedFile(argv[1], "seed" + std::to_string(index++), mode, text))
            return 1;
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3)
    {
    case 0:
    {
        // Blocks split at line ends, as libcurl delivers them.
        CurlTransport transport;
        HttpResponse response;
        transport.BeginForTests(&response, nullptr, nullptr);
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            CurlTransport::HeaderCallback(text.data() + start, 1, end - start, &transport);
            start = end;
        }
        if (response.Headers().Size() > kMaxResponseHeaderCount)
            abort();
        for (const auto& [name, value] : response.Headers().Entries())
            if (name.find(':') != WebString::npos || name.find('\n') != WebString::npos)
                abort();
        break;
    }
    case 1:
    {
        const size_t split = text.find('\n');
        const std::string name = text.substr(0, split);
        const std::string value = split == std::string::npos ? std::string() : text.substr(split + 1);
        HeaderMap map;
        const WebRequestError error = map.SetValidated(name, value);
        const WebString* stored = map.Find(name);
        if (error == kWebErrorOK && (stored == nullptr || !IsValidHeaderValue(std::string_view(stored->data(), stored->size()), false)))
            abort();
        if (error != kWebErrorOK && map.Find(name) != nullptr)
            abort();
        break;
    }
    default:
    {
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        CurlTransport transport;
        HttpResponse response;
        transport.BeginForTests(&response, nullptr, buffer);
        size_t written = 0;
        for (size_t at = 0; at < text.size(); at += 7)
        {
            const size_t n = std::min<size_t>(7, text.size() - at);
            written += CurlTransport::WriteCallback(text.data() + at, 1, n, &transport);
        }
        if (written != text.size() || buffer->GetDataSize() != text.size() ||
            (text.size() != 0 && std::memcmp(buffer->GetData(), text.data(), text.size()) != 0))
            abort();
        buffer->Release();
        break;
    }
    }
    return 0;
}
#endif
