#pragma once
// What the archive tests share: containers from the fixture writer put on
// disk or below "mem:/", readers opened on them, a clock the tests move, and
// reads into strings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

namespace archivetest
{
using Files = std::vector<std::pair<std::string, std::string>>;
using namespace archivefixtures;

// The clock of the readers made by the tests; starts far from zero so that
// new entries (last used 0) count as idle.
inline double& Now()
{
    static double now = 1000.0;
    return now;
}
inline double TestClock() { return Now(); }

class ArchiveTest : public filestest::FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        Now() = 1000.0;
        TheFileSystem().MountMemoryFileSystem();
    }

    // The bytes as a file on disk, or below "mem:/" with inMemory.
    std::string Put(const std::string& name, const std::string& bytes, bool inMemory = false)
    {
        std::string path = inMemory ? "mem:/" + name : PathOf(name);
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str())) << path;
        return path;
    }

    std::unique_ptr<ArchiveStorageReader> OpenReader(const std::string& path, int expected = 0)
    {
        auto reader = std::make_unique<ArchiveStorageReader>(TestClock);
        EXPECT_EQ(reader->Open(path.c_str()), expected) << path;
        return reader;
    }

    // Up to size bytes at offset; "<failed>" when the read fails.
    static std::string Read(ArchiveStorageReader& reader, uint64_t offset, uint64_t size)
    {
        std::string out(size, '\0');
        uint64_t count = 0;
        if (!reader.Read(offset, size, out.data(), &count))
            return "<failed>";
        out.resize(count);
        return out;
    }
};

// Files of known content: name i holds size bytes of pattern i.
inline Files MakeFiles(const std::vector<std::pair<std::string, size_t>>& sizes, uint32_t seed = 1)
{
    Files files;
    for (const auto& item : sizes)
        files.push_back({item.first, MakeCompressibleBytes(item.second, seed++)});
    return files;
}
}
