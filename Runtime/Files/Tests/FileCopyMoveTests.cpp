/*
 * Moves and copies files and folders between the local disk and a fake handler, and checks what is
 * left at the source, destination, backup and temporary names after success and after failures
 * forced at one step. MoveWithBackup uses a native rename where one is possible and otherwise
 * copies and then removes the source. The fixture sends local renames through a counting function
 * that can imitate a second device, while the fake handler refuses the write, delete or move that
 * a test names. The rename state is static, so SetUp resets it before each test.
 */
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Files/Tests/FilesTestSupport.h"

namespace filestest
{

namespace
{
int s_RenameCalls = 0;
// Empty means that no second device is imitated and renames go straight through.
std::string s_CrossDeviceMarker;

// A rename that counts its calls; paths that contain the marker stand for
// another device, so renames into them from elsewhere answer EXDEV.
int CountingRename(const char* from, const char* to)
{
    ++s_RenameCalls;
    auto onOther = [](const char* path) { return std::string(path).find(s_CrossDeviceMarker) != std::string::npos; };
    // With "/dest" as the marker, a rename from S to dest-dir is refused. One from dest-file to
    // dest-file.bak has the marker on both sides and one from S to S.tmp on neither, so both reach
    // the real rename.
    if (!s_CrossDeviceMarker.empty() && onOther(to) != onOther(from))
    {
        errno = EXDEV;
        return -1;
    }
    return ::rename(from, to);
}

class FileMoves : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Statics outlive a test: a count or marker left by the previous one would change the
        // results of this one.
        s_RenameCalls = 0;
        s_CrossDeviceMarker.clear();
        Local().SetRenameFunctionForTests(CountingRename);
        TheFileSystem().Mount(&m_Fake);
    }
    void TearDown() override
    {
        // The file system was given a pointer to a member of the fixture, so the handler must be
        // unmounted before the fixture is destroyed.
        TheFileSystem().Unmount(&m_Fake);
        FilesTest::TearDown();
    }
    FakeFileSystem m_Fake{"fake:"};
};

TEST_F(FileMoves, MoveWithinOneDiskIsNative)
{
    // A rename does not create parent folders, so both have to exist first.
    mkdir(PathOf("a").c_str(), 0777);
    mkdir(PathOf("b").c_str(), 0777);
    WriteFile(PathOf("a/f"), "data");
    FileEntryData source(PathOf("a/f").c_str());
    FileEntryData destination(PathOf("b/f").c_str());
    ASSERT_TRUE(source.MoveWithBackup(destination, kFileCopyKeepBackup));
    // Nothing stood at b/f, so even with the backup option there is no extra rename for a backup.
    EXPECT_EQ(s_RenameCalls, 1);
    EXPECT_EQ(ReadFile(PathOf("b/f")), "data");
    EXPECT_FALSE(PathExists(PathOf("a/f")));

    // A native move refused for another reason is not retried by copying.
    WriteFile(PathOf("a/g"), "g");
    FileEntryData g(PathOf("a/g").c_str());
    FileEntryData missingFolder(PathOf("nofolder/g").c_str());
    EXPECT_FALSE(g.MoveWithBackup(missingFolder, 0));
    EXPECT_EQ(g.GetLastError(), kFileSystemErrorNotFound);
    EXPECT_TRUE(PathExists(PathOf("a/g")));
    // Replaces the counting function for the rest of the test. EACCES, unlike EXDEV, must not lead
    // to a copy; such a copy could succeed here and would show up at b/g.
    Local().SetRenameFunctionForTests([](const char*, const char*) {
        errno = EACCES;
        return -1;
    });
    FileEntryData target(PathOf("b/g").c_str());
    EXPECT_FALSE(g.MoveWithBackup(target, 0));
    EXPECT_EQ(g.GetLastError(), kFileSystemErrorAccessDenied);
    EXPECT_FALSE(PathExists(PathOf("b/g")));
    EXPECT_TRUE(PathExists(PathOf("a/g")));
}

