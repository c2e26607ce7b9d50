// Substance archives, procedural materials and procedural textures written
// by the fixture writer (both byte orders, with and without type trees, the
// current and the version 2 layout) and read back through the persistent
// manager: stored fields, the flag and loading-behaviour rules of reading,
// the textures' baked, placeholder and refused uploads, and the materials'
// outputs and broken state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralWiring.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"

namespace
{
// Local IDs inside the written file; the fixtures refer to each other by them. A test that adds
// objects must pick free ones, as the archive at kArchive + 1 does, and 555 is used below as an ID
// with no object behind it.
constexpr SInt64 kArchive = 1;
constexpr SInt64 kMaterial = 10;
constexpr SInt64 kBakedTexture = 100;
constexpr SInt64 kPlainTexture = 101;

// Each test describes a file, writes it and loads objects from it by local ID, so what it checks
// has gone through the real reading and wake-up code.
class ProceduralFileTest : public ProceduralTest
{
protected:
    // The archive, a material of the "Bricks" graph and two textures: one
    // with baked mip-mapped RGBA32 pixels, one without and with a Format
    // outside 0-3.
    void AddBricks(SerializedFileDescription& d, const ProceduralMaterialFixture& material)
    {
        AddSubstanceArchiveFixture(d, kArchive, "Package", WriteSubstancePackage(SampleSubstancePackage()));
        ProceduralTextureFixture baked;
        baked.name = "Bricks_Diffuse";
        baked.materialLocalID = kMaterial;
        baked.type = 1;
        // Refers to the output whose type is 2, which is the plain texture below.
        // ResolveAlphaSources follows this link later.
        baked.alphaSource = 2;
        // The halves differ, 0x201 above and 0x11 below, so reading them in the wrong order for a
        // byte order would show.
        baked.textureUID = 0x0000020100000011ull;
        baked.alphaSourceUID = 0x0000000000000022ull;
        baked.alphaSourceIsGrayscale = false;
        baked.alphaSourceIsInverted = true;
        // 8 x 8 with four levels is the whole chain: 64 + 16 + 4 + 1 = 85 pixels, 340 bytes in
        // RGBA32.
        baked.mipmaps = 4;
        baked.format = 1;
        baked.bakedWidth = 8;
        baked.bakedHeight = 8;
        baked.bakedMips = 4;
        AddProceduralTextureFixture(d, kBakedTexture, baked);
        ProceduralTextureFixture plain;
        plain.name = "Bricks_Normal";
        plain.materialLocalID = kMaterial;
        plain.type = 2;
        plain.textureUID = 0x0000020200000033ull;
        // Out of range on purpose: reading must turn it into format 0. No baked size is set, so
        // this texture wakes up without pixels.
        plain.format = 7;
        AddProceduralTextureFixture(d, kPlainTexture, plain);
        AddProceduralMaterialFixture(d, kMaterial, material);
    }
    // The values are chosen so that a mistake shows: width and height differ, and mip-maps are off
    // although version 2 files read as on. The stale bit and the cached bit of input 3 are set
    // because reading has to remove them.
    static ProceduralMaterialFixture BricksMaterial()
    {
        ProceduralMaterialFixture m;
        m.name = "BricksMaterial";
        m.archiveLocalID = kArchive;
        m.textureLocalIDs = {kBakedTexture, kPlainTexture};
        m.width = 256;
        m.height = 128;
        m.generateMipmaps = false;
        m.flags = kProceduralReadable | kProceduralCacheStale | kProceduralAnimated;
        m.loadingBehavior = kProceduralLoadCache;
        m.prototypeName = "Bricks";
        m.inputs = SampleBricksInputs();
        m.inputs[3].flags |= kSubstanceInputCached;
        // The four words differ and the last has four different bytes, so swapped words or bytes
        // would not compare equal.
        m.hash = Hash128(1, 2, 3, 0xA0B0C0D0);
        m.animationUpdateRate = 30;
        return m;
    }
};

// Compares an input that was read with the one that was stored. The fields must match exactly
// except for the flags, which reading changes; the text in what names the failing form and input.
void ExpectSameInput(const SubstanceInput& read, const SubstanceInput& stored, const std::string& what)
{
    EXPECT_EQ(read.name, stored.name) << what;
    EXPECT_EQ(read.label, stored.label) << what;
    EXPECT_EQ(read.type, stored.type) << what;
    EXPECT_EQ(read.internalType, stored.internalType) << what;
    EXPECT_EQ(read.internalIdentifier, stored.internalIdentifier) << what;
    // The four scalars are compared whatever the input's type, so unused components have to
    // survive the round trip too.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read.value.scalar[i], stored.value.scalar[i]) << what << " scalar " << i;
    EXPECT_EQ(read.componentLabels, stored.componentLabels) << what;
    EXPECT_EQ(read.minimum, stored.minimum) << what;
    EXPECT_EQ(read.maximum, stored.maximum) << what;
    EXPECT_EQ(read.alteredTexturesUID, stored.alteredTexturesUID) << what;
    // A fatal check, because the loop below indexes both lists by the same position.
    ASSERT_EQ(read.enumValues.size(), stored.enumValues.size()) << what;
    for (size_t i = 0; i < read.enumValues.size(); ++i)
    {
        EXPECT_EQ(read.enumValues[i].value, stored.enumValues[i].value) << what;
        EXPECT_EQ(read.enumValues[i].text, stored.enumValues[i].text) << what;
    }
    // Reading drops the cached bit and marks every input to be sent again.
    EXPECT_EQ(read.flags, (stored.flags & ~uint32_t(kSubstanceInputCached)) | kSubstanceInputDirty) << what;
}

TEST_F(ProceduralFileTest, AssetsLoadBackInEveryByteOrderAndForm)
{
    const std::vector<uint8_t> package = WriteSubstancePackage(SampleSubstancePackage());
    // Four files with the same content: either byte order, each with and without type trees. The
    // expectations are the same for the four.
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            const std::string what = std::string(bigEndian ? "big-endian" : "little-endian") + (trees ? " with trees" : " without trees");
            SerializedFileDescription d;
            d.bigEndian = bigEndian;
            d.typeTrees = trees;
            const ProceduralMaterialFixture stored = BricksMaterial();
            AddBricks(d, stored);
            // Bytes of no package of the layer load as they are: linking refuses them later.
            const std::vector<uint8_t> foreign = ForeignSubstancePackageBytes(7, 333);
            AddSubstanceArchiveFixture(d, kArchive + 1, "Authored", foreign);
            const std::string path = Write(d);

            ProceduralMaterial* material = Load<ProceduralMaterial>(path, kMaterial);
            ASSERT_NE(material, nullptr) << what;
            EXPECT_FALSE(material->IsBroken()) << what;
            EXPECT_EQ(material->GetWidth(), 256) << what;
            EXPECT_EQ(material->GetHeight(), 128) << what;
            EXPECT_FALSE(material->GetGenerateMipmaps()) << what;
            EXPECT_EQ(material->GetAnimationUpdateRate(), 30) << what;
            EXPECT_EQ(material->GetLoadingBehavior(), kProceduralLoadCache) << what;
            // The stale-cache bit never survives a read.
            EXPECT_EQ(material->GetFlags(), kProceduralReadable | kProceduralAnimated) << what;
            // A reference and not a copy, so the checks after SetupTextures see the outputs that
            // call builds.
            const ProceduralMaterialData& data = material->GetData();
            EXPECT_EQ(data.m_PrototypeName, "Bricks") << what;
            EXPECT_EQ(data.m_Hash, stored.hash) << what;
            // Set on loading to the runtime instance ID, which differs from the local ID in the
            // file.
            EXPECT_EQ(data.materialID, material->GetInstanceID()) << what;
            ASSERT_EQ(data.m_Inputs.size(), stored.inputs.size()) << what;
            for (size_t i = 0; i < stored.inputs.size(); ++i)
                ExpectSameInput(data.m_Inputs[i], stored.inputs[i], what + " input " + stored.inputs[i].name.c_str());
            // One image input, one slot.
            ASSERT_EQ(data.textureInputs.size(), 1u) << what;

            // The archive's bytes, shared with the material that woke with it.
            SubstanceArchive* archive = Load<SubstanceArchive>(path, kArchive);
            ASSERT_NE(archive, nullptr) << what;
            ASSERT_EQ(archive->GetPackageBytes().size(), package.size()) << what;
            EXPECT_EQ(std::memcmp(archive->GetPackageBytes().data(), package.data(), package.size()), 0) << what;
            EXPECT_EQ(data.packageData.Get(), archive->GetPackageData()) << what;
            // One reference is the archive's and one the material's. A higher count would mean a
            // leaked reference, a lower one a material with its own copy of the bytes.
            EXPECT_EQ(archive->GetPackageData()->GetRefCount(), 2) << what;
            SubstanceArchive* authored = Load<SubstanceArchive>(path, kArchive + 1);
            ASSERT_NE(authored, nullptr) << what;
            // The form with both end iterators compares the lengths as well, so a cut or padded
            // archive fails.
            EXPECT_TRUE(std::equal(foreign.begin(), foreign.end(), authored->GetPackageBytes().begin(), authored->GetPackageBytes().end()))
                << what;

            ProceduralTexture* baked = Load<ProceduralTexture>(path, kBakedTexture);
            ProceduralTexture* plain = Load<ProceduralTexture>(path, kPlainTexture);
            ASSERT_NE(baked, nullptr) << what;
            ASSERT_NE(plain, nullptr) << what;
            const ProceduralOutput& out = baked->GetOutput();
            // The 64-bit UIDs come back whole in either byte order.
            EXPECT_EQ(out.substanceTextureUID, 0x0000020100000011ull) << what;
            // The high half is still 0 at this point; it is filled only when the material resolves
            // its alpha sources below.
            EXPECT_EQ(out.alphaSourceUID, 0x0000000000000022ull) << what;
            EXPECT_EQ(out.type, 1) << what;
            EXPECT_EQ(out.alphaSource, 2) << what;
            EXPECT_EQ(out.alphaSourceIsGrayscale, 0) << what;
            EXPECT_EQ(out.alphaSourceIsInverted, 1) << what;
            EXPECT_EQ(out.mipmaps, 4) << what;
            EXPECT_EQ(out.format, 1) << what;
            // The file can't know instance IDs, so the texture fills in its own when it is loaded.
            // The material's outputs use it to find their texture.
            EXPECT_EQ(out.texture, baked->GetInstanceID()) << what;
            EXPECT_EQ(out.textureFormat, int(kTexFormatRGBA32)) << what;
            EXPECT_EQ(baked->GetSubstanceMaterial(), material) << what;
            // Baked pixels go to the device at wake-up and are then let go.
            EXPECT_EQ(out.uploadState, kProceduralUploadBaked) << what;
            // Exactly one upload: the placeholder must not be sent first when baked pixels are
            // there.
            const std::vector<std::string> bakedUploads = Uploads(baked->GetTextureID());
            ASSERT_EQ(bakedUploads.size(), 1u) << what;
            EXPECT_NE(bakedUploads[0].find("bytes=340 8x8 format=4 mips=4 flags=2"), std::string::npos) << bakedUploads[0];
            EXPECT_TRUE(baked->GetBakedData().empty()) << what;
            // The size is still known after the pixels have been let go.
            EXPECT_EQ(baked->GetDataWidth(), 8) << what;
            EXPECT_TRUE(baked->HasMipMap()) << what;

            // Without baked data: the opaque red placeholder; Format 7 reads as 0 (DXT5).
            EXPECT_EQ(plain->GetOutput().format, 0) << what;
            EXPECT_EQ(plain->GetOutput().textureFormat, int(kTexFormatDXT5)) << what;
            EXPECT_EQ(plain->GetOutput().uploadState, kProceduralUploadPlaceholder) << what;
            const std::vector<std::string> plainUploads = Uploads(plain->GetTextureID());
            ASSERT_EQ(plainUploads.size(), 1u) << what;
            // The placeholder is a single 4-byte pixel in a format of its own, although the
            // texture's output format is DXT5. Code that takes the device texture's layout from
            // the output's format would be wrong here.
            EXPECT_NE(plainUploads[0].find("bytes=4 1x1 format=5 mips=1 flags=2"), std::string::npos) << plainUploads[0];

            // The material's outputs are its textures' descriptions, in order.
            material->SetupTextures(false);
            // Fatal, since both outputs are indexed below.
            ASSERT_EQ(data.outputs.size(), 2u) << what;
            EXPECT_EQ(data.outputs[0].substanceTextureUID, 0x0000020100000011ull) << what;
            EXPECT_EQ(data.outputs[1].type, 2) << what;
            EXPECT_TRUE(data.outputs[0].hasData) << what;
            // The alpha source (type 2) lends its authored UID to the high half.
            material->ResolveAlphaSources();
            // The high half 0x202 comes from the type 2 output's UID 0x0000020200000033; the low
            // half 0x22 is what this output had stored.
            EXPECT_EQ(data.outputs[0].alphaSourceUID, 0x0000020200000022ull) << what;
            // The lookup goes by the texture's full name, so "Bricks", which both texture names
            // begin with, finds nothing.
            EXPECT_EQ(material->GetGeneratedTexture("Bricks_Normal"), plain) << what;
            EXPECT_EQ(material->GetGeneratedTexture("Bricks"), nullptr) << what;
        }
}

