/*
 * Runs the path string helpers over tables of inputs and compares their answers with the expected
 * text, mostly by turning the result into a std::string first. The tests share no state, so they
 * can run in any order and a new case is usually just a new row. Many rows pin down edge cases
 * such as empty input, repeated slashes and backslashes, so a change in one of them is a change in
 * behaviour for callers.
 */
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Tests/StringTestsSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Runs both joining functions on the same pair, because they differ in which character they accept
// as a separator at the joint.
TEST(PathNameUtility, AppendPathName)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* slash;
        const char* backslash;
    };
    // At most one separator of the function's own kind is dropped on either side of the joint,
    // then one is added: "a//" and "//b" become "a/" and "/b" and join as "a///b". The other kind
    // counts as an ordinary character, so the backslash form turns "a/" and "/b" into "a/\/b".
    // When one side is empty, the other comes back without a separator.
    const Case cases[] = {
        {"a/", "/b", "a/b", "a/\\/b"},
        {"a", "b", "a/b", "a\\b"},
        {"", "b", "b", "b"},
        {"a", "", "a", "a"},
        {"a/", "b", "a/b", "a/\\b"},
        {"a", "/b", "a/b", "a\\/b"},
        {"a\\", "\\b", "a\\/\\b", "a\\b"},
        {"a//", "//b", "a///b", "a//\\//b"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(stringtest::AsStdString(AppendPathName(c.a, c.b)), c.slash) << c.a << " + " << c.b;
        EXPECT_EQ(stringtest::AsStdString(AppendPathNameWithBackslash(c.a, c.b)), c.backslash) << c.a << " + " << c.b;
    }
    // The dot is supplied by the function, and an empty extension adds none.
    EXPECT_EQ(stringtest::AsStdString(AppendPathNameExtension("file", "txt")), "file.txt");
    EXPECT_EQ(stringtest::AsStdString(AppendPathNameExtension("file", "")), "file");
}