TEST_F(FileMoves, MoveFromDiskToMemoryCopiesInChunks)
{
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data += static_cast<char>(i * 7);
    WriteFile(PathOf("big"), data);
    FileEntryData source(PathOf("big").c_str());
    // The destination belongs to another handler, so no rename can do the move and the data has to
    // be copied.
    FileEntryData fake("fake:/big");
    ASSERT_TRUE(source.MoveWithBackup(fake, 0));
    EXPECT_EQ(m_Fake.m_Files["fake:/big"], data);
    // Three full chunks hold 196608 bytes, which leaves 3392 for the last write.
    EXPECT_EQ(m_Fake.m_WriteSizes, (std::vector<uint64_t>{65536, 65536, 65536, 200000 - 3 * 65536}));
    EXPECT_FALSE(PathExists(PathOf("big")));

    // A file of 0 bytes is created empty, also in the memory file system.
    TheFileSystem().MountMemoryFileSystem();
    WriteFile(PathOf("empty"), "");
    FileEntryData empty(PathOf("empty").c_str());
    FileEntryData memory("mem:/empty");
    ASSERT_TRUE(empty.MoveWithBackup(memory, kFileCopyKeepBackup));
    // There is no chunk to write for 0 bytes, so creating the file must not depend on a first
    // write.
    EXPECT_TRUE(IsFileCreated("mem:/empty"));
    EXPECT_EQ(GetFileLength("mem:/empty"), 0u);
    EXPECT_FALSE(PathExists(PathOf("empty")));
}

TEST_F(FileMoves, MoveOntoExistingFileKeepsBackupUntilDone)
{
    WriteFile(PathOf("src"), "new");
    m_Fake.m_Files["fake:/D"] = "old";
    FileEntryData source(PathOf("src").c_str());
    FileEntryData destination("fake:/D");
    ASSERT_TRUE(source.MoveWithBackup(destination, kFileCopyKeepBackup));
    EXPECT_EQ(m_Fake.m_Files["fake:/D"], "new");
    EXPECT_EQ(m_Fake.m_Files.count("fake:/D.bak"), 0u);
    // The one recorded flag change is on the backup name. It proves that a backup was made,
    // although the backup itself is gone by now.
    ASSERT_EQ(m_Fake.m_Flags.size(), 1u);
    EXPECT_EQ(m_Fake.m_Flags[0].first, "fake:/D.bak");
    EXPECT_EQ(m_Fake.m_Flags[0].second, (std::pair<uint32_t, uint32_t>{0x0B, 0x03}));
    EXPECT_TRUE(LoggedMessages().empty());

    // With option 1 as well no backup is made.
    WriteFile(PathOf("src"), "newer");
    m_Fake.m_Flags.clear();
    // The entries hold paths, so the same two serve a second move once src has been written again.
    ASSERT_TRUE(source.MoveWithBackup(destination, kFileCopyKeepBackup | kFileCopyDeleteDestination));
    EXPECT_EQ(m_Fake.m_Files["fake:/D"], "newer");
    // The first half recorded a flag change for its backup; none here means that the old file was
    // not set aside.
    EXPECT_TRUE(m_Fake.m_Flags.empty());
}

