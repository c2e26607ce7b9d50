#pragma once
// A reader of the dumps MinidumpWriter makes, for tests: the header, the
// stream directory and the four streams it writes, every range checked
// against the file. Test thread only; errors come back as a text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "External/Minidump/MinidumpFormat.h"

namespace velka::minidump
{
struct ReadThread
{
    uint32_t id = 0;
    ContextAmd64 context = {};
    bool hasContext = false;
    uint64_t stackStart = 0;
    std::vector<unsigned char> stack;
};

struct ReadModule
{
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name; // UTF-8
    std::vector<unsigned char> buildId;
};

struct ReadDump
{
    Header header = {};
    SystemInfo systemInfo = {};
    std::string systemVersion; // the CSD text, UTF-8
    ExceptionStream exception = {};
    ContextAmd64 exceptionContext = {};
    std::vector<ReadThread> threads;
    std::vector<ReadModule> modules;

    const ReadThread* FindThread(uint32_t id) const;
    // The module whose range holds address, or null.
    const ReadModule* ModuleAt(uint64_t address) const;
};

// Parses the whole file; nullopt with *error set when it is no such dump or
// a record reaches past its end.
std::optional<ReadDump> ReadMinidump(const std::vector<unsigned char>& bytes, std::string* error);
std::optional<ReadDump> ReadMinidumpFile(const std::string& path, std::string* error);

// The build id of an ELF file on disk (its note sections); empty when none.
std::vector<unsigned char> ElfFileBuildId(const std::string& path);
} // namespace velka::minidump
