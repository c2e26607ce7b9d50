#pragma once
// The one way the seed writers put a seed into a fuzz target's corpus
// folder: the bytes, whole, into the file of that name. Each writer returns
// non-zero when any seed could not be written, so a corpus is never short
// without saying so.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// The folder a seed writer fills, the running number that names its seeds,
// and whether every seed so far was written.
class SeedCorpus
{
public:
    explicit SeedCorpus(std::string folder) : m_Folder(std::move(folder)) {}

    // prefix and the next running number.
    std::string Next(const std::string& prefix) { return prefix + std::to_string(m_Count++); }
    template<class Bytes>
    void Write(const std::string& name, const Bytes& bytes)
    {
        m_Ok &= WriteSeedFile(m_Folder, name, bytes);
    }
    template<class Bytes>
    void WriteMode(const std::string& name, uint8_t mode, const Bytes& bytes)
    {
        m_Ok &= WriteModeSeedFile(m_Folder, name, mode, bytes);
    }
    void Fail() { m_Ok = false; }
    bool Ok() const { return m_Ok; }

private:
    std::string m_Folder;
    int m_Count = 0;
    bool m_Ok = true;
};

// A seed writer's main: with one argument, the folder, start() and then
// write(corpus); 0 when every seed was written, else 1. Other arguments: 2
// after the usage line.
template<class Start, class Write>
int RunSeedWriter(int argc, char** argv, Start&& start, Write&& write)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    start();
    SeedCorpus corpus(argv[1]);
    write(corpus);
    return corpus.Ok() ? 0 : 1;
}
