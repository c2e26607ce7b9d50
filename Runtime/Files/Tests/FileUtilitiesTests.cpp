#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace filestest;

namespace
{
class FileUtilities : public FilesTest
{
protected:
    bool IsDir(const std::string& path) { return std::filesystem::is_directory(path); }
    bool IsFile(const std::string& path) { return std::filesystem::is_regular_file(path); }
};
}

TEST_F(FileUtilities, EnsureFileAndDirectoryExist)
{
    ASSERT_TRUE(EnsureFileExists(P("new.txt").c_str()));
    EXPECT_EQ(ReadFile(P("new.txt")), "");
    WriteFile(P("kept.txt"), "content");
    EXPECT_TRUE(EnsureFileExists(P("kept.txt").c_str()));
    EXPECT_EQ(ReadFile(P("kept.txt")), "content");
    EXPECT_FALSE(EnsureFileExists(P("missing/child.txt").c_str()));

    ASSERT_TRUE(EnsureDirectoryExists(P("dir").c_str()));
    EXPECT_TRUE(IsDir(P("dir")));
    EXPECT_TRUE(EnsureDirectoryExists(P("dir").c_str()));
    // The wrong kind of entry is refused and left as it is.
    EXPECT_FALSE(EnsureFileExists(P("dir").c_str()));
    EXPECT_TRUE(IsDir(P("dir")));
    EXPECT_FALSE(EnsureDirectoryExists(P("kept.txt").c_str()));
    EXPECT_TRUE(IsFile(P("kept.txt")));
    EXPECT_EQ(ReadFile(P("kept.txt")), "content");

    // Paths go through the file system's routing, not straight to the disk.
    FS().MountMemoryFileSystem();
    EXPECT_TRUE(EnsureDirectoryExists("mem:/Folder"));
    EXPECT_TRUE(EnsureFileExists("mem:/Folder/File"));
    EXPECT_FALSE(EnsureDirectoryExists("mem:/Folder/File"));
    EXPECT_FALSE(PathExists("mem:"));
}

TEST_F(FileUtilities, DeleteOnlyWhatExists)
{
    EXPECT_FALSE(DeleteFileOrDirectory(P("nothing").c_str(), true));
    WriteFile(P("file"), "x");
    EXPECT_TRUE(DeleteFileOrDirectory(P("file").c_str(), false));
    EXPECT_FALSE(PathExists(P("file")));

    ASSERT_TRUE(EnsureDirectoryExists(P("tree").c_str()));
    WriteFile(P("tree/leaf"), "x");
    EXPECT_FALSE(DeleteFileOrDirectory(P("tree").c_str(), false));
    EXPECT_TRUE(PathExists(P("tree/leaf")));
    EXPECT_TRUE(DeleteFileOrDirectory(P("tree").c_str(), true));
    EXPECT_FALSE(PathExists(P("tree")));
}

TEST_F(FileUtilities, ParentDirectoryExists)
{
    WriteFile(P("file"), "x");
    ASSERT_TRUE(EnsureDirectoryExists(P("dir").c_str()));
    struct Case { std::string path; bool exists; };
    const Case cases[] = {
        { "bare-name", true },          // no parent part at all
        { P("anything"), true },
        { P("dir/child"), true },
        { P("dir\\child"), true },       // either separator
        { P("dir/child/"), true },       // a trailing separator is ignored
        { P("missing/child"), false },
        { P("file/child"), false },      // the parent is a file
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentDirectoryExists(c.path.c_str()), c.exists) << c.path;
}

TEST_F(FileUtilities, MoveReplaceFileOrDirectory)
{
    WriteFile(P("from"), "new");
    WriteFile(P("to"), "old");
    ASSERT_TRUE(MoveReplaceFileOrDirectory(P("from").c_str(), P("to").c_str()));
    EXPECT_EQ(ReadFile(P("to")), "new");
    EXPECT_FALSE(PathExists(P("from")));
    EXPECT_FALSE(PathExists(P("to.bak")));

    // Refusals leave both sides untouched.
    WriteFile(P("source"), "data");
    EXPECT_FALSE(MoveReplaceFileOrDirectory(P("source").c_str(), P("no-parent/target").c_str()));
    ASSERT_TRUE(EnsureDirectoryExists(P("existing-dir").c_str()));
    EXPECT_FALSE(MoveReplaceFileOrDirectory(P("source").c_str(), P("existing-dir").c_str()));
    EXPECT_EQ(ReadFile(P("source")), "data");
    EXPECT_TRUE(IsDir(P("existing-dir")));

    // A directory moves to a free name with its contents.
    ASSERT_TRUE(EnsureDirectoryExists(P("folder").c_str()));
    WriteFile(P("folder/inner"), "inside");
    ASSERT_TRUE(MoveReplaceFileOrDirectory(P("folder").c_str(), P("renamed").c_str()));
    EXPECT_EQ(ReadFile(P("renamed/inner")), "inside");
    EXPECT_FALSE(PathExists(P("folder")));
}
