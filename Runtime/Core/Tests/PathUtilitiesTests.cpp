/*
 * Checks that the reported program path is absolute, resolved and names the running image, using
 * Linux's /proc/self/exe as the reference, and that the reported folder is its parent directory.
 */
#include "Runtime/Core/Utilities/PathUtilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

TEST(UtilitiesApplicationPath, IsTheCanonicalPathOfThisExecutable)
{
    VelkaStr path = GetApplicationPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(path.c_str(), resolved), nullptr);
    EXPECT_EQ(path, resolved); // already canonical

    // The same file as this process's own image.
    struct stat self, found;
    ASSERT_EQ(stat("/proc/self/exe", &self), 0);
    ASSERT_EQ(stat(path.c_str(), &found), 0);
    // An inode number identifies a file only within one device, so both must match.
    EXPECT_EQ(self.st_ino, found.st_ino);
    EXPECT_EQ(self.st_dev, found.st_dev);

    VelkaStr folder = GetApplicationFolder();
    EXPECT_EQ(folder + "/" + path.substr(path.rfind('/') + 1), path);
    struct stat dir;
    ASSERT_EQ(stat(folder.c_str(), &dir), 0);
    EXPECT_TRUE(S_ISDIR(dir.st_mode));
}
