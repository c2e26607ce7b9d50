/*
 * Tests the in-memory file system mounted under "mem:" on three levels: the general path
 * functions, FileAccessor streams opened on entries, and direct calls on the mounted object and
 * its file classes. The fixture mounts the file system before each test body, and small helpers
 * turn writes, reads and listings into values that can be compared. Later steps in a test often
 * rely on files, locks or stream positions left by earlier ones, so the order of statements
 * matters.
 */
#include <cstring>
#include <thread>

#include "Runtime/Files/Tests/FilesTestSupport.h"

namespace filestest
{

namespace
{
class MemoryFiles : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        m_Memory = TheFileSystem().MountMemoryFileSystem();
    }
    bool Put(const char* path, const std::string& content) { return WriteBytesToFile(content.data(), content.size(), path); }
    std::string Get(const char* path)
    {
        // A failed read gives a marker text, so it can't be mistaken for an empty file. The result
        // is built with its size, which keeps zero bytes inside the content.
        VelkaStr text;
        if (!ReadStringFromFile(&text, path))
            return "<failed>";
        return std::string(text.c_str(), text.size());
    }
    // Returns paths in the order the enumeration gave them, so comparing with a Names list checks
    // order as well as content. A trailing slash marks directories, which lets one string carry
    // both path and kind.
    std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        FileEntryInfoArray out;
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(EnumerateDirectory(path, out, recursive, flags)) << path;
        std::vector<std::string> names;
        for (const FileEntryInfo& info : out)
            names.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return names;
    }
    MemoryFileSystem* m_Memory = nullptr;
};
using Names = std::vector<std::string>;

