/*
 * Writes the fixture scene's GI files to a temporary folder or into an archive, reads them back
 * through OpenGIFile, GIFileStream, the file readers and RadiosityData, and checks what is kept,
 * released and logged for good, damaged and missing files. GIFiles supplies the file system, the
 * folder and the log capture, and the two fixtures derived from it only group tests. A loaded
 * system counts as newly loaded until CommitNewlyLoaded, and the unload calls compare against the
 * committed set only. Each test therefore removes what it loaded before its store goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
using gifixtures::Files;

// Copies the characters while the temporary still lives and gives a type the expected messages can
// be joined from.
std::string Name(const Hash128& hash, const char* extension) { return std::string(GetGIDataFileName(hash, extension).c_str()); }

TEST(GIDataFileNames, SubFolderHexAndExtension)
{
    // The two leading digits name the sub-folder and stay in the file name as well. The split
    // literals are joined by the compiler, so the first row expects the same path as the second,
    // up to the extension.
    struct Case
    {
        Hash128 hash;
        const char* extension;
        const char* expected;
    } cases[] = {
        {gifixtures::SystemAHash(), "rsc.sse",
         "0f/0fa71234f0debc9a68245713"
         "0df0ad0b.rsc.sse"},
        {gifixtures::SystemAHash(), "rnt", "0f/0fa71234f0debc9a682457130df0ad0b.rnt"},
        {gifixtures::SystemBHash(), "iws.sse",
         "a2/a2445566040302010807060"
         "50c0b0a09.iws.sse"},
        {gifixtures::ProbeSetHash(), "rpc.sse", "c7/c7000000cefaedfe1111111122222222.rpc.sse"},
        {Hash128(), "vis", "00/00000000000000000000000000000000.vis"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(c.hash, c.extension), c.expected);

    // -1 and 1 give the same name, and numbers without a name of their own, such as 2 or 99, give
    // "nil" instead of a null pointer.
    struct Platform
    {
        int platform;
        const char* name;
    } platforms[] = {{0, "ref"}, {1, "sse"}, {-1, "sse"}, {3, "ps3"}, {5, "neo"}, {2, "nil"}, {4, "nil"}, {99, "nil"}};
    for (const Platform& p : platforms)
        EXPECT_STREQ(GetDataPlatformName(p.platform), p.name) << p.platform;
}

TEST(GIChartMapData, ValuesOnlyForAPositiveSize)
{
    // A size that is not positive still yields a ChartMap with its width and height kept; only the
    // values are left out, so a caller has to test that pointer and not just the returned one.
    struct Case
    {
        int width, height;
        bool values;
    } cases[] = {{4, 2, true}, {1, 1, true}, {0, 5, false}, {-1, 3, false}, {3, -2, false}};
    for (const Case& c : cases)
    {
        ChartMap* chartMap = CreateChartMapData(c.width, c.height);
        ASSERT_NE(chartMap, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(chartMap->width, c.width);
        EXPECT_EQ(chartMap->height, c.height);
        EXPECT_EQ(chartMap->values != nullptr, c.values) << c.width << "x" << c.height;
        if (chartMap->values != nullptr)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(chartMap->values) % 16, 0u);
            // For 4 by 2 this is index 7, the last value; a block made too small would be overrun
            // here.
            chartMap->values[c.width * c.height - 1] = 7; // the whole range is there
        }
        // Runs for every row, so the release has to accept a chart map without values too.
        ReleaseChartMap(chartMap);
    }
}

class GIFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system may already exist in this process. Only one created here is destroyed
        // again in TearDown.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // Two levels below "Scene", the depth at which the archive fallback would look for its
        // "Lightmaps" folder.
        m_GIFolder = m_Folder.PathOf("Scene/GI/Level1");
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        m_Log.reset();
        if (m_Reader != nullptr)
        {
            // The redirect was handed a bare pointer, so the archive is taken out before the
            // reader behind it is destroyed, and both happen while the file system still exists.
            GetArchiveRedirect()->RemoveArchive(m_Reader.get());
            m_Reader.reset();
        }
        if (m_OwnFileSystem)
            DestroyFileSystem();
    }
    std::vector<std::string> Errors() const { return m_Log->Messages(LogType_Error); }
    void Write(const Files& files) { ASSERT_TRUE(gifixtures::WriteFiles(m_GIFolder, files)); }
    void Overwrite(const std::string& name, const std::string& bytes)
    {
        // Truncating matters when the new content is shorter, as the tail of the old file would
        // otherwise stay. The sub-folder must exist already, since opening a stream creates no
        // directories.
        std::ofstream out(m_GIFolder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Mounts an archive named "CAB-gi" holding the files under prefix.
    void MountArchive(const Files& files, const std::string& prefix)
    {
        const std::string path = m_Folder.PathOf("scene.archive");
        const std::string bytes = gifixtures::ArchiveWithFiles(files, prefix);
        // The temporary stream closes at the end of this statement, so all bytes are in the file
        // before the reader opens it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        m_Reader = std::make_unique<ArchiveStorageReader>();
        ASSERT_EQ(m_Reader->Open(path.c_str()), 0);
        // Comes before AddArchive, and the slash is part of the name: without it a key would begin
        // "CAB-giLightmaps/" and no path would match.
        m_Reader->SetName("CAB-gi/"); // node keys are the name followed by the path
        ASSERT_TRUE(GetArchiveRedirect()->AddArchive(m_Reader.get()));
    }

    // Declared first and so destroyed last, after the members that may still have files open in
    // it.
    TemporaryFolder m_Folder{"velka-gi"};
    std::string m_GIFolder;
    bool m_OwnFileSystem = false;
    std::unique_ptr<LogCapture> m_Log;
    std::unique_ptr<ArchiveStorageReader> m_Reader;
};

TEST_F(GIFiles, OpenFindsTheFileOrReportsItsRelativeName)
{
    Write(gifixtures::SceneFiles());
    const std::string present = Name(gifixtures::SystemAHash(), "rnt");
    FileAccessor file;
    EXPECT_TRUE(OpenGIFile(file, m_GIFolder.c_str(), present.c_str(), false));
    // Two 32-bit sizes and 4 by 4 texels of 4 bytes: 8 + 64 = 72 bytes.
    EXPECT_EQ(file.Size(), uint64_t(8 + 4 * 4 * 4));
    file.Close();
    EXPECT_TRUE(Errors().empty());

    const std::string missing = Name(Hash128(1, 2, 3, 4), "rnt");
    EXPECT_FALSE(OpenGIFile(file, m_GIFolder.c_str(), missing.c_str(), false));
    // The message names the file relative to the folder, so the expected text does not depend on
    // the temporary path. The captured text comes without the line break that is logged.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Failed opening GI file: '" + missing + "'."}));
    m_Log->Clear();
    // Quiet only silences the log; the result stays false.
    EXPECT_FALSE(OpenGIFile(file, m_GIFolder.c_str(), missing.c_str(), true));
    EXPECT_TRUE(Errors().empty()) << "quiet";
}

TEST_F(GIFiles, ARelativeFolderIsTakenFromTheCurrentDirectory)
{
    Write(gifixtures::SceneFiles());
    SetCurrentDirectory(m_Folder.Path().string().c_str());
    RadiosityData data;
    EXPECT_TRUE(data.LoadProbeSet("Scene/GI/Level1", gifixtures::ProbeSetHash()));
    // The setting is not tied to this fixture, so it is undone here before it can affect relative
    // paths in later tests.
    ClearCurrentDirectory();
    EXPECT_TRUE(Errors().empty());
    data.RemoveProbeSet(gifixtures::ProbeSetHash());
}

TEST_F(GIFiles, InsideAnArchiveTheLightmapsFolderTwoLevelsUpIsTheFallback)
{
    MountArchive(gifixtures::SceneFiles(), "Lightmaps/");
    RadiosityData data;
    // The files are mounted under CAB-gi/Lightmaps while this folder holds nothing. Two levels up
    // from Level1 is CAB-gi, and its "Lightmaps" folder is where they are found.
    const char* folder = "archive:/CAB-gi/GI/Level1";
    // One call opens three files, the core, the normal texture and the chart map, and each has to
    // find its own way to the fallback.
    EXPECT_TRUE(data.LoadSystemCore(folder, gifixtures::SystemAHash()));
    EXPECT_TRUE(data.LoadInputWorkspace(folder, gifixtures::SystemAHash()));
    EXPECT_TRUE(data.LoadProbeSet(folder, gifixtures::ProbeSetHash()));
    // The first, failing lookup must not be logged when the fallback succeeds.
    EXPECT_TRUE(Errors().empty());
    // Outside the archive there is no such fallback.
    EXPECT_FALSE(data.LoadSystemCore(m_GIFolder.c_str(), gifixtures::SystemBHash()));
    // Nothing was written to the folder on disk. The load stops at the core, so the normal texture
    // and the chart map are not reported as well.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Failed opening GI file: '" + Name(gifixtures::SystemBHash(), "rsc.sse") + "'."}));
    // System A was never committed, so the loaded set is as empty as the wanted one and this call
    // releases nothing. A still needs RemoveSystem.
    data.UnloadSystemsNotIn(*std::make_unique<SortedHashArray>());
    data.RemoveSystem(gifixtures::SystemAHash());
    data.RemoveProbeSet(gifixtures::ProbeSetHash());
}

TEST_F(GIFiles, ArchiveWithoutTheFileReportsTheOpenFailure)
{
    // The archive is mounted but holds the files in another folder, so both the direct lookup and
    // the fallback miss; one error is logged for the two attempts.
    MountArchive(gifixtures::SceneFiles(), "Elsewhere/");
    RadiosityData data;
    EXPECT_FALSE(data.LoadVisibility("archive:/CAB-gi/GI/Level1", gifixtures::SystemAHash()));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Failed opening GI file: '" + Name(gifixtures::SystemAHash(), "vis") + "'."}));
}

class GIStreamPages : public GIFiles
{
};

TEST_F(GIStreamPages, ReadsThroughOneAlignedPage)
{
    std::string bytes(10000, '\0');
    // The i / 256 term shifts the pattern every 256 bytes. Without it the sequence would repeat,
    // and data taken from the wrong page would compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xff);
    const std::string path = m_Folder.PathOf("pages.bin");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    // The 10000 bytes fill pages at 0 and 4096, and the one at 8192 holds the remaining 1808. A
    // page offset is the position rounded down to 4096, so 5000 loads page 4096. The 96 bytes at
    // 4000 end exactly at 4096 and still fit the first page, while 200 bytes from there do not and
    // go to the file, leaving the cached page in place.
    struct Case
    {
        const char* what;
        // Fills the first page beforehand, so the row shows whether the read under test uses,
        // keeps or replaces it.
        int64_t preload; // a 1-byte read first, -1 for none
        int64_t position;
        size_t elementSize;
        size_t count;
        // Counts whole elements only. At 9990 ten bytes are left, so of four 4-byte elements two
        // are returned; at 9996 an 8-byte element does not fit and the result is 0. Either
        // shortfall makes the stream report not ok, while asking for no elements does not and
        // loads no page.
        size_t elements;     // returned
        uint64_t pageOffset; // afterwards
        size_t pageBytes;
        bool ok;
    } cases[] = {
        {"first page", -1, 0, 8, 1, 1, 0, 4096, true},
        {"inside the cached page", 0, 4000, 8, 12, 12, 0, 4096, true},
        {"straddling two pages", 0, 4000, 1, 200, 200, 0, 4096, true},
        {"second page", 0, 5000, 4, 2, 2, 4096, 4096, true},
        {"larger than a page", 0, 100, 1, 5000, 5000, 0, 4096, true},
        {"last page, partly held", -1, 9000, 2, 4, 4, 8192, 1808, true},
        {"beyond the end of the last page", -1, 9996, 8, 1, 0, 8192, 1808, false},
        {"elements cut at the end", -1, 9990, 4, 4, 2, 8192, 1808, false},
        {"past the file", -1, 20000, 4, 1, 0, 0, 0, false},
        {"nothing", -1, 50, 4, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        // A fresh file and stream for each row, because the page and the ok state carry over from
        // read to read.
        FileAccessor file;
        FileEntryData entry(path.c_str());
        ASSERT_TRUE(file.Open(entry, kFileOpenRead, 3));
        GIFileStream stream(file);
        uint8_t one = 0;
        if (c.preload >= 0)
        {
            stream.SetPosition(c.preload);
            ASSERT_EQ(stream.Read(&one, 1, 1), 1u) << c.what;
        }
        // The extra byte keeps the buffer from being empty in the row that reads no elements.
        std::vector<uint8_t> out(c.elementSize * c.count + 1, 0xee);
        EXPECT_TRUE(stream.SetPosition(c.position));
        EXPECT_EQ(stream.Read(out.data(), c.elementSize, c.count), c.elements) << c.what;
        EXPECT_EQ(stream.GetPageOffset(), c.pageOffset) << c.what;
        EXPECT_EQ(stream.GetPageBytes(), c.pageBytes) << c.what;
        EXPECT_EQ(stream.IsOk(), c.ok) << c.what;
        if (c.ok)
        {
            EXPECT_EQ(stream.GetPosition(), c.position + int64_t(c.elementSize * c.count)) << c.what;
            EXPECT_EQ(std::memcmp(out.data(), bytes.data() + c.position, c.elementSize * c.count), 0) << c.what;
        }
        file.Close();
    }
}

TEST_F(GIStreamPages, WritesCollectInThePageUntilOneDoesNotContinueIt)
{
    const std::string path = m_Folder.PathOf("written.bin");
    // The dots make bytes that the stream has not written yet recognisable.
    std::ofstream(path, std::ios::binary).write(std::string(8, '.').data(), 8);
    // Reads through a stream of its own, so it sees what has reached the file and not what is
    // still held in the page.
    auto content = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    FileAccessor file;
    FileEntryData entry(path.c_str());
    ASSERT_TRUE(file.Open(entry, kFileOpenReadWrite, 0));
    {
        // The inner scope ends the stream, which refers to the file, before the file is closed.
        GIFileStream stream(file);
        EXPECT_EQ(stream.Write("abc", 1, 3), 3u);
        // Starts at position 3, where the first write ended, and so joins it in the page. The
        // result counts elements, one of two bytes, not bytes.
        EXPECT_EQ(stream.Write("de", 2, 1), 1u);
        EXPECT_EQ(content(), "........") << "held in the page";
        stream.SetPosition(20);
        // Position 20 does not continue the five held bytes, so these go to the file first and "x"
        // takes their place in the page.
        EXPECT_EQ(stream.Write("x", 1, 1), 1u);
        EXPECT_EQ(content().substr(0, 8), "abcde...") << "a write elsewhere sends the page first";
        const std::string large(5000, 'L');
        stream.SetPosition(30);
        EXPECT_EQ(stream.Write(large.data(), 1, large.size()), large.size());
        const std::string now = content();
        // 30 + 5000 bytes. The "x" held for position 20 must have been sent as well, ahead of the
        // large write.
        ASSERT_EQ(now.size(), 5030u);
        EXPECT_EQ(now[20], 'x');
        EXPECT_EQ(now.substr(30), large) << "larger than a page: straight to the file";
        EXPECT_TRUE(stream.IsOk());
        EXPECT_FALSE(stream.IsEof());
        EXPECT_EQ(stream.GetPosition(), 5030);
    }
    file.Close();
}

class GILoaders : public GIFiles
{
};

TEST_F(GILoaders, SystemsAndProbeSetLoadCommitAndRelease)
{
    Write(gifixtures::SceneFiles());
    RadiosityData data;
    const Hash128 a = gifixtures::SystemAHash(), b = gifixtures::SystemBHash(), probes = gifixtures::ProbeSetHash();
    // Created before the loads, so that the allocations they make are recorded.
    gitest::AllocationNames names;
    for (const Hash128& h : {a, b})
    {
        EXPECT_TRUE(data.LoadInputWorkspace(m_GIFolder.c_str(), h));
        EXPECT_TRUE(data.LoadVisibility(m_GIFolder.c_str(), h));
        EXPECT_TRUE(data.LoadAlbedoWorkspace(m_GIFolder.c_str(), h));
        EXPECT_TRUE(data.LoadSystemCore(m_GIFolder.c_str(), h));
    }
    EXPECT_TRUE(data.LoadProbeSet(m_GIFolder.c_str(), probes));
    EXPECT_TRUE(Errors().empty());

    RadiositySystemData* system = data.GetSystemData(a);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->systemCore, nullptr);
    EXPECT_EQ(system->systemCore->sectionMask, 0u) << "cores are read with section mask 0";
    ASSERT_NE(system->inputWorkspace, nullptr);
    EXPECT_EQ(system->inputWorkspace->sectionMask, 4u) << "input workspaces with mask 4";
    ASSERT_NE(system->albedoWorkspace, nullptr);
    EXPECT_EQ(system->albedoWorkspace->sectionMask, 1u) << "albedo workspaces with mask 1";
    ASSERT_NE(system->visibilityData, nullptr);
    EXPECT_EQ(system->visibilityData->sectionMask, 0xfu);
    ASSERT_NE(system->normalTexture, nullptr);
    EXPECT_EQ(system->normalTexture->width, 4);
    EXPECT_EQ(system->normalTexture->height, 4);
    // The texels lie in the same block as the sizes, so one release frees both.
    EXPECT_EQ(system->normalTexture->texels, reinterpret_cast<uint8_t*>(system->normalTexture) + 16);
    EXPECT_EQ(system->normalTexture->texels[5], 5);
    ASSERT_NE(system->chartMap, nullptr);
    EXPECT_EQ(system->chartMap->width, 4);
    EXPECT_EQ(system->chartMap->height, 2);
    // With a width of 4, index 4 is the first value of the second row.
    EXPECT_EQ(system->chartMap->values[4], 1u);
    const auto normalBlocks = gitest::AllocationNames::Named("imageSize + 16");
    // One block for each of the two systems, each 4 * 4 * 4 texel bytes plus the 16 in front, 80
    // in all.
    ASSERT_EQ(normalBlocks.size(), 2u);
    EXPECT_EQ(normalBlocks[0].size, 4u * 4u * 4u + 16u);
    EXPECT_EQ(normalBlocks[0].alignment, 16u);
    Enlighten::RadProbeSetCore* probeCore = data.GetProbeSetData(probes);
    ASSERT_NE(probeCore, nullptr);
    EXPECT_EQ(Enlighten::GetProbeCount(probeCore), 3);
    EXPECT_EQ(probeCore->sectionMask, (1u << 0) | (1u << 3)) << "probe sets with mask 255";

    // Loading the core is what enters a system here, not loading its input workspace, so the four
    // loads for each hash still make one entry.
    EXPECT_EQ(data.GetNewlyLoadedSystems().size(), 2u);
    EXPECT_TRUE(data.GetLoadedSystems().empty());
    // Moves the hashes from one set to the other; the records themselves stay where they are in
    // the store.
    data.CommitNewlyLoaded();
    EXPECT_TRUE(data.GetNewlyLoadedSystems().empty());
    EXPECT_TRUE(data.GetLoadedSystems().contains(a));
    EXPECT_TRUE(data.GetLoadedSystems().contains(b));
    EXPECT_TRUE(data.GetLoadedProbeSets().contains(probes));

    // Lookups sort the array, so the unload call takes it by non-const reference and needs a named
    // variable, not a temporary.
    SortedHashArray wantA;
    wantA.push_back(a);
    data.UnloadSystemsNotIn(wantA);
    EXPECT_EQ(data.GetSystemData(b), nullptr);
    EXPECT_NE(data.GetSystemData(a), nullptr);
    EXPECT_FALSE(data.GetLoadedSystems().contains(b));
    // An empty wanted set releases every committed system and probe set, so no single removals are
    // needed at the end.
    SortedHashArray none;
    data.UnloadSystemsNotIn(none);
    data.UnloadProbeSetsNotIn(none);
    EXPECT_EQ(data.GetSystemCount(), 0u);
    EXPECT_EQ(data.GetProbeSetCount(), 0u);
    EXPECT_TRUE(data.GetLoadedSystems().empty());
}

TEST_F(GILoaders, AWantedSetEqualToTheLoadedOneReleasesNothing)
{
    Write(gifixtures::SceneFiles());
    RadiosityData data;
    const Hash128 a = gifixtures::SystemAHash(), b = gifixtures::SystemBHash();
    ASSERT_TRUE(data.LoadSystemCore(m_GIFolder.c_str(), a));
    data.CommitNewlyLoaded();
    // B is read but not committed: only in the newly loaded set.
    ASSERT_TRUE(data.LoadSystemCore(m_GIFolder.c_str(), b));
    SortedHashArray wanted;
    // The duplicate is dropped before the sets are compared, so {A, A} equals the loaded set {A}.
    wanted.push_back(a);
    wanted.push_back(a);
    data.UnloadSystemsNotIn(wanted);
    EXPECT_NE(data.GetSystemData(a), nullptr);
    // B is not wanted either, but it stays because only committed hashes are looked at. A caller
    // that wants newly loaded systems considered has to commit them first.
    EXPECT_NE(data.GetSystemData(b), nullptr);
    EXPECT_TRUE(data.GetNewlyLoadedSystems().contains(b));
    data.RemoveSystem(a);
    // B was never committed, so this removal has to clear its hash from the newly loaded set too.
    data.RemoveSystem(b);
    EXPECT_EQ(data.GetSystemCount(), 0u);
    EXPECT_TRUE(data.GetNewlyLoadedSystems().empty());
}

TEST_F(GILoaders, DamagedFilesFailOneByOneAndLeaveNothingHalfLoaded)
{
    const Hash128 a = gifixtures::SystemAHash();
    // Rows that damage a file read after the core lose the whole system; rows that damage the core
    // itself leave the record alone. In the 2^31 row, 65536 * 32768 texels of 4 bytes are 2^33
    // bytes, which is 0 in 32 bits, so the size check needs a wider type or the file would seem
    // long enough. The foreign core passes its length because its bytes contain zeros that would
    // otherwise end the string.
    struct Case
    {
        const char* what;
        const char* extension; // the file that is damaged
        std::string bytes;     // its new content; empty: removed
        const char* reported;  // the file named in the error
        const char* message;
        bool coreRead = true; // else the other files of the system stay
    } cases[] = {
        {"short normal texture", "rnt", gifixtures::NormalTextureBytes(4, 4, 15), "rnt", "Failed reading from: '%s'."},
        {"normal texture of a negative size", "rnt", gifixtures::NormalTextureBytes(-4, 4, 0), "rnt", "Failed reading from: '%s'."},
        {"normal texture declaring 2^31 texels", "rnt", gifixtures::NormalTextureBytes(65536, 32768, 2), "rnt",
         "Failed reading from: '%s'."},
        {"chart map cut", "ecm", gifixtures::ChartMapBytes(4, 2).substr(0, 20), "ecm", "Failed reading from: '%s'."},
        {"chart map missing", "ecm", "", "ecm", "Failed opening GI file: '%s'."},
        {"foreign core", "rsc.sse", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "rsc.sse", "Failed reading from: '%s'.", false},
        {"core of another kind", "rsc.sse", enlightenfixtures::SimpleBlock(Enlighten::kBlockProbeSetCore, Geo::GeoGuid{1, 2}), "rsc.sse",
         "Failed reading from: '%s'.", false},
        {"core missing", "rsc.sse", "", "rsc.sse", "Failed opening GI file: '%s'.", false},
    };
    for (const Case& c : cases)
    {
        // Starts from an intact scene each time, or the damage of the previous row would still be
        // there.
        std::filesystem::remove_all(m_GIFolder);
        Write(gifixtures::SceneFiles());
        const std::string damaged = Name(a, c.extension);
        // A removed file fails at opening and one with wrong content fails at reading, and the two
        // have different messages.
        if (c.bytes.empty())
            std::filesystem::remove(m_GIFolder + "/" + damaged);
        else
            Overwrite(damaged, c.bytes);
        m_Log->Clear();
        RadiosityData data;
        gitest::AllocationNames names;
        // Loaded first, so there is something whose removal or survival can be seen after the core
        // load fails.
        ASSERT_TRUE(data.LoadInputWorkspace(m_GIFolder.c_str(), a)) << c.what;
        EXPECT_FALSE(data.LoadSystemCore(m_GIFolder.c_str(), a)) << c.what;
        EXPECT_FALSE(data.GetNewlyLoadedSystems().contains(a)) << c.what;
        if (c.coreRead)
        {
            // The system is gone with everything loaded for it.
            EXPECT_EQ(data.GetSystemData(a), nullptr) << c.what;
            EXPECT_EQ(data.GetSystemCount(), 0u) << c.what;
        }
        else
        {
            // Without a core nothing was added; the input workspace stays.
            ASSERT_NE(data.GetSystemData(a), nullptr) << c.what;
            EXPECT_NE(data.GetSystemData(a)->inputWorkspace, nullptr) << c.what;
            EXPECT_EQ(data.GetSystemData(a)->systemCore, nullptr) << c.what;
            data.RemoveSystem(a);
        }
        char expected[256];
        // The row's message is itself the format and takes the relative file name as its one
        // argument.
        std::snprintf(expected, sizeof(expected), c.message, Name(a, c.reported).c_str());
        // Exactly one error: the load stops at the first bad file and does not go on to report
        // others.
        EXPECT_EQ(Errors(), (std::vector<std::string>{expected})) << c.what;
        // The normal texture's size is checked against the file before its block is made.
        if (std::string(c.extension) == "rnt")
        {
            // A rejected size must not cause an allocation first, however large the file claims
            // the texture to be.
            EXPECT_TRUE(gitest::AllocationNames::Named("imageSize + 16").empty()) << c.what;
        }
        // The other system still loads.
        EXPECT_TRUE(data.LoadSystemCore(m_GIFolder.c_str(), gifixtures::SystemBHash())) << c.what;
        // The store would not release the system's blocks by itself when it goes out of scope at
        // the end of this round.
        data.RemoveSystem(gifixtures::SystemBHash());
    }
}

TEST_F(GILoaders, QuietReadersAcceptOpenedButRejectedFiles)
{
    Write(gifixtures::SceneFiles());
    Overwrite(Name(gifixtures::ProbeSetHash(), "rpc.sse"), "not a block");
    // A marker that is never dereferenced. It proves that the reader overwrites the output with
    // null and does not just leave it untouched.
    Enlighten::RadProbeSetCore* core = reinterpret_cast<Enlighten::RadProbeSetCore*>(1);
    // True does not promise a block in quiet mode, so a quiet caller has to check the pointer as
    // well.
    EXPECT_TRUE(ReadProbeSetFile(core, m_GIFolder.c_str(), gifixtures::ProbeSetHash(), -1, true));
    EXPECT_EQ(core, nullptr);
    EXPECT_FALSE(ReadProbeSetFile(core, m_GIFolder.c_str(), gifixtures::ProbeSetHash(), -1, false));
    EXPECT_FALSE(ReadProbeSetFile(core, m_GIFolder.c_str(), Hash128(9, 9, 9, 9), -1, true)) << "a missing file fails also quietly";
    // Three calls leave one message, from the call that was not quiet.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Failed reading from: '" + Name(gifixtures::ProbeSetHash(), "rpc.sse") + "'."}));
    RadiosityData data;
    EXPECT_FALSE(data.LoadProbeSet(m_GIFolder.c_str(), gifixtures::ProbeSetHash()));
    // A rejected file must leave no entry with a null core behind, neither in the map nor in the
    // newly loaded set.
    EXPECT_EQ(data.GetProbeSetCount(), 0u);
    EXPECT_TRUE(data.GetNewlyLoadedProbeSets().empty());
}

TEST_F(GILoaders, AlbedoAndEmissionBuffersFollowTheCoresAlbedoSize)
{
    Write(gifixtures::SceneFiles());
    RadiosityData data;
    const Hash128 a = gifixtures::SystemAHash();
    ASSERT_TRUE(data.LoadInputWorkspace(m_GIFolder.c_str(), a));
    // Map entries do not move when others are added, so this reference and the one taken after the
    // core load name the same record.
    RadiositySystemData& noCore = *data.GetSystemData(a);
    int w = 0, h = 0;
    EXPECT_FALSE(RadiosityData::GetAlbedoTextureSize(noCore, w, h));
    EXPECT_EQ(RadiosityData::GetAlbedoTextureData(noCore), nullptr);
    // The buffer size comes from the core, so without one there is no size and nothing is
    // allocated.
    EXPECT_FALSE(RadiosityData::AllocateAlbedoEmissiveBuffers(noCore));

    ASSERT_TRUE(data.LoadSystemCore(m_GIFolder.c_str(), a));
    RadiositySystemData& system = *data.GetSystemData(a);
    gitest::AllocationNames names;
    ASSERT_TRUE(RadiosityData::GetAlbedoTextureSize(system, w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // The first request creates the albedo and the emission buffer together; the request for the
    // emission below only hands out what is there.
    uint8_t* albedo = RadiosityData::GetAlbedoTextureData(system);
    ASSERT_NE(albedo, nullptr);
    uint8_t* emission = RadiosityData::GetEmissiveTextureData(system);
    ASSERT_NE(emission, nullptr);
    EXPECT_NE(albedo, emission);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(albedo) % 16, 0u);
    for (int i = 0; i < 4 * 2 * 4; ++i)
    {
        EXPECT_EQ(albedo[i], 0) << i;
        EXPECT_EQ(emission[i], 0) << i;
    }
    const auto blocks = gitest::AllocationNames::Named("width*height*4 16");
    // Two blocks of 4 * 2 * 4 = 32 bytes after both requests, so neither buffer was made twice.
    ASSERT_EQ(blocks.size(), 2u) << "one allocation of both buffers";
    EXPECT_EQ(blocks[0].size, 32u);
    EXPECT_EQ(blocks[0].alignment, 16u);
    // Leaves a mark that must be gone once the buffers have been released and made again, even if
    // the allocator returns the same memory.
    albedo[3] = 7;
    EXPECT_EQ(RadiosityData::GetAlbedoTextureData(system), albedo) << "kept until released";
    // Works on every system of the store and clears both pointers, so the albedo pointer held here
    // must not be used afterwards.
    data.ReleaseAlbedoEmissiveBuffers();
    EXPECT_EQ(system.albedoTextureData, nullptr);
    EXPECT_EQ(system.emissiveTextureData, nullptr);
    uint8_t* again = RadiosityData::GetAlbedoTextureData(system);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[3], 0);
    data.RemoveSystem(a);
}

TEST(GISortedHashArray, SortsDropsDuplicatesAndComparesByContent)
{
    SortedHashArray x, y;
    for (uint32_t v : {5u, 1u, 3u, 1u})
        x.push_back(Hash128(v, 0, 0, 0));
    for (uint32_t v : {3u, 5u, 1u})
        y.push_back(Hash128(v, 0, 0, 0));
    // The two arrays were filled in different orders and one holds 1 twice. Both must be reduced
    // to 1, 3, 5 before hashing, or equal sets would look different.
    EXPECT_EQ(x.GetContentHash(), y.GetContentHash());
    EXPECT_EQ(x.sorted().size(), 3u);
    EXPECT_EQ(x.sorted()[0], Hash128(1, 0, 0, 0));
    EXPECT_EQ(x.sorted()[2], Hash128(5, 0, 0, 0));
    // The second half decides only between equal first halves.
    SortedHashArray z;
    // Added as 2, 1 in the second half and then a larger first half; sorting has to swap the first
    // two and leave the last at the end.
    z.push_back(Hash128(0, 0, 2, 0));
    z.push_back(Hash128(0, 0, 1, 0));
    z.push_back(Hash128(1, 0, 0, 0));
    EXPECT_EQ(z.sorted()[0], Hash128(0, 0, 1, 0));
    EXPECT_EQ(z.sorted()[2], Hash128(1, 0, 0, 0));
    // Filling the hole with the last element can break the order, so the array has to be sorted
    // again before the lookups below can find 5.
    EXPECT_TRUE(x.erase(Hash128(3, 0, 0, 0)));
    EXPECT_FALSE(x.erase(Hash128(3, 0, 0, 0)));
    // The hash of x was already computed and cached above. Were it not renewed after the erase, it
    // would still equal that of y.
    EXPECT_NE(x.GetContentHash(), y.GetContentHash());
    EXPECT_FALSE(x.contains(Hash128(3, 0, 0, 0)));
    EXPECT_TRUE(x.contains(Hash128(5, 0, 0, 0)));
}
} // namespace
