// Evaluates fuzzed visibleIf expressions over a fixed set of procedural
// inputs, where the sanitizers see any read past the expression or the
// operand stack. Input: the expression. Built with VELKA_VISIBLE_IF_SEEDS it
// is instead the seed writer:
//   VelkaVisibleIfSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <string>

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
} // namespace

#ifdef VELKA_VISIBLE_IF_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        for (const SubstanceInput& input : SampleScriptInputs())
            if (!input.visibleIf.empty())
                corpus.Write(corpus.Next("visibleif-"), std::string(input.visibleIf.c_str()));
        for (const char* expression : {"1 - -2 == 3", "(1 < 2", "1 2", "input.Roughness.w > 0", "[2 + 3] * 4 == 20 || !false"})
            corpus.Write(corpus.Next("visibleif-"), std::string(expression));
    });
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ProceduralMaterial* material = [] {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        auto* made =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        made->SetStoredData("Script", 0, kProceduralLoadNothing, SampleScriptInputs(), Hash128());
        return made;
    }();
    // The stored expression ends at its first NUL, as a stored string would.
    material->FindInput("Roughness")->visibleIf.assign(reinterpret_cast<const char*>(data), size);
    volatile bool visible = material->IsPropertyVisible("Roughness");
    (void)visible;
    return 0;
}
#endif
