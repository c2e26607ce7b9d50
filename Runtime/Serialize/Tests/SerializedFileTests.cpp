/*
 * Checks opening serialized files and reading objects from them. A test fills a
 * SerializedFileDescription, lets WriteSerializedFile lay it out as bytes, patches some of them if
 * it wants damage, writes the file and opens it. InitializeRead gives 0 for success, -1 for a file
 * it refuses and 1 for one of a newer version. Many tests also compare the log, since some
 * failures must be reported and others must stay silent.
 */
#include "Runtime/Serialize/SerializeHooks.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

namespace
{
constexpr size_t kBlockSize = 7168;

// Releases the file at the end of the scope, also when a failing ASSERT leaves the test early. The
// initial result of -2 is none of the expected ones, so a file that was never opened cannot pass a
// check.
struct OpenedFile
{
    SerializedFile* file = nullptr;
    int result = -2;
    ~OpenedFile()
    {
        if (file)
            file->Release();
    }
};

void Open(OpenedFile& opened, const std::string& path, UInt32 flags = 0)
{
    opened.file = CreateSerializedFile();
    opened.result = opened.file->InitializeRead(path.c_str(), ResourceImageGroup(), kBlockSize, 2, flags);
}

// For the header fields, which are big-endian even in files whose contents are little-endian. The
// value 1 is stored as 00 00 00 01.
void PutBigEndian(SerializeByteArray& bytes, size_t offset, UInt32 value)
{
    value = __builtin_bswap32(value);
    memcpy(bytes.data() + offset, &value, 4);
}

// Writes the value in the byte order it has in memory, so the caller swaps it first for a
// big-endian file. memcpy also allows offsets that are not aligned.
template<class T>
void PutNative(SerializeByteArray& bytes, size_t offset, T value)
{
    memcpy(bytes.data() + offset, &value, sizeof(T));
}

// A stored Mesh layout with the fields in another order and an extra one.
struct OldMesh
{
    // The test Mesh has no such field, so the tolerant reader has to step over it. In turn this
    // layout lacks m_Reference.
    SInt32 m_Extra = 77;
    std::vector<SInt32> m_Numbers{5, 6};
    SInt32 m_Value = 41;
    DECLARE_SERIALIZE(Mesh)
};
template<class TransferFunction>
void OldMesh::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Extra);
    TRANSFER(m_Numbers);
    TRANSFER(m_Value);
}

class SerializedFileReadTest : public SerializedFileTestBase
{
protected:
    // Three objects stored out of local-ID order, an external reference and
    // a script type.
    SerializedFileDescription ThreeObjects(UInt32 version, bool bigEndian, bool trees)
    {
        SerializedFileDescription d;
        d.version = version;
        d.bigEndian = bigEndian;
        d.typeTrees = trees;
        // Stored in the order 30, 10, 20, so that a reader which does not sort its table is
        // caught.
        AddObject(d, 30, 300, {3, 33});
        AddObject(d, 10, 100, {1});
        AddObject<240>(d, 20, 200, {}, FixtureReference(1, 7));
        FixtureExternal external;
        external.pathName = "library/other.assets";
        external.guid[0] = 0x11;
        external.guid[3] = 0x44;
        external.type = 3;
        d.externals.push_back(external);
        d.scriptTypes.push_back({1, 9});
        return d;
    }
};
} // namespace

