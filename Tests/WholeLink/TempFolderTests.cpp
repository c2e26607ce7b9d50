// In a binary that holds every engine object: the system's temporary folder
// and the bundle cache's temporary folders are two functions, and the crash
// handler's report goes into the system's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"
#include "Platform/Windows/PlatformServices/PlatformFolders.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The empty check is needed because the search finds no wrong character in an empty text either.
bool IsLowerHex(const std::string& text) { return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos; }

TEST(WholeLinkTempFolders, CrashReportsGoToTheSystemsTemporaryFolderNotTheBundleCaches)
{
    TemporaryFolder folder("velka-whole-link");
    ASSERT_TRUE(folder.IsValid());
    const std::string system = folder.PathOf("system");
    const std::string cacheBase = folder.PathOf("cache");
    // A child: the platform's answer is kept for the life of the process.
    const ChildProcessResult result = RunInChildProcess([&](int output) {
        // Both roots are set before the first folder is asked for, and they differ, so each path
        // shows which root it was built from.
        setenv("TMPDIR", system.c_str(), 1);
        SetCacheRootOverride(cacheBase.c_str());
        velka::CrashHandler handler("reporter", "Whole Link", "1.0", nullptr);
        // The child hands back three paths in one text: system folder, crash folder, cache folder,
        // split at the bars below.
        WriteToDescriptor(output, std::string(GetTempFolder().c_str()) + "|" + handler.GetState().folderPath + "|" +
                                      BundleCache::GetTempFolder().c_str());
    });
    ASSERT_TRUE(result.Succeeded()) << result.output;
    const size_t first = result.output.find('|');
    const size_t second = result.output.find('|', first + 1);
    // Covers both searches: if the first finds nothing, first + 1 wraps to 0 and the second finds
    // nothing either.
    ASSERT_NE(second, std::string::npos) << result.output;
    const std::string temp = result.output.substr(0, first);
    const std::string crashFolder = result.output.substr(first + 1, second - first - 1);
    const std::string entryFolder = result.output.substr(second + 1);

    // TMPDIR was set without a trailing slash, so the function has to add it.
    EXPECT_EQ(temp, system + "/");
    const std::string crashPrefix = system + "/crash_";
    // Stops the test on a mismatch, since the substr below needs a text at least as long as the
    // prefix.
    ASSERT_EQ(crashFolder.compare(0, crashPrefix.size(), crashPrefix), 0) << crashFolder;
    // 33 is the 32 hex digits checked next plus one closing character, whose value is not checked.
    EXPECT_EQ(crashFolder.size(), crashPrefix.size() + 33) << crashFolder;
    EXPECT_TRUE(IsLowerHex(crashFolder.substr(crashPrefix.size(), 32))) << crashFolder;

    const std::string entryPrefix = cacheBase + "/BundleCache/Temp/";
    ASSERT_EQ(entryFolder.compare(0, entryPrefix.size(), entryPrefix), 0) << entryFolder;
    // Here nothing follows the 32 digits, so the whole remainder must be hex.
    EXPECT_EQ(entryFolder.size(), entryPrefix.size() + 32) << entryFolder;
    EXPECT_TRUE(IsLowerHex(entryFolder.substr(entryPrefix.size()))) << entryFolder;
}
} // namespace
