/*
 * Lets file tests run against the real disk or against a handler that lives in memory, and makes
 * failures and retry pauses visible to them. FakeFileSystem keeps contents and directories in
 * containers keyed by path without trailing slashes; Open hangs an OpenFile on the entry, Read and
 * Write move its position, and Close frees it. Its public fields steer failures and record calls.
 * RetrySleepRecorder works through a global hook and one static list. FilesTest builds the file
 * system before a test body runs and destroys it before the folder goes.
 */
#pragma once
// Shared fixture of the file tests: a fresh file system per test, a temporary
// folder (removed afterwards), captured log messages, and a fake handler.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace filestest
{
// Writes a test file; the test fails at once when it cannot be written.
inline void WriteFile(const std::string& path, const std::string& content) { ASSERT_TRUE(WriteWholeFile(path, content)) << path; }

inline std::string ReadFile(const std::string& path) { return ReadFileOrMissing(path); }

// A fresh folder under /dev/shm when that is another device than dir's;
// null (nothing left behind) otherwise.
inline std::unique_ptr<TemporaryFolder> MakeFolderOnOtherDevice(const std::string& dir)
{
    auto other = std::make_unique<TemporaryFolder>("velka-files", "/dev/shm");
    struct stat a, b;
    // Equal st_dev numbers mean that both folders lie on one device, where a rename between them
    // would not fail with EXDEV. A failing stat counts as unsuitable too.
    if (!other->IsValid() || stat(other->Path().c_str(), &b) != 0 || stat(dir.c_str(), &a) != 0 || a.st_dev == b.st_dev)
        return nullptr;
    return other;
}

inline bool PathExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link exists here while stat would report it as
    // absent.
    return lstat(path.c_str(), &st) == 0;
}

// While it lives, the pauses between file retries are recorded instead of
// slept.
class RetrySleepRecorder
{
public:
    // The list outlives each recorder, so it is emptied first; otherwise pauses of an earlier
    // recorder would be counted again. Only one recorder should live at a time: they share the
    // list, and the first to go ends the recording for both.
    RetrySleepRecorder()
    {
        Pauses().clear();
        SetFileRetrySleepForTests(Record);
    }
    ~RetrySleepRecorder() { SetFileRetrySleepForTests(nullptr); }
    // A copy would clear the hook in its own destructor while the first recorder was still in use.
    RetrySleepRecorder(const RetrySleepRecorder&) = delete;
    RetrySleepRecorder& operator=(const RetrySleepRecorder&) = delete;

    // Record is static and has no object to write to, so the list is a function-local static that
    // both it and the tests can reach.
    static std::vector<double>& Pauses()
    {
        static std::vector<double> pauses;
        return pauses;
    }

private:
    static void Record(double seconds) { Pauses().push_back(seconds); }
};

// A handler over a map of path -> content for paths that begin with its
// prefix, recording its calls and failing on request: an operation fails for
// any path that contains the text set for it (moves: the source path).
class FakeFileSystem : public FileSystemHandler
{
public:
    // The prefix itself becomes the root directory. With "fake:/" the set holds "fake:", while
    // m_Prefix keeps its slash for matching.
    explicit FakeFileSystem(std::string prefix) : m_Prefix(std::move(prefix)) { m_Dirs.insert(Strip(m_Prefix)); }

    std::string m_Prefix;
    // Keys must have no trailing slash, since lookups strip theirs; a test that fills the map with
    // "fake:/a/" would not find it again.
    std::map<std::string, std::string> m_Files;
    // Directories have to be entered here explicitly. A file "fake:/d/x" does not by itself make
    // "fake:/d" exist.
    std::set<std::string> m_Dirs;
    std::vector<std::string> m_HandledQueries;
    std::vector<uint64_t> m_WriteSizes;
    // Holds the path with its mask and values for each SetFlags call; nothing else is done with
    // the flags.
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> m_Flags;
    int m_OpenCalls = 0;
    int m_InitCalls = 0;
    bool m_FailOpen = false;
    bool m_FailClose = false;
    // The default is a control character that ordinary paths do not contain, so nothing fails
    // until a test sets a text.
    std::string m_FailWrite = "\x01", m_FailRead = "\x01", m_FailDelete = "\x01", m_FailMove = "\x01";

