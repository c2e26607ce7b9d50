/*
 * Builds serialized-file entries and cache files in memory or on disk from plain fixture structs.
 * Archives, textures and current-layout materials share one path: produce a live object, fill it
 * through its setters, then have AddAndDelete serialize it into the description and destroy it.
 * The version 2 material has no live object; a plain struct is written straight into the
 * description along with its type entry. The cache half stands apart: ProceduralCacheFileBytes
 * makes one file's contents, and WriteProceduralCacheFolder stores such contents with an index.
 */
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
// The cast is unchecked, so classID has to be the class of T. The caller owns the object and ends
// its life through AddAndDelete.
template<class T>
T* ProduceFixture(int classID, const char* name)
{
    T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    object->SetName(name);
    return object;
}

// Serializing has to come first, because the object is gone after the second call. The caller's
// pointer dangles on return, so every setter must have run before this.
void AddAndDelete(SerializedFileDescription& description, Object& object, SInt64 localID)
{
    AddObjectToDescription(description, object, localID);
    DeleteObjectUnlocked(&object);
}

// Version 2 of the material layout, field for field (the Material part only
// by its name: the tolerant reader keeps defaults for what is missing).
struct StoredProceduralMaterialVersion2
{
    VelkaStr name;
    int maximumSize = 0;
    // Not transferred itself: it decides whether m_LoadingBehavior exists in the layout, so it
    // must not change between generating the type tree and writing the bytes.
    bool storeLoadingBehavior = true;
    std::vector<PPtr<ProceduralTexture>> textures;
    uint32_t flags = 0;
    int loadingBehavior = 1;
    PPtr<SubstanceArchive> package;
    std::vector<SubstanceInput> inputs;
    VelkaStr prototypeName;
    int animationUpdateRate = 42;
    Hash128 hash;

    static const char* GetTypeString() { return "ProceduralMaterial"; }
    // The same calls yield both the type tree and the object's bytes, so their order and names are
    // the layout. Reordering, renaming or dropping one changes the stored format being reproduced.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
        transfer.Transfer(maximumSize, "m_MaximumSize");
        transfer.Transfer(textures, "m_Textures");
        transfer.Transfer(flags, "m_Flags");
        if (storeLoadingBehavior)
            transfer.Transfer(loadingBehavior, "m_LoadingBehavior");
        transfer.Transfer(package, "m_SubstancePackage");
        transfer.Transfer(inputs, "m_Inputs");
        transfer.Transfer(prototypeName, "m_PrototypeName");
        transfer.Transfer(animationUpdateRate, "m_AnimationUpdateRate");
        transfer.Transfer(hash, "m_Hash");
    }
};

// Keeps the order and any duplicates of textureLocalIDs. An ID of 0 is not singled out, unlike the
// archive, shader and texture-property references.
std::vector<PPtr<ProceduralTexture>> TextureReferences(const ProceduralMaterialFixture& fixture)
{
    std::vector<PPtr<ProceduralTexture>> textures;
    for (SInt64 id : fixture.textureLocalIDs)
        textures.emplace_back(FixtureReference(0, id));
    return textures;
}

// The name doubles as the label. Values are passed as floats even for integer inputs and are not
// rounded here. Fields without a parameter, such as flags, range, enumValues and visibleIf, keep
// SubstanceInput's defaults until the caller sets them on the result.
SubstanceInput MakeInput(const char* name, int type, int internalType, uint32_t uid, float v0, float v1 = 0.0f, float v2 = 0.0f,
                         float v3 = 0.0f)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.type = type;
    input.internalType = internalType;
    input.internalIdentifier = uid;
    input.value.scalar[0] = v0;
    input.value.scalar[1] = v1;
    input.value.scalar[2] = v2;
    input.value.scalar[3] = v3;
    return input;
}
} // namespace

void AddSubstanceArchiveFixture(SerializedFileDescription& description, SInt64 localID, const char* name, const std::vector<uint8_t>& bytes)
{
    auto* archive = ProduceFixture<SubstanceArchive>(CLASS_ID(SubstanceArchive), name);
    archive->SetPackageBytes(bytes.data(), bytes.size());
    AddAndDelete(description, *archive, localID);
}

