// Runs the cloud archive's readers over fuzzed bytes: the load of a block's
// "e" and "s" files with the handler's 2,048-byte buffer, and the parse of a
// response's header text and error. The first byte picks the reader; the
// rest, split at the first NUL, gives its two inputs. Checks that a load
// yields one event per line end, the header whole, and that a parse's result
// is a success exactly for 200 with upper-case header names. Built with
// VELKA_CLOUD_ARCHIVE_SEEDS it is instead the seed writer:
//   VelkaCloudArchiveSeeds <dir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Cloud/CloudEventHandler.h"
#include "Runtime/Network/Cloud/CloudFiles.h"
#include "Runtime/Network/Cloud/CloudWebRequest.h"

#ifdef VELKA_CLOUD_ARCHIVE_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    std::string lines;
    AppendCloudEventLine(CloudEvent{"{\"a\":1}", 0}, lines);
    AppendCloudEventLine(CloudEvent{"{\"b\":2}", 3}, lines);
    const std::vector<std::pair<uint8_t, std::string>> kSeeds = {
        {0, lines + std::string(1, '\0') + "{\"session\":1}"},
        {0, "(2)text\n(x)text\n(12text\n" + std::string(3000, 'a') + "\nunfinished" + std::string(1, '\0')},
        {1, "HTTP/1.1 204 No Content\r\nETag: v1\r\n" + std::string(1, '\0')},
        {1, std::string(1, '\0') + "404 Not Found\r"},
        {1, "Content-Type: text/plain\r\n" + std::string(1, '\0') + "no digits"},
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
// One archive folder for the whole run.
int ArchiveFolder()
{
    static int folder = [] {
        char path[] = "/tmp/velka-cloud-fuzz-XXXXXX";
        return mkdtemp(path) != nullptr ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find('\0');
    const std::string first = text.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : text.substr(split + 1);
    if (data[0] % 2 == 0)
    {
        const int archive = ArchiveFolder();
        if (archive < 0)
            return 0;
        const int folder = cloudfiles::OpenFolderAt(archive, "1.0", true);
        if (folder < 0 || !cloudfiles::WriteFileAt(folder, "e", first.data(), first.size()) ||
            !cloudfiles::WriteFileAt(folder, "s", second.data(), second.size()))
            abort();
        close(folder);
        CloudEventBlock block;
        block.archive = archive;
        char buffer[2048];
        if (!block.Load("1.0", buffer, sizeof(buffer)))
            abort();
        if (block.events.size() != size_t(std::count(first.begin(), first.end(), '\n')) || block.header != second)
            abort();
        return 0;
    }
    const CloudResponse response = ParseCloudResponse(first, second, !second.empty());
    if ((response.result == CloudWebRequest::kResultSuccess) != (response.code == 200))
        abort();
    for (const auto& [name, value] : response.headers)
        for (char c : name)
            if (c >= 'a' && c <= 'z')
                abort();
    return 0;
}
#endif