TEST_F(MemoryFiles, MemoryKeys)
{
    // A key is the path without the root and without separators at either end, with backslashes
    // turned into slashes and letters lowercased. "mem:/a\\B" thus becomes "a/b". A path that
    // doesn't start with the root is still normalized, as "Plain/Path" shows.
    struct
    {
        const char* path;
        const char* key;
    } cases[] = {
        {"mem:/Dir/File.TXT", "dir/file.txt"},
        {"mem:", ""},
        {"mem:/", ""},
        {"mem://\\x", "x"},
        {"mem:/dir/", "dir"},
        {"mem:/dir\\", "dir"},
        {"mem:/a\\B", "a/b"},
        {"Plain/Path", "plain/path"},
        {"/lead", "lead"},
        {"x/mem:/y", "x/mem:/y"}, // the root counts only at the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_Memory->GetKey(c.path), c.key) << c.path;
    EXPECT_STREQ(m_Memory->GetRoot(), "mem:");
    // Only ASCII letters change case; the bytes of "Ä" must come through untouched.
    VelkaStr text("MiXeD-Ä");
    EXPECT_EQ(ConvertToLowerASCII(text), "mixed-Ä");

    ASSERT_TRUE(TheFileSystem().CreateDirectoryRecursive("mem:/Dir"));
    ASSERT_TRUE(Put("mem:/Dir/File.TXT", "one"));
    EXPECT_EQ(Get("mem:/dir/file.txt"), "one");
    EXPECT_TRUE(IsFileCreated("mem:\\DIR\\FILE.txt"));
    EXPECT_EQ(List("mem:/dir", false), (Names{"mem:/dir/file.txt"}));
    EXPECT_EQ(List("mem:/DIR/", false), (Names{"mem:/dir/file.txt"}));
}

TEST_F(MemoryFiles, MemoryReaderWriterExclusion)
{
    FileEntryData entry("mem:/new");
    FileAccessor reader;
    // Opening for reading doesn't create a missing file. The error is found on the accessor's own
    // entry.
    EXPECT_FALSE(reader.Open(entry, kFileOpenRead, 0));
    EXPECT_EQ(reader.GetEntry().GetLastError(), kFileSystemErrorFailed);

    FileAccessor writer;
    // Write mode creates the file and holds it exclusively, so until Close neither a reader nor an
    // appender gets in.
    ASSERT_TRUE(writer.Open(entry, kFileOpenWrite, 0));
    EXPECT_TRUE(entry.IsLocked());
    FileAccessor second;
    EXPECT_FALSE(second.Open(entry, kFileOpenRead, 0));
    EXPECT_FALSE(second.Open(entry, kFileOpenAppend, 0));
    uint64_t count = 0;
    EXPECT_TRUE(writer.Write(3, "abc", &count));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(entry.IsLocked());

    ASSERT_TRUE(reader.Open(entry, kFileOpenRead, 0));
    FileAccessor reader2;
    ASSERT_TRUE(reader2.Open(entry, kFileOpenRead, 0)); // readers share
    char buffer[4] = {};
    EXPECT_FALSE(reader.Write(1, "x", &count)); // read-only stream
    // Asks for 4 bytes where 3 exist. A short read still succeeds, so callers must go by count and
    // not by the return value.
    EXPECT_TRUE(reader.Read(4, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "abc");
    // At the end: true with no bytes.
    EXPECT_TRUE(reader.Read(4, buffer, &count));
    EXPECT_EQ(count, 0u);

    // A writer may join readers; then nobody else opens until all are closed.
    ASSERT_TRUE(writer.Open(entry, kFileOpenAppend, 0));
    // Append starts at the current end, offset 3 after "abc", so the "d" makes "abcd".
    EXPECT_EQ(writer.Position(), 3u);
    EXPECT_TRUE(writer.Write(1, "d", &count));
    writer.Close();
    EXPECT_TRUE(entry.IsLocked()); // readers still hold the file
    EXPECT_FALSE(second.Open(entry, kFileOpenRead, 0));
    reader.Close();
    reader2.Close();
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_EQ(Get("mem:/new"), "abcd");

    // Mode 2 keeps contents, mode 1 empties them.
    ASSERT_TRUE(writer.Open(entry, kFileOpenReadWrite, 0));
    EXPECT_EQ(writer.Size(), 4u);
    EXPECT_TRUE(writer.ReadAt(1, 2, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "bc");
    writer.Close();
    ASSERT_TRUE(writer.Open(entry, kFileOpenWrite, 0));
    EXPECT_EQ(writer.Size(), 0u);
    EXPECT_FALSE(writer.Read(1, buffer, &count)); // write-only stream
    writer.Close();

    FileEntryData dir("mem:/");
    EXPECT_FALSE(writer.Open(dir, kFileOpenWrite, 0)); // a directory has no file
    // The file exists and is no longer open here, so the refusal comes from the mode value alone.
    EXPECT_FALSE(writer.Open(entry, static_cast<FileOpenMode>(5), 0));
}

TEST_F(MemoryFiles, MemoryBlockFileSparseWritesAndLength)
{
    FileEntryData entry("mem:/sparse");
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileOpenReadWrite, 0));
    uint64_t count = 0;
    // Writing past the end of an empty file extends it: 20000 bytes of gap plus 10 written give a
    // size of 20010.
    ASSERT_TRUE(file.WriteAt(20000, 10, "0123456789", &count));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(file.Size(), 20010u);
    // Filled with 'x' so that the zeros found later must have come from the read. It is larger
    // than the file, which also checks that count stops at 20010.
    std::vector<char> all(30000, 'x');
    ASSERT_TRUE(file.ReadAt(0, all.size(), all.data(), &count));
    ASSERT_EQ(count, 20010u);
    EXPECT_EQ(std::string(all.data(), 20000), std::string(20000, '\0'));
    EXPECT_EQ(std::string(all.data() + 20000, 10), "0123456789");

    // Writes that cross block boundaries.
    std::string pattern;
    // A running alphabet instead of a single letter lets bytes that land at a wrong offset show up
    // in the comparison.
    for (int i = 0; i < 10000; ++i)
        pattern += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(file.WriteAt(8000, pattern.size(), pattern.data(), &count));
    ASSERT_TRUE(file.ReadAt(8000, pattern.size(), all.data(), &count));
    EXPECT_EQ(std::string(all.data(), count), pattern);

    // Cut to 100, then grown again: the cut bytes read as zero.
    ASSERT_TRUE(m_Memory->SetLength(file.GetEntry(), 100));
    EXPECT_EQ(file.Size(), 100u);
    // The pattern covered offsets 8000 to 17999, so 8000 to 8999 held letters before the cut. They
    // would reappear here if growing the file merely exposed old block contents.
    ASSERT_TRUE(m_Memory->SetLength(file.GetEntry(), 9000));
    ASSERT_TRUE(file.ReadAt(0, 9000, all.data(), &count));
    ASSERT_EQ(count, 9000u);
    EXPECT_EQ(std::string(all.data(), 100), std::string(100, '\0'));
    EXPECT_EQ(std::string(all.data() + 100, 8900), std::string(8900, '\0'));
    file.Close();

    MemoryBlockFile block(kMemFile);
    block.Write(0, 5, "small");
    void* data = nullptr;
    ASSERT_TRUE(block.Lock(&data));
    EXPECT_EQ(std::string(static_cast<char*>(data), 5), "small");
    block.Unlock(data);
    // Starts exactly where the second block begins, so the file now spans two blocks and Lock
    // can't simply hand out the first one.
    block.Write(MemoryBlockFile::kBlockSize, 4, "next");
    ASSERT_TRUE(block.Lock(&data)); // longer than one block: one contiguous copy
    EXPECT_EQ(std::string(static_cast<char*>(data) + MemoryBlockFile::kBlockSize, 4), "next");
    block.Unlock(data);
    // An empty file locks successfully but yields a null pointer, so null is not a sign of
    // failure, and Unlock is called with it all the same.
    block.SetSize(0);
    ASSERT_TRUE(block.Lock(&data));
    EXPECT_EQ(data, nullptr);
    block.Unlock(data);
}

TEST_F(MemoryFiles, MemoryStreamSeek)
{
    ASSERT_TRUE(Put("mem:/s", "0123456789"));
    FileEntryData entry("mem:/s");
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileOpenRead, 0));
    // The rows run in order on one stream, each starting where the last one ended: 4, then 4 + 3 =
    // 7. Offsets from the end count backwards, so 2 gives 10 - 2 = 8 and -1 would be 11, past the
    // end. A refused seek leaves the position alone, hence the 10 in those rows. Origin 0 counts
    // from the start: offset 1 gives 1 although the stream stood at 10.
    struct
    {
        int64_t offset;
        int origin;
        bool ok;
        uint64_t position;
    } cases[] = {
        {4, kFileSeekBegin, true, 4},  {3, kFileSeekCurrent, true, 7},     {2, kFileSeekEnd, true, 8},
        {0, kFileSeekEnd, true, 10},   {10, kFileSeekBegin, true, 10},     {11, kFileSeekBegin, false, 10},
        {-1, kFileSeekEnd, false, 10}, {-11, kFileSeekCurrent, false, 10}, {1, 0, true, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(file.Seek(c.offset, static_cast<FileSeekOrigin>(c.origin)), c.ok) << c.offset << " " << c.origin;
        EXPECT_EQ(file.Position(), c.position) << c.offset << " " << c.origin;
    }
}

