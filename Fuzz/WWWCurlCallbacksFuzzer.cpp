// Runs the download transport's callbacks over fuzzed records, as libcurl
// would hand a server's answer over: header lines, blocks of the body and
// progress reports, plus the desktop's proxy list. Each record is an
// operation byte, a 16-bit length and that many bytes. Checks that the bytes
// kept are exactly the blocks accepted, in order; that the header text stays
// within its bound and ends every line with "\r\n"; that the progress and
// the time estimate never become NaN; and that a proxy is a piece of the
// list without a ";". Built with VELKA_WWW_CURL_CALLBACKS_SEEDS it is instead
// the seed writer, which cuts the answers of the tests' server into
// records:  VelkaWWWCurlCallbacksSeeds <dir>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/WWWCurl.h"

namespace
{
enum Operation : uint8_t
{
    kHeaderLine = 0,
    kBodyBlock = 1,
    kProgress = 2,
    kProxyList = 3,
};
} // namespace

#ifdef VELKA_WWW_CURL_CALLBACKS_SEEDS
#include "TestSupport/HttpTestServer.h"

namespace
{
void AppendRecord(std::string& out, uint8_t operation, const std::string& bytes)
{
    out += char(operation);
    out += char(bytes.size() & 0xff);
    out += char(bytes.size() >> 8);
    out += bytes;
}

// An answer as libcurl delivers it: each header line, then the body in blocks.
std::string Records(const std::string& answer, size_t block)
{
    std::string out;
    const size_t end = answer.find("\r\n\r\n");
    size_t at = 0;
    while (at < end + 2)
    {
        const size_t next = answer.find("\r\n", at) + 2;
        AppendRecord(out, kHeaderLine, answer.substr(at, next - at));
        at = next;
    }
    AppendRecord(out, kHeaderLine, "\r\n");
    const std::string body = answer.substr(end + 4);
    for (size_t i = 0; i < body.size(); i += block)
        AppendRecord(out, kBodyBlock, body.substr(i, block));
    std::string progress(32, '\0');
    const int64_t counts[4] = {int64_t(body.size()), int64_t(body.size()), 0, 0};
    memcpy(progress.data(), counts, sizeof(counts));
    AppendRecord(out, kProgress, progress);
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    std::string proxies;
    AppendRecord(proxies, kProxyList, "ftp=ftp.example:21;http=proxy.example:8080");
    AppendRecord(proxies, kProxyList, "first.example:3128;second.example:3128");
    const std::string kSeeds[] = {
        Records(HttpTestServer::Answer(200, "OK", std::string(3000, 'a'), {}, true), 1024),
        Records(HttpTestServer::Answer(200, "OK", "no length", {"Connection: close"}, false), 3),
        Records(HttpTestServer::Answer(404, "Not Found", "missing", {}, true), 4096),
        Records(HttpTestServer::Answer(301, "Moved", "", {"Location: /next"}, true) + HttpTestServer::Answer(200, "OK", "after", {}, true),
                5),
        Records(HttpTestServer::Answer(200, "OK", std::string(100, 'b'), {"Content-Length: 4000000000"}, false), 7),
        proxies,
    };
    int index = 0;
    for (const std::string& seed : kSeeds)
        if (!WriteSeedFile(argv[1], "seed" + std::to_string(index++), seed))
            return 1;
    return 0;
}
#else
namespace
{
int64_t ReadI64(const uint8_t* data)
{
    int64_t value;
    memcpy(&value, data, sizeof(value));
    return value;
}

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "WWWCurlCallbacksFuzzer: %s\n", what);
        abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WWWCurl* www = WWWCurl::Callbacks::CreateWithoutTransfer("http://127.0.0.1/fuzz");
    std::string accepted;
    size_t at = 0;
    while (at + 3 <= size)
    {
        const uint8_t operation = data[at] % 4;
        const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        const char* bytes = reinterpret_cast<const char*>(data + at + 3);
        at += 3 + length;
        switch (operation)
        {
        case kHeaderLine: WWWCurl::Callbacks::Header(*www, bytes, length); break;
        case kBodyBlock:
            if (WWWCurl::Callbacks::Write(*www, bytes, length) == length)
                accepted.append(bytes, length);
            break;
        case kProgress:
            if (length >= 32)
                WWWCurl::Callbacks::Progress(*www, ReadI64(data + at - length), ReadI64(data + at - length + 8),
                                             ReadI64(data + at - length + 16), ReadI64(data + at - length + 24));
            break;
        case kProxyList:
        {
            const std::string list(bytes, length);
            const std::string proxy = ProxyFromList(list);
            Check(proxy.find(';') == std::string::npos && list.find(proxy) != std::string::npos, "a proxy that is not a piece of its list");
            break;
        }
        }
        Check(!std::isnan(www->GetProgress()) && !std::isnan(www->GetUploadProgress()), "a progress of NaN");
    }
    Check(www->PeekSize() == accepted.size(), "a size other than the blocks accepted");
    Check(accepted.empty() || memcmp(www->PeekData(), accepted.data(), accepted.size()) == 0, "bytes other than the blocks accepted");
    const std::string headers = www->GetResponseHeaders();
    Check(headers.size() <= WWWCurl::kMaxResponseHeaders, "header text past its bound");
    Check(headers.empty() || headers.compare(headers.size() - 2, 2, "\r\n") == 0, "a header line without its line break");
    www->Release();
    return 0;
}
#endif