// Runs 11 versions in two byte orders, with and without type trees, which makes 44 files. Versions
// 5 and 6 without trees are refused, 4 files in all; the other 40 must give the same objects.
TEST_F(SerializedFileReadTest, EveryVersionByteOrderAndTreeChoiceReadsTheSameObjects)
{
    const UInt32 versions[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (UInt32 version : versions)
        for (bool bigEndian : {false, true})
            for (bool trees : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "version " << version << (bigEndian ? " big" : " little") << (trees ? " trees" : " no trees"));
                SerializeByteArray bytes;
                WriteSerializedFile(ThreeObjects(version, bigEndian, trees), bytes);
                OpenedFile opened;
                Open(opened, WriteFile("f.assets", bytes));
                // Files before the engine version string can only be read with type trees.
                if (version < 7 && !trees)
                {
                    EXPECT_EQ(opened.result, -1);
                    continue;
                }
                ASSERT_EQ(opened.result, 0);
                SerializedFile& file = *opened.file;
                EXPECT_EQ(file.IsBigEndian(), bigEndian);
                EXPECT_EQ(file.HasTypeTrees(), trees);
                // The target platform is stored from version 8 on; older files report that there
                // is none.
                EXPECT_EQ(file.GetTargetPlatform(), version >= 8 ? 5 : kBuildNoTargetPlatform);
                EXPECT_EQ(file.GetFlags() & kReadWriteFromSerializedFile, UInt32(kReadWriteFromSerializedFile));

                // The table comes out sorted whatever the stored order.
                ASSERT_EQ(file.GetObjects().size(), 3u);
                EXPECT_EQ(file.GetObjects()[0].localIdentifierInFile, 10);
                EXPECT_EQ(file.GetObjects()[2].localIdentifierInFile, 30);
                EXPECT_EQ(file.GetHighestObjectID(), 30);
                EXPECT_TRUE(file.HasObject(20));
                EXPECT_FALSE(file.HasObject(15));
                EXPECT_EQ(file.ClassIDOfObject(20), 240);

                ASSERT_EQ(file.GetExternals().size(), 1u);
                const ExternalFileReference& external = file.GetExternals()[0];
                EXPECT_EQ(external.pathName, "library/other.assets");
                EXPECT_EQ(external.type, version >= 5 ? 3 : 0);
                EXPECT_EQ(external.guid.data[0], 0x11u);
                EXPECT_EQ(external.guid.data[3], 0x44u);

                int classID = 0;
                LocalSerializedObjectIdentifier script;
                MemLabelId label;
                ASSERT_TRUE(file.GetObjectCreationInfo(30, classID, script, label));
                EXPECT_EQ(classID, 43);
                // The file has a script type, but this object does not use it, so its script
                // reference stays at file index -1.
                EXPECT_EQ(script.localSerializedFileIndex, -1);
                EXPECT_TRUE(label == MemLabelId(kMemBaseObject));
                EXPECT_FALSE(file.GetObjectCreationInfo(31, classID, script, label));

                TestMesh* mesh = MakeLoose(0);
                // Starts as true so that ReadObject has to clear it. The stored layout equals the
                // current one, so the tolerant reader is not needed.
                bool usedSafeRead = true;
                const TypeTree* tree = nullptr;
                file.ReadObject(30, 1, true, &tree, &usedSafeRead, *mesh);
                EXPECT_EQ(mesh->m_Value, 300);
                EXPECT_EQ(mesh->m_Numbers, (std::vector<SInt32>{3, 33}));
                EXPECT_FALSE(usedSafeRead);
                // A tree can only be handed out if the file stores one.
                EXPECT_EQ(tree != nullptr, trees);
                // Follows the third argument of ReadObject: true marks the object as persistent,
                // and the next test passes false and expects the opposite.
                EXPECT_TRUE(mesh->IsPersistent());
                FreeLoose(mesh);
            }
}

TEST_F(SerializedFileReadTest, ReferencesAreResolvedThroughTheRemapperOnlyWhenReadFromAFile)
{
    // Without a persistent manager the reference comes out as 0, which shows
    // the pair went through the conversion rather than being copied.
    SerializeByteArray bytes;
    WriteSerializedFile(ThreeObjects(15, false, true), bytes);
    OpenedFile opened;
    Open(opened, WriteFile("f.assets", bytes));
    ASSERT_EQ(opened.result, 0);
    // Created after the file was written, so its list of lookups holds only what the read causes.
    FakePersistentManager fake;
    FileTestObject<240>* mixer = MakeLoose<240>(0, {}, 1234);
    opened.file->ReadObject(20, 1, false, nullptr, nullptr, *mixer);
    EXPECT_EQ(mixer->m_Value, 200);
    // One reference in the object means one lookup, for local ID 7 as given to FixtureReference.
    ASSERT_EQ(fake.identifierLookups.size(), 1u);
    EXPECT_EQ(fake.identifierLookups[0], 7);
    EXPECT_FALSE(mixer->IsPersistent());
    FreeLoose(mixer);
}

// The stored tree comes from OldMesh while the reading class is the test Mesh. The two layouts
// differ, so the object has to be read field by field by name.
TEST_F(SerializedFileReadTest, ADifferentStoredLayoutIsReadByNameThroughTheTolerantReader)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        SerializedFileDescription d;
        d.version = 15;
        d.bigEndian = bigEndian;
        OldMesh old;
        // The description is filled by hand because AddObject would store the current layout. The
        // tree and the bytes must come from the same OldMesh, and both carry class 43.
        d.types.emplace_back();
        d.types.back().typeID = 43;
        GenerateTypeTree(old, d.types.back().tree);
        d.objects.emplace_back();
        d.objects.back().localID = 1;
        d.objects.back().typeID = 43;
        d.objects.back().classID = 43;
        WriteToBytes(old, d.objects.back().data, bigEndian);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        OpenedFile opened;
        Open(opened, WriteFile("old.assets", bytes));
        ASSERT_EQ(opened.result, 0);
        // Filled with other values first, so that anything the read leaves behind would show.
        TestMesh* mesh = MakeLoose(9, {9, 9, 9});
        bool usedSafeRead = false;
        LogCapture log;
        opened.file->ReadObject(1, 1, true, nullptr, &usedSafeRead, *mesh);
        EXPECT_TRUE(usedSafeRead);
        EXPECT_EQ(mesh->m_Value, 41);
        EXPECT_EQ(mesh->m_Numbers, (std::vector<SInt32>{5, 6}));
        EXPECT_TRUE(mesh->m_Reference.IsNull()); // reset before the read
        EXPECT_TRUE(log.Messages().empty());
        FreeLoose(mesh);
    }
}

