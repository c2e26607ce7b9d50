/*
 * Checks how a path finds its handler and what is built on that choice: entries, path functions,
 * the File class and in-memory streams. A lookup asks the mounted handlers from the latest to the
 * earliest and falls back to the local file system. An entry is bound to a handler when its path
 * is set and passes its operations on to it. The mount list and the current directory are shared
 * by the process, so tests that mount a handler of their own must unmount it before it is
 * destroyed. Fakes record the queries and opens they receive, and the checks read those records.
 */
#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "Runtime/Files/Tests/FilesTestSupport.h"

namespace filestest
{

namespace
{
class FileSystemRouting : public FilesTest
{
protected:
    FileSystemHandler* Route(const char* path) { return TheFileSystem().FindHandler(path); }
    FileSystemHandler* LocalHandler() { return TheFileSystem().GetLocalFileSystem(); }
};

TEST_F(FileSystemRouting, RoutingLastMountedFirstThenLocal)
{
    // The two prefixes overlap: paths below "fake:/deep" suit both handlers, so the mount order
    // decides who gets them.
    FakeFileSystem first("fake:");
    FakeFileSystem second("fake:/deep");
    EXPECT_EQ(Route("mem:/x"), LocalHandler()); // nothing mounted
    EXPECT_EQ(Route("fake:/deep/x"), LocalHandler());

    TheFileSystem().Mount(&first);
    TheFileSystem().Mount(&second);
    // Mounting null changes nothing; the lookups below behave as if it had not been called.
    TheFileSystem().Mount(nullptr);
    // Forget what was asked so far, so that the records show just the lookups that follow.
    first.m_HandledQueries.clear();
    second.m_HandledQueries.clear();
    EXPECT_EQ(Route("fake:/deep/x"), &second); // the later mount shadows
    // The search stops at the first handler that accepts the path, so the earlier mount is not
    // even asked.
    EXPECT_TRUE(first.m_HandledQueries.empty());
    EXPECT_EQ(Route("fake:/other"), &first);
    EXPECT_EQ(Route("/data/file"), LocalHandler());
    // Asked with the path exactly as given.
    EXPECT_EQ(second.m_HandledQueries.back(), "/data/file");

    TheFileSystem().Unmount(&second);
    EXPECT_EQ(Route("fake:/deep/x"), &first);

    // A handler mounted twice is removed entirely by one unmount.
    TheFileSystem().Mount(&second);
    // The first handler is now in the list twice, around the second one. Removing a single entry
    // would leave the older one to catch "fake:/other".
    TheFileSystem().Mount(&first);
    TheFileSystem().Unmount(&first);
    EXPECT_FALSE(TheFileSystem().IsMounted(&first));
    EXPECT_EQ(Route("fake:/other"), LocalHandler());
    EXPECT_EQ(Route("fake:/deep/x"), &second);
    // Both handlers live on the stack, so neither may stay mounted past the end of the test.
    TheFileSystem().Unmount(&second);
}

TEST_F(FileSystemRouting, RoutingWhileOthersMountAndUnmount)
{
    // Lookups on other threads see either list, never a half-updated one
    // (ASan catches a read of a list being reallocated).
    std::vector<FakeFileSystem*> fakes;
    for (int i = 0; i < 8; ++i)
        fakes.push_back(new FakeFileSystem("fake" + std::to_string(i) + ":"));
    // The readers make a fixed number of lookups and the writer goes on
    // until they are done: spinning readers could starve a writer that has
    // a fixed count of rounds.
    constexpr int kLookups = 10000;
    constexpr int kReaders = 2;
    // Counts the readers that have finished; the writer loop below watches it.
    std::atomic<int> done{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < kLookups; ++i)
            {
                FileSystemHandler* h = TheFileSystem().FindHandler("fake3:/x");
                // Both answers are right, depending on whether fake3 is mounted at that moment.
                // Another fake would mean that the list was read wrongly.
                if (h != TheFileSystem().GetLocalFileSystem() && h != fakes[3])
                    ++wrong;
                if (TheFileSystem().FindHandler("/plain") != TheFileSystem().GetLocalFileSystem())
                    ++wrong;
            }
            ++done;
        });
    // At least 200 rounds, and as many more as it takes until both readers are done, so that
    // lookups and list changes overlap to the end.
    for (int round = 0; round < 200 || done.load() < kReaders; ++round)
    {
        for (FakeFileSystem* f : fakes)
            TheFileSystem().Mount(f);
        for (FakeFileSystem* f : fakes)
            TheFileSystem().Unmount(f);
        // Nor may the writer keep the readers from the lock.
        std::this_thread::yield();
    }
    // The readers use the fakes vector and compare against its pointers, so they are joined before
    // the fakes are deleted.
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (FakeFileSystem* f : fakes)
        delete f;
}

