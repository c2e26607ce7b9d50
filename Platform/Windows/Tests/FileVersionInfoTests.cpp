// Tests of the file-version reader over PE images from the fixture writer:
// versions and names, a resource without strings, the getters' buffer
// rules, files that are no PE image and damaged images.
#include "External/Win32/Version.h"
#include "Platform/Windows/PlatformServices/FileVersionInfo.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Runtime/Serialize/Fixtures/PEImageWriter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class PlatformFileVersion : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test writes into a folder that
    // was not created.
    void SetUp() override { ASSERT_TRUE(m_Folder.IsValid()); }

    // The image written to a file, named in Windows form (backslashes).
    WideString Write(const PEVersionFixture& fixture, const std::string& name = "module.dll")
    {
        std::vector<uint8_t> image = WritePEImage(fixture);
        std::string path = m_Folder.PathOf(name);
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. With the
        // default name, a second call in the same test replaces the first file.
        EXPECT_TRUE(WriteWholeFile(path, std::string(image.begin(), image.end())));
        WideString wide;
        ConvertUTF8ToWidePath(path.c_str(), wide);
        return wide;
    }

    // The file and product versions differ in their last two parts, so a getter that read the
    // wrong one would be noticed. Tests change single fields of the returned copy.
    static PEVersionFixture Windows7Module()
    {
        PEVersionFixture f;
        f.fileVersion[0] = 6;
        f.fileVersion[1] = 1;
        f.fileVersion[2] = 7601;
        f.fileVersion[3] = 17514;
        f.productVersion[0] = 6;
        f.productVersion[1] = 1;
        f.productVersion[2] = 7600;
        f.productVersion[3] = 16385;
        f.fileFlags = 0x2;
        f.fileSubtype = 7;
        // The company name has to stay first, because the buffer test replaces strings[0] to
        // lengthen it. The description holds two characters outside ASCII to exercise the
        // conversion to UTF-8.
        f.strings = {{u"CompanyName", u"Example Corporation"},
                     {u"FileDescription", u"Display driver \u00e9\u2122"},
                     {u"FileVersion", u"6.1.7601.17514"},
                     {u"ProductName", u"Operating System"}};
        return f;
    }

    // The '#' filling shows whether the getter wrote a terminator, since the text is read back up
    // to the first zero. The size has to be at least 1. An invalid object must return 0 and a
    // valid one 1, even when the name is empty.
    static std::string Company(const FileVersionInfo& info, int size = 2048)
    {
        std::vector<char> buffer(static_cast<size_t>(size), '#');
        EXPECT_EQ(info.GetCompanyName(buffer.data(), size), info.IsValid() ? 1 : 0);
        return std::string(buffer.data());
    }

    TemporaryFolder m_Folder{"velka-version"};
};

TEST_F(PlatformFileVersion, VersionsAndNamesOfBothImageWidths)
{
    for (bool pe32Plus : {true, false})
    {
        SCOPED_TRACE(pe32Plus);
        PEVersionFixture fixture = Windows7Module();
        fixture.pe32Plus = pe32Plus;
        // The path returned by Write is a temporary that is gone after this statement, so the
        // getters below work without it.
        FileVersionInfo info(Write(fixture).c_str());
        ASSERT_TRUE(info.IsValid());
        uint16_t file[4], product[4];
        info.GetFileVersion(file);
        info.GetProductVersion(product);
        EXPECT_EQ(std::vector<uint16_t>(file, file + 4), (std::vector<uint16_t>{6, 1, 7601, 17514}));
        EXPECT_EQ(std::vector<uint16_t>(product, product + 4), (std::vector<uint16_t>{6, 1, 7600, 16385}));
        EXPECT_EQ(info.GetFileFlags(), 0x2u);
        // Windows7Module does not set the OS or the type; these two values come from the image
        // writer.
        EXPECT_EQ(info.GetFileOS(), 0x40004u);
        EXPECT_EQ(info.GetFileType(), 2u);
        EXPECT_EQ(info.GetFileSubtype(), 7u);
        EXPECT_EQ(Company(info), "Example Corporation");
        char buffer[64];
        EXPECT_EQ(info.GetProductName(buffer, sizeof(buffer)), 1);
        EXPECT_STREQ(buffer, "Operating System");
        EXPECT_EQ(info.GetFileDescription(buffer, sizeof(buffer)), 1);
        // The bytes are UTF-8: two for U+00E9 and three for U+2122.
        EXPECT_STREQ(buffer, "Display driver \xC3\xA9\xE2\x84\xA2");
    }
}

