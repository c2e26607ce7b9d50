/*
 * Reads files out of archives by path, first through an ArchiveFileSystem that is handed its
 * entries directly, then through an ArchiveRedirectFileSystem that ordinary path lookup can reach.
 * A test writes an archive, opens a reader on it, keeps the reader in m_Readers and registers its
 * address with AddArchive. A registered reader answers to keys made of its name followed by its
 * node paths, so "CAB-1/" and "same" give "archive:/CAB-1/same". The tests take their readers out
 * of the file system again before TearDown destroys them.
 */
#include <cstring>

#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Tests/Archive/ArchiveTestSupport.h"

namespace archivetest
{

namespace
{
using Names = std::vector<std::string>;

// AddArchive is given a plain pointer, so something else has to own the readers while a file
// system may use them. The fixture does: locals of a test body, such as the file systems, are gone
// before TearDown clears m_Readers.
class ArchiveFiles : public ArchiveTest
{
protected:
    // Readers close their files while the file system is still there.
    void TearDown() override
    {
        m_Readers.clear();
        ArchiveTest::TearDown();
    }

    // A reader named name over the files, kept until the test ends.
    ArchiveStorageReader& Mount(const std::string& name, const Files& files, FSOptions options = FSOptions{})
    {
        // Numbering by the readers so far gives mounted0, mounted1 and so on, so a second Mount
        // does not overwrite a file that an earlier reader still uses.
        std::string file = "mounted" + std::to_string(m_Readers.size());
        m_Readers.push_back(OpenReader(Put(file, WriteVelkaFS(MakeStream(files), options))));
        // The name is put in front of the node paths with no separator added, which is why callers
        // pass "CAB-1/" with its slash, or "" for keys that are the bare node paths.
        m_Readers.back()->SetName(name.c_str());
        return *m_Readers.back();
    }

    // The whole content of the file at path through the file system, or "<failed>".
    static std::string ReadPath(const std::string& path)
    {
        // File picks the handler from the path itself, so an archive path gets to the redirect
        // here only while that is mounted.
        File file;
        if (!file.Open(path.c_str(), kFileOpenRead))
            return "<failed>";
        // Room for 1 MiB; longer content would come back cut, without a failure.
        std::string out(1 << 20, '\0');
        uint64_t count = file.Read(out.data(), uint32_t(out.size()));
        file.Close();
        out.resize(count);
        return out;
    }

    // The handlers are set by hand, so the file system under test need not be mounted. Names keep
    // the order Enumerate gave them and directories gain a trailing slash, so the expected lists
    // check order and kind too. A refusal becomes "<failed>", which differs from an empty list.
    static Names List(FileSystemHandler& handler, const char* path, bool recursive, uint32_t filter = 0)
    {
        FileEntryData entry;
        entry.StorePath(path);
        entry.SetHandlers(&handler, &handler);
        FileEntryInfoArray out;
        if (!handler.Enumerate(entry, out, recursive, nullptr, filter))
            return {"<failed>"};
        Names names;
        for (const FileEntryInfo& info : out)
            names.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return names;
    }