TEST_F(FileSystemRouting, RoutingMemoryRootOnlyAtTheStart)
{
    MemoryFileSystem* memory = TheFileSystem().MountMemoryFileSystem();
    ASSERT_EQ(memory, TheFileSystem().GetMemoryFileSystem());
    // A second call returns the same handler and does not add it to the list again, which the
    // single unmount below relies on.
    EXPECT_EQ(TheFileSystem().MountMemoryFileSystem(), memory);
    EXPECT_EQ(Route("mem:/x"), memory);
    EXPECT_EQ(Route("mem:"), memory);
    // The prefix counts only at the beginning of the path; a folder that happens to be called
    // "mem:" further in stays on disk.
    EXPECT_EQ(Route("/tmp/mem:/x"), LocalHandler());
    EXPECT_EQ(Route("data/mem:x"), LocalHandler());
    // One unmount removes it: it was mounted only once.
    TheFileSystem().Unmount(memory);
    EXPECT_EQ(Route("mem:/x"), LocalHandler());
}

TEST_F(FileSystemRouting, RoutingAbsolutePathsAndCurrentDirectory)
{
    // A drive letter is enough even without a slash after it, and a server path may use either
    // kind of slash.
    struct
    {
        const char* path;
        bool absolute;
    } cases[] = {
        {"D:foo", true}, {"\\\\server\\share", true}, {"//server/share", true}, {"/foo", true},
        {"foo", false},  {"mem:/x", false}, // not while the memory handler is unmounted
    };
    for (const auto& c : cases)
        EXPECT_EQ(TheFileSystem().IsAbsoluteFilePath(c.path), c.absolute) << c.path;
    TheFileSystem().MountMemoryFileSystem();
    EXPECT_TRUE(IsAbsoluteFilePath("mem:/x"));

    // Returns the folder that was set before, here none, so that a caller can put it back later.
    EXPECT_EQ(TheFileSystem().SetCurrentDirectory("/Game/Demo_Data"), "");
    EXPECT_EQ(TheFileSystem().ToAbsolutePath("mainData"), "/Game/Demo_Data/mainData");
    EXPECT_EQ(TheFileSystem().ToAbsolutePath("C:/x"), "C:/x");
    EXPECT_EQ(TheFileSystem().ToAbsolutePath("/x"), "/x");
    EXPECT_EQ(PathToAbsolutePath("mem:/x"), "mem:/x");
    // An empty folder switches the prefixing off, and relative paths then come back unchanged.
    EXPECT_EQ(TheFileSystem().SetCurrentDirectory(""), "/Game/Demo_Data");
    EXPECT_EQ(TheFileSystem().ToAbsolutePath("mainData"), "mainData");

    // A folder that does not fit is refused whole: a cut one would make
    // relative paths name other files.
    std::string fits = "/" + std::string(kFilePathMaxLength - 1, 'p');
    // The slash and the letters after it make exactly the longest path allowed, 1039 characters,
    // and it is accepted without a message.
    EXPECT_EQ(TheFileSystem().SetCurrentDirectory(fits.c_str()), "");
    EXPECT_EQ(TheFileSystem().GetCurrentDirectory(), fits.c_str());
    EXPECT_TRUE(LoggedMessages().empty());
    // The first length is 1040, one past the limit; the second is far beyond it.
    for (size_t length : {kFilePathMaxLength + 1, size_t(2000)})
    {
        ClearLog();
        std::string longPath(length, 'q');
        // A refusal returns the folder that stays in force, which is also what a successful call
        // returns as the previous one. The log message is what tells the two apart.
        EXPECT_EQ(TheFileSystem().SetCurrentDirectory(longPath.c_str()), fits.c_str());
        EXPECT_EQ(TheFileSystem().GetCurrentDirectory(), fits.c_str());
        EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"SetCurrentDirectory refused: the path is " + std::to_string(length) +
                                                             " characters long and the limit is 1039."});
    }
    ClearCurrentDirectory();
    EXPECT_EQ(TheFileSystem().GetCurrentDirectory(), "");
}