// Damages one header field at a time in a good file. The metadata size is at offset 0, the file
// size at 4, the version at 8, the data offset at 12 and the byte order at 16.
TEST_F(SerializedFileReadTest, HeaderChecks)
{
    SerializeByteArray good8, good15;
    WriteSerializedFile(ThreeObjects(8, false, true), good8);
    WriteSerializedFile(ThreeObjects(15, false, true), good15);
    struct Case
    {
        const char* name;
        const SerializeByteArray* base;
        size_t offset;
        UInt32 value;
        int expected;
    };
    // The last two cases write back the version already there, which shows that the patching
    // itself breaks nothing. Version 16 is the one case that gives 1: the rest of its header is
    // still consistent, so the file counts as newer and not as damaged.
    const Case cases[] = {
        {"version 8, metadata size 0", &good8, 0, 0, -1},
        {"version 8, metadata larger than the file", &good8, 0, UInt32(good8.size() + 1), -1},
        {"metadata size of all ones", &good15, 0, 0xFFFFFFFFu, -1},
        {"version 1", &good15, 8, 1, -1},
        {"version 16 is newer", &good15, 8, 16, 1},
        {"file size beyond the readable bytes", &good15, 4, UInt32(good15.size() + 1), -1},
        {"data offset beyond the file size", &good15, 12, UInt32(good15.size() + 1), -1},
        {"metadata beyond the file size", &good15, 0, UInt32(good15.size()), -1},
        {"unchanged version 15", &good15, 8, 15, 0},
        {"unchanged version 8", &good8, 8, 8, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializeByteArray bytes = *c.base;
        PutBigEndian(bytes, c.offset, c.value);
        OpenedFile opened;
        Open(opened, WriteFile("h.assets", bytes));
        EXPECT_EQ(opened.result, c.expected);
    }

    SerializeByteArray badOrder = good15;
    // The byte order field takes a value that names neither order.
    badOrder[16] = 2;
    OpenedFile opened;
    Open(opened, WriteFile("order.assets", badOrder));
    EXPECT_EQ(opened.result, -1);

    // Garbage reads as a huge version: a file that cannot fit what is there
    // is damaged, not newer.
    OpenedFile garbage;
    // The version word reads 0x5A5A5A5A, far above 15, but the size words read the same and cannot
    // fit in 200 bytes, so the result is -1 and not 1.
    Open(garbage, WriteFile("garbage.assets", SerializeByteArray(200, 0x5a)));
    EXPECT_EQ(garbage.result, -1);

    OpenedFile tooShort;
    // 19 bytes still hold the four header words and the byte order at offset 16, yet the header
    // counts as incomplete.
    Open(tooShort, WriteFile("short.assets", SerializeByteArray(good15.begin(), good15.begin() + 19)));
    EXPECT_EQ(tooShort.result, -1);

    OpenedFile missing;
    Open(missing, PathOf("missing.assets"));
    EXPECT_EQ(missing.result, -1);
}

TEST_F(SerializedFileReadTest, SerializedFileInsideALargerFileIsReadAtItsOffset)
{
    SerializeByteArray inner;
    WriteSerializedFile(ThreeObjects(15, true, true), inner);
    SerializeByteArray outer(100, 0xAB);
    outer.insert(outer.end(), inner.begin(), inner.end());
    outer.insert(outer.end(), 10, 0xCD);
    std::string path = WriteFile("container", outer);
    SerializedFile* file = CreateSerializedFile();
    // The last two arguments are the start and the end of the inner file, both counted from the
    // start of the container. The end is therefore its size plus 100, not the size alone.
    ASSERT_EQ(file->InitializeRead(path.c_str(), ResourceImageGroup(), kBlockSize, 2, 0, 100, UInt32(inner.size() + 100)), 0);
    TestMesh* mesh = MakeLoose(0);
    file->ReadObject(10, 1, true, nullptr, nullptr, *mesh);
    EXPECT_EQ(mesh->m_Value, 100);
    FreeLoose(mesh);
    file->Release();
}

// A whole file must end where its header says. More bytes after it, even a
// sparse tail that takes the length past what 32 bits can say, are reported
// with the corrupted-file message; the objects inside are still read.
TEST_F(SerializedFileReadTest, AWholeFileLongerThanItsHeaderSaysIsReportedAsCorrupted)
{
    for (UInt32 version : {8u, 15u})
    {
        SerializeByteArray bytes;
        WriteSerializedFile(ThreeObjects(version, false, true), bytes);
        const uint64_t stored = bytes.size();
        // 64 GiB is a multiple of 2^32, so the low 32 bits of that length equal the stored size. A
        // length cut to 32 bits would look exact and the extra bytes would go unnoticed.
        struct Case
        {
            const char* name;
            uint64_t length;
        } cases[] = {
            {"exact", stored},
            {"100 bytes more", stored + 100},
            {"64 GiB more, sparse", stored + (uint64_t(64) << 30)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "version " << version << ": " << c.name);
            const std::string path = WriteFile("long.assets", bytes);
            // Grows the file without writing the added bytes, which on common file systems take no
            // disk space. That makes the 64 GiB case cheap.
            ASSERT_EQ(truncate(path.c_str(), off_t(c.length)), 0);
            LogCapture log;
            OpenedFile opened;
            Open(opened, path);
            ASSERT_EQ(opened.result, 0);
            if (c.length == stored)
                EXPECT_TRUE(log.Messages().empty());
            else
                EXPECT_EQ(log.Messages(),
                          std::vector<std::string>{
                              "The file '" + path + "' is corrupted! Remove it and launch velka again!\n[File size mismatch: " +
                              std::to_string(stored) + " bytes in the header, " + std::to_string(c.length) + " on disk]"});
            TestMesh* mesh = MakeLoose(0);
            opened.file->ReadObject(30, 1, true, nullptr, nullptr, *mesh);
            EXPECT_EQ(mesh->m_Value, 300);
            FreeLoose(mesh);
        }
    }
}

// Compares version 13, which packs its object entries directly after the count and stores 32-bit
// local IDs, with version 14, which aligns the entries to 4 bytes and stores 64 bits.
TEST_F(SerializedFileReadTest, LocalIDsFromVersion14AreAlignedWithinTheMetadata)
{
    // Pick an engine version length that leaves the first entry at 2 mod 4.
    for (UInt32 version : {13u, 14u})
    {
        SCOPED_TRACE(version);
        SerializedFileDescription d;
        SerializedFileLayout layout;
        SerializeByteArray bytes;
        // Each extra letter in the engine version moves the object table by one byte, so one of
        // four lengths gives the wanted remainder. The description, the layout and the bytes are
        // used after the loop, so each round builds them afresh and the matching round leaves them
        // in place.
        for (int extra = 0; extra < 4; ++extra)
        {
            d = SerializedFileDescription();
            d.version = version;
            // Type trees have to be on: without them the lengthened engine version would be
            // checked and the file refused.
            d.typeTrees = true;
            d.engineVersion = VelkaStr("5.2.4f1") + VelkaStr(size_t(extra), 'x');
            AddObject(d, -5, 55, {5});
            // Needs 33 bits. Version 13 keeps the low 32 and so knows the object as 0x23456789.
            AddObject(d, 0x123456789LL, 66);
            layout = SerializedFileLayout();
            WriteSerializedFile(d, bytes, &layout);
            if ((layout.objectCountOffset + 4) % 4 == 2)
                break;
        }
        ASSERT_EQ((layout.objectCountOffset + 4) % 4, 2u);
        // The count takes 4 bytes and the entry would start at remainder 2, so 2 more bytes bring
        // it to a multiple of 4.
        if (version == 14)
            EXPECT_EQ(layout.objectEntryOffsets[0], layout.objectCountOffset + 6); // two skipped bytes
        else
            EXPECT_EQ(layout.objectEntryOffsets[0], layout.objectCountOffset + 4);
        OpenedFile opened;
        Open(opened, WriteFile("a.assets", bytes));
        ASSERT_EQ(opened.result, 0);
        EXPECT_TRUE(opened.file->HasObject(-5)); // widened with its sign
        // Before 14 the ID is stored in 32 bits.
        EXPECT_EQ(opened.file->HasObject(0x123456789LL), version == 14);
        EXPECT_EQ(opened.file->HasObject(0x23456789LL), version == 13);
        TestMesh* mesh = MakeLoose(0);
        opened.file->ReadObject(-5, 1, true, nullptr, nullptr, *mesh);
        EXPECT_EQ(mesh->m_Value, 55);
        FreeLoose(mesh);
    }
}

TEST_F(SerializedFileReadTest, EngineVersionIsCheckedForFilesWithoutTypeTrees)
{
    struct Case
    {
        const char* engineVersion;
        UInt32 flags;
        int expected;
    };
    // Plain text has to equal 5.2.4f1, unless the file is opened as built-in resources. A number
    // after a line break decides instead of the text: with 2 even 5.2.4f2 is accepted, and with 3
    // even 5.2.4f1 is refused. An empty version is refused as well.
    const Case cases[] = {
        {"5.2.4f1", 0, 0},    {"5.2.4f2", 0, -1},    {"5.2.4f2", kIsBuiltinResourcesFile, 0},
        {"5.2.4f2\n2", 0, 0}, {"5.2.4f1\n3", 0, -1}, {"", 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.engineVersion);
        SerializedFileDescription d;
        d.version = 13;
        d.typeTrees = false;
        d.engineVersion = c.engineVersion;
        AddObject(d, 1, 1);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        std::string path = WriteFile("v.assets", bytes);
        LogCapture log;
        OpenedFile opened;
        Open(opened, path, c.flags);
        EXPECT_EQ(opened.result, c.expected);
        if (c.expected == 0)
            EXPECT_TRUE(log.Messages().empty());
        else
            EXPECT_EQ(log.Messages(), std::vector<std::string>{"Invalid serialized file version. File: \"" + path +
                                                               "\". Expected version: 5.2.4f1. Actual version: " + c.engineVersion + "."});
    }
    // With type trees, or without objects, the version is not checked.
    for (bool trees : {true, false})
    {
        SerializedFileDescription d;
        d.version = 15;
        d.typeTrees = trees;
        // Would fail the check if it were made. One round has trees and an object, the other has
        // neither; with an object and no trees the file would be refused.
        d.engineVersion = "4.0";
        if (trees)
            AddObject(d, 1, 1);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        OpenedFile opened;
        Open(opened, WriteFile("t.assets", bytes));
        EXPECT_EQ(opened.result, 0);
    }
}

TEST_F(SerializedFileReadTest, ForeignBuildTargetsAreRefused)
{
    for (SInt32 platform : {5, 27, 13, -1})
    {
        SerializedFileDescription d;
        d.targetPlatform = platform;
        AddObject(d, 1, 1);
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        LogCapture log;
        OpenedFile opened;
        Open(opened, WriteFile("p.assets", bytes));
        // 5 and 27 are the two targets accepted here. The refusal names the stored number, even
        // for -1.
        bool accepted = platform == 5 || platform == 27;
        EXPECT_EQ(opened.result, accepted ? 0 : -1);
        if (!accepted)
        {
            EXPECT_EQ(
                log.Messages(),
                std::vector<std::string>{
                    "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                    "Please make sure to build AssetBundles using the build target platform that it is used by.\n"
                    "File's Build target is: " +
                    std::to_string(platform)});
        }
    }
}

// Object sizes are checked when the file is opened, so one bad entry refuses the whole file and
// not only its object.
TEST_F(SerializedFileReadTest, ObjectsMustEndInsideTheirPartOfTheFile)
{
    for (UInt32 version : {8u, 15u})
    {
        SCOPED_TRACE(version);
        SerializedFileDescription d;
        d.version = version;
        AddObject(d, 1, 1);
        AddObject(d, 2, 2);
        // The object table claims 4096 bytes for the second object although its data is much
        // shorter, so its end lies outside the file.
        d.objects[1].byteSizeOverride = 4096;
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        LogCapture log;
        OpenedFile opened;
        Open(opened, WriteFile("o.assets", bytes));
        EXPECT_EQ(opened.result, -1);
        // This refusal is silent; only the result tells the caller.
        EXPECT_TRUE(log.Messages().empty());
    }
}

// Each case raises one count beyond what the metadata can hold. The open must fail with a message
// that names the list and must not try to read or allocate that many entries.
TEST_F(SerializedFileReadTest, CountsThatRunPastTheMetadataFailTheFileWithAMessage)
{
    for (bool bigEndian : {false, true})
    {
        // Written without type trees, which keeps the type list empty and lets the position of its
        // count be worked out from the fields before it.
        SerializedFileDescription d = ThreeObjects(15, bigEndian, false);
        SerializedFileLayout layout;
        SerializeByteArray good;
        WriteSerializedFile(d, good, &layout);
        // The metadata follows the file's own byte order, unlike the header, so the count is
        // swapped for big-endian files. The offset is counted from the start of the metadata.
        auto patchCount = [&](SerializeByteArray& bytes, size_t offsetInMetadata, SInt32 count) {
            if (bigEndian)
                SwapEndianBytes(count);
            PutNative(bytes, layout.metadataStart + offsetInMetadata, count);
        };
        // The type count sits right before the (empty) type list here: engine
        // version, platform, tree byte.
        const size_t typeCountOffset = d.engineVersion.size() + 1 + 4 + 1;
        struct Case
        {
            const char* name;
            size_t offset;
            SInt32 count;
        };
        // The type count comes after the version text, its final zero byte, 4 bytes of platform
        // and 1 tree byte; a text of 7 letters puts it at 7 + 1 + 4 + 1 = 13. The counts cover the
        // largest value, a moderate one that is still too many, and a negative one.
        const Case cases[] = {
            {"types", typeCountOffset, 0x7FFFFFFF},
            {"object table entries", layout.objectCountOffset, 0x7FFFFFFF},
            {"object table entries", layout.objectCountOffset, 5000},
            {"object table entries", layout.objectCountOffset, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.count);
            SerializeByteArray bytes = good;
            patchCount(bytes, c.offset, c.count);
            std::string path = WriteFile("m.assets", bytes);
            LogCapture log;
            OpenedFile opened;
            Open(opened, path);
            EXPECT_EQ(opened.result, -1);
            EXPECT_EQ(log.Messages(), std::vector<std::string>{"The serialized file '" + path + "' is corrupted: its " + c.name +
                                                               " run past the end of the metadata."});
        }
        // A metadata size that cuts the externals off.
        SerializeByteArray cut = good;
        // The size is in the header, so it is written big-endian in both runs. With 30 bytes fewer
        // the lists at the end of the metadata no longer fit.
        PutBigEndian(cut, 0, UInt32(layout.metadataSize - 30));
        LogCapture log;
        OpenedFile opened;
        Open(opened, WriteFile("cut.assets", cut));
        EXPECT_EQ(opened.result, -1);
        // Only the number of messages is checked, since the list named depends on where the cut
        // falls.
        EXPECT_EQ(log.Messages().size(), 1u);
    }
}

// Two kinds of patching are checked: retired class IDs are replaced by their current ones, and
// behaviours that use the built-in terrain script turn into class 218.
TEST_F(SerializedFileReadTest, ClassIDsArePatchedAfterReading)
{
    SerializedFileDescription d;
    d.version = 15;
    // Pairs of stored class ID and the ID expected after reading. The last pair is a class that
    // must stay as it is.
    const std::pair<SInt16, int> renames[] = {{241, 240}, {243, 273}, {245, 272}, {43, 43}};
    SInt64 localID = 1;
    for (auto rename : renames)
    {
        AddObject(d, localID, 1);
        // Changes only the class ID of the entry. The data is still that of a test Mesh, which
        // does no harm because these objects are not read, only listed.
        d.objects.back().classID = rename.first;
        ++localID;
    }
    // Behaviours whose script is the built-in terrain script become terrains.
    d.externals.resize(2);
    // The first external is known by its GUID, as its path says nothing; the second is known by
    // its path.
    d.externals[0].guid[2] = 14;
    d.externals[0].pathName = "somewhere";
    d.externals[1].pathName = "library/velka default resources";
    // The first two point at local ID 12000 in one of the two built-in files and count as the
    // terrain script. The third has another local ID, and the fourth has the right one but refers
    // to the file itself, so both stay behaviours.
    d.scriptTypes = {{1, 12000}, {2, 12000}, {2, 12001}, {0, 12000}};
    for (SInt16 script = 0; script < 4; ++script)
    {
        AddObject<114>(d, localID, 1);
        d.objects.back().scriptTypeIndex = script;
        ++localID;
    }
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    OpenedFile opened;
    Open(opened, WriteFile("c.assets", bytes));
    ASSERT_EQ(opened.result, 0);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(opened.file->ClassIDOfObject(SInt64(i + 1)), renames[i].second);
    const int behaviourClasses[] = {218, 218, 114, 114};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(opened.file->ClassIDOfObject(5 + i), behaviourClasses[i]);
        // A converted object drops its script and gets -1, while the others keep their index.
        // Local IDs run from 1 without gaps, so IDs 5 to 8 sit at table positions 4 to 7.
        EXPECT_EQ(opened.file->GetObjects()[size_t(4 + i)].scriptTypeIndex, behaviourClasses[i] == 218 ? -1 : i);
    }
}