    // Held by pointer so that the references Mount returned stay valid when the vector grows.
    std::vector<std::unique_ptr<ArchiveStorageReader>> m_Readers;
};

TEST_F(ArchiveFiles, KeysAndTheArchiveAddedLastWins)
{
    // The slash after the colon is not part of the prefix: "archive:/" and "archive:" set up the
    // same one.
    ArchiveFileSystem archives("archive:/");
    EXPECT_STREQ(archives.GetPrefix(), "archive:");
    struct
    {
        const char* path;
        const char* key;
    } keys[] = {{"archive:/CAB-1/a", "CAB-1/a"},
                {"archive:CAB-1/a", "CAB-1/a"},
                {"CAB-1/a", "CAB-1/a"},
                {"/CAB-1/a", "CAB-1/a"},
                {"x/archive:/CAB-1/a", "x/archive:/CAB-1/a"}};
    // A key loses the prefix and a leading slash, whichever of them is there. The last row keeps
    // its text whole because the prefix is not at the start.
    for (const auto& k : keys)
        EXPECT_EQ(archives.GetKey(k.path), k.key) << k.path;
    EXPECT_TRUE(archives.IsPathHandled("archive:/x"));
    // ':' is legal in a file name: only the start of a path is claimed.
    EXPECT_FALSE(archives.IsPathHandled("/data/archive:/x"));
    EXPECT_FALSE(archives.IsAbsolutePath("data/archive:x"));
    EXPECT_EQ(archives.ToAbsolutePath("CAB-1/a"), "archive:/CAB-1/a");

    ArchiveStorageReader& first = Mount("CAB-1/", {{"same", "first"}, {"only-first", "1"}});
    ArchiveStorageReader& second = Mount("CAB-1/", {{"same", "second"}, {"only-second", "2"}});
    EXPECT_FALSE(archives.HasArchives());
    // Added twice over: the second takes "same", each keeps its own.
    for (int round = 0; round < 2; ++round)
    {
        // Round 1 begins after both readers were removed, so it also shows that removal leaves
        // nothing behind that would disturb adding the same readers again.
        archives.AddArchive(&first);
        archives.AddArchive(&second);
        EXPECT_TRUE(archives.HasArchives());
        // Builds a new entry on each call, so a result reflects the archives registered at that
        // moment and not a file opened earlier. The 16 bytes of room exceed the longest content,
        // "second" with 6.
        auto open = [&](const char* path) {
            FileEntryData entry;
            entry.StorePath(path);
            entry.SetHandlers(&archives, &archives);
            if (!archives.Open(entry, kFileOpenRead, 0))
                return std::string("<missing>");
            std::string out(16, '\0');
            uint64_t count = 0;
            EXPECT_TRUE(archives.Read(entry, out.size(), out.data(), &count));
            EXPECT_TRUE(archives.Close(entry));
            out.resize(count);
            return out;
        };
        EXPECT_EQ(open("archive:/CAB-1/same"), "second");
        if (round == 0)
        {
            // Removing the first leaves the key with the second, which holds it now.
            archives.RemoveArchive(&first);
            EXPECT_EQ(open("archive:/CAB-1/same"), "second");
            EXPECT_EQ(open("archive:/CAB-1/only-first"), "<missing>");
            EXPECT_EQ(open("archive:/CAB-1/only-second"), "2");
            archives.RemoveArchive(&second);
        }
        else
        {
            // Removing the second gives the key back to the first.
            archives.RemoveArchive(&second);
            EXPECT_EQ(open("archive:/CAB-1/same"), "first");
            EXPECT_EQ(open("archive:/CAB-1/only-second"), "<missing>");
            archives.RemoveArchive(&second); // not in the list: nothing happens
            EXPECT_EQ(open("archive:/CAB-1/same"), "first");
            archives.RemoveArchive(&first);
        }
        EXPECT_FALSE(archives.HasArchives());
        EXPECT_EQ(open("archive:/CAB-1/same"), "<missing>");
    }
}

TEST_F(ArchiveFiles, ContainedFileStreams)
{
    std::string content = MakeCompressibleBytes(120, 4);
    FSOptions options;
    options.blocks = {{50, 2}, {50, 1}, {0, 0}};
    // "pad" moves the file to offset 3 of the stream, so file positions and stream positions
    // differ. The stream has 123 bytes, and its blocks cover 0-50, 50-100 and 100-123, the 0
    // length meaning the rest.
    ArchiveStorageReader& reader = Mount("", {{"pad", "xyz"}, {"file", content}}, options);
    ArchiveFileSystem archives("archive:");
    archives.AddArchive(&reader);
    FileEntryData entry;
    entry.StorePath("archive:/file");
    // Ties the entry to this file system without path lookup, which could not find it as it is not
    // mounted.
    archives.InitEntry(entry);
    EXPECT_EQ(entry.GetHandler(), &archives);
    EXPECT_EQ(archives.Size(entry), 120u);
    // Contained files are read-only, so a mode that could write is refused at open, and the entry
    // can still be opened for reading afterwards.
    for (FileOpenMode mode : {kFileOpenWrite, kFileOpenReadWrite, kFileOpenAppend})
        EXPECT_FALSE(archives.Open(entry, mode, 0)) << mode;
    ASSERT_TRUE(archives.Open(entry, kFileOpenRead, 0));
    char buffer[200];
    uint64_t count = 0;
    // Asks for 100 bytes where 30 are left: a short read succeeds. File bytes 90-120 are stream
    // bytes 93-123, so the read also crosses from the second block into the third. It moves the
    // position to the end, 120, as a plain read would.
    EXPECT_TRUE(archives.ReadAt(entry, 90, 100, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), content.substr(90));
    EXPECT_EQ(archives.Position(entry), 120u);
    EXPECT_FALSE(archives.ReadAt(entry, 121, 10, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(archives.Write(entry, 1, "x", &count));
    EXPECT_FALSE(archives.SetLength(entry, 3));
    // The end itself is no position; the last byte is.
    EXPECT_FALSE(archives.Seek(entry, 120, kFileSeekBegin));
    EXPECT_FALSE(archives.Seek(entry, 0, kFileSeekEnd));
    EXPECT_FALSE(archives.Seek(entry, -1, kFileSeekBegin));
    // An offset from the end counts backwards: 1 gives 120 - 1 = 119, and 0 would be the end
    // itself, refused above.
    EXPECT_TRUE(archives.Seek(entry, 1, kFileSeekEnd));
    EXPECT_EQ(archives.Position(entry), 119u);
    // Relative seeks do take a sign: 119 - 19 = 100, where the next read starts.
    EXPECT_TRUE(archives.Seek(entry, -19, kFileSeekCurrent));
    EXPECT_TRUE(archives.Read(entry, 5, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), content.substr(100, 5));
    EXPECT_TRUE(archives.Close(entry));
    // The first Close ended the entry's open state, so a second Close and a later Read both report
    // failure.
    EXPECT_FALSE(archives.Close(entry));
    EXPECT_FALSE(archives.Read(entry, 5, buffer, &count));
    archives.RemoveArchive(&reader);
}

TEST_F(ArchiveFiles, ListingDirectoriesAndParents)
{
    // "a-b" is there because '-' sorts before '/', which puts it between "a" and "a/1" in key
    // order. A listing of "a" has to step over it, and must not stop at it.
    Files files = {{"a", ""}, {"a-b", "1"}, {"a/1", "2"}, {"a/sub", ""}, {"a/sub/2", "3"}, {"a/.dot", "4"}, {"b", "5"}};
    Stream stream = MakeStream(files);
    // Flag 1 makes a node a directory; nodes 0 and 3 are "a" and "a/sub", in the order of the list
    // above.
    stream.nodes[0].flags = 1;
    stream.nodes[3].flags = 1;
    m_Readers.push_back(OpenReader(Put("dirs", WriteVelkaFS(stream, FSOptions{}))));
    ArchiveStorageReader& reader = *m_Readers.back();
    ArchiveFileSystem archives("archive:");
    // With no archive added even the root cannot be listed.
    EXPECT_EQ(List(archives, "archive:/", false), Names{"<failed>"});
    archives.AddArchive(&reader);
    EXPECT_EQ(List(archives, "archive:/a", false), (Names{"archive:/a/.dot", "archive:/a/1", "archive:/a/sub/"}));
    EXPECT_EQ(List(archives, "archive:/a/", true), (Names{"archive:/a/.dot", "archive:/a/1", "archive:/a/sub/", "archive:/a/sub/2"}));
    // A path given without the prefix yields names without it. The filter drops "a/.dot" by its
    // name and "a/sub" as a directory, leaving one entry.
    EXPECT_EQ(List(archives, "a", false, kEnumerateSkipDotNames | kEnumerateSkipVisibleDirectories), (Names{"a/1"}));
    EXPECT_EQ(List(archives, "archive:", false), (Names{"archive:/a/", "archive:/a-b", "archive:/b"}));
    EXPECT_EQ(List(archives, "archive:/missing", true), Names{"<failed>"});

    FileEntryData entry;
    entry.StorePath("archive:/a/sub");
    EXPECT_TRUE(archives.IsDirectory(entry));
    EXPECT_TRUE(archives.Exists(entry));
    entry.StorePath("archive:/a/1");
    EXPECT_FALSE(archives.IsDirectory(entry));
    EXPECT_EQ(archives.Size(entry), 1u);
    entry.StorePath("archive:/a/none");
    EXPECT_FALSE(archives.Exists(entry));
    // Size is 0 for a missing file just as for an empty one, so Exists has to tell them apart.
    EXPECT_EQ(archives.Size(entry), 0u);
    VelkaStr parent;
    EXPECT_TRUE(archives.GetParentDirectory("archive:/a/sub/2", parent));
    EXPECT_EQ(parent, "archive:/a/sub");
    // Nothing in the archive lies at or below "c", so no parent is reported.
    EXPECT_FALSE(archives.GetParentDirectory("archive:/c/x", parent));
    archives.RemoveArchive(&reader);
}

TEST_F(ArchiveFiles, RedirectsToMemoryAndDiskAndTheUnmountRule)
{
    ArchiveRedirectFileSystem redirect("archive:/");
    EXPECT_STREQ(redirect.GetName(), "ArchiveRedirect");
    // The whole run of slashes and backslashes after the prefix goes, not just one character.
    EXPECT_EQ(redirect.GetKey("archive:/\\/CAB-x/file"), "CAB-x/file");
    EXPECT_EQ(redirect.GetKey("//plain"), "plain");
    EXPECT_EQ(redirect.ToAbsolutePath("x"), "archive:/x");
    EXPECT_EQ(redirect.ToAbsolutePath("archive:/x"), "archive:/x");
    EXPECT_FALSE(redirect.IsPathHandled("/tmp/archive:/x"));
    EXPECT_FALSE(redirect.IsMountedInFileSystem());

    ASSERT_TRUE(WriteBytesToFile("in memory", 9, "mem:/target"));
    Put("on:disk", "on disk");
    redirect.AddRedirect("archive:/CAB-m/file", "mem:/target");
    EXPECT_TRUE(redirect.IsMountedInFileSystem());
    // Added here without the prefix and removed further down with it: both spellings come to the
    // same key.
    redirect.AddRedirect("CAB-d/file", PathOf("on:disk").c_str());
    EXPECT_EQ(ReadPath("archive:/CAB-m/file"), "in memory");
    EXPECT_EQ(ReadPath("archive:/CAB-d/file"), "on disk");
    // A ':' inside a disk path does not route it to the archives.
    EXPECT_EQ(ReadPath(PathOf("on:disk")), "on disk");
    // Building the entry from a path already applies the redirect, so it carries the target's path
    // and handler, and no trace of the archive path.
    FileEntryData entry("archive:/CAB-m/file");
    EXPECT_STREQ(entry.GetPath(), "mem:/target");
    EXPECT_STREQ(entry.GetHandler()->GetName(), "Memory");
    // Reports success yet leaves the target in place: "mem:/target" is read again further down.
    EXPECT_TRUE(redirect.MoveToTrash(entry));

    // Without a redirect and without archives the local handler gets the path, and fails.
    FileEntryData plain("archive:/CAB-none/file");
    EXPECT_STREQ(plain.GetHandler()->GetName(), "Local");
    EXPECT_STREQ(plain.GetPath(), "archive:/CAB-none/file");
    EXPECT_EQ(ReadPath("archive:/CAB-none/file"), "<failed>");

    // No archive file system yet: removing every redirect keeps the handler.
    redirect.RemoveRedirect("archive:/CAB-m/file");
    redirect.RemoveRedirect("archive:/CAB-d/file");
    EXPECT_TRUE(redirect.IsMountedInFileSystem());
    EXPECT_EQ(ReadPath("archive:/CAB-m/file"), "<failed>");

    ArchiveStorageReader& reader = Mount("CAB-a/", {{"inside", "contained"}});
    EXPECT_TRUE(redirect.AddArchive(&reader));
    EXPECT_EQ(ReadPath("archive:/CAB-a/inside"), "contained");
    FileEntryData contained("archive:/CAB-a/inside");
    // The handler is the inner file system that holds the archives, not the redirect in front of
    // it.
    EXPECT_STREQ(contained.GetHandler()->GetName(), "Archive");
    // A redirect wins over a contained file of the same key.
    redirect.AddRedirect("archive:/CAB-a/inside", "mem:/target");
    EXPECT_EQ(ReadPath("archive:/CAB-a/inside"), "in memory");
    redirect.RemoveArchive(&reader);
    EXPECT_TRUE(redirect.IsMountedInFileSystem()); // a redirect is left
    redirect.RemoveRedirect("archive:/CAB-a/inside");
    // From the first AddArchive on, the handler stays mounted while there is a redirect or an
    // archive, and leaves with the last of them, whichever kind that is.
    EXPECT_FALSE(redirect.IsMountedInFileSystem());
    EXPECT_EQ(ReadPath("archive:/CAB-a/inside"), "<failed>");
    // It comes back when needed.
    redirect.AddArchive(&reader);
    EXPECT_TRUE(redirect.IsMountedInFileSystem());
    EXPECT_EQ(ReadPath("archive:/CAB-a/inside"), "contained");
    redirect.RemoveArchive(&reader);
    EXPECT_FALSE(redirect.IsMountedInFileSystem());
}

TEST_F(ArchiveFiles, TheProcessWideRedirect)
{
    // One object serves the whole process and outlives the test, unlike the local file systems
    // above.
    ArchiveRedirectFileSystem* redirect = GetArchiveRedirect();
    ASSERT_NE(redirect, nullptr);
    EXPECT_EQ(GetArchiveRedirect(), redirect);
    ArchiveStorageReader& reader = Mount("CAB-g/", {{"f", "global"}});
    redirect->AddArchive(&reader);
    EXPECT_EQ(ReadPath("archive:/CAB-g/f"), "global");
    // Needed before the test ends: TearDown destroys the reader, and the shared object would be
    // left with its address. The check after it also relies on no other user having left a
    // redirect or archive behind.
    redirect->RemoveArchive(&reader);
    EXPECT_FALSE(redirect->IsMountedInFileSystem());
}
}
} // namespace archivetest
