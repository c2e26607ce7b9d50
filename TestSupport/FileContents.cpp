#include "TestSupport/FileContents.h"

#include <cstdio>

bool ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        content.append(buffer, n);
    fclose(f);
    return true;
}

std::string ReadFileOrMissing(const std::string& path)
{
    std::string content;
    return ReadWholeFile(path, content) ? content : "<missing>";
}

bool WriteWholeFile(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool written = fwrite(content.data(), 1, content.size(), f) == content.size();
    return fclose(f) == 0 && written;
}
