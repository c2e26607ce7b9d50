#pragma once
// The one way the seed writers put a seed into a fuzz target's corpus
// folder: the bytes, whole, into the file of that name. Each writer returns
// non-zero when any seed could not be written, so a corpus is never short
// without saying so.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The corpus folder, a seed writer's one argument; null, after the usage
// line, when the arguments are not just that.
inline const char* SeedFolderArgument(int argc, char** argv)
{
    if (argc == 2)
        return argv[1];
    fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return nullptr;
}

inline bool WriteSeedFile(const std::string& folder, const std::string& name, const void* data, size_t size)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

// Any contiguous byte container (std::string, std::vector of bytes,
// SerializeByteArray).
template<class Bytes>
bool WriteSeedFile(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    return WriteSeedFile(folder, name, bytes.data(), bytes.size() * sizeof(*bytes.data()));
}

// A seed whose first byte picks how the target reads the bytes after it.
template<class Bytes>
bool WriteModeSeedFile(const std::string& folder, const std::string& name, uint8_t mode, const Bytes& bytes)
{
    std::vector<uint8_t> seed(1, mode);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    seed.insert(seed.end(), data, data + bytes.size() * sizeof(*bytes.data()));
    return WriteSeedFile(folder, name, seed);
}