TEST_F(FileMoves, FailedCopyRestoresBackup)
{
    WriteFile(PathOf("src"), "new");
    m_Fake.m_Files["fake:/D"] = "old";
    // The write fails after the old file was moved aside to D.bak, so the rollback has to bring it
    // back under its own name.
    m_Fake.m_FailWrite = "fake:/D";
    FileEntryData source(PathOf("src").c_str());
    FileEntryData destination("fake:/D");
    EXPECT_FALSE(source.MoveWithBackup(destination, kFileCopyKeepBackup));
    EXPECT_EQ(m_Fake.m_Files["fake:/D"], "old");
    EXPECT_EQ(m_Fake.m_Files.count("fake:/D.bak"), 0u);
    // The source may be deleted only after a complete copy, so a failed one leaves it as it was.
    EXPECT_EQ(ReadFile(PathOf("src")), "new");
    EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(FileMoves, FailingCleanupStepsAreLogged)
{
    const std::string src = PathOf("src");
    // The three fail fields name the path whose write, delete or move the fake refuses, and "-"
    // lets that step pass. A null destination means that the old content is expected in D.bak
    // instead.
    struct Case
    {
        const char* failWrite;
        const char* failDelete;
        const char* failMove;
        bool result;
        const char* destination; // content left at fake:/D
        std::string log;
    };
    const Case cases[] = {
        // The backup cannot be deleted: the move still succeeded.
        {"-", "D.bak", "-", true, "new", "Unable to delete backup after file move operation from '" + src + "' to 'fake:/D'."},
        // The copy failed and its remains cannot be removed; the backup goes back.
        {"fake:/D", "fake:/D", "-", false, "old",
         "Unable to cleanup copied data after failed file move operation from '" + src + "' to 'fake:/D'."},
        // The copy failed and the backup cannot be moved back.
        {"fake:/D", "-", "D.bak", false, nullptr,
         "Error while rolling data back after failed file move operation from '" + src +
             "' to 'fake:/D'. Backup is located at 'fake:/D.bak'"},
    };
    for (const Case& c : cases)
    {
        ClearLog();
        WriteFile(src, "new");
        // The first and the last case leave D.bak behind, so the fake is emptied before each run.
        m_Fake.m_Files.clear();
        m_Fake.m_Files["fake:/D"] = "old";
        // All three are set for each case, so no failure carries over from the one before.
        m_Fake.m_FailWrite = c.failWrite;
        m_Fake.m_FailDelete = c.failDelete;
        m_Fake.m_FailMove = c.failMove;
        FileEntryData source(src.c_str());
        FileEntryData destination("fake:/D");
        EXPECT_EQ(source.MoveWithBackup(destination, kFileCopyKeepBackup), c.result) << c.log;
        ASSERT_EQ(LoggedMessages().size(), 1u) << c.log;
        EXPECT_EQ(LoggedMessages()[0], c.log);
        if (c.destination)
            EXPECT_EQ(m_Fake.m_Files["fake:/D"], c.destination) << c.log;
        else
            EXPECT_EQ(m_Fake.m_Files["fake:/D.bak"], "old") << c.log; // the data stays where the message says
        // The source is gone exactly when the move reports success.
        EXPECT_EQ(PathExists(src), !c.result) << c.log;
    }
}

TEST_F(FileMoves, FileSourceThatCannotBeDeletedUndoesTheCopy)
{
    m_Fake.m_Files["fake:/s"] = "data";
    // The copy to disk works and then deleting the source fails. Keeping both would leave the file
    // in two places, so the copy is removed and the move reports failure.
    m_Fake.m_FailDelete = "fake:/s";
    FileEntryData source("fake:/s");
    FileEntryData destination(PathOf("d").c_str());
    EXPECT_FALSE(source.MoveWithBackup(destination, 0));
    EXPECT_FALSE(PathExists(PathOf("d")));
    EXPECT_EQ(m_Fake.m_Files["fake:/s"], "data");
    EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(FileMoves, DirectoryMoveAcrossHandlers)
{
    m_Fake.m_Dirs.insert("fake:/S");
    m_Fake.m_Dirs.insert("fake:/S/sub");
    m_Fake.m_Files["fake:/S/a"] = "a";
    m_Fake.m_Files["fake:/S/sub/b"] = "b";
    FileEntryData source("fake:/S");
    FileEntryData destination(PathOf("T").c_str());
    // The tree is copied first, then S is renamed to S.tmp and the renamed tree is deleted. The
    // rename is the turning point: if it fails the copy is removed, and once it has succeeded the
    // copy stays.
    ASSERT_TRUE(source.MoveWithBackup(destination, kFileCopyKeepBackup));
    EXPECT_EQ(ReadFile(PathOf("T/a")), "a");
    EXPECT_EQ(ReadFile(PathOf("T/sub/b")), "b");
    EXPECT_TRUE(m_Fake.m_Files.empty());
    EXPECT_EQ(m_Fake.m_Dirs, (std::set<std::string>{"fake:"})); // no S, no S.tmp
    EXPECT_TRUE(LoggedMessages().empty());

    // Renaming the source out of the way fails: the copy is removed again.
    m_Fake.m_Dirs.insert("fake:/S");
    m_Fake.m_Files["fake:/S/a"] = "a";
    m_Fake.m_FailMove = "fake:/S";
    FileEntryData again(PathOf("U").c_str());
    EXPECT_FALSE(source.MoveWithBackup(again, 0));
    EXPECT_FALSE(PathExists(PathOf("U")));
    EXPECT_EQ(m_Fake.m_Files["fake:/S/a"], "a");
}

TEST_F(FileMoves, DirectoryMoveKeepsCompleteCopyWhenTemporaryStays)
{
    m_Fake.m_Dirs.insert("fake:/S");
    m_Fake.m_Files["fake:/S/a"] = "a";
    // S can be renamed but S.tmp cannot be deleted. By then nothing is left under the name S, so
    // the move counts as done and the leftover is logged. A file source that cannot be deleted is
    // handled the other way round, by undoing the copy.
    m_Fake.m_FailDelete = "S.tmp";
    FileEntryData source("fake:/S");
    FileEntryData destination(PathOf("T").c_str());
    EXPECT_TRUE(source.MoveWithBackup(destination, 0));
    EXPECT_EQ(ReadFile(PathOf("T/a")), "a"); // the complete copy is kept
    EXPECT_EQ(m_Fake.m_Files["fake:/S.tmp/a"], "a");
    ASSERT_EQ(LoggedMessages().size(), 1u);
    EXPECT_EQ(LoggedMessages()[0], "Unable to delete 'fake:/S.tmp' after file move operation from 'fake:/S' to '" + PathOf("T") + "'.");
}

TEST_F(FileMoves, CrossDeviceMovesFallBackToCopy)
{
    mkdir(PathOf("S").c_str(), 0777);
    mkdir(PathOf("S/sub").c_str(), 0777);
    WriteFile(PathOf("S/sub/f"), "tree");
    WriteFile(PathOf("file"), "single");
    s_CrossDeviceMarker = "/dest";
    FileEntryData dir(PathOf("S").c_str());
    FileEntryData dirTarget(PathOf("dest-dir").c_str());
    ASSERT_TRUE(dir.MoveWithBackup(dirTarget, kFileCopyKeepBackup));
    EXPECT_EQ(ReadFile(PathOf("dest-dir/sub/f")), "tree");
    EXPECT_FALSE(PathExists(PathOf("S")));
    EXPECT_FALSE(PathExists(PathOf("S.tmp")));

    // An existing destination brings the backup in as well: its rename stays on the imitated
    // device, while moving the new file there needs the copy.
    WriteFile(PathOf("dest-file"), "old");
    FileEntryData file(PathOf("file").c_str());
    FileEntryData fileTarget(PathOf("dest-file").c_str());
    ASSERT_TRUE(file.MoveWithBackup(fileTarget, kFileCopyKeepBackup));
    EXPECT_EQ(ReadFile(PathOf("dest-file")), "single");
    EXPECT_FALSE(PathExists(PathOf("dest-file.bak")));
    EXPECT_FALSE(PathExists(PathOf("file")));

    // A real second device when there is one.
    Local().SetRenameFunctionForTests(nullptr);
    std::unique_ptr<TemporaryFolder> other = MakeFolderOnOtherDevice(m_Dir);
    // The imitated moves above have been checked by now, so a machine with one device misses just
    // the last part.
    if (!other)
        GTEST_SKIP() << "no second device";
    WriteFile(PathOf("local"), "crosses");
    FileEntryData local(PathOf("local").c_str());
    FileEntryData far(other->PathOf("far").c_str());
    EXPECT_TRUE(local.MoveWithBackup(far, kFileCopyKeepBackup));
    EXPECT_EQ(ReadFile(other->PathOf("far")), "crosses");
    EXPECT_FALSE(PathExists(PathOf("local")));
}

TEST_F(FileMoves, CopyToOptions)
{
    WriteFile(PathOf("s"), "source");
    FileEntryData source(PathOf("s").c_str());
    FileEntryData destination(PathOf("d").c_str());
    // 4: an existing file source counts as copied.
    EXPECT_TRUE(source.CopyTo(destination, kFileCopySkipExistingSource));
    // A true result with this option does not mean that the destination exists.
    EXPECT_FALSE(PathExists(PathOf("d")));
    ASSERT_TRUE(source.CopyTo(destination, 0));
    EXPECT_EQ(ReadFile(PathOf("d")), "source");
    EXPECT_FALSE(source.CopyTo(destination, 0)); // the local copy never overwrites
    WriteFile(PathOf("s"), "changed");
    // The source text was changed first, so that a real overwrite can be told from a call that
    // merely returns true.
    EXPECT_TRUE(source.CopyTo(destination, kFileCopyDeleteDestination));
    EXPECT_EQ(ReadFile(PathOf("d")), "changed");

    FileEntryData none;
    // A default entry has no handler, so it is refused both as source and as destination.
    EXPECT_FALSE(none.CopyTo(destination, 0));
    EXPECT_FALSE(source.CopyTo(none, 0));
}
}
} // namespace filestest