TEST_F(PlatformFileVersion, GettersFillTheBufferAndCutToItsSize)
{
    PEVersionFixture fixture = Windows7Module();
    fixture.strings[0].value.assign(1500, u'c');
    FileVersionInfo info(Write(fixture).c_str());
    ASSERT_TRUE(info.IsValid());
    // The stored text is cut to 1039 characters.
    EXPECT_EQ(Company(info), std::string(1039, 'c'));
    // The size includes the terminator: 1 leaves room for no text and 5 for four characters. A
    // null buffer or a size of 0 returns 0, and the untouched 'x' shows that nothing was written.
    EXPECT_EQ(Company(info, 1), "");
    EXPECT_EQ(Company(info, 5), "cccc");
    EXPECT_EQ(info.GetCompanyName(nullptr, 16), 0);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(info.GetProductName(buffer, 0), 0);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(PlatformFileVersion, AResourceWithoutStringsOrWithAnotherTableIsValidWithEmptyNames)
{
    PEVersionFixture noStrings = Windows7Module();
    noStrings.withStrings = false;
    PEVersionFixture otherTable = Windows7Module();
    otherTable.tableLanguage = 0x0407;
    PEVersionFixture noTranslation = Windows7Module();
    noTranslation.withTranslation = false;
    // The names are missing for three different reasons, yet the object stays valid, and the
    // numeric version is still read because it does not depend on the string table.
    for (const PEVersionFixture* fixture : {&noStrings, &otherTable, &noTranslation})
    {
        FileVersionInfo info(Write(*fixture).c_str());
        ASSERT_TRUE(info.IsValid());
        uint16_t file[4];
        info.GetFileVersion(file);
        EXPECT_EQ(file[3], 17514);
        EXPECT_EQ(Company(info), "");
        EXPECT_EQ(Company(info, 1), "");
    }
}

TEST_F(PlatformFileVersion, FilesWithoutAVersionResourceGiveTheInvalidObject)
{
    char self[PATH_MAX];
    // The running test executable serves as an existing file that is an ELF and not a PE image.
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    WideString elf, missing;
    ConvertUTF8ToWidePath(self, elf);
    ConvertUTF8ToWidePath(m_Folder.PathOf("missing.dll").c_str(), missing);
    std::vector<WideString> names = {elf, missing};
    for (PEImageDamage damage : {PEImageDamage::kLanguageLinksToName, PEImageDamage::kDataPastSection,
                                 PEImageDamage::kBlockLongerThanResource, PEImageDamage::kTruncated, PEImageDamage::kNoResources})
    {
        PEVersionFixture fixture = Windows7Module();
        fixture.damage = damage;
        // Each damaged image needs its own file name because all of them are opened later, in the
        // loop below; a shared name would leave only the last one to test.
        names.push_back(Write(fixture, "damaged" + std::to_string(static_cast<int>(damage)) + ".dll"));
    }
    // An empty path has to be refused like a missing file, and the null pointer after the loop
    // likewise.
    names.push_back(WideString());
    for (const WideString& name : names)
    {
        FileVersionInfo info(name.c_str());
        EXPECT_FALSE(info.IsValid());
        // Filling with 9 proves that the getters write zeros for an invalid object instead of
        // leaving the caller's array alone.
        uint16_t file[4] = {9, 9, 9, 9}, product[4] = {9, 9, 9, 9};
        info.GetFileVersion(file);
        info.GetProductVersion(product);
        EXPECT_EQ(std::vector<uint16_t>(file, file + 4), std::vector<uint16_t>(4, 0));
        EXPECT_EQ(std::vector<uint16_t>(product, product + 4), std::vector<uint16_t>(4, 0));
        EXPECT_EQ(Company(info), "");
    }
    FileVersionInfo none(nullptr);
    EXPECT_FALSE(none.IsValid());
}

TEST_F(PlatformFileVersion, QueriesOfTheBlockItself)
{
    std::vector<uint8_t> image = WritePEImage(Windows7Module());
    std::vector<unsigned char> block;
    // The block is taken straight from the image in memory, so the queries below are tested
    // without FileVersionInfo or a file.
    ASSERT_EQ(Win32VersionInfoFromImage(image.data(), image.size(), block), static_cast<DWORD>(ERROR_SUCCESS));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(value)->dwSignature, kVersionFixedSignature);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // Four bytes are one translation entry: a 16-bit language and a 16-bit code page.
    EXPECT_EQ(length, 4u);
    // Keys compare without regard to case; the text comes back narrow.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\stringfileinfo\\040904B0\\fileversion", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "6.1.7601.17514");
    // The length counts the terminator: 14 characters and one zero.
    EXPECT_EQ(length, 15u);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\LegalCopyright", &value, &length));
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\Nothing", &value, &length));
    // The file's own block has the same size as asked for.
    WideString name = Write(Windows7Module());
    // Starts at 1 so that the check for 0 proves the call wrote to it.
    DWORD handle = 1;
    EXPECT_EQ(GetFileVersionInfoSizeW(name.c_str(), &handle), block.size());
    EXPECT_EQ(handle, 0u);
}
} // namespace