TEST_F(FileSystemRouting, EntryPathsAreConvertedAndNeverCut)
{
    std::string fits = "/" + std::string(kFilePathMaxLength - 1, 'a');
    FileEntryData whole(fits.c_str());
    EXPECT_EQ(std::string(whole.GetPath()), fits);
    EXPECT_TRUE(whole.PathFits());
    EXPECT_EQ(whole.GetLastError(), kFileSystemErrorNone);

    // Cut, the text would name another file: the entry keeps no path, only
    // the length and the reason, and stays bound to the handler of its path.
    std::string longPath = "/" + std::string(1499, 'a');
    // The path has 1500 characters, the slash and 1499 letters, against a limit of 1039.
    FileEntryData entry(longPath.c_str());
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_FALSE(entry.PathFits());
    EXPECT_EQ(entry.GetPathLength(), 1500u);
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorPathTooLong);
    EXPECT_EQ(entry.GetHandler(), LocalHandler());
    // Copying and assigning must carry the mark along. Otherwise a copy would look like an
    // ordinary entry with an empty path and the reason would be lost.
    FileEntryData copied(entry);
    FileEntryData assigned(whole);
    assigned = entry;
    for (const FileEntryData* marked : {&copied, &assigned})
    {
        EXPECT_STREQ(marked->GetPath(), "");
        EXPECT_EQ(marked->GetPathLength(), 1500u);
        EXPECT_EQ(marked->GetLastError(), kFileSystemErrorPathTooLong);
    }
    // A path that fits clears both the mark and the error, so the entry can be used again.
    entry.SetPath(fits.c_str());
    EXPECT_TRUE(entry.PathFits());
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorNone);
    EXPECT_TRUE(LoggedMessages().empty()); // refusals are logged by operations

    FakeFileSystem fake("fake:");
    TheFileSystem().Mount(&fake);
    fake.m_HandledQueries.clear();
    FileEntryData mixed("fake:\\dir\\file");
    EXPECT_STREQ(mixed.GetPath(), "fake:/dir/file");
    ASSERT_FALSE(fake.m_HandledQueries.empty());
    // The handler is chosen before the backslashes are turned, so a handler has to recognise its
    // paths in the form the caller wrote them.
    EXPECT_EQ(fake.m_HandledQueries.back(), "fake:\\dir\\file"); // routed on the caller's text
    EXPECT_EQ(mixed.GetHandler(), &fake);
    EXPECT_EQ(mixed.GetAccessHandler(), &fake);

    // A copy keeps path and handlers, drops open file and error, and is bound again.
    mixed.SetLastError(kFileSystemErrorFailed);
    // Stands in for an open file: the pointer just has to be non-null, so that the copy can be
    // seen to drop it.
    mixed.m_OpenFile = &fake;
    int binds = fake.m_InitCalls;
    FileEntryData copy(mixed);
    EXPECT_STREQ(copy.GetPath(), "fake:/dir/file");
    EXPECT_EQ(copy.GetHandler(), &fake);
    EXPECT_EQ(copy.m_OpenFile, nullptr);
    EXPECT_EQ(copy.GetLastError(), kFileSystemErrorNone);
    // The copy is announced to the handler by one init call of its own, not merely given the
    // pointer.
    EXPECT_EQ(fake.m_InitCalls, binds + 1);
    // Nothing was really opened, so the pointer is taken out again before the entry goes away.
    mixed.m_OpenFile = nullptr;
    TheFileSystem().Unmount(&fake);

    // Without a handler every query answers false or 0.
    FileEntryData empty;
    EXPECT_FALSE(empty.Exists());
    EXPECT_FALSE(empty.IsDirectory());
    EXPECT_FALSE(empty.Delete(true));
    EXPECT_EQ(empty.GetFileLength(), 0u);
}