void AddProceduralTextureFixture(SerializedFileDescription& description, SInt64 localID, const ProceduralTextureFixture& fixture)
{
    auto* texture = ProduceFixture<ProceduralTexture>(CLASS_ID(ProceduralTexture), fixture.name);
    ProceduralOutput output;
    output.type = fixture.type;
    output.alphaSource = fixture.alphaSource;
    output.substanceTextureUID = fixture.textureUID;
    output.alphaSourceUID = fixture.alphaSourceUID;
    output.alphaSourceIsGrayscale = fixture.alphaSourceIsGrayscale ? 1 : 0;
    output.alphaSourceIsInverted = fixture.alphaSourceIsInverted ? 1 : 0;
    output.mipmaps = fixture.mipmaps;
    output.format = fixture.format;
    texture->SetStoredOutput(output);
    texture->SetUsageModeNoDirtyNoApply(TextureUsageMode(fixture.usageMode));
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(fixture.colorSpace));
    if (fixture.materialLocalID != 0)
        texture->SetSubstanceMaterialPPtr(PPtr<ProceduralMaterial>(FixtureReference(0, fixture.materialLocalID)));
    // Width alone decides: when it is 0 the height, mips, format and bakedPixels are all ignored.
    if (fixture.bakedWidth != 0)
    {
        // A count of 0 or more is taken literally and may disagree with the dimensions: 4 by 4
        // RGBA32 with one mip needs 64 bytes, yet bakedBytes 10 stores 10.
        const int64_t size = fixture.bakedBytes >= 0 ? fixture.bakedBytes
                                                     : CalculateImageMipMapSize64(fixture.bakedWidth, fixture.bakedHeight,
                                                                                  int(fixture.bakedFormat), fixture.bakedMips);
        std::vector<uint8_t> bytes = fixture.bakedPixels;
        if (bytes.empty())
        {
            bytes.resize(static_cast<size_t>(size));
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = ProceduralBakedByte(i);
        }
        texture->SetBakedData({fixture.bakedWidth, fixture.bakedHeight, fixture.bakedMips, int(fixture.bakedFormat)}, std::move(bytes));
    }
    AddAndDelete(description, *texture, localID);
}

void AddProceduralMaterialFixture(SerializedFileDescription& description, SInt64 localID, const ProceduralMaterialFixture& fixture)
{
    auto* material = ProduceFixture<ProceduralMaterial>(CLASS_ID(ProceduralMaterial), fixture.name);
    material->SetStoredFields(PPtr<SubstanceArchive>(fixture.archiveLocalID != 0 ? FixtureReference(0, fixture.archiveLocalID) : 0),
                              TextureReferences(fixture), fixture.width, fixture.height, fixture.generateMipmaps);
    material->SetStoredData(fixture.prototypeName, fixture.flags, fixture.loadingBehavior, fixture.inputs, fixture.hash);
    material->SetAnimationUpdateRate(fixture.animationUpdateRate);
    if (fixture.shaderLocalID != 0)
        material->SetShaderReference(PPtr<Shader>(FixtureReference(0, fixture.shaderLocalID)));
    // A texture ID of 0 still adds the property, with its env left as constructed, so a material
    // can name a property without giving it a texture.
    for (const auto& [property, texture] : fixture.textureProperties)
    {
        VelkaTexEnv env;
        if (texture != 0)
            env.m_Texture = PPtr<Texture>(FixtureReference(0, texture));
        material->GetSavedProperties().m_TexEnvs.emplace(Corvex::FastPropertyName(property.c_str()), env);
    }
    AddAndDelete(description, *material, localID);
}