// Three rules of reading: the old generate bit is taken out of the flags and, in version 2, turned
// into a loading behaviour; a stored behaviour overrides that; and an empty prototype name is
// replaced by the object's own name.
TEST_F(ProceduralFileTest, ReadingMovesTheOldGenerateBitAndNamesThePrototype)
{
    struct Case
    {
        bool version2;
        uint32_t flags;
        bool storeLoadingBehavior;
        int loadingBehavior;
        const char* prototype;
        uint32_t expectedFlags;
        int expectedLoadingBehavior;
        int expectedSide;
    };
    // In the first row the old bit becomes behaviour 1, in the second its absence becomes 0. In
    // the third the bit alone would give 1, but the stored 3 is read afterwards and stays. The
    // last two rows use the current layout, where the stored 5 and 2 come back unchanged.
    const Case cases[] = {
        // Version 2 without a stored behaviour: the old bit decides it.
        {true, kProceduralLegacyGenerateAtLoad | kProceduralAnimated, false, 3, "", kProceduralAnimated, 1, 10},
        {true, kProceduralAnimated, false, 3, "Old", kProceduralAnimated, 0, 10},
        // A stored behaviour is read after the bit was moved, and wins.
        {true, kProceduralLegacyGenerateAtLoad, true, 3, "", 0, 3, 10},
        {false, kProceduralLegacyGenerateAtLoad | kProceduralCacheStale, true, 5, "", 0, 5, 64},
        {false, kProceduralBakedOutputSizeAndSeed, true, 2, "Kept", kProceduralBakedOutputSizeAndSeed, 2, 64},
    };
    // Counts runs, not rows: each row runs once per byte order, so "case 5" is the third row,
    // big-endian.
    int n = 0;
    for (const Case& c : cases)
        for (bool bigEndian : {false, true})
        {
            const std::string what = "case " + std::to_string(n) + (bigEndian ? " big-endian" : " little-endian");
            SerializedFileDescription d;
            d.bigEndian = bigEndian;
            ProceduralMaterialFixture m = BricksMaterial();
            m.name = "Named";
            m.flags = c.flags;
            m.storeLoadingBehavior = c.storeLoadingBehavior;
            m.loadingBehavior = c.loadingBehavior;
            m.prototypeName = c.prototype;
            // Chosen to differ from what version 2 must give. A version 2 file that took these
            // values would show 64 and mip-maps off, where 10 and on are expected.
            m.generateMipmaps = false;
            m.width = m.height = 64;
            AddSubstanceArchiveFixture(d, kArchive, "Package", WriteSubstancePackage(SampleSubstancePackage()));
            ProceduralTextureFixture t;
            t.materialLocalID = kMaterial;
            AddProceduralTextureFixture(d, kBakedTexture, t);
            // One texture that resolves, since a material without textures would load as broken.
            m.textureLocalIDs = {kBakedTexture};
            if (c.version2)
                AddProceduralMaterialVersion2Fixture(d, kMaterial, m, 10);
            else
                AddProceduralMaterialFixture(d, kMaterial, m);
            const std::string path = Write(d);
            ProceduralMaterial* material = Load<ProceduralMaterial>(path, kMaterial);
            ASSERT_NE(material, nullptr) << what;
            EXPECT_EQ(material->GetFlags(), c.expectedFlags) << what;
            EXPECT_EQ(material->GetLoadingBehavior(), c.expectedLoadingBehavior) << what;
            // Version 2 rows expect 10, the number handed to the version 2 writer, for both width
            // and height; the other rows expect the stored 64.
            EXPECT_EQ(material->GetWidth(), c.expectedSide) << what;
            EXPECT_EQ(material->GetHeight(), c.expectedSide) << what;
            // Version 2 stored no mip-map choice: it reads as on.
            EXPECT_EQ(material->GetGenerateMipmaps(), c.version2) << what;
            EXPECT_EQ(material->GetData().m_PrototypeName, c.prototype[0] != 0 ? c.prototype : "Named") << what;
            ++n;
        }
}