namespace
{
// A behaviour layout of older files: a fixed field, then the script.
struct StoredBehaviour
{
    UInt8 m_Enabled = 1;
    PPtr<Object> m_Script;
    SInt32 m_Value = 5;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The flag pads the single byte to 4, so m_Script starts at offset 4 of the object's data.
        TRANSFER_WITH_FLAGS(m_Enabled, kAlignAfterField);
        TRANSFER(m_Script);
        TRANSFER(m_Value);
    }
    static const char* GetTypeString() { return "MonoBehaviour"; }
};
} // namespace

// In a version 10 file the script of a behaviour has to be found in the object's own data, at the
// offset the type tree gives. The script type list is then built from what was found.
TEST_F(SerializedFileReadTest, OlderFilesTakeScriptTypesFromTheBehavioursOwnBytes)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        SerializedFileDescription d;
        d.version = 10;
        d.bigEndian = bigEndian;
        d.types.emplace_back();
        d.types.back().typeID = 114;
        StoredBehaviour behaviour;
        GenerateTypeTree(behaviour, d.types.back().tree);
        // The first and third behaviour share a script, so three objects must give two script
        // types and the indices 0, 1, 0.
        const SInt64 scripts[] = {7, 8, 7};
        for (size_t i = 0; i < 3; ++i)
        {
            d.objects.emplace_back();
            d.objects.back().localID = SInt64(i + 1);
            d.objects.back().typeID = 114;
            d.objects.back().classID = 114;
            SerializeByteArray& data = d.objects.back().data;
            // m_Enabled + 3 pad, file index 1, local ID, m_Value.
            SInt32 words[5] = {1, 1, SInt32(scripts[i]), 0, 5};
            // The bytes are laid out by hand, five words or 20 bytes, so the test knows exactly
            // where the script reference is.
            data.assign(reinterpret_cast<UInt8*>(words), reinterpret_cast<UInt8*>(words) + 20);
            // Turns round the file index and the local ID, words 1 and 2, so that 7 is stored as
            // 00 00 00 07. Word 3 is zero and reads the same either way.
            if (bigEndian)
                for (size_t w = 1; w < 3; ++w)
                    std::reverse(data.begin() + w * 4, data.begin() + w * 4 + 4);
        }
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        OpenedFile opened;
        Open(opened, WriteFile("b.assets", bytes));
        ASSERT_EQ(opened.result, 0);
        ASSERT_EQ(opened.file->GetScriptTypes().size(), 2u);
        EXPECT_EQ(opened.file->GetScriptTypes()[0].localSerializedFileIndex, 1);
        EXPECT_EQ(opened.file->GetScriptTypes()[0].localIdentifierInFile, 7);
        EXPECT_EQ(opened.file->GetScriptTypes()[1].localIdentifierInFile, 8);
        EXPECT_EQ(opened.file->GetObjects()[0].scriptTypeIndex, 0);
        EXPECT_EQ(opened.file->GetObjects()[1].scriptTypeIndex, 1);
        EXPECT_EQ(opened.file->GetObjects()[2].scriptTypeIndex, 0);
    }

    // A field of variable size before the script stops the extraction.
    SerializedFileDescription d;
    d.version = 10;
    d.types.emplace_back();
    d.types.back().typeID = 114;
    TypeTreeBuilder builder(d.types.back().tree);
    builder.Root("MonoBehaviour", "Base");
    // A string has no fixed length, so the offset of m_Script after it cannot be read off the
    // tree. The whole file is refused in that case.
    builder.Add(0, "string", "m_Name");
    builder.Add(0, "PPtr<MonoScript>", "m_Script", 8);
    d.objects.emplace_back();
    d.objects.back().localID = 1;
    d.objects.back().typeID = 114;
    d.objects.back().classID = 114;
    d.objects.back().data.assign(16, 0);
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    LogCapture log;
    OpenedFile opened;
    Open(opened, WriteFile("s.assets", bytes));
    EXPECT_EQ(opened.result, -1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Script extraction failure"});
}