TEST_F(MemoryFiles, MemoryDeleteAndMove)
{
    ASSERT_TRUE(TheFileSystem().CreateDirectoryRecursive("mem:/a"));
    ASSERT_TRUE(Put("mem:/a/x", "x"));
    // Shares the leading "a" with the directory. A recursive delete that compared key prefixes
    // without the separator would remove this file too.
    ASSERT_TRUE(Put("mem:/ab", "ab"));
    FileEntryData a("mem:/a");
    EXPECT_FALSE(a.CreateAsDirectory()); // exists: false here
    EXPECT_FALSE(a.Delete(false));
    EXPECT_TRUE(IsFileCreated("mem:/a/x"));
    EXPECT_TRUE(a.Delete(true));
    EXPECT_FALSE(IsFileOrDirectoryCreated("mem:/a"));
    EXPECT_FALSE(IsFileOrDirectoryCreated("mem:/a/x"));
    EXPECT_EQ(Get("mem:/ab"), "ab"); // not a child of mem:/a
    FileEntryData root("mem:/");
    EXPECT_FALSE(root.Delete(true));

    ASSERT_TRUE(TheFileSystem().CreateDirectoryRecursive("mem:/dir"));
    ASSERT_TRUE(Put("mem:/f", "f"));
    FileEntryData f("mem:/f");
    // Names the existing mem:/ab, since keys ignore ASCII case.
    FileEntryData ab("mem:/AB");
    FileEntryData dir("mem:/dir");
    FileEntryData fresh("mem:/fresh");
    EXPECT_FALSE(f.Move(dir));     // onto a directory
    EXPECT_FALSE(f.Move(f));       // onto itself
    EXPECT_FALSE(dir.Move(fresh)); // directories are not moved
    {
        // The inner block ends the writer's life and with it the hold on the destination; the same
        // move succeeds right after.
        FileAccessor writer;
        ASSERT_TRUE(writer.Open(ab, kFileOpenAppend, 0));
        EXPECT_FALSE(f.Move(ab)); // destination open for writing
    }
    EXPECT_TRUE(f.Move(ab)); // replaces
    EXPECT_EQ(Get("mem:/ab"), "f");
    EXPECT_FALSE(IsFileOrDirectoryCreated("mem:/f"));
    EXPECT_TRUE(ab.Move(fresh));
    EXPECT_EQ(Get("mem:/fresh"), "f");

    // A deleted file lives on in the stream that has it open.
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(fresh, kFileOpenRead, 0));
    EXPECT_TRUE(fresh.Delete(false));
    char c = 0;
    uint64_t count = 0;
    EXPECT_TRUE(reader.Read(1, &c, &count));
    EXPECT_EQ(c, 'f');
    EXPECT_TRUE(reader.Close());
}