// A material is broken when its texture list is empty, when a listed texture can't be found, or
// when it has no archive. The last does not apply to behaviour 3, which shows baked textures and
// needs no package to generate from.
TEST_F(ProceduralFileTest, MaterialsWithoutTexturesOrArchiveAreBroken)
{
    struct Case
    {
        const char* what;
        bool withArchive;
        std::vector<SInt64> textures;
        int loadingBehavior;
        bool broken;
        bool hasPackage;
    };
    // In the third row one of the two textures loads and 555 does not: a single missing texture is
    // enough to break the material.
    const Case cases[] = {
        {"complete", true, {kBakedTexture}, 1, false, true},
        {"no textures", true, {}, 1, true, true},
        {"texture missing from the file", true, {kBakedTexture, 555}, 1, true, true},
        {"no archive", false, {kBakedTexture}, 1, true, false},
        {"no archive, baked", false, {kBakedTexture}, 3, false, false},
    };
    for (const Case& c : cases)
    {
        SerializedFileDescription d;
        if (c.withArchive)
            AddSubstanceArchiveFixture(d, kArchive, "Package", WriteSubstancePackage(SampleSubstancePackage()));
        // The texture is in the file in each case, so only the material's own lists and references
        // decide the outcome.
        ProceduralTextureFixture t;
        t.materialLocalID = kMaterial;
        AddProceduralTextureFixture(d, kBakedTexture, t);
        ProceduralMaterialFixture m = BricksMaterial();
        // Local ID 0 is the null reference, so the material points at no archive at all.
        m.archiveLocalID = c.withArchive ? kArchive : 0;
        m.textureLocalIDs = c.textures;
        m.loadingBehavior = c.loadingBehavior;
        AddProceduralMaterialFixture(d, kMaterial, m);
        const std::string path = Write(d);
        ProceduralMaterial* material = Load<ProceduralMaterial>(path, kMaterial);
        ASSERT_NE(material, nullptr) << c.what;
        EXPECT_EQ(material->IsBroken(), c.broken) << c.what;
        // A missing archive leaves no package data, whatever the behaviour.
        if (!c.hasPackage)
        {
            EXPECT_EQ(material->GetData().packageData.Get(), nullptr) << c.what;
        }
    }
}

