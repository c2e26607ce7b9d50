/*
 * Runs the path helpers that create, delete, probe and move entries, and then looks at the disk to
 * see what really happened, because a true or false answer alone would not show lost content.
 * Names come from PathOf, so the work stays inside the fixture's temporary folder. Several
 * refusals are followed by a check that the entries involved are unchanged. One test mounts the
 * memory file system as well, to show that the helpers reach their target through the current file
 * system.
 */
#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Files/Tests/FilesTestSupport.h"

namespace filestest
{

namespace
{
class FileUtilities : public FilesTest
{
protected:
    // Asks the disk through the standard library instead of the file system under test, so that a
    // wrong answer there cannot confirm itself. Links are followed: a link to a directory counts
    // as one.
    bool IsDir(const std::string& path) { return std::filesystem::is_directory(path); }
    bool IsFile(const std::string& path) { return std::filesystem::is_regular_file(path); }
};
}

TEST_F(FileUtilities, EnsureFileAndDirectoryExist)
{
    ASSERT_TRUE(EnsureFileExists(PathOf("new.txt").c_str()));
    EXPECT_EQ(ReadFile(PathOf("new.txt")), "");
    WriteFile(PathOf("kept.txt"), "content");
    EXPECT_TRUE(EnsureFileExists(PathOf("kept.txt").c_str()));
    EXPECT_EQ(ReadFile(PathOf("kept.txt")), "content");
    // Missing parents are not made on the way, so a file below an absent folder is a failure.
    EXPECT_FALSE(EnsureFileExists(PathOf("missing/child.txt").c_str()));

    ASSERT_TRUE(EnsureDirectoryExists(PathOf("dir").c_str()));
    EXPECT_TRUE(IsDir(PathOf("dir")));
    EXPECT_TRUE(EnsureDirectoryExists(PathOf("dir").c_str()));
    // The wrong kind of entry is refused and left as it is.
    EXPECT_FALSE(EnsureFileExists(PathOf("dir").c_str()));
    EXPECT_TRUE(IsDir(PathOf("dir")));
    EXPECT_FALSE(EnsureDirectoryExists(PathOf("kept.txt").c_str()));
    EXPECT_TRUE(IsFile(PathOf("kept.txt")));
    EXPECT_EQ(ReadFile(PathOf("kept.txt")), "content");

    // Paths go through the file system's routing, not straight to the disk.
    TheFileSystem().MountMemoryFileSystem();
    EXPECT_TRUE(EnsureDirectoryExists("mem:/Folder"));
    EXPECT_TRUE(EnsureFileExists("mem:/Folder/File"));
    EXPECT_FALSE(EnsureDirectoryExists("mem:/Folder/File"));
    // PathExists asks the disk with lstat. A helper that took "mem:/Folder" for a relative disk
    // path would have needed a folder named "mem:" in the working directory.
    EXPECT_FALSE(PathExists("mem:"));
}

TEST_F(FileUtilities, DeleteOnlyWhatExists)
{
    EXPECT_FALSE(DeleteFileOrDirectory(PathOf("nothing").c_str(), true));
    WriteFile(PathOf("file"), "x");
    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("file").c_str(), false));
    EXPECT_FALSE(PathExists(PathOf("file")));

    ASSERT_TRUE(EnsureDirectoryExists(PathOf("tree").c_str()));
    WriteFile(PathOf("tree/leaf"), "x");
    EXPECT_FALSE(DeleteFileOrDirectory(PathOf("tree").c_str(), false));
    // The leaf is checked because a refused delete must not have begun to remove the contents.
    EXPECT_TRUE(PathExists(PathOf("tree/leaf")));
    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("tree").c_str(), true));
    EXPECT_FALSE(PathExists(PathOf("tree")));

    // Links go themselves, dangling or not; what they name stays.
    namespace fs = std::filesystem;
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("target").c_str()));
    WriteFile(PathOf("target/leaf"), "keep");
    fs::create_directory_symlink(PathOf("target"), PathOf("folder-link"));
    fs::create_symlink(PathOf("gone"), PathOf("dangling"));
    for (const char* link : {"folder-link", "dangling"})
    {
        EXPECT_TRUE(DeleteFileOrDirectory(PathOf(link).c_str(), true)) << link;
        // symlink_status looks at the link itself. A plain exists would follow "dangling" to its
        // absent target and answer false even if the link were still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf(link)))) << link;
    }
    EXPECT_EQ(ReadFile(PathOf("target/leaf")), "keep");
}

TEST_F(FileUtilities, ParentDirectoryExists)
{
    WriteFile(PathOf("file"), "x");
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("dir").c_str()));
    struct Case
    {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {"bare-name", true}, // no parent part at all
        {PathOf("anything"), true},
        {PathOf("dir/child"), true},
        {PathOf("dir\\child"), true}, // either separator
        {PathOf("dir/child/"), true}, // a trailing separator is ignored
        {PathOf("missing/child"), false},
        {PathOf("file/child"), false}, // the parent is a file
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentDirectoryExists(c.path.c_str()), c.exists) << c.path;
}

TEST_F(FileUtilities, MoveReplaceFileOrDirectory)
{
    WriteFile(PathOf("from"), "new");
    WriteFile(PathOf("to"), "old");
    ASSERT_TRUE(MoveReplaceFileOrDirectory(PathOf("from").c_str(), PathOf("to").c_str()));
    EXPECT_EQ(ReadFile(PathOf("to")), "new");
    EXPECT_FALSE(PathExists(PathOf("from")));
    // The old "to" must not survive under a second name once the replacement has succeeded.
    EXPECT_FALSE(PathExists(PathOf("to.bak")));

    // Refusals leave both sides untouched.
    WriteFile(PathOf("source"), "data");
    EXPECT_FALSE(MoveReplaceFileOrDirectory(PathOf("source").c_str(), PathOf("no-parent/target").c_str()));
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("existing-dir").c_str()));
    EXPECT_FALSE(MoveReplaceFileOrDirectory(PathOf("source").c_str(), PathOf("existing-dir").c_str()));
    // Both refused moves used "source", so this one check covers the missing parent as well as the
    // occupied directory name.
    EXPECT_EQ(ReadFile(PathOf("source")), "data");
    EXPECT_TRUE(IsDir(PathOf("existing-dir")));

    // A directory moves to a free name with its contents.
    ASSERT_TRUE(EnsureDirectoryExists(PathOf("folder").c_str()));
    WriteFile(PathOf("folder/inner"), "inside");
    ASSERT_TRUE(MoveReplaceFileOrDirectory(PathOf("folder").c_str(), PathOf("renamed").c_str()));
    EXPECT_EQ(ReadFile(PathOf("renamed/inner")), "inside");
    EXPECT_FALSE(PathExists(PathOf("folder")));
}
} // namespace filestest
