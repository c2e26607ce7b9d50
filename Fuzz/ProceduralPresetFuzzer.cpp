// Applies fuzzed presets text to a procedural material with inputs of every
// kind and writes its preset again, where the sanitizers see any read past
// a line or a piece. Input: the text. Built with VELKA_PROCEDURAL_PRESET_SEEDS
// it is instead the seed writer:
//   VelkaProceduralPresetSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
void Start()
{
    StartObjectModel({&Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_SubstanceArchive,
                      &RegisterClass_ProceduralMaterial, &RegisterClass_ProceduralTexture});
}

ProceduralMaterial* NewMaterial()
{
    auto* material =
        static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
    material->SetStoredData("Script", 0, kProceduralLoadNothing, SampleScriptInputs(), Hash128());
    return material;
}
} // namespace

#ifdef VELKA_PROCEDURAL_PRESET_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        ProceduralMaterial* material = NewMaterial();
        const std::string written = material->GetPreset().c_str();
        corpus.Write(corpus.Next("preset-"), written);
        // Other values, a refused version and a text cut inside a line.
        material->FindInput("Roughness")->value.scalar[0] = 0.125f;
        material->FindInput("Tint")->value.scalar[3] = 0.5f;
        corpus.Write(corpus.Next("preset-"), std::string(material->GetPreset().c_str()));
        std::string refused = written;
        refused.replace(refused.find("1.0"), 3, "2.0");
        corpus.Write(corpus.Next("preset-"), refused);
        corpus.Write(corpus.Next("preset-"), written.substr(0, written.size() / 2));
        DestroySingleObject(material);
    });
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        return true;
    }();
    (void)started;
    ProceduralMaterial* material = NewMaterial();
    material->SetPreset(std::string_view(reinterpret_cast<const char*>(data), size));
    volatile size_t length = material->GetPreset().size();
    (void)length;
    DestroySingleObject(material);
    return 0;
}
#endif