TEST_F(MemoryFiles, MemoryEnumerate)
{
    ASSERT_TRUE(TheFileSystem().CreateDirectoryRecursive("mem:/d"));
    ASSERT_TRUE(TheFileSystem().CreateDirectoryRecursive("mem:/d/sub"));
    ASSERT_TRUE(Put("mem:/d/b", "b"));
    ASSERT_TRUE(Put("mem:/d/sub/c", "c"));
    ASSERT_TRUE(Put("mem:/d/.dot", "."));
    ASSERT_TRUE(Put("mem:/dz", "z"));
    // Entries come in key order, not creation order: "b" was put after "sub" was created but is
    // listed before it. In the recursive listing a directory precedes its contents.
    EXPECT_EQ(List("mem:/d", false), (Names{"mem:/d/.dot", "mem:/d/b", "mem:/d/sub/"}));
    EXPECT_EQ(List("mem:/d", true), (Names{"mem:/d/.dot", "mem:/d/b", "mem:/d/sub/", "mem:/d/sub/c"}));
    EXPECT_EQ(List("mem:/", false), (Names{"mem:/d/", "mem:/dz"}));
    // Hidden flags never apply; the others do.
    EXPECT_EQ(List("mem:/d", false, kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenDirectories),
              (Names{"mem:/d/.dot", "mem:/d/b", "mem:/d/sub/"}));
    EXPECT_EQ(List("mem:/d", false, kEnumerateSkipDotNames), (Names{"mem:/d/b", "mem:/d/sub/"}));
    // Skipping visible directories drops only their own entries. The recursion still goes into
    // them, so d/sub/c is listed without d/sub/.
    EXPECT_EQ(List("mem:/d", true, kEnumerateSkipVisibleDirectories), (Names{"mem:/d/.dot", "mem:/d/b", "mem:/d/sub/c"}));
    EXPECT_EQ(List("mem:/d", false, kEnumerateSkipVisibleFiles), (Names{"mem:/d/sub/"}));

    // A listed path without the root gives bare keys.
    FileEntryData relative;
    relative.SetPath("d");
    // The path has no root in front, so the handlers are set by hand.
    relative.SetHandlers(m_Memory, m_Memory);
    FileEntryInfoArray out;
    uint32_t pass = 0;
    ASSERT_TRUE(m_Memory->Enumerate(relative, out, false, &pass, 0));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_STREQ(out[1].path, "d/b");
    // Enumerating a missing directory fails, which sets it apart from an empty one.
    FileEntryData missing("mem:/missing");
    EXPECT_FALSE(m_Memory->Enumerate(missing, out, false, &pass, 0));
}