TEST_F(FileSystemRouting, EntryMoveAcrossHandlersIsRefused)
{
    TheFileSystem().MountMemoryFileSystem();
    WriteFile(PathOf("f"), "disk");
    ASSERT_TRUE(WriteBytesToFile("mem", 3, "mem:/f"));
    FileEntryData disk(PathOf("f").c_str());
    FileEntryData memory("mem:/f");
    // Plain Move has no copy to fall back on. Between handlers it reports the error and leaves
    // both files as they were, whereas MoveWithBackup would copy.
    EXPECT_FALSE(disk.Move(memory));
    EXPECT_EQ(disk.GetLastError(), kFileSystemErrorNotSameDevice);
    EXPECT_EQ(ReadFile(PathOf("f")), "disk");
    VelkaStr text;
    EXPECT_TRUE(ReadStringFromFile(&text, "mem:/f"));
    EXPECT_EQ(text, "mem");
}

TEST_F(FileSystemRouting, MemoryHandlerUnmountsWhenEmptied)
{
    MemoryFileSystem* memory = TheFileSystem().MountMemoryFileSystem();
    ASSERT_TRUE(WriteBytesToFile("a", 1, "mem:/a"));
    ASSERT_TRUE(WriteBytesToFile("b", 1, "mem:/b"));
    // The delete empties only part of the memory file system, so the handler has to stay mounted
    // for the other file.
    EXPECT_TRUE(DeletePath("mem:/a"));
    EXPECT_TRUE(TheFileSystem().IsMounted(memory)); // b is left
    FileEntryData b("mem:/b");
    EXPECT_TRUE(b.Delete(false));
    // Deleting the last file unmounts the handler as a side effect. Code that goes on using
    // "mem:/" paths has to mount it again, or they are looked up on disk.
    EXPECT_FALSE(TheFileSystem().IsMounted(memory));
    EXPECT_EQ(TheFileSystem().FindHandler("mem:/b"), TheFileSystem().GetLocalFileSystem());

    // Also after a failed delete, once nothing but the root is left.
    TheFileSystem().MountMemoryFileSystem();
    // Nothing was written after the new mount, so the delete finds no file, and the check for an
    // empty file system still runs.
    EXPECT_FALSE(TheFileSystem().DeleteFileOrDirectory("mem:/missing", false));
    EXPECT_FALSE(TheFileSystem().IsMounted(memory));
}

TEST_F(FileSystemRouting, CreateDirectoryRecursive)
{
    std::string deep = PathOf("a/b/c");
    EXPECT_TRUE(TheFileSystem().CreateDirectoryRecursive(deep.c_str()));
    EXPECT_TRUE(IsDirectoryCreated(deep.c_str()));
    EXPECT_TRUE(TheFileSystem().CreateDirectoryRecursive(deep.c_str())); // exists

    // A relative path is completed with the current directory, and the slash at its end does not
    // add an empty level.
    TheFileSystem().SetCurrentDirectory(m_Dir.c_str());
    EXPECT_TRUE(TheFileSystem().CreateDirectoryRecursive("rel/x/"));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("rel/x").c_str()));

    WriteFile(PathOf("file"), "f");
    // A parent that is a plain file cannot hold a folder, so the call fails.
    EXPECT_FALSE(TheFileSystem().CreateDirectoryRecursive(PathOf("file/sub").c_str()));

    TheFileSystem().MountMemoryFileSystem();
    // The full path is tried first, and the memory file system accepts it although its parent has
    // no entry of its own.
    EXPECT_TRUE(TheFileSystem().CreateDirectoryRecursive("mem:/m/n"));
    EXPECT_TRUE(IsDirectoryCreated("mem:/m/n"));
    // The whole path exists already, so the levels are made one by one and
    // stay in the memory file system.
    EXPECT_FALSE(IsDirectoryCreated("mem:/m"));
    EXPECT_TRUE(TheFileSystem().CreateDirectoryRecursive("mem:/m/n"));
    EXPECT_TRUE(IsDirectoryCreated("mem:/m"));
    // Walking the levels must not lose the "mem:" root; a level sent to the local file system
    // would leave a folder with that name on disk.
    EXPECT_FALSE(PathExists("/mem:"));
}