// An object that uses fewer bytes than its table entry states is reported but still keeps what it
// read. Built-in classes and script behaviours get different messages.
TEST_F(SerializedFileReadTest, ByteCountMismatchesAreReportedPerObject)
{
    SerializedFileDescription d;
    d.version = 15;
    // Without a stored tree there is no layout to compare, so the objects are read directly and
    // the difference shows up only in the byte count.
    d.typeTrees = false;
    std::vector<SInt32> numbers(19, 1); // 4 + 4 + 19 * 4 + 12 = 96 bytes
    AddObject(d, 1, 1, numbers);
    d.objects.back().data.resize(100, 0);
    // With no numbers the object takes 4 + 4 + 12 = 20 bytes; the 8 added below make the table say
    // 28.
    AddObject<114>(d, 2, 1, {});
    d.objects.back().data.resize(d.objects.back().data.size() + 8, 0);
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    OpenedFile opened;
    Open(opened, WriteFile("mm.assets", bytes));
    ASSERT_EQ(opened.result, 0);
    LogCapture log;
    TestMesh* mesh = MakeLoose(0);
    opened.file->ReadObject(1, 1, true, nullptr, nullptr, *mesh);
    EXPECT_EQ(mesh->m_Numbers.size(), 19u); // what was read stays
    FileTestObject<114>* behaviour = MakeLoose<114>(0);
    opened.file->ReadObject(2, 1, true, nullptr, nullptr, *behaviour);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "Mismatched serialization in the builtin class 'Mesh'. (Read 96 bytes but expected 100 bytes)",
                  "A script behaviour (script unknown or not yet loaded) has a different serialization layout when loading. "
                  "(Read 20 bytes but expected 28 bytes)\nDid you #ifdef VELKA_EDITOR a section of your serialized "
                  "properties in any of your scripts?"}));

    // Once the scripting bridge can name the script, the message does.
    HookOverride<&GetSerializeHooks, &SetSerializeHooks> hooks([](SerializeHooks& h) {
        h.scriptName = [](Object&, VelkaStr& name) {
            name = "Game.Player";
            return true;
        };
    });
    log.Clear();
    // Reads the same object again; only the hook has changed, so the new wording must come from
    // it.
    opened.file->ReadObject(2, 1, true, nullptr, nullptr, *behaviour);
    hooks.Restore();
    ASSERT_EQ(log.Messages().size(), 1u);
    // Compares the first 52 characters, enough to cover the script name and the start of the
    // sentence after it.
    EXPECT_EQ(log.Messages()[0].substr(0, 52), "A script behaviour (probably Game.Player?) has a dif");
    FreeLoose(mesh);
    FreeLoose(behaviour);
}

