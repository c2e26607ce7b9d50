#include "Runtime/Procedural/ProceduralWiring.h"

#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
Velka::Material* CloneProceduralForRenderer(const Velka::Material& source)
{
    return static_cast<const ProceduralMaterial&>(source).CloneForInstance();
}

constexpr HookRow kProceduralRows[] = {
    VELKA_HOOK_ROW(ShadersHooks, cloneProceduralMaterial, &CloneProceduralForRenderer),
};
} // namespace

std::span<const HookRow> ProceduralHookRows() { return HookRows(kProceduralRows); }