TEST_F(FileSystemRouting, PathLevelFunctions)
{
    WriteFile(PathOf("file"), "content");
    WriteFile(PathOf("empty"), "");
    mkdir(PathOf("dir").c_str(), 0777);
    struct
    {
        std::string path;
        bool file;
        bool directory;
        bool any;
    } cases[] = {
        {PathOf("file"), true, false, true},
        {PathOf("dir"), false, true, true},
        {PathOf("missing"), false, false, false},
    };
    for (const auto& c : cases)
    {
        // A file and a folder are told apart by the first two queries, while the third accepts
        // both.
        EXPECT_EQ(IsFileCreated(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(IsDirectoryCreated(c.path.c_str()), c.directory) << c.path;
        EXPECT_EQ(IsFileOrDirectoryCreated(c.path.c_str()), c.any) << c.path;
    }
    EXPECT_EQ(GetFileLength(PathOf("file").c_str()), 7u);

    // The starting text shows that a failed read leaves the string alone, while reading an empty
    // file succeeds and clears it.
    VelkaStr text("untouched");
    EXPECT_FALSE(ReadStringFromFile(&text, PathOf("missing").c_str()));
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(ReadStringFromFile(&text, PathOf("empty").c_str()));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(ReadStringFromFile(&text, PathOf("file").c_str()));
    EXPECT_EQ(text, "content");

    char range[4] = {};
    // Starts at offset 2 and reads 3 bytes: "content" without "co" begins with "nte".
    EXPECT_TRUE(ReadFileRange(PathOf("file").c_str(), range, 2, 3));
    EXPECT_EQ(std::string(range, 3), "nte");
    EXPECT_FALSE(ReadFileRange(PathOf("missing").c_str(), range, 0, 1));
    // Writing replaces the whole content: of the 7 bytes there before, nothing may remain after
    // the 3 new ones.
    EXPECT_TRUE(WriteBytesToFile("xyz", 3, PathOf("file").c_str()));
    EXPECT_EQ(ReadFile(PathOf("file")), "xyz");
    // The missing parent folder is not created, so the write fails.
    EXPECT_FALSE(WriteBytesToFile("x", 1, PathOf("nodir/file").c_str()));

    FilePathSet contents;
    // The set receives full paths, not bare names, and lists the folder as well as the two files.
    EXPECT_TRUE(GetFolderContentsAtPath(m_Dir.c_str(), contents));
    EXPECT_EQ(contents,
              (FilePathSet{VelkaStr(PathOf("dir").c_str()), VelkaStr(PathOf("empty").c_str()), VelkaStr(PathOf("file").c_str())}));
    FileEntryInfoArray records;
    EXPECT_FALSE(EnumerateDirectory(PathOf("missing").c_str(), records, false, 0));

    EXPECT_TRUE(IsFileLocked(PathOf("file").c_str()) == false);
    EXPECT_TRUE(DeletePath(PathOf("dir").c_str()));
    EXPECT_FALSE(PathExists(PathOf("dir")));

    // A backslash separates only when the path has no slash. In "a/b\c" the slash wins and the
    // rest, "b\c", is kept whole.
    struct
    {
        const char* path;
        const char* last;
    } lasts[] = {{"a/b", "b"}, {"a\\b", "b"}, {"ab", "ab"}, {"a/b\\c", "b\\c"}};
    for (const auto& c : lasts)
        EXPECT_STREQ(FindLastPathComponent(c.path), c.last);
}

TEST_F(FileSystemRouting, CreateDirectorySafeReportsOnConsole)
{
    WriteFile(PathOf("file"), "f");
    EXPECT_TRUE(CreateDirectorySafe(PathOf("made").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("made").c_str()));
    // A folder that is already there counts as success, so the call can be repeated.
    EXPECT_TRUE(CreateDirectorySafe(PathOf("made").c_str()));
    EXPECT_FALSE(CreateDirectorySafe(PathOf("file").c_str())); // exists, not a directory

    // Capturing starts after the failure above, so the expected text covers just the next call.
    ConsoleCapture out;
    // Parents are not created here, unlike in CreateDirectoryRecursive, hence the error about the
    // missing folder.
    EXPECT_FALSE(CreateDirectorySafe(PathOf("no/such").c_str()));
    EXPECT_EQ(out.Finish(), "CreateDirectory '" + PathOf("no/such") + "' failed: No such file or directory\n");
    EXPECT_TRUE(LoggedMessages().empty()); // the console only, not the log
}

TEST_F(FileSystemRouting, ApplicationPathsAndErrorText)
{
    std::string app = TheFileSystem().GetApplicationPath().c_str();
    // The part after the last slash is the name of the running test program; the folder is the
    // same path without it.
    EXPECT_EQ(app.substr(app.rfind('/') + 1), "VelkaFilesTests");
    EXPECT_EQ(std::string(TheFileSystem().GetApplicationFolder().c_str()), app.substr(0, app.rfind('/')));
    FileEntryData missing(PathOf("missing").c_str());
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(missing, kFileOpenRead, 0));
    // Read directly after the failed open, since the text describes the latest error.
    EXPECT_EQ(TheFileSystem().GetLastErrorText(), "No such file or directory");
}

class FileWrapper : public FilesTest
{
};

TEST_F(FileWrapper, FileTracksPositionAndRetriesOnlyWhenAsked)
{
    File file;
    EXPECT_FALSE(file.IsValid());
    ASSERT_TRUE(file.Open(PathOf("f").c_str(), kFileOpenReadWrite));
    EXPECT_TRUE(file.IsValid());
    EXPECT_TRUE(file.Write("hello", 5));
    EXPECT_EQ(file.GetPosition(), 5u);
    // Positions 5 to 9 are skipped. The position follows the explicit offset, 10 + 1 = 11, instead
    // of adding to the old 5.
    EXPECT_TRUE(file.WriteAt(10, "!", 1));
    EXPECT_EQ(file.GetPosition(), 11u);
    char buffer[8] = {};
    // ReadAt moves the position as well: 3 bytes from offset 1 end at 4, and the plain Read below
    // goes on from there.
    EXPECT_EQ(file.ReadAt(1, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "ell");
    EXPECT_EQ(file.GetPosition(), 4u);
    // 8 bytes are asked for but just 11 - 4 = 7 are left, so the count is short without being an
    // error.
    EXPECT_EQ(file.Read(buffer, 8), 7u);
    EXPECT_EQ(file.GetPosition(), 11u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(file.Read(buffer, 1), 0u);

    // Retries pause 0.2 s between attempts; recorded here, not slept.
    RetrySleepRecorder sleeps;
    FakeFileSystem fake("fake:");
    fake.m_FailOpen = true;
    TheFileSystem().Mount(&fake);
    struct
    {
        uint32_t flags;
        int attempts;
    } cases[] = {{kFileOpenFlagNone, 1}, {1, 1}, {kFileOpenFlagRetry, File::kOpenAttempts}};
    for (const auto& c : cases)
    {
        // The fake and the recorder live across the cases, so their counts start again for each
        // one.
        fake.m_OpenCalls = 0;
        sleeps.Pauses().clear();
        File refused;
        EXPECT_FALSE(refused.Open("fake:/x", kFileOpenWrite, c.flags));
        EXPECT_EQ(fake.m_OpenCalls, c.attempts) << c.flags;
        // Pauses lie between attempts and none follows the last: one attempt gives an empty list,
        // five give four pauses.
        EXPECT_EQ(sleeps.Pauses(), std::vector<double>(c.attempts - 1, 0.2)) << c.flags;
        EXPECT_FALSE(refused.IsValid());
    }
    EXPECT_TRUE(LoggedMessages().empty());

    // A writer elsewhere keeps a File with retries out for all five attempts.
    FileEntryData holder(PathOf("f").c_str());
    FileAccessor writer;
    // An open writer shuts out other openers, so the retries below have a real conflict to run
    // into.
    ASSERT_TRUE(writer.Open(holder, kFileOpenWrite, 0));
    File blocked;
    sleeps.Pauses().clear();
    EXPECT_FALSE(blocked.Open(PathOf("f").c_str(), kFileOpenRead, kFileOpenFlagRetry));
    EXPECT_EQ(sleeps.Pauses().size(), size_t(File::kOpenAttempts - 1));
    EXPECT_FALSE(blocked.IsValid());
    writer.Close();
    // The same File object works after a refused open, once the writer has closed.
    EXPECT_TRUE(blocked.Open(PathOf("f").c_str(), kFileOpenRead, kFileOpenFlagRetry));
    TheFileSystem().Unmount(&fake);
}

TEST_F(FileWrapper, FileCloseFailureIsLogged)
{
    FakeFileSystem fake("fake:");
    fake.m_Files["fake:/x"] = "data";
    TheFileSystem().Mount(&fake);
    {
        File file;
        ASSERT_TRUE(file.Open("fake:/x", kFileOpenRead));
        // Set after the open, so that just the close is refused.
        fake.m_FailClose = true;
        EXPECT_FALSE(file.Close());
        // A failed close still gives the file up, so a caller cannot try it a second time.
        EXPECT_FALSE(file.IsValid());
    }
    // The File was destroyed at the end of the block above; a single message shows that its
    // destructor did not close and log again.
    ASSERT_EQ(LoggedMessages().size(), 1u);
    EXPECT_EQ(LoggedMessages()[0], "Closing file fake:/x");
    TheFileSystem().Unmount(&fake);
}

TEST_F(FileWrapper, StreamEntriesServeOneOpenAndStaySafe)
{
    char* buffer = static_cast<char*>(VELKA_MALLOC(kMemFile, 5));
    memcpy(buffer, "bytes", 5);
    FileEntryData entry;
    // Ties the entry to a stream over the buffer. There is no path, so only the access handler is
    // set and no lookup takes part.
    CreateMemoryFileEntry(entry, kMemFile, kFileOpenReadWrite, buffer, 5, true);
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_NE(entry.GetAccessHandler(), nullptr);
    EXPECT_EQ(entry.GetPath()[0], 0);
    {
        FileAccessor accessor;
        // Any mode opens: the stream decides what writing means.
        ASSERT_TRUE(accessor.Open(entry, kFileOpenWrite, 0));
        FileAccessor second;
        EXPECT_FALSE(second.Open(entry, kFileOpenRead, 0)); // one open at a time
        EXPECT_EQ(accessor.Size(), 5u);
        char out[8] = {};
        uint64_t count = 0;
        // Three bytes from offset 1 of "bytes" are "yte"; count tells how much of the buffer is
        // valid.
        EXPECT_TRUE(accessor.ReadAt(1, 3, out, &count));
        EXPECT_EQ(std::string(out, count), "yte");
        // Writing at the end makes the stream grow, from 5 bytes to 7.
        EXPECT_TRUE(accessor.WriteAt(5, 2, "!!", &count));
        EXPECT_EQ(accessor.Size(), 7u);
        EXPECT_TRUE(accessor.Close());
        // Closing ends the stream and drops the handler from the accessor's own entry, not from
        // the entry it was opened with.
        EXPECT_EQ(accessor.GetEntry().GetAccessHandler(), nullptr);
    }
    // The original entry still points at a live handler with no stream.
    EXPECT_EQ(entry.GetFileLength(), 0u);
    FileAccessor again;
    // An entry serves one open in its lifetime; with the stream used up, a second one is refused.
    EXPECT_FALSE(again.Open(entry, kFileOpenRead, 0));

    // Copies of an entry never opened share the handler; the last one frees it.
    FileEntryData unopened;
    CreateMemoryFileEntry(unopened, kMemFile, kFileOpenRead, nullptr, 0, true);
    {
        // The copy shares the handler and goes away first, so the original must still hold a valid
        // one afterwards.
        FileEntryData copy(unopened);
        EXPECT_EQ(copy.GetAccessHandler(), unopened.GetAccessHandler());
    }
    unopened.SetPath(PathOf("x").c_str()); // gives its reference back
    // With a real path the entry is routed like an ordinary one and ends up at the local file
    // system.
    EXPECT_EQ(unopened.GetHandler(), TheFileSystem().GetLocalFileSystem());
}
}
} // namespace filestest