// Baked bytes are uploaded only if the size, mip count and format are valid and the length is
// exactly what they need. Otherwise the upload could read past the stored bytes, so the texture
// reports an error and shows its placeholder.
TEST_F(ProceduralFileTest, BakedDataThatDoesNotFitItsParametersIsRefused)
{
    struct Case
    {
        const char* what;
        int width, height, mips;
        TextureFormat format;
        int64_t bytes;
        bool accepted;
    };
    // A byte count of -1 lets the fixture write the fitting length. 8 x 8 RGBA32 with four mips
    // needs 340 bytes, so 339 is one short. Five mips fail because 8 x 8 ends at 1 x 1 on the
    // fourth level; the 400 bytes rule out a plain lack of data as the reason.
    const Case cases[] = {
        {"RGBA32 with its mips", 8, 8, 4, kTexFormatRGBA32, -1, true},
        {"DXT5 with its mips", 8, 8, 4, kTexFormatDXT5, -1, true},
        {"ARGB32 without mips", 4, 2, 1, kTexFormatARGB32, -1, true},
        {"DXT1", 8, 4, 1, kTexFormatDXT1, -1, true},
        {"bytes one short", 8, 8, 4, kTexFormatRGBA32, 339, false},
        {"mips beyond the size", 8, 8, 5, kTexFormatRGBA32, 400, false},
        {"no mips", 8, 8, 0, kTexFormatRGBA32, 256, false},
        {"invalid format", 8, 8, 1, TextureFormat(200), 256, false},
    };
    for (const Case& c : cases)
        for (int form = 0; form < 4; ++form)
        {
            SerializedFileDescription d;
            // Bit 0 of form picks the byte order and bit 1 the type trees, so form 2 is
            // little-endian with trees.
            d.bigEndian = (form & 1) != 0;
            d.typeTrees = (form & 2) != 0;
            ProceduralTextureFixture t;
            t.bakedWidth = c.width;
            t.bakedHeight = c.height;
            t.bakedMips = c.mips;
            t.bakedFormat = c.format;
            t.bakedBytes = c.bytes;
            AddProceduralTextureFixture(d, kBakedTexture, t);
            const std::string path = Write(d);
            // Made before the load, because the refusal is logged while the texture is being
            // loaded.
            LogCapture log;
            ProceduralTexture* texture = Load<ProceduralTexture>(path, kBakedTexture);
            ASSERT_NE(texture, nullptr) << c.what;
            const std::vector<std::string> uploads = Uploads(texture->GetTextureID());
            // An accepted texture uploads its pixels and a refused one its placeholder, so an
            // empty list is an error in both cases. The checks below read an element and need this
            // one to stop the test first.
            ASSERT_FALSE(uploads.empty()) << c.what;
            const std::vector<std::string> errors = log.Messages(LogType_Error);
            if (c.accepted)
            {
                EXPECT_TRUE(errors.empty()) << c.what;
                EXPECT_EQ(texture->GetOutput().uploadState, kProceduralUploadBaked) << c.what;
                // The expected byte count is computed from the case, for example two 8-byte
                // blocks, 16 bytes, for DXT1 at 8 x 4.
                const std::string expected = "bytes=" + std::to_string(CalculateImageMipMapSize(c.width, c.height, c.format, c.mips)) +
                                             " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                             " format=" + std::to_string(int(c.format));
                EXPECT_NE(uploads.back().find(expected), std::string::npos) << c.what << ": " << uploads.back();
            }
            else
            {
                // Refused with an error, the placeholder shown: no upload of the stored bytes.
                ASSERT_EQ(errors.size(), 1u) << c.what;
                EXPECT_EQ(errors[0], "ProceduralTexture: the baked data does not match its size, mip count and format") << c.what;
                EXPECT_EQ(texture->GetOutput().uploadState, kProceduralUploadPlaceholder) << c.what;
                // Only the placeholder was sent; a second entry would mean the refused bytes had
                // reached the device too.
                ASSERT_EQ(uploads.size(), 1u) << c.what;
                EXPECT_NE(uploads[0].find("bytes=4 1x1 format=5"), std::string::npos) << c.what;
            }
        }
}
// A clone for a renderer has its own ID and data but shares the package and the texture list with
// its source. It must not take over the textures, and destroying it must give back exactly the
// reference it took.
TEST_F(ProceduralFileTest, RendererClonesShareTheSourceAndStartWithNothingPending)
{
    SerializedFileDescription d;
    ProceduralMaterialFixture stored = BricksMaterial();
    // The baked size-and-seed bit is set so that the clone can be seen to drop it, while the
    // readable bit has to carry over.
    stored.flags = kProceduralReadable | kProceduralBakedOutputSizeAndSeed;
    AddBricks(d, stored);
    const std::string path = Write(d);
    ProceduralMaterial* source = Load<ProceduralMaterial>(path, kMaterial);
    ASSERT_NE(source, nullptr);
    // Counted before cloning, so the test checks the change and does not depend on how many
    // references the loaded objects hold.
    const int references = source->GetData().packageData->GetRefCount();

    ProceduralMaterial* clone = source->CloneForInstance();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetInstanceID(), source->GetInstanceID());
    // Baked size and seed are the source's own link; the clone links by itself.
    EXPECT_EQ(clone->GetFlags(), kProceduralReadable | kProceduralRendererClone | kProceduralSharesSourceTextures);
    EXPECT_FALSE(clone->IsBroken());
    EXPECT_EQ(clone->GetLoadingBehavior(), kProceduralLoadCache);
    EXPECT_EQ(clone->GetData().m_PrototypeName, "Bricks");
    EXPECT_EQ(clone->GetWidth(), 256);
    EXPECT_FALSE(clone->GetGenerateMipmaps());
    // The same texture references, not copies: both materials show the same textures.
    EXPECT_EQ(clone->GetTextures(), source->GetTextures());
    EXPECT_EQ(clone->GetData().m_Inputs.size(), source->GetData().m_Inputs.size());
    EXPECT_EQ(clone->GetData().outputs.size(), 2u);
    EXPECT_EQ(clone->GetData().packageData.Get(), source->GetData().packageData.Get());
    EXPECT_EQ(source->GetData().packageData->GetRefCount(), references + 1);
    // The textures stay their source's.
    EXPECT_EQ(Load<ProceduralTexture>(path, kBakedTexture)->GetSubstanceMaterial(), source);
    // Destroying the clone releases its package reference and leaves the source's in place.
    DestroySingleObject(clone);
    EXPECT_EQ(source->GetData().packageData->GetRefCount(), references);
}