TEST_F(SerializedFileReadTest, BuiltinResourceObjectsAreHidden)
{
    SerializedFileDescription d;
    AddObject(d, 1, 1);
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    std::string path = WriteFile("r.assets", bytes);
    // Opens the same file twice, so the difference in hide flags can only come from the open flag.
    // 63 has the six lowest bits set.
    for (UInt32 flags : {0u, UInt32(kIsBuiltinResourcesFile)})
    {
        OpenedFile opened;
        Open(opened, path, flags);
        ASSERT_EQ(opened.result, 0);
        TestMesh* mesh = MakeLoose(0);
        opened.file->ReadObject(1, 1, true, nullptr, nullptr, *mesh);
        EXPECT_EQ(mesh->GetHideFlags(), flags ? 63 : 0);
        FreeLoose(mesh);
    }
}

TEST_F(SerializedFileReadTest, ProducibleIDsSkipClassesWithoutAFactory)
{
    SerializedFileDescription d;
    AddObject(d, 3, 1);
    AddObject(d, 1, 1);
    // Changes the entry added just before it, so the order of these lines matters. Local IDs 1 and
    // 2 end up with classes that cannot be created, which leaves 3 and 4.
    d.objects.back().classID = 9; // GameManager: abstract
    AddObject(d, 2, 1);
    d.objects.back().classID = 1000; // no such class
    AddObject(d, 4, 1);
    SerializeByteArray bytes;
    WriteSerializedFile(d, bytes);
    OpenedFile opened;
    Open(opened, WriteFile("l.assets", bytes));
    ASSERT_EQ(opened.result, 0);
    SerializedFile::LocalIDArray ids;
    opened.file->ListProducibleObjectIDs(ids);
    EXPECT_EQ(std::vector<SInt64>(ids.begin(), ids.end()), (std::vector<SInt64>{3, 4}));
}