TEST(PathNameUtility, Extensions)
{
    struct Case
    {
        const char* path;
        const char* extension;
        const char* without;
    };
    // The last dot counts only inside the last component, so "dir.x/file" has no extension.
    // Deleting also removes a dot with nothing after it: "trailing." becomes "trailing". A name
    // such as ".hidden" is all extension and leaves an empty string.
    const Case cases[] = {
        {"dir.x/file", "", "dir.x/file"}, {"file.tar.gz", "gz", "file.tar"}, {"a/b.c", "c", "a/b"}, {"noext", "", "noext"},
        {"trailing.", "", "trailing"},    {".hidden", "hidden", ""},         {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(stringtest::AsStdString(GetPathNameExtension(c.path)), c.extension) << c.path;
        EXPECT_EQ(stringtest::AsStdString(DeletePathNameExtension(c.path)), c.without) << c.path;
    }
}

TEST(PathNameUtility, LastComponent)
{
    struct Case
    {
        const char* path;
        const char* last;
        const char* deleted;
        const char* deletedAnySlash;
    };
    // The first two results split at '/' alone, while the last column also splits at a backslash,
    // so "a\b/c\d" loses "c\d" in one and only "d" in the other. A leading slash survives as the
    // root ("/a" gives "/"), a double slash before the name goes with it ("a//b" gives "a"), and
    // "/" alone gives an empty string.
    const Case cases[] = {
        {"/a", "a", "/", "/"},
        {"a", "a", "", ""},
        {"a/b/", "", "a", "a"},
        {"a/b/c", "c", "a/b", "a/b"},
        {"a//b", "b", "a", "a"},
        {"//a", "a", "/", "/"},
        {"/", "", "", ""},
        {"", "", "", ""},
        {"a\\b/c\\d", "c\\d", "a\\b", "a\\b/c"},
        {"c:\\dir\\file", "c:\\dir\\file", "", "c:\\dir"},
        {"\\\\x", "\\\\x", "", "\\"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(stringtest::AsStdString(GetLastPathNameComponent(std::string_view(c.path))), c.last) << c.path;
        // The pointer form returns a position inside the text; the C string comparison works
        // because the given range ends at the terminator.
        EXPECT_STREQ(GetLastPathNameComponent(c.path, strlen(c.path)), c.last) << c.path;
        EXPECT_EQ(stringtest::AsStdString(DeleteLastPathNameComponent(c.path)), c.deleted) << c.path;
        EXPECT_EQ(stringtest::AsStdString(DeleteLastPathNameComponentWithAnySlash(c.path)), c.deletedAnySlash) << c.path;
    }
    // The raw form looks only inside the range it is given.
    const char* text = "a/b/c";
    // The first three characters are "a/b", so the answer is the 'b' at index 2 and the later "/c"
    // has no effect.
    EXPECT_EQ(GetLastPathNameComponent(text, 3), text + 2);
}

TEST(PathNameUtility, StripLeadingSlashAndChildTest)
{
    struct Strip
    {
        const char* path;
        const char* expected;
    };
    // The slash goes only if a different character follows it: "/" and "//a" come back unchanged,
    // and a trailing slash is left alone.
    const Strip strips[] = {{"/a", "a"}, {"/", "/"}, {"//a", "//a"}, {"a", "a"}, {"", ""}, {"/a/", "a/"}};
    for (const Strip& c : strips)
        EXPECT_EQ(stringtest::AsStdString(StripLeadingSlash(c.path)), c.expected) << c.path;

    struct Child
    {
        const char* path;
        const char* prefix;
        bool expected;
    };
    // Case is ignored, but the match has to end at a component boundary, which is why "AssetsFoo"
    // is not under "Assets". The boundary is '/' and not a backslash. An empty prefix accepts the
    // path.
    const Child children[] = {
        {"Assets/Foo", "assets", true},  {"AssetsFoo", "Assets", false},  {"Assets", "ASSETS", true}, {"Assets/Foo", "", true},
        {"AssetsFoo", "Assets/", false}, {"Assets/Foo", "Assets/", true}, {"Ass", "Assets", false},   {"Assets\\Foo", "Assets", false},
    };
    for (const Child& c : children)
        EXPECT_EQ(IsPathEqualOrChild(c.path, c.prefix), c.expected) << c.path << " / " << c.prefix;
}

TEST(PathNameUtility, SkipPathPrefix)
{
    struct Case
    {
        const char* path;
        const char* prefix;
        bool atStart;
        const char* rest;
    };
    // With atStart the prefix counts only at index 0: "CAB-1" sits at index 9, so the path comes
    // back whole. Without it the prefix may be found later, as "archive:" at index 2 of the third
    // row, and both backslashes after it are skipped too. "arch" is shorter than its prefix and
    // must not match.
    const Case cases[] = {
        {"archive:/CAB-1/file", "archive:", true, "CAB-1/file"},
        {"archive:/CAB-1/file", "CAB-1", true, "archive:/CAB-1/file"},
        {"x/archive:\\\\file", "archive:", false, "file"},
        {"/data", "none", false, "data"}, // not found: from the start, still past separators
        {"arch", "archive:", true, "arch"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(SkipPathPrefix(c.path, c.prefix, strlen(c.prefix), c.atStart), c.rest) << c.path;
}

TEST(PathNameUtility, SeparatorConversion)
{
    // An array rather than a pointer to a literal, since the conversion writes into the text.
    char text[] = "a\\b\\c/d";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b/c/d");
    VelkaStr s("a/b\\c/");
    ConvertSlashesToBackslashes(s);
    EXPECT_EQ(stringtest::AsStdString(s), "a\\b\\c\\");
}

TEST(PathNameUtility, CanonicalizeArchivePath)
{
    struct Case
    {
        const char* path;
        bool relative;
        const char* expected;
    };
    // Drive letters, "//server/share" and the "//?/" and "//./" forms are removed, and relative
    // decides whether a leading slash remains. In "../a/./b/../c" the "." vanishes and "b/.."
    // cancels out; the leading ".." is dropped when relative and kept otherwise. A kept ".." can
    // itself be cancelled by the next one, so "../../a" gives "a". A trailing slash survives after
    // a name, but "/" alone becomes empty.
    const Case cases[] = {
        {"../a/./b/../c", true, "a/c"},
        {"../a/./b/../c", false, "../a/c"},
        {"C:\\dir\\file", true, "dir/file"},
        {"C:\\dir\\file", false, "/dir/file"},
        {"//?/C:/dir", true, "dir"},
        {"//?/UNC/server/share/dir", true, "dir"},
        {"\\\\?\\UNC\\server\\share\\dir\\", true, "dir/"},
        {"//./pipe/x", true, "x"},
        {"//server/share/dir", false, "/dir"},
        {"//server/share/dir", true, "dir"},
        {"/a//b///c/", false, "/a/b/c/"},
        {"a/b/../../..", true, ""},
        {"./.", false, ""},
        {"", true, ""},
        {"/", false, ""},
        {"../../a", false, "a"},
        {"a/../../b", true, "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringtest::AsStdString(CanonicalizeArchivePath(c.path, c.relative)), c.expected) << c.path << " relative " << c.relative;
}
}