// The worker runs on a copy of the material's data, and the main thread may change the material
// meanwhile. When the copy comes back, link results and input flags are taken from it, but the
// live input values stay.
TEST_F(ProceduralFileTest, SnapshotsKeepValuesChangedWhileTheJobRan)
{
    SerializedFileDescription d;
    AddBricks(d, BricksMaterial());
    const std::string path = Write(d);
    ProceduralMaterial* material = Load<ProceduralMaterial>(path, kMaterial);
    ProceduralTexture* baked = Load<ProceduralTexture>(path, kBakedTexture);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(baked, nullptr);
    material->SetupTextures(false);

    // The worker's copy: linked output UIDs and inputs marked as sent.
    ProceduralMaterialData snapshot = material->GetData();
    // The linked ID 0x7001 is also the new low half of the UID, while the high half keeps the
    // authored 0x201.
    snapshot.outputs[0].shuffledUID = 0x7001;
    snapshot.outputs[0].substanceTextureUID = 0x0000020100007001ull;
    // The copy's upload state and flags are emptied so that it shows if they overwrite the
    // texture's own.
    snapshot.outputs[0].uploadState = kProceduralUploadNone;
    snapshot.outputs[0].flags = 0;
    // Clears the bits as for inputs already sent to the engine; the material must take this over,
    // or it would send the same values again.
    for (SubstanceInput& input : snapshot.m_Inputs)
        input.flags &= ~uint32_t(kSubstanceInputDirty | kSubstanceInputModified);
    snapshot.m_Inputs[2].value.scalar[0] = 0.9f;
    // Meanwhile a script changed the tint.
    material->FindInput("Tint")->value.scalar[0] = 0.125f;

    material->ApplySnapshot(snapshot);
    const SubstanceInput& tint = *material->FindInput("Tint");
    // The live 0.125 survives because values are not copied back from the snapshot.
    EXPECT_EQ(tint.value.scalar[0], 0.125f);
    // The flags do come from the snapshot: loading had marked this input dirty, and the returned
    // copy clears that.
    EXPECT_EQ(tint.flags & kSubstanceInputDirty, 0u);
    EXPECT_EQ(material->GetData().outputs[0].shuffledUID, 0x7001u);
    EXPECT_TRUE(material->GetData().outputs[0].hasData);
    // The texture takes the description but keeps its own upload record.
    EXPECT_EQ(baked->GetOutput().substanceTextureUID, 0x0000020100007001ull);
    // Whether pixels are on the device is known to the texture, not to the worker's copy. Taking
    // None from the snapshot would lose the fact that the baked data was uploaded.
    EXPECT_EQ(baked->GetOutput().uploadState, kProceduralUploadBaked);
    EXPECT_NE(baked->GetOutput().flags & kProceduralOutputHasDeviceTexture, 0u);
}
// The general material code makes the per-renderer copy. With the procedural hooks installed the
// copy is a ProceduralMaterial cloned from the source, so its outputs and inputs come along.
TEST_F(ProceduralFileTest, RenderersGetTheirOwnProceduralCopy)
{
    SerializedFileDescription d;
    AddBricks(d, BricksMaterial());
    const std::string path = Write(d);
    ProceduralMaterial* source = Load<ProceduralMaterial>(path, kMaterial);
    ASSERT_NE(source, nullptr);
    // Any object may own the copy; the archive stands in for a renderer.
    SubstanceArchive* owner = Load<SubstanceArchive>(path, kArchive);
    // The hooks are installed only around the call that needs them and removed before the first
    // fatal check, so a failure here does not leave them active for later tests.
    InstallHookRows(ProceduralHookRows());
    Velka::Material* instance = Velka::Material::GetInstantiatedMaterial(source, *owner, true);
    UninstallHookRows(ProceduralHookRows());
    ASSERT_NE(instance, nullptr);
    // The class is checked before the cast below; a plain Material behind that static_cast would
    // be undefined behaviour.
    ASSERT_EQ(instance->GetClassID(), CLASS_ID(ProceduralMaterial));
    auto* copy = static_cast<ProceduralMaterial*>(instance);
    EXPECT_NE(copy, source);
    // The " (Instance)" suffix is added to the source's name by the instantiation.
    EXPECT_STREQ(copy->GetName(), "BricksMaterial (Instance)");
    EXPECT_NE(copy->GetFlags() & kProceduralRendererClone, 0u);
    // The copy lists the source's textures, as a clone made directly does.
    EXPECT_EQ(copy->GetTextures(), source->GetTextures());
    // The owner's second request gets the same copy.
    EXPECT_EQ(Velka::Material::GetInstantiatedMaterial(copy, *owner, true), copy);
}
} // namespace