TEST_F(SerializedFileReadTest, ObjectsAreFoundAtTheirFirstTablePositionWhateverTheNumbering)
{
    // 2^62. The distance from -kFar to kFar is 2^63, one more than a signed 64-bit number can
    // hold, so a plain subtraction of the two would overflow.
    constexpr SInt64 kFar = SInt64(1) << 62;
    // In a table without gaps an ID sits at its distance from the first: 4 in the first row is at
    // 4 - 1 = 3. In the third row that position holds 5, and 4 is really at 2. In the fifth row 3
    // - 1 = 2 hits the second 3, while the answer must be 1.
    const std::vector<std::vector<SInt64>> tables = {
        {1, 2, 3, 4, 5},     // numbered without gaps
        {-3, -2, -1, 0, 1},  // without gaps through zero
        {1, 2, 4, 5, 9},     // gaps: the distance from the first misses
        {2, 3, 3, 4, 6},     // a local ID listed twice
        {1, 3, 3, 4},        // ... where the distance from the first lands on its second
        {5, 5, 5},           // one ID only
        {-kFar, 0, 1, kFar}, // distances beyond any table size
        {7},
    };
    for (size_t t = 0; t < tables.size(); ++t)
    {
        SCOPED_TRACE(t);
        SerializedFileDescription d;
        d.typeTrees = true;
        for (size_t i = 0; i < tables[t].size(); ++i)
            AddObject(d, tables[t][i], SInt32(i));
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        OpenedFile opened;
        Open(opened, WriteFile("numbered" + std::to_string(t) + ".assets", bytes));
        ASSERT_EQ(opened.result, 0);
        const SerializedFile::ObjectTable& objects = opened.file->GetObjects();
        ASSERT_EQ(objects.size(), tables[t].size());

        // Asks for the limits of the type and for values just outside the far table, then for each
        // stored ID with two neighbours on either side. That covers present IDs, gaps and both
        // ends.
        std::vector<SInt64> asked = {INT64_MIN, INT64_MAX, -kFar - 1, kFar + 1};
        for (SInt64 id : tables[t])
            for (SInt64 delta : {-2, -1, 0, 1, 2})
                asked.push_back(id + delta);
        for (SInt64 id : asked)
        {
            // The expected answer comes from a plain search from the front, which by nature finds
            // the first of several equal IDs. The starting -1 remains if the ID is absent, and
            // FindObjectIndex must return the same.
            SInt64 first = -1;
            for (size_t i = 0; i < objects.size() && first < 0; ++i)
                if (objects[i].localIdentifierInFile == id)
                    first = SInt64(i);
            EXPECT_EQ(opened.file->FindObjectIndex(id), first) << "local ID " << id;
        }
    }
}