// The fixture's width, height, generateMipmaps, shaderLocalID and textureProperties are not used:
// maximumSize takes the place of both sizes, and the struct has no fields for the rest.
void AddProceduralMaterialVersion2Fixture(SerializedFileDescription& description, SInt64 localID, const ProceduralMaterialFixture& fixture,
                                          int maximumSize)
{
    StoredProceduralMaterialVersion2 stored;
    stored.name = fixture.name;
    stored.maximumSize = maximumSize;
    stored.storeLoadingBehavior = fixture.storeLoadingBehavior;
    stored.textures = TextureReferences(fixture);
    stored.flags = fixture.flags;
    stored.loadingBehavior = fixture.loadingBehavior;
    stored.package = PPtr<SubstanceArchive>(fixture.archiveLocalID != 0 ? FixtureReference(0, fixture.archiveLocalID) : 0);
    stored.inputs = fixture.inputs;
    stored.prototypeName = fixture.prototypeName;
    stored.animationUpdateRate = fixture.animationUpdateRate;
    stored.hash = fixture.hash;
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == CLASS_ID(ProceduralMaterial);
    // An existing entry is reused with its tree as it stands, so a version 2 material added later
    // has to match that tree, including its choice of storeLoadingBehavior.
    if (!known)
    {
        description.types.emplace_back();
        description.types.back().typeID = CLASS_ID(ProceduralMaterial);
        GenerateTypeTree(stored, description.types.back().tree);
    }
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = CLASS_ID(ProceduralMaterial);
    entry.classID = SInt16(CLASS_ID(ProceduralMaterial));
    {
        // References are written as their stored pairs only for a file.
        FixtureReferenceScope references;
        WriteToBytes(stored, entry.data, description.bigEndian, kTransferFromFile);
    }
    description.objects.push_back(std::move(entry));
}

std::vector<SubstanceInput> SampleBricksInputs()
{
    std::vector<SubstanceInput> inputs;
    inputs.push_back(MakeInput("$outputsize", 0, kSubstanceInputInteger2, 0x101, 3.0f, 3.0f));
    inputs.push_back(MakeInput("$randomseed", 0, kSubstanceInputInteger, 0x102, 7.0f));
    SubstanceInput tint = MakeInput("Tint", 4, kSubstanceInputFloat4, 0x103, 1.0f, 0.5f, 0.25f, 1.0f);
    tint.flags |= kSubstanceInputClamped;
    tint.minimum = 0.0f;
    tint.maximum = 1.0f;
    tint.componentLabels = {"R", "G", "B", "A"};
    tint.alteredTexturesUID = {0x201, 0x202};
    inputs.push_back(tint);
    inputs.push_back(MakeInput("Pattern", 8, kSubstanceInputImage, 0x104, 0.0f));
    SubstanceInput mode = MakeInput("Mode", 7, kSubstanceInputInteger, 0x105, 2.0f);
    // The gap after 2 keeps values and list positions distinct: value 4 sits at index 2, and the
    // stored value 2 at index 1.
    mode.enumValues = {{1, "One"}, {2, "Two"}, {4, "Four"}};
    inputs.push_back(mode);
    return inputs;
}

std::vector<SubstanceInput> SampleScriptInputs()
{
    std::vector<SubstanceInput> inputs;
    inputs.push_back(MakeInput("$outputsize", 2, kSubstanceInputInteger2, 0x301, 9.0f, 9.0f));
    inputs.push_back(MakeInput("$randomseed", 1, kSubstanceInputInteger, 0x302, 5.0f));
    SubstanceInput roughness = MakeInput("Roughness", 1, kSubstanceInputFloat, 0x303, 0.7f);
    roughness.flags |= kSubstanceInputClamped;
    roughness.minimum = 0.0f;
    roughness.maximum = 1.0f;
    roughness.step = 0.01f;
    roughness.group = "Surface";
    // Holds with the values stored below: Glossy is 1, and Count's 3.7 passes the test whether or
    // not it is cut to 3.
    roughness.visibleIf = "input.Glossy && input.Count >= 2";
    inputs.push_back(roughness);
    inputs.push_back(MakeInput("Glossy", 0, kSubstanceInputInteger, 0x304, 1.0f));
    inputs.push_back(MakeInput("Count", 1, kSubstanceInputInteger, 0x305, 3.7f));
    SubstanceInput tint = MakeInput("Tint", 6, kSubstanceInputFloat4, 0x306, 1.0f, 0.5f, 0.25f, 1.0f);
    tint.componentLabels = {"R", "G", "B", "A"};
    // False as stored, since Glossy is 1 and Mode is 2. Setting Glossy to 0 or Mode to 4 makes it
    // true, so either input alone can flip it.
    tint.visibleIf = "!input.Glossy || input.Mode == 4";
    inputs.push_back(tint);
    SubstanceInput mode = MakeInput("Mode", 7, kSubstanceInputInteger, 0x307, 2.0f);
    mode.enumValues = {{1, "One"}, {2, "Two"}, {4, "Four"}};
    // Reads the second component of an input, stored as 9 above, so the condition holds until that
    // output size changes.
    mode.visibleIf = "input[\"$outputsize\"].y == 9";
    inputs.push_back(mode);
    SubstanceInput pattern = MakeInput("Pattern", 8, kSubstanceInputImage, 0x308, 0.0f);
    pattern.visibleIf = "input.Roughness > 0.5 && input.Glossy";
    inputs.push_back(pattern);
    return inputs;
}

