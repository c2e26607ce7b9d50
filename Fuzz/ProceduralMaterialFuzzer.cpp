// Reads fuzzed stored Substance archives, procedural materials and
// procedural textures through the native and the byte-swapping streamed
// readers and the read-by-name reader, then wakes each texture so that its
// baked data goes through the size checks to a device that reads every
// byte it is handed, and walks the material's inputs, where the sanitizers
// see any count or size the load let through.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name for an archive;
// 3 to 5 the same for a material; 6 to 8 for a texture), then the stored
// bytes. Built with VELKA_PROCEDURAL_MATERIAL_SEEDS it is instead the seed
// writer:
//   VelkaProceduralMaterialSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
// Reads every byte of an upload, so that a size beyond the buffer shows.
class ReadingDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t* data, int dataSize, int, int, TextureFormat, int, uint32_t,
                         TextureUsageMode, TextureColorSpace) override
    {
        uint32_t sum = 0;
        for (int i = 0; data != nullptr && i < dataSize; ++i)
            sum += data[i];
        volatile uint32_t keep = sum;
        (void)keep;
    }
};

void Start()
{
    static ReadingDevice device;
    SetGfxDevice(&device);
    StartObjectModel({&Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_SubstanceArchive,
                      &RegisterClass_ProceduralMaterial, &RegisterClass_ProceduralTexture});
}

template<class T>
T* New()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
}
} // namespace

#ifdef VELKA_PROCEDURAL_MATERIAL_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        auto* archive = New<SubstanceArchive>();
        const std::vector<uint8_t> package = WriteSubstancePackage(SampleSubstancePackage());
        archive->SetPackageBytes(package.data(), package.size());
        WriteFixtureSeeds(corpus, "archive-", *archive, 0);
        DestroySingleObject(archive);

        auto* material = New<ProceduralMaterial>();
        material->SetStoredFields(PPtr<SubstanceArchive>(), {}, 256, 128, true);
        material->SetStoredData("Bricks", kProceduralReadable | kProceduralLegacyGenerateAtLoad, 4, SampleBricksInputs(),
                                Hash128(1, 2, 3, 4));
        WriteFixtureSeeds(corpus, "material-", *material, 3);
        DestroySingleObject(material);

        for (TextureFormat format : {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatDXT1, kTexFormatDXT5})
        {
            auto* texture = New<ProceduralTexture>();
            ProceduralOutput output;
            output.format = 1;
            output.substanceTextureUID = 0x0000020100000011ull;
            texture->SetStoredOutput(output);
            const int size = CalculateImageMipMapSize(8, 8, format, 4);
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = ProceduralBakedByte(i);
            texture->SetBakedData({8, 8, 4, int(format)}, std::move(bytes));
            WriteFixtureSeeds(corpus, "texture-", *texture, 6);
            DestroySingleObject(texture);
        }
    });
}
#else
namespace
{
struct FuzzState
{
    TypeTree archiveTree, materialTree, textureTree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        Object* objects[3] = {New<SubstanceArchive>(), New<ProceduralMaterial>(), New<ProceduralTexture>()};
        TypeTree* trees[3] = {&archiveTree, &materialTree, &textureTree};
        for (int i = 0; i < 3; ++i)
        {
            BuildTypeTree(*objects[i], *trees[i], kDontRequireAllMetaFlags);
            DestroySingleObject(objects[i]);
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    const int kind = (data[0] / 3) % 3;
    const uint8_t mode = data[0] % 3;
    const SerializeByteArray bytes(data + 1, data + size);
    uint64_t sink = 0;
    if (kind == 0)
    {
        auto* archive = New<SubstanceArchive>();
        FuzzReadEveryWay(*archive, state->archiveTree, mode, bytes);
        for (uint8_t b : archive->GetPackageBytes())
            sink += b;
        DestroySingleObject(archive);
    }
    else if (kind == 1)
    {
        auto* material = New<ProceduralMaterial>();
        FuzzReadEveryWay(*material, state->materialTree, mode, bytes);
        for (const SubstanceInput& input : material->GetData().m_Inputs)
        {
            sink += input.name.size() + input.enumValues.size() + input.alteredTexturesUID.size() + input.componentLabels.size();
            SubstanceValue value = input.value;
            ClampSubstanceValue(input, value);
        }
        sink += material->GetData().outputs.size() + uint64_t(material->GetLoadingBehavior());
        DestroySingleObject(material);
    }
    else
    {
        auto* texture = New<ProceduralTexture>();
        FuzzReadEveryWay(*texture, state->textureTree, mode, bytes);
        if (texture->GetOutput().format < 0 || texture->GetOutput().format > 3)
            abort();
        // Mode 4 leaves the stored material reference alone.
        texture->AwakeFromLoad(AwakeFromLoadMode(4));
        sink += uint64_t(texture->GetDataWidth()) + uint64_t(texture->GetOutput().uploadState);
        DestroySingleObject(texture);
    }
    volatile uint64_t keep = sink;
    (void)keep;
    return 0;
}
#endif