TEST_F(MemoryFiles, MemoryBufferFiles)
{
    char external[100];
    memset(external, '.', sizeof(external));
    // Wraps the stack array without taking it over, so the array must outlive the file. Its size
    // is fixed at 100: a write of 50 bytes at 80 is cut to the 20 that fit, and one at 100 stores
    // nothing.
    MemoryBufferFile* file = VELKA_NEW(MemoryBufferFile, kMemFile)(kMemFile, external, 100, false);
    EXPECT_EQ(file->Write(80, 50, std::string(50, 'w').data()), 20u);
    EXPECT_EQ(file->Write(100, 5, "late!"), 0u);
    EXPECT_EQ(file->Size(), 100u);
    EXPECT_EQ(std::string(external + 80, 20), std::string(20, 'w'));
    file->Release();

    void* owned = VELKA_MALLOC(kMemFile, 4);
    memcpy(owned, "abcd", 4);
    // With true the file takes over the allocated block, so the test doesn't free it. Unlike the
    // wrapped array above, this file can grow.
    ASSERT_TRUE(m_Memory->SetFileData("mem:/owned", owned, 4, true));
    EXPECT_EQ(Get("mem:/owned"), "abcd");
    FileEntryData entry("mem:/owned");
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(entry, kFileOpenReadWrite, 0));
    uint64_t count = 0;
    EXPECT_TRUE(writer.WriteAt(10, 2, "zz", &count)); // grows, the gap reads as zero
    EXPECT_EQ(count, 2u);
    writer.Close();
    // The write at 10 makes 4 + 6 + 2 = 12 bytes. The length is given explicitly because the
    // string would otherwise end at the first zero.
    EXPECT_EQ(Get("mem:/owned"), std::string("abcd\0\0\0\0\0\0zz", 12));
    EXPECT_FALSE(m_Memory->IsDirectory(entry));
}

TEST_F(MemoryFiles, MemoryOtherOperations)
{
    ASSERT_TRUE(Put("mem:/f", "f"));
    FileEntryData f("mem:/f");
    FileEntryData g("mem:/g");
    EXPECT_FALSE(f.CreateAsFile());
    EXPECT_TRUE(g.CreateAsFile());
    EXPECT_EQ(GetFileLength("mem:/g"), 0u);
    EXPECT_EQ(GetFileLength("mem:/f"), 1u);
    EXPECT_EQ(GetFileLength("mem:/"), 0u);
    // Times, hidden state and flags aren't kept: the queries give zero or false, and the calls to
    // change them report failure.
    EXPECT_TRUE(m_Memory->GetLastModifiedTime(f).IsZero());
    EXPECT_FALSE(m_Memory->IsHidden(f));
    EXPECT_FALSE(m_Memory->Touch(f));
    EXPECT_FALSE(m_Memory->SetFlags(f, 1, 1));
    EXPECT_FALSE(m_Memory->MoveToTrash(f));
    // A refused move to trash must leave the file in place.
    EXPECT_TRUE(IsFileCreated("mem:/f"));
    EXPECT_STREQ(m_Memory->GetName(), "Memory");
    EXPECT_EQ(m_Memory->ToAbsolutePath("x"), "mem:/x");
    EXPECT_EQ(m_Memory->ToAbsolutePath("mem:/x"), "mem:/x");
    VelkaStr parent;
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/f", parent));
    // The parent of a top-level file is the root without a trailing slash. The call fails when the
    // parent directory doesn't exist, as with mem:/none.
    EXPECT_EQ(parent, "mem:");
    EXPECT_FALSE(m_Memory->GetParentDirectory("mem:/none/f", parent));
}

TEST_F(MemoryFiles, MemoryConcurrentReadersAndWriters)
{
    // Each thread writes its own file and reads a shared one; the table's
    // lock keeps entries consistent.
    ASSERT_TRUE(Put("mem:/shared", std::string(50000, 's')));
    std::vector<std::thread> threads;
    // Workers only count failures; the main thread checks the total once they have all finished.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            // One path per thread is needed because an open writer shuts out everyone else, so
            // threads sharing a path would make each other's opens fail. Reading the shared file
            // has no such conflict. The thread number is captured by value, as the loop variable
            // changes while the threads run.
            std::string path = "mem:/t" + std::to_string(t);
            std::string data(20000, static_cast<char>('a' + t));
            for (int i = 0; i < 50; ++i)
            {
                if (!WriteBytesToFile(data.data(), data.size(), path.c_str()))
                    ++failures;
                VelkaStr text;
                if (!ReadStringFromFile(&text, "mem:/shared") || text.size() != 50000)
                    ++failures;
            }
        });
    // Joining comes before the checks: the threads use the local counter by reference, and
    // destroying a thread that is still joinable ends the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Each file must hold just its own thread's letter, from 'a' in t0 to 'd' in t3, which would
    // reveal content mixed between files.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(Get(("mem:/t" + std::to_string(t)).c_str()), std::string(20000, static_cast<char>('a' + t)));
}
}
} // namespace filestest