    static std::string Strip(const std::string& p)
    {
        std::string s = p;
        // Stops at one character, so "/" stays "/", while "a//" becomes "a".
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    }
    static bool Has(const std::string& path, const std::string& text) { return path.find(text) != std::string::npos; }

    // Keeps the path rather than a reference into m_Files, so contents are looked up anew on each
    // call and a changed map leaves nothing dangling.
    struct OpenFile
    {
        std::string path;
        uint64_t position = 0;
    };

    bool IsPathHandled(const char* path) override
    {
        // Recorded before the answer, so queries for foreign paths show up as well.
        m_HandledQueries.push_back(path);
        return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
    }
    bool IsAbsolutePath(const char* path) override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    void InitEntry(FileEntryData& entry) override
    {
        ++m_InitCalls;
        FileSystemHandler::InitEntry(entry);
    }
    const char* GetName() const override { return "Fake"; }

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t) override
    {
        ++m_OpenCalls;
        std::string path = Strip(entry.m_Path);
        // A missing file in read mode gets the same error as a requested failure: access denied,
        // not "not found".
        if (m_FailOpen || (mode == kFileOpenRead && !m_Files.count(path)))
        {
            entry.m_LastError = kFileSystemErrorAccessDenied;
            return false;
        }
        if (mode == kFileOpenWrite)
            m_Files[path].clear();
        // The entry owns this object until Close deletes it.
        entry.m_OpenFile = new OpenFile{path, 0};
        return true;
    }
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count) override
    {
        *count = 0;
        auto* f = static_cast<OpenFile*>(entry.m_OpenFile);
        if (!f || Has(f->path, m_FailRead))
            return false;
        const std::string& data = m_Files[f->path];
        // At the end the answer is false with a count of 0. With 10 bytes and position 7, a read
        // of 10 delivers 3; the next one fails here.
        if (f->position >= data.size())
            return false;
        *count = std::min<uint64_t>(size, data.size() - f->position);
        memcpy(buffer, data.data() + f->position, *count);
        f->position += *count;
        return true;
    }
    bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count) override
    {
        *count = 0;
        auto* f = static_cast<OpenFile*>(entry.m_OpenFile);
        if (!f || Has(f->path, m_FailWrite))
            return false;
        m_WriteSizes.push_back(size);
        std::string& data = m_Files[f->path];
        // Grows the content but does not shrink it: 4 bytes written at position 5 of 6 give 9,
        // while 2 bytes at position 0 leave 6. A gap is filled with zeros.
        data.resize(std::max<size_t>(data.size(), f->position + size));
        memcpy(&data[f->position], buffer, size);
        f->position += size;
        *count = size;
        return true;
    }
    bool Close(FileEntryData& entry) override
    {
        auto* f = static_cast<OpenFile*>(entry.m_OpenFile);
        if (!f)
            return false;
        delete f;
        entry.m_OpenFile = nullptr;
        // A requested failure is reported after the object has been freed and the entry cleared,
        // so the entry counts as closed either way.
        return !m_FailClose;
    }
    uint64_t Size(FileEntryData& entry) override
    {
        auto it = m_Files.find(Strip(entry.m_Path));
        return it == m_Files.end() ? 0 : it->second.size();
    }
    bool IsDirectory(FileEntryData& entry) override { return m_Dirs.count(Strip(entry.m_Path)) > 0; }
    bool Exists(FileEntryData& entry) override
    {
        std::string p = Strip(entry.m_Path);
        return m_Files.count(p) || m_Dirs.count(p);
    }
    bool CreateAsDirectory(FileEntryData& entry) override
    {
        std::string p = Strip(entry.m_Path);
        if (m_Files.count(p))
            return false;
        m_Dirs.insert(p);
        return true;
    }
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values) override
    {
        m_Flags.push_back({entry.m_Path, {mask, values}});
        return true;
    }
    bool Delete(FileEntryData& entry, bool recursive) override
    {
        std::string p = Strip(entry.m_Path);
        // Tested against the named path alone; a matching child does not stop a recursive delete
        // of its parent.
        if (Has(p, m_FailDelete))
            return false;
        if (m_Files.erase(p))
            return true;
        if (!m_Dirs.count(p))
            return false;
        // The slash keeps siblings apart: deleting "p/a" must not touch "p/ab". Children are
        // looked for before anything is erased, so a refusal changes nothing.
        std::string prefix = p + "/";
        bool children = false;
        for (auto& f : m_Files)
            children |= f.first.rfind(prefix, 0) == 0;
        for (auto& d : m_Dirs)
            children |= d.rfind(prefix, 0) == 0;
        if (children && !recursive)
            return false;
        for (auto it = m_Files.begin(); it != m_Files.end();)
            it = it->first.rfind(prefix, 0) == 0 ? m_Files.erase(it) : std::next(it);
        for (auto it = m_Dirs.begin(); it != m_Dirs.end();)
            it = it->rfind(prefix, 0) == 0 ? m_Dirs.erase(it) : std::next(it);
        m_Dirs.erase(p);
        return true;
    }
    bool Move(FileEntryData& source, FileEntryData& destination) override
    {
        std::string from = Strip(source.m_Path), to = Strip(destination.m_Path);
        if (Has(from, m_FailMove))
        {
            source.m_LastError = kFileSystemErrorFailed;
            return false;
        }
        if (m_Files.count(from))
        {
            m_Files[to] = m_Files[from];
            m_Files.erase(from);
            return true;
        }
        if (!m_Dirs.count(from))
            return false;
        std::map<std::string, std::string> files;
        std::set<std::string> dirs;
        // Maps the directory and what lies below it, and leaves other paths alone. Moving "p/a" to
        // "p/b" turns "p/a/x" into "p/b/x" but keeps "p/ab". Keys of a map cannot be changed in
        // place, hence the new containers that are swapped in.
        auto rename = [&](const std::string& p) { return p == from ? to : p.rfind(from + "/", 0) == 0 ? to + p.substr(from.size()) : p; };
        for (auto& f : m_Files)
            files[rename(f.first)] = f.second;
        for (auto& d : m_Dirs)
            dirs.insert(rename(d));
        m_Files.swap(files);
        m_Dirs.swap(dirs);
        return true;
    }
    bool Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool, uint32_t*, uint32_t) override
    {
        std::string p = Strip(entry.m_Path);
        if (!m_Dirs.count(p))
            return false;
        std::set<std::string> names;
        // Direct children have no further slash after the one that follows p: for "d", "d/x" is
        // listed and "d/x/y" is not. The recursive argument, the pass counter and the flags are
        // ignored.
        auto direct = [&](const std::string& q) { return q.rfind(p + "/", 0) == 0 && q.find('/', p.size() + 1) == std::string::npos; };
        for (auto& f : m_Files)
            if (direct(f.first))
                names.insert(f.first);
        for (auto& d : m_Dirs)
            if (direct(d))
                names.insert(d);
        for (const std::string& n : names)
        {
            FileEntryInfo info{};
            if (!SetFileEntryInfoPath(info, n.c_str()))
                return false;
            info.isDirectory = m_Dirs.count(n) > 0;
            out.push_back(info);
        }
        return true;
    }
};

class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        m_Folder = std::make_unique<TemporaryFolder>("velka-files");
        // A fatal failure here skips the test body but not TearDown, which then resets a null
        // m_Log harmlessly.
        ASSERT_TRUE(m_Folder->IsValid());
        m_Dir = m_Folder->Path().string();
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // The file system is destroyed before the folder it worked in is removed.
        m_Log.reset();
        DestroyFileSystem();
        m_Folder.reset();
    }
    // Messages logged since the test began (or since ClearLog).
    std::vector<std::string> LoggedMessages() const { return m_Log->Messages(); }
    void ClearLog() { m_Log->Clear(); }
    std::string PathOf(const std::string& name) const { return m_Dir + "/" + name; }
    // Fetched on each call because every test gets a new file system; a stored reference would not
    // survive TearDown.
    FileSystem& TheFileSystem() { return *GetFileSystem(); }
    LocalFileSystemHandler& Local() { return *GetFileSystem()->GetLocalFileSystem(); }

    std::unique_ptr<TemporaryFolder> m_Folder;
    std::string m_Dir;
    std::unique_ptr<LogCapture> m_Log;
};
}
