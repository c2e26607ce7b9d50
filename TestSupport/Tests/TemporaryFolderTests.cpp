#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

TEST(TemporaryFolder, GoesWithEverythingInItEvenReadOnlyEntries)
{
    std::string path;
    {
        TemporaryFolder folder("velka-folder-test");
        ASSERT_TRUE(folder.IsValid());
        path = folder.Path().string();
        fs::create_directories(folder.PathOf("a/b"));
        std::ofstream(folder.PathOf("a/b/file")) << "x";
        ASSERT_EQ(chmod(folder.PathOf("a").c_str(), 0500), 0);
    }
    EXPECT_FALSE(fs::exists(path));
}

// A forked child ends with _exit and runs no destructors: the folders it made
// itself, also one it never deletes, go as it ends; its parent's stay.
TEST(TemporaryFolder, AChildEndingWithoutDestructorsLeavesNoFolderOfItsOwnAndKeepsItsParents)
{
    TemporaryFolder parents("velka-folder-test");
    ASSERT_TRUE(parents.IsValid());
    const ChildProcessResult result = RunInChildProcess([&](int output) {
        auto* kept = new TemporaryFolder("velka-folder-test");
        std::ofstream(kept->PathOf("file")) << "x";
        WriteToDescriptor(output, kept->Path().string());
        return 0;
    });
    ASSERT_TRUE(result.Succeeded()) << result.output;
    ASSERT_FALSE(result.output.empty());
    EXPECT_FALSE(fs::exists(result.output)) << result.output;
    EXPECT_TRUE(fs::is_directory(parents.Path()));
}

// The same from the removal alone: only this process's folders go.
TEST(TemporaryFolder, RemovalTakesOnlyTheFoldersOfThisProcess)
{
    TemporaryFolder parents("velka-folder-test");
    ASSERT_TRUE(parents.IsValid());
    const ChildProcessResult result = RunInChildProcess([&](int output) {
        TemporaryFolder own("velka-folder-test");
        RemoveTemporaryFoldersOfThisProcess();
        WriteToDescriptor(output, fs::exists(own.Path()) ? "own kept" : (fs::exists(parents.Path()) ? "ok" : "parent's gone"));
        return 0;
    });
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_EQ(result.output, "ok");
    EXPECT_TRUE(fs::is_directory(parents.Path()));
}
} // namespace
