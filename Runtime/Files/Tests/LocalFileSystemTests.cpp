/*
 * Exercises the handler for the local disk by calling it directly and comparing three things: its
 * return value, the last error left on the entry, and what the disk holds afterwards. Entry makes
 * the objects that the tests pass to Local(), and checks that routing chose that handler. Tests
 * about sharing use several entries for one path, since opens exclude each other even within one
 * process. Failures that are hard to produce, such as a rename across devices, come from a
 * replaced rename function, and retry pauses are recorded instead of waited for. Such
 * replacements, and the environment variable of the trash test, are process-wide or outlast a
 * call, so they are taken back before the test goes on or ends.
 */
#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "Runtime/Files/Tests/FilesTestSupport.h"

namespace filestest
{

namespace
{
class LocalFiles : public FilesTest
{
protected:
    // An entry bound straight to the local handler.
    FileEntryData Entry(const std::string& path)
    {
        FileEntryData entry(path.c_str());
        // If another handler claimed the path, the Local() calls that follow would be given an
        // entry that does not belong to them.
        EXPECT_EQ(entry.GetHandler(), static_cast<FileSystemHandler*>(&Local()));
        return entry;
    }
    // Rewinds first, so an earlier read does not matter, and leaves the position at the end. The
    // loop stops when Read answers false, which happens at the end and on an error alike; compare
    // the text to tell them apart.
    std::string ReadAll(FileEntryData& entry)
    {
        std::string text;
        char buffer[256];
        uint64_t count = 0;
        Local().Seek(entry, 0, kFileSeekBegin);
        while (Local().Read(entry, sizeof(buffer), buffer, &count))
            text.append(buffer, count);
        return text;
    }
};

TEST_F(LocalFiles, LocalErrnoMapping)
{
    // Several errno values share one code, and other tests lean on that: EWOULDBLOCK, which a
    // non-blocking flock gives when another open holds the lock, counts as access denied, and
    // ENOTEMPTY is a plain failure. EXDEV has its own code, so a move across devices can be told
    // from other failures.
    struct
    {
        int error;
        FileSystemError code;
    } cases[] = {
        {0, kFileSystemErrorNone},
        {ENOENT, kFileSystemErrorNotFound},
        {ENOTDIR, kFileSystemErrorNotFound},
        {EACCES, kFileSystemErrorAccessDenied},
        {EPERM, kFileSystemErrorAccessDenied},
        {EBUSY, kFileSystemErrorAccessDenied},
        {ETXTBSY, kFileSystemErrorAccessDenied},
        {EWOULDBLOCK, kFileSystemErrorAccessDenied},
        {EXDEV, kFileSystemErrorNotSameDevice},
        {ENOTSUP, kFileSystemErrorNotSupported},
        {ENOTEMPTY, kFileSystemErrorFailed},
        {EEXIST, kFileSystemErrorFailed},
        {EIO, kFileSystemErrorFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalFileSystemHandler::MapErrno(c.error), c.code) << c.error;
}

TEST_F(LocalFiles, LocalOpenModesKeepOrReplaceContents)
{
    struct Case
    {
        int mode;
        const char* write;
        const char* expected;
    };
    const Case cases[] = {
        {kFileOpenWrite, "new", "new"},      // create or truncate
        {kFileOpenReadWrite, "XY", "XYllo"}, // keep contents, write at 0
        {kFileOpenAppend, "!!", "hello!!"},  // keep contents, write at the end
    };
    for (const Case& c : cases)
    {
        // Each round starts from "hello", and what remains of it tells the modes apart: "XY"
        // written at 0 without truncation leaves "XYllo", and "!!" at the end gives "hello!!".
        WriteFile(PathOf("f"), "hello");
        FileEntryData entry = Entry(PathOf("f"));
        ASSERT_TRUE(Local().Open(entry, static_cast<FileOpenMode>(c.mode), 0)) << c.mode;
        uint64_t count = 0;
        EXPECT_TRUE(Local().Write(entry, strlen(c.write), c.write, &count));
        EXPECT_EQ(count, strlen(c.write));
        EXPECT_TRUE(Local().Close(entry));
        EXPECT_EQ(ReadFile(PathOf("f")), c.expected) << c.mode;
    }

    // Mode 0 reads an existing file and cannot write to it.
    WriteFile(PathOf("f"), "hello");
    FileEntryData reader = Entry(PathOf("f"));
    ASSERT_TRUE(Local().Open(reader, kFileOpenRead, 0));
    EXPECT_GE(reader.m_Descriptor, 0);
    uint64_t count = 0;
    EXPECT_FALSE(Local().Write(reader, 1, "x", &count));
    EXPECT_EQ(ReadAll(reader), "hello");
    // Opening an open entry only rebinds it.
    int fd = reader.m_Descriptor;
    // Write mode would empty the file on a real open. Here the descriptor stays the same, and the
    // file still holds "hello" after the close.
    EXPECT_TRUE(Local().Open(reader, kFileOpenWrite, 0));
    EXPECT_EQ(reader.m_Descriptor, fd);
    EXPECT_TRUE(Local().Close(reader));
    EXPECT_EQ(reader.m_Descriptor, -1);
    EXPECT_EQ(ReadFile(PathOf("f")), "hello");
    EXPECT_TRUE(Local().Close(reader)); // nothing open

    // Modes 1-3 create a missing file; mode 0 does not.
    for (int mode : {kFileOpenWrite, kFileOpenReadWrite, kFileOpenAppend})
    {
        std::string path = PathOf("created" + std::to_string(mode));
        FileEntryData entry = Entry(path);
        EXPECT_TRUE(Local().Open(entry, static_cast<FileOpenMode>(mode), 0));
        // Nothing is written, so the file exists because of the open alone.
        Local().Close(entry);
        EXPECT_TRUE(PathExists(path));
    }
    FileEntryData missing = Entry(PathOf("missing"));
    EXPECT_FALSE(Local().Open(missing, kFileOpenRead, 0));
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);
    EXPECT_FALSE(PathExists(PathOf("missing")));

    // A mode outside 0-3 opens nothing and says so.
    FileEntryData odd = Entry(PathOf("f"));
    EXPECT_FALSE(Local().Open(odd, static_cast<FileOpenMode>(7), 0));
    EXPECT_EQ(odd.GetLastError(), kFileSystemErrorNotSupported);
    // The entry must not look open after a refusal, or a later Close or Read would act on a
    // descriptor it never got.
    EXPECT_FALSE(odd.IsOpen());
}

// Two readers may share a file; as soon as either side writes, the second open is refused,
// whichever came first. Both opens happen in one process, so the exclusion has to belong to the
// open and not to the process, as with flock; classic POSIX record locks would not keep these two
// apart.
TEST_F(LocalFiles, LocalSharingBetweenTwoOpens)
{
    struct Case
    {
        FileOpenMode first;
        FileOpenMode second;
        bool secondOpens;
    };
    const Case cases[] = {
        {kFileOpenRead, kFileOpenRead, true},   {kFileOpenRead, kFileOpenWrite, false},          {kFileOpenRead, kFileOpenAppend, false},
        {kFileOpenWrite, kFileOpenRead, false}, {kFileOpenReadWrite, kFileOpenReadWrite, false}, {kFileOpenAppend, kFileOpenWrite, false},
    };
    for (const Case& c : cases)
    {
        WriteFile(PathOf("shared"), "keep me");
        FileEntryData a = Entry(PathOf("shared"));
        FileEntryData b = Entry(PathOf("shared"));
        ASSERT_TRUE(Local().Open(a, c.first, 0));
        EXPECT_EQ(Local().Open(b, c.second, 0), c.secondOpens) << c.first << " " << c.second;
        if (!c.secondOpens)
        {
            EXPECT_EQ(b.GetLastError(), kFileSystemErrorAccessDenied);
            EXPECT_FALSE(b.IsOpen());
        }
        // Also runs when b was refused: closing an entry with nothing open is allowed.
        Local().Close(b);
        Local().Close(a);
        // A refused writer never emptied the file.
        if (c.first == kFileOpenRead)
        {
            // Write mode empties a file, so this holds only if the emptying waits until the lock
            // has been granted. Truncating as part of the open call would leave an empty file
            // behind a refused open.
            EXPECT_EQ(ReadFile(PathOf("shared")), "keep me");
        }
        // After the first closes, the second can open.
        EXPECT_TRUE(Local().Open(b, c.second, 0));
        // The same entry b is used after its refusal, so a failed open must leave it fit for
        // another try.
        Local().Close(b);
    }
}

TEST_F(LocalFiles, LocalReadAtEndAndPositionedReads)
{
    WriteFile(PathOf("f"), "0123456789");
    FileEntryData entry = Entry(PathOf("f"));
    ASSERT_TRUE(Local().Open(entry, kFileOpenRead, 0));
    char buffer[16] = {};
    // Starts at a value that no read here returns, so a count left unset would be noticed.
    uint64_t count = 99;
    // Asks for 10 bytes at offset 7 of 10 and gets the 3 that are left. Unlike pread, the call
    // moves the position, here to 10, which is why the plain Read below finds the end.
    EXPECT_TRUE(Local().ReadAt(entry, 7, 10, buffer, &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(Local().Position(entry), 10u);
    // At the end: false, no bytes, no error.
    EXPECT_FALSE(Local().Read(entry, 4, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorNone);
    // An offset beyond the end is treated like the end: false and a count of 0.
    EXPECT_FALSE(Local().ReadAt(entry, 50, 4, buffer, &count));
    EXPECT_EQ(count, 0u);
    Local().Close(entry);
    // Closed entries answer false and 0.
    EXPECT_FALSE(Local().Read(entry, 4, buffer, &count));
    EXPECT_EQ(Local().Position(entry), 0u);
    EXPECT_FALSE(Local().Seek(entry, 0, kFileSeekBegin));
}

// The rows of the table depend on each other, because the position carries over from one to the
// next: 4, then 4+2=6, then 6-3=3. The rows from the end use the size of 10, so -2 gives 8.
// Reordering the rows changes the expected values of those that seek from the current position.
TEST_F(LocalFiles, LocalSeekOriginsUseFullOffsets)
{
    WriteFile(PathOf("f"), "0123456789");
    FileEntryData entry = Entry(PathOf("f"));
    ASSERT_TRUE(Local().Open(entry, kFileOpenReadWrite, 0));
    struct Case
    {
        int64_t offset;
        int origin;
        uint64_t expected;
    };
    const Case cases[] = {
        {4, kFileSeekBegin, 4},
        {2, kFileSeekCurrent, 6},
        {-3, kFileSeekCurrent, 3},
        {-2, kFileSeekEnd, 8},
        {0, kFileSeekEnd, 10},
        {5, 0, 5}, // any other origin is the beginning
        {7, 9, 7},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Local().Seek(entry, c.offset, static_cast<FileSeekOrigin>(c.origin)));
        EXPECT_EQ(Local().Position(entry), c.expected) << c.offset << " " << c.origin;
    }
    // The last row left the position at 7, so -20 would lead to -13. A position before the start
    // is refused.
    EXPECT_FALSE(Local().Seek(entry, -20, kFileSeekCurrent));
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorFailed);

    // Beyond 4 GiB in one seek: the high bits of the offset count.
    const uint64_t far = (uint64_t(5) << 30) + 3;
    // The offset is 5368709123. Cut to 32 bits it would become 1073741827, and the position check
    // would show it.
    ASSERT_TRUE(Local().Seek(entry, static_cast<int64_t>(far), kFileSeekBegin));
    EXPECT_EQ(Local().Position(entry), far);
    uint64_t count = 0;
    ASSERT_TRUE(Local().Write(entry, 1, "Z", &count));
    // One byte written at far makes the size far+1. On file systems with sparse files the gap
    // takes no space, so the test does not write 5 GiB.
    EXPECT_EQ(Local().Size(entry), far + 1);
    char c = 0;
    EXPECT_TRUE(Local().ReadAt(entry, far, 1, &c, &count));
    EXPECT_EQ(c, 'Z');
    Local().Close(entry);
}

TEST_F(LocalFiles, LocalSetLengthKeepsDataAndReopenEmpties)
{
    WriteFile(PathOf("f"), "abcdef");
    FileEntryData entry = Entry(PathOf("f"));
    // Closed: opened without emptying, only cut.
    ASSERT_TRUE(Local().SetLength(entry, 3));
    // SetLength has to open a closed entry to do its work and leaves it open, at position 0. The
    // caller still has to close it.
    EXPECT_TRUE(entry.IsOpen());
    EXPECT_EQ(Local().Position(entry), 0u);
    // Growing from 3 to 5 must not bring back the "de" that was cut off: the new bytes are zeros.
    ASSERT_TRUE(Local().SetLength(entry, 5));
    Local().Close(entry);
    // The explicit length is needed because a string built from the literal alone would end at the
    // first zero byte.
    EXPECT_EQ(ReadFile(PathOf("f")), std::string("abc\0\0", 5));
    // A closed entry of a missing file creates it.
    FileEntryData fresh = Entry(PathOf("fresh"));
    ASSERT_TRUE(Local().SetLength(fresh, 4));
    Local().Close(fresh);
    EXPECT_EQ(ReadFile(PathOf("fresh")), std::string(4, '\0'));

    // Reopen means close and re-create empty, unless the mode is 8.
    ASSERT_TRUE(Local().Open(entry, kFileOpenRead, 0));
    EXPECT_TRUE(Local().Reopen(entry, 8));
    EXPECT_FALSE(entry.IsOpen());
    // The 5 bytes from SetLength are still there, so this mode closes without touching the
    // contents.
    EXPECT_EQ(ReadFile(PathOf("f")).size(), 5u);
    ASSERT_TRUE(Local().Open(entry, kFileOpenRead, 0));
    // Passing the read mode does not protect the contents: the file is empty at the end of the
    // test, though the entry is open again.
    EXPECT_TRUE(Local().Reopen(entry, kFileOpenRead));
    EXPECT_TRUE(entry.IsOpen());
    Local().Close(entry);
    EXPECT_EQ(ReadFile(PathOf("f")), "");
}

TEST_F(LocalFiles, LocalWritesAndSizes)
{
    FileEntryData entry = Entry(PathOf("w"));
    ASSERT_TRUE(Local().Open(entry, kFileOpenWrite, 0));
    // Starts at 7 so that a write of zero bytes has to set the count to 0 itself.
    uint64_t count = 7;
    EXPECT_TRUE(Local().Write(entry, 0, "", &count));
    EXPECT_EQ(count, 0u);
    // The file is still empty, so writing 2 bytes at offset 4 makes it 6 long, with four zeros in
    // front.
    EXPECT_TRUE(Local().WriteAt(entry, 4, 2, "zz", &count));
    EXPECT_EQ(Local().Size(entry), 6u);
    Local().Close(entry);
    EXPECT_EQ(ReadFile(PathOf("w")), std::string("\0\0\0\0zz", 6));
    EXPECT_EQ(Local().Size(entry), 6u); // closed: from the path

    std::string big(1 << 20, 'b');
    WriteFile(PathOf("big"), big);
    ASSERT_EQ(symlink(PathOf("big").c_str(), PathOf("link").c_str()), 0);
    FileEntryData link = Entry(PathOf("link"));
    // Size follows the link and gives the 1048576 bytes of the target; the link's own size would
    // be the length of the path stored in it. IsSymLink, in contrast, looks at the link itself.
    EXPECT_EQ(Local().Size(link), big.size());
    EXPECT_TRUE(Local().IsSymLink(link));
    FileEntryData dir = Entry(m_Dir);
    // A directory counts as 0 even where stat reports a size for it. A missing file gives 0 too,
    // so the last error is needed to tell an empty result from a failure.
    EXPECT_EQ(Local().Size(dir), 0u);
    FileEntryData missing = Entry(PathOf("missing"));
    EXPECT_EQ(Local().Size(missing), 0u);
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);
}

// These operations work on the text of a path; the names used need not exist. Drive letters and
// double leading separators count as absolute on this platform too, but "\\\\" with nothing after
// it does not.
TEST_F(LocalFiles, LocalPathOperations)
{
    struct
    {
        const char* path;
        bool absolute;
    } absolutes[] = {
        {"/foo", true},           {"C:", true},   {"D:foo", true}, {"C", false},       {"\\\\server", true}, {"\\\\", false},
        {"//server/share", true}, {"foo", false}, {"", false},     {"foo/bar", false},
    };
    for (const auto& c : absolutes)
        EXPECT_EQ(Local().IsAbsolutePath(c.path), c.absolute) << c.path;

    // A backslash separates only when the path has no forward slash: "a\\b\\c" gives "c", while
    // "a/b\\c" gives "b\\c". A trailing slash leaves an empty last component.
    struct
    {
        const char* path;
        const char* last;
    } lasts[] = {
        {"name", "name"}, {"a\\b\\c", "c"}, {"a/b\\c", "b\\c"}, {"a\\b/c", "c"}, {"dir/", ""},
    };
    for (const auto& c : lasts)
        EXPECT_STREQ(Local().GetLastPathComponent(c.path), c.last) << c.path;

    // One trailing separator is ignored before the parent is taken, so "a/b/" gives "a" and not
    // "a/b". For "/x" the parent is the empty text, still with true; a bare name has no parent and
    // answers false.
    struct
    {
        const char* path;
        bool result;
        const char* parent;
    } parents[] = {
        {"a/b/", true, "a"}, {"a/b/c", true, "a/b"}, {"a\\b", true, "a"}, {"/x", true, ""}, {"name", false, "untouched"},
    };
    for (const auto& c : parents)
    {
        // Preset so that a failing call can be seen to leave the output as it was.
        VelkaStr parent("untouched");
        EXPECT_EQ(Local().GetParentDirectory(c.path, parent), c.result) << c.path;
        EXPECT_STREQ(parent.c_str(), c.parent) << c.path;
    }
}

TEST_F(LocalFiles, LocalRelativePathsUseCurrentDirectory)
{
    // From here on relative paths resolve against the test folder. TearDown destroys the file
    // system that holds this setting, so it does not reach the next test.
    TheFileSystem().SetCurrentDirectory(m_Dir.c_str());
    EXPECT_EQ(std::string(Local().ToNativePath("rel.txt").c_str()), m_Dir + "/rel.txt");
    EXPECT_STREQ(Local().ToNativePath("/abs").c_str(), "/abs");
    // Writes by a relative name and then reads by the full one, so the free function must resolve
    // against the same directory as the handler.
    ASSERT_TRUE(WriteBytesToFile("x", 1, "rel.txt"));
    EXPECT_EQ(ReadFile(PathOf("rel.txt")), "x");

    FileEntryData out;
    // Neither "a" nor "b" exists in the folder, so the dots are resolved from the text alone: "."
    // is dropped and ".." takes "b" away, which leaves "a/c" below the current directory.
    ASSERT_TRUE(Local().Canonicalize("a/./b/../c", out));
    EXPECT_STREQ(out.GetPath(), (m_Dir + "/a/c").c_str());
    EXPECT_EQ(out.GetHandler(), static_cast<FileSystemHandler*>(&Local()));
    EXPECT_FALSE(out.IsOpen());
    // The second ".." has nothing left to remove and stays at the root, so the result is "/y",
    // without the trailing slash.
    ASSERT_TRUE(Local().Canonicalize("/x/../../y/./", out));
    EXPECT_STREQ(out.GetPath(), "/y");
}

// The folder holds a visible and a hidden item of each kind plus a link to a directory, so each
// flag removes a different set. Listings come back sorted by name, with the dot names before the
// letters, and the tests compare the order as well.
TEST_F(LocalFiles, LocalEnumerateFlagsAndOrder)
{
    mkdir(PathOf("dir").c_str(), 0777);
    mkdir(PathOf(".hdir").c_str(), 0777);
    WriteFile(PathOf("dir/inner"), "i");
    WriteFile(PathOf("b.txt"), "b");
    WriteFile(PathOf(".hidden"), "h");
    WriteFile(PathOf(".hdir/x"), "x");
    mkdir(PathOf("target").c_str(), 0777);
    WriteFile(PathOf("target/t"), "t");
    ASSERT_EQ(symlink(PathOf("target").c_str(), PathOf("zlink").c_str()), 0);

    auto list = [&](const std::string& path, bool recursive, uint32_t flags) {
        FileEntryData entry = Entry(path);
        FileEntryInfoArray out;
        uint32_t pass = 0;
        EXPECT_TRUE(Local().Enumerate(entry, out, recursive, &pass, flags));
        std::vector<std::string> names;
        // Cuts the folder and one slash off each path, so the names can be compared whatever the
        // temporary folder is called.
        for (const FileEntryInfo& info : out)
            names.push_back(std::string(info.path).substr(m_Dir.size() + 1));
        return names;
    };
    using Listing = std::vector<std::string>;
    // The link "zlink" follows the flags for directories: it stays when visible files are skipped
    // and goes when visible directories are. kEnumerateSkipDotNames drops files and directories
    // alike, whereas the hidden flags treat the two kinds separately.
    struct Case
    {
        uint32_t flags;
        Listing expected;
    };
    const Case cases[] = {
        {0, {".hdir", ".hidden", "b.txt", "dir", "target", "zlink"}},
        {kEnumerateSkipHiddenFiles, {".hdir", "b.txt", "dir", "target", "zlink"}},
        {kEnumerateSkipVisibleFiles, {".hdir", ".hidden", "dir", "target", "zlink"}},
        {kEnumerateSkipHiddenFiles | kEnumerateSkipVisibleFiles, {".hdir", "dir", "target", "zlink"}},
        {kEnumerateSkipHiddenDirectories, {".hidden", "b.txt", "dir", "target", "zlink"}},
        {kEnumerateSkipVisibleDirectories, {".hdir", ".hidden", "b.txt"}},
        {kEnumerateSkipDotNames, {"b.txt", "dir", "target", "zlink"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(list(m_Dir, false, c.flags), c.expected) << c.flags;
        // A trailing slash must not be doubled in the results: a path with "//" would come out of
        // the lambda as "/b.txt" and fail the comparison.
        EXPECT_EQ(list(m_Dir + "/", false, c.flags), c.expected) << "trailing / " << c.flags;
    }

    // Depth first, each directory right before its contents; the directory
    // link is listed but not entered.
    EXPECT_EQ(list(m_Dir, true, kEnumerateSkipDotNames), (Listing{"b.txt", "dir", "dir/inner", "target", "target/t", "zlink"}));

    FileEntryData entry = Entry(m_Dir);
    FileEntryInfoArray out;
    uint32_t pass = 0;
    ASSERT_TRUE(Local().Enumerate(entry, out, false, &pass, 0));
    for (const FileEntryInfo& info : out)
    {
        std::string name = FindLastPathComponent(info.path);
        EXPECT_EQ(info.isHidden, name[0] == '.') << name;
        // The link is reported as a link and as a directory at once, so code that descends into
        // directories has to look at isSymLink too or it would follow the link.
        EXPECT_EQ(info.isSymLink, name == "zlink") << name;
        EXPECT_EQ(info.isDirectory, name == "dir" || name == ".hdir" || name == "target" || name == "zlink") << name;
        EXPECT_FALSE(info.lastModified.IsZero());
    }

    FileEntryData missing = Entry(PathOf("missing"));
    // A missing directory is a failure, not an empty listing.
    EXPECT_FALSE(Local().Enumerate(missing, out, false, &pass, 0));
}

TEST_F(LocalFiles, LocalRecursiveListingStopsOnFailingSubdirectory)
{
    // A chain of long names whose paths outgrow the entry buffer: the
    // shortened path of the deepest level cannot be listed.
    mkdir(PathOf("a").c_str(), 0777);
    // The names are chosen for their order: "a" comes before the failing chain "m" and "z" after
    // it, which shows where the listing stopped.
    mkdir(PathOf("z").c_str(), 0777);
    // 250 characters stay below the limit of 255 that common Linux file systems set for one name.
    // Each level adds 251 with its slash, so the whole path grows too long while each name remains
    // valid.
    std::string name(250, 'n');
    std::string deep = PathOf("m");
    mkdir(deep.c_str(), 0777);
    while (deep.size() < kFilePathMaxLength + 300)
    {
        deep += "/" + name;
        ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
    }
    FileEntryData entry = Entry(m_Dir);
    FileEntryInfoArray out;
    uint32_t pass = 0;
    // A failure deep in the tree has to reach the outermost call; otherwise a caller would take
    // the partial list for a complete one.
    EXPECT_FALSE(Local().Enumerate(entry, out, true, &pass, 0));
    ASSERT_GE(out.size(), 3u);
    // The records made before the failure stay; "z" comes after it and is never reached.
    EXPECT_EQ(std::string(FindLastPathComponent(out[0].path)), "a");
    EXPECT_EQ(std::string(FindLastPathComponent(out[1].path)), "m");
    for (const FileEntryInfo& info : out)
    {
        EXPECT_NE(std::string(FindLastPathComponent(info.path)), "z");
        // Even a shortened path stays within the limit, so a record cannot hold more than its path
        // field is meant to take.
        EXPECT_LE(strlen(info.path), kFilePathMaxLength);
    }
}

TEST_F(LocalFiles, LocalAttributesAndLocks)
{
    WriteFile(PathOf("f"), "data");
    WriteFile(PathOf(".dot"), "");
    mkdir(PathOf("d").c_str(), 0777);
    WriteFile(PathOf("d/child"), "c");
    FileEntryData f = Entry(PathOf("f"));
    FileEntryData dot = Entry(PathOf(".dot"));
    FileEntryData d = Entry(PathOf("d"));
    FileEntryData missing = Entry(PathOf("missing"));

    EXPECT_TRUE(Local().Exists(f));
    EXPECT_FALSE(Local().Exists(missing));
    EXPECT_TRUE(Local().IsDirectory(d));
    EXPECT_FALSE(Local().IsDirectory(f));
    EXPECT_TRUE(Local().IsHidden(dot));
    EXPECT_FALSE(Local().IsHidden(f));
    // False is also the answer for a missing file, so it does not prove that a visible file is
    // there; the last error says which it was.
    EXPECT_FALSE(Local().IsHidden(missing));
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);

    struct stat st;
    ASSERT_EQ(stat(PathOf("f").c_str(), &st), 0);
    DateTime time = Local().GetLastModifiedTime(f);
    EXPECT_EQ(time.GetSeconds(), static_cast<uint64_t>(st.st_mtim.tv_sec));
    // Compares the nanoseconds too: a time cut to whole seconds would pass the check above and
    // fail here.
    EXPECT_EQ(time, DateTime::FromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    EXPECT_TRUE(Local().GetLastModifiedTime(missing).IsZero());

    // Touch moves the time to now.
    struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
    // Sets both times to 1000000 seconds after the epoch, far enough back that the Touch below
    // shows at once, without waiting for the clock to advance.
    ASSERT_EQ(utimensat(AT_FDCWD, PathOf("f").c_str(), old, 0), 0);
    EXPECT_EQ(Local().GetLastModifiedTime(f).GetSeconds(), 1000000u);
    EXPECT_TRUE(Local().Touch(f));
    EXPECT_GT(Local().GetLastModifiedTime(f).GetSeconds(), 1000000u);
    EXPECT_FALSE(Local().Touch(missing));

    // Locked: cannot be had exclusively (any other open); a directory is
    // locked when something below it is.
    EXPECT_FALSE(Local().IsLocked(f));
    EXPECT_FALSE(Local().IsLocked(missing));
    // A reader counts as a lock just like a writer, because the question is whether the file could
    // be had exclusively. Closing the holder must free the file and its directory again in both
    // rounds.
    for (FileOpenMode mode : {kFileOpenRead, kFileOpenWrite})
    {
        FileEntryData holder = Entry(PathOf("d/child"));
        ASSERT_TRUE(Local().Open(holder, mode, 0));
        FileEntryData child = Entry(PathOf("d/child"));
        EXPECT_TRUE(Local().IsLocked(child)) << mode;
        // The directory itself is not open anywhere; the answer comes from the child held inside
        // it.
        EXPECT_TRUE(Local().IsLocked(d)) << mode;
        Local().Close(holder);
        EXPECT_FALSE(Local().IsLocked(child));
        EXPECT_FALSE(Local().IsLocked(d));
    }

    // Flags: the hints are accepted, hidden cannot be changed by flags.
    EXPECT_TRUE(Local().SetFlags(f, 0x0B, 0x03));
    EXPECT_TRUE(Local().SetFlags(d, kFileFlagTemporary, kFileFlagTemporary));
    // ".dot" is hidden by its name already, so asking for hidden changes nothing and succeeds. The
    // visible "f" would need another name, which flags do not give it, so the same request fails
    // there.
    EXPECT_TRUE(Local().SetFlags(dot, kFileFlagHidden, kFileFlagHidden));
    EXPECT_FALSE(Local().SetFlags(f, kFileFlagHidden, kFileFlagHidden));
    EXPECT_EQ(f.GetLastError(), kFileSystemErrorNotSupported);
    EXPECT_FALSE(Local().SetFlags(missing, kFileFlagTemporary, 0));
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);

    EXPECT_TRUE(Local().IsAvailable(PathOf("f").c_str(), false));
    EXPECT_FALSE(Local().IsAvailable(PathOf("f").c_str(), true));
    EXPECT_FALSE(Local().IsAvailable(PathOf("missing").c_str(), false));
}

// A named pipe without a writer would block the open (and a device every
// read) for ever: each is refused at once, in every mode and as the source
// of a copy, with a message naming it the first time. A regular file behind
// a link opens.
TEST_F(LocalFiles, LocalOnlyRegularFilesOpen)
{
    // The temporary folder gets a special file of each kind to be refused, plus a regular file
    // behind a link as the counterexample.
    ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = PathOf("socket");
    // strcpy also writes the terminating zero, so the path must be shorter than sun_path and not
    // merely as long. The array is small (108 bytes on Linux), and a long temporary folder name
    // could exceed it.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding creates the socket's entry in the folder; no connection is needed for it to be found
    // there.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Creating a device node takes special rights, so a link leads to an existing one. It also
    // shows that the kind is judged by what the link names, while the message gives the path that
    // was asked for.
    ASSERT_EQ(symlink("/dev/zero", PathOf("zero").c_str()), 0);
    WriteFile(PathOf("data"), "data");
    ASSERT_EQ(symlink(PathOf("data").c_str(), PathOf("link").c_str()), 0);

    struct Case
    {
        const char* name;
        const char* kind;
    } cases[] = {
        {"pipe", "a named pipe"},
        {"socket", "a socket"},
        {"zero", "a character device"},
    };
    for (const Case& c : cases)
    {
        const std::string expected = "The file '" + PathOf(c.name) + "' is " + c.kind + ", not a regular file: it is not opened.";
        // Clears the log for each kind, so that the comparison with a single message below covers
        // this round alone.
        ClearLog();
        for (FileOpenMode mode : {kFileOpenRead, kFileOpenWrite, kFileOpenReadWrite, kFileOpenAppend})
        {
            SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
            // A new entry for each mode: the refusal must not depend on anything an earlier try
            // left on the entry.
            FileEntryData entry = Entry(PathOf(c.name));
            EXPECT_FALSE(Local().Open(entry, mode, 0));
            EXPECT_EQ(entry.GetLastError(), kFileSystemErrorNotSupported);
        }
        SCOPED_TRACE(c.name);
        FileEntryData source = Entry(PathOf(c.name));
        FileEntryData copy = Entry(PathOf(std::string(c.name) + ".copy"));
        EXPECT_FALSE(Local().Copy(source, copy));
        EXPECT_EQ(source.GetLastError(), kFileSystemErrorNotSupported);
        // The source has to be refused before the target is created, or an empty copy would be
        // left behind.
        EXPECT_FALSE(PathExists(PathOf(std::string(c.name) + ".copy")));
        // Asked again and again, the path is told once.
        EXPECT_EQ(LoggedMessages(), std::vector<std::string>{expected});
        // The whole-file reader goes through the same open.
        VelkaStr text;
        EXPECT_FALSE(ReadStringFromFile(&text, PathOf(c.name).c_str()));
    }
    close(listener);

    ClearLog();
    FileEntryData linked = Entry(PathOf("link"));
    ASSERT_TRUE(Local().Open(linked, kFileOpenRead, 0));
    EXPECT_EQ(ReadAll(linked), "data");
    // Reads wait for data as on any file: the open left no O_NONBLOCK behind.
    EXPECT_EQ(fcntl(linked.m_Descriptor, F_GETFL) & O_NONBLOCK, 0);
    Local().Close(linked);
    // The link to a regular file opens without any message.
    EXPECT_TRUE(LoggedMessages().empty());
}

// A refusal is told again once the path has opened as a regular file, or
// when another kind of special file takes its place.
TEST_F(LocalFiles, LocalARefusalIsToldAgainAfterThePathChanges)
{
    const std::string path = PathOf("data");
    const std::string pipe = "The file '" + path + "' is a named pipe, not a regular file: it is not opened.";
    const std::string device = "The file '" + path + "' is a character device, not a regular file: it is not opened.";
    ClearLog();
    // Uses a new entry each time, so the memory of what has been told cannot sit in the entry; it
    // has to be kept by path.
    const auto refused = [&] {
        FileEntryData entry = Entry(path);
        EXPECT_FALSE(Local().Open(entry, kFileOpenRead, 0));
    };
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    refused();
    refused();
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    // The path is the same, but the kind behind it has changed from pipe to device, which is worth
    // a second message.
    refused();
    ASSERT_EQ(unlink(path.c_str()), 0);
    WriteFile(path, "data");
    {
        FileEntryData entry = Entry(path);
        // The successful open is what makes the handler forget the path. Removing the file and
        // creating a new pipe comes afterwards, and its first refusal is then told again.
        ASSERT_TRUE(Local().Open(entry, kFileOpenRead, 0));
        Local().Close(entry);
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    refused();
    refused();
    // Five refusals give three messages: the two pipes at the start count once, the device once,
    // and the two pipes at the end once.
    EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{pipe, device, pipe}));
}

TEST_F(LocalFiles, LocalCreateCopyAndMove)
{
    FileEntryData file = Entry(PathOf("new"));
    EXPECT_TRUE(Local().CreateAsFile(file));
    // Creation is exclusive: the file made a moment ago makes the second call fail, whereas the
    // directory below may exist already.
    EXPECT_FALSE(Local().CreateAsFile(file)); // exists
    FileEntryData dir = Entry(PathOf("dir"));
    EXPECT_TRUE(Local().CreateAsDirectory(dir));
    EXPECT_TRUE(Local().CreateAsDirectory(dir)); // exists as a directory
    FileEntryData deep = Entry(PathOf("x/y"));
    // Only the last level is created; "x" is missing, so "x/y" fails with "not found".
    EXPECT_FALSE(Local().CreateAsDirectory(deep));
    EXPECT_EQ(deep.GetLastError(), kFileSystemErrorNotFound);
    EXPECT_FALSE(Local().CreateAsDirectory(file)); // a file stands there

    WriteFile(PathOf("src"), "source");
    // Set explicitly so that the umask of the process has no say in the mode that the copy is
    // compared with.
    chmod(PathOf("src").c_str(), 0640);
    WriteFile(PathOf("dst"), "old");
    FileEntryData src = Entry(PathOf("src"));
    FileEntryData dst = Entry(PathOf("dst"));
    FileEntryData copy = Entry(PathOf("copy"));
    EXPECT_FALSE(Local().Copy(src, dst)); // never onto an existing file
    EXPECT_EQ(ReadFile(PathOf("dst")), "old");
    ASSERT_TRUE(Local().Copy(src, copy));
    EXPECT_EQ(ReadFile(PathOf("copy")), "source");
    struct stat st;
    ASSERT_EQ(stat(PathOf("copy").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A writer's file cannot be copied (sharing), a reader's can.
    FileEntryData writer = Entry(PathOf("src"));
    ASSERT_TRUE(Local().Open(writer, kFileOpenAppend, 0));
    FileEntryData copy2 = Entry(PathOf("copy2"));
    EXPECT_FALSE(Local().Copy(src, copy2));
    // The error is put on the source, the side whose lock was refused, and the target must not
    // have been created by then.
    EXPECT_EQ(src.GetLastError(), kFileSystemErrorAccessDenied);
    EXPECT_FALSE(PathExists(PathOf("copy2")));
    Local().Close(writer);

    // Move replaces an existing target, while Copy above refused the same one. Code that swaps one
    // for the other changes what happens to "dst".
    ASSERT_TRUE(Local().Move(src, dst)); // replaces
    EXPECT_EQ(ReadFile(PathOf("dst")), "source");
    EXPECT_FALSE(PathExists(PathOf("src")));
    // "src" went away with the first move. This time the error is stored on both entries, so
    // either can be asked.
    EXPECT_FALSE(Local().Move(src, dst));
    EXPECT_EQ(src.GetLastError(), kFileSystemErrorNotFound);
    EXPECT_EQ(dst.GetLastError(), kFileSystemErrorNotFound);
}

TEST_F(LocalFiles, LocalMoveAcrossDevicesReportsNotSameDevice)
{
    WriteFile(PathOf("f"), "x");
    FileEntryData src = Entry(PathOf("f"));
    FileEntryData dst = Entry(PathOf("g"));
    // A stand-in for a rename that crosses devices, counting attempts.
    static int s_Calls;
    // A static keeps its value when the test is repeated in one process, so it is set back here.
    // Being static, it can be counted by the lambda without a capture.
    s_Calls = 0;
    Local().SetRenameFunctionForTests([](const char*, const char*) {
        ++s_Calls;
        // The replacement must set errno like the real rename, because the error code is derived
        // from it.
        errno = EXDEV;
        return -1;
    });
    EXPECT_FALSE(Local().Move(src, dst));
    EXPECT_EQ(src.GetLastError(), kFileSystemErrorNotSameDevice);
    EXPECT_EQ(s_Calls, 1); // not retried
    // Access denied is retried up to five times, with a pause between.
    s_Calls = 0;
    Local().SetRenameFunctionForTests([](const char*, const char*) {
        ++s_Calls;
        errno = EACCES;
        return -1;
    });
    {
        RetrySleepRecorder sleeps;
        EXPECT_FALSE(Local().Move(src, dst));
        // Pauses lie between attempts and none follows the last, so five attempts make four pauses
        // of equal length.
        EXPECT_EQ(sleeps.Pauses(),
                  std::vector<double>(LocalFileSystemHandler::kRetryAttempts - 1, LocalFileSystemHandler::kRetrySleepSeconds));
    }
    EXPECT_EQ(src.GetLastError(), kFileSystemErrorAccessDenied);
    EXPECT_EQ(s_Calls, LocalFileSystemHandler::kRetryAttempts);
    // The rest of the test needs the real rename again, since it moves between two actual devices.
    Local().SetRenameFunctionForTests(nullptr);

    std::unique_ptr<TemporaryFolder> other = MakeFolderOnOtherDevice(m_Dir);
    // Skips only what is left: the checks above have run, and their failures still count.
    if (!other)
        GTEST_SKIP() << "no second device for a real cross-device rename";
    FileEntryData far(other->PathOf("g").c_str());
    EXPECT_FALSE(Local().Move(src, far));
    EXPECT_EQ(src.GetLastError(), kFileSystemErrorNotSameDevice);
    // A move that fails between devices must leave the source in place.
    EXPECT_TRUE(PathExists(PathOf("f")));
}

TEST_F(LocalFiles, LocalDeleteRefusesFilesHeldByWriters)
{
    WriteFile(PathOf("held"), "x");
    FileEntryData writer = Entry(PathOf("held"));
    ASSERT_TRUE(Local().Open(writer, kFileOpenReadWrite, 0));
    FileEntryData victim = Entry(PathOf("held"));
    {
        RetrySleepRecorder sleeps;
        // Linux lets a file be unlinked while others have it open, so the refusal has to come from
        // the handler's own sharing check. The recorded pauses show that the delete is retried
        // like a rename that is denied.
        EXPECT_FALSE(Local().Delete(victim, false));
        EXPECT_EQ(sleeps.Pauses(),
                  std::vector<double>(LocalFileSystemHandler::kRetryAttempts - 1, LocalFileSystemHandler::kRetrySleepSeconds));
    }
    EXPECT_EQ(victim.GetLastError(), kFileSystemErrorAccessDenied);
    EXPECT_TRUE(PathExists(PathOf("held")));
    Local().Close(writer);
    // The entry that was refused can be used again as soon as the writer has closed.
    EXPECT_TRUE(Local().Delete(victim, false));
    EXPECT_FALSE(PathExists(PathOf("held")));

    // A reader shares deletion.
    WriteFile(PathOf("read"), "x");
    FileEntryData reader = Entry(PathOf("read"));
    ASSERT_TRUE(Local().Open(reader, kFileOpenRead, 0));
    FileEntryData other = Entry(PathOf("read"));
    // The name disappears although the reader still has the file open; its descriptor stays valid
    // until the Close that follows.
    EXPECT_TRUE(Local().Delete(other, false));
    Local().Close(reader);

    FileEntryData missing = Entry(PathOf("missing"));
    EXPECT_FALSE(Local().Delete(missing, false));
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);
}

TEST_F(LocalFiles, LocalDeleteTrees)
{
    mkdir(PathOf("tree").c_str(), 0777);
    mkdir(PathOf("tree/sub").c_str(), 0777);
    WriteFile(PathOf("tree/sub/a"), "a");
    // A dot file has to go as well: if the delete skipped hidden names, the directory would never
    // become empty.
    WriteFile(PathOf("tree/.b"), "b");
    mkdir(PathOf("outside").c_str(), 0777);
    WriteFile(PathOf("outside/keep"), "k");
    ASSERT_EQ(symlink(PathOf("outside").c_str(), PathOf("tree/link").c_str()), 0);

    FileEntryData tree = Entry(PathOf("tree"));
    EXPECT_FALSE(Local().Delete(tree, false));
    EXPECT_EQ(tree.GetLastError(), kFileSystemErrorFailed); // not empty
    // Without the recursive flag nothing inside may be touched before the refusal.
    EXPECT_TRUE(PathExists(PathOf("tree/sub/a")));

    // A file that a writer holds stops the recursive delete.
    FileEntryData writer = Entry(PathOf("tree/sub/a"));
    ASSERT_TRUE(Local().Open(writer, kFileOpenWrite, 0));
    EXPECT_FALSE(Local().Delete(tree, true));
    // The error arose two levels down but is reported on the entry that the caller passed in.
    EXPECT_EQ(tree.GetLastError(), kFileSystemErrorAccessDenied);
    Local().Close(writer);

    // Runs on whatever the stopped attempt left, so a recursive delete can be repeated after the
    // obstacle is gone.
    EXPECT_TRUE(Local().Delete(tree, true));
    EXPECT_FALSE(PathExists(PathOf("tree")));
    // The link was removed, not followed.
    EXPECT_EQ(ReadFile(PathOf("outside/keep")), "k");
}

TEST_F(LocalFiles, LocalMoveToTrash)
{
    FileEntryData missing = Entry(PathOf("missing"));
    EXPECT_FALSE(Local().MoveToTrash(missing));

    std::string data = PathOf("data");
    // The freedesktop trash lives below this variable's folder, so pointing it into the test
    // folder keeps the user's own trash out of the test. The folder has not been created yet,
    // which gives the case without a trash.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Without a trash folder the file is deleted.
    WriteFile(PathOf("gone"), "g");
    FileEntryData gone = Entry(PathOf("gone"));
    EXPECT_TRUE(Local().MoveToTrash(gone));
    EXPECT_FALSE(PathExists(PathOf("gone")));

    // With one, files go there with their info record.
    std::filesystem::create_directories(data + "/Trash/files");
    std::filesystem::create_directories(data + "/Trash/info");
    // Trashes two files of the same name with different contents, to show that the second does not
    // overwrite the first: "t0" keeps the name and "t1" gets the suffix ".2".
    for (int i = 0; i < 2; ++i)
    {
        WriteFile(PathOf("my file"), "t" + std::to_string(i));
        FileEntryData entry = Entry(PathOf("my file"));
        EXPECT_TRUE(Local().MoveToTrash(entry));
        EXPECT_FALSE(PathExists(PathOf("my file")));
    }
    EXPECT_EQ(ReadFile(data + "/Trash/files/my file"), "t0");
    EXPECT_EQ(ReadFile(data + "/Trash/files/my file.2"), "t1");
    std::string info = ReadFile(data + "/Trash/info/my file.trashinfo");
    // rfind with position 0 can match at the start only, so this is a test for the first lines of
    // the record.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The record holds the full original path with the space percent-encoded, while the file in
    // the trash keeps its plain name.
    EXPECT_NE(info.find("Path=" + m_Dir + "/my%20file\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
    // The environment belongs to the whole process, and later tests must not find it pointing into
    // a deleted folder.
    unsetenv("XDG_DATA_HOME");
}
}
} // namespace filestest