// Shifts write the multi-byte header fields low byte first on any host: width 300 (0x012C) becomes
// 0x2C, 0x01. With the default fixture, 4 by 4 RGBA32 and one mip need 64 bytes, so bytes 8 to 11
// are 0x40, 0, 0, 0 and the result is 76 bytes long.
std::vector<uint8_t> ProceduralCacheFileBytes(const ProceduralCacheFileFixture& fixture)
{
    // A mipmapCount of 0 is sized with the count worked out from the dimensions, while byte 6 of
    // the header still stores 0.
    const int chain = fixture.mipmapCount == 0 ? CalculateMipMapCount3D(fixture.width, fixture.height, 1) : fixture.mipmapCount;
    const int64_t pixels = CalculateImageMipMapSize(fixture.width, fixture.height, fixture.textureFormat, chain);
    const auto dataSize = uint32_t(fixture.dataSize < 0 ? pixels : fixture.dataSize);
    std::vector<uint8_t> bytes(12);
    bytes[0] = uint8_t(fixture.width);
    bytes[1] = uint8_t(fixture.width >> 8);
    bytes[2] = uint8_t(fixture.height);
    bytes[3] = uint8_t(fixture.height >> 8);
    bytes[4] = fixture.pixelFormat;
    bytes[5] = fixture.channelsOrder;
    bytes[6] = fixture.mipmapCount;
    bytes[7] = 0xAB; // padding, never read
    for (int i = 0; i < 4; ++i)
        bytes[size_t(8 + i)] = uint8_t(dataSize >> (8 * i));
    // extraBytes changes the body but not the size in the header, which is how a mismatched file
    // is made: the default fixture with -10 has 54 bytes of pixels under a header that says 64.
    // The total is signed, so below 0 the loop simply adds nothing.
    const int64_t total = int64_t(dataSize) + fixture.extraBytes;
    for (int64_t i = 0; i < total; ++i)
        bytes.push_back(ProceduralBakedByte(size_t(i)));
    // A cut larger than the pixels eats into the header: 64 data bytes with extraBytes -70 give a
    // total of -6 and leave 6 bytes. With -100 the length is clamped to 0 and the result is empty.
    if (total < 0)
        bytes.resize(size_t(std::max<int64_t>(12 + total, 0)));
    return bytes;
}

// The index is written last. The first failure returns false, leaving the files written so far in
// place and the index untouched by this call.
bool WriteProceduralCacheFolder(const std::string& folder, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                                const std::vector<std::string>& listed, int64_t time)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories also returns false for a folder that already exists, so the error code is
    // tested instead of the result.
    if (error)
        return false;
    for (const auto& [name, bytes] : files)
    {
        // Binary mode prevents newline translation on Windows, and trunc drops the old contents of
        // a file with the same name. Just the folder itself is created above, so a name must not
        // point into a missing subfolder.
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    std::vector<VelkaStr> names;
    // The list is not compared with files: a file left out of it is on disk but absent from the
    // index.
    for (const std::string& name : listed)
        names.emplace_back(name.c_str());
    return WriteEntryInfo(VelkaStr(folder.c_str()), names, time) != 0;
}
