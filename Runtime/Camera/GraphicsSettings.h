#pragma once
// GraphicsSettings (class 30, global manager slot 6): the shaders of the
// deferred paths and the shader variant collections warmed up at start.
// Its class set-up makes the render manager and then the halo manager, and
// its clean-up destroys them in reverse, independent of the settings
// object's own life.
// Threading: main thread only.
// Errors: a shader with too few passes logs on every call and keeps the old
// material; missing shaders and unloadable collections are skipped
// silently.
#include <vector>

#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Shader.h"

namespace Velka
{
class Material;
}

// A stored reference to a shader variant collection (class 200); the
// collection's warm-up is CameraHooks::warmUpShaderVariantCollection.
struct ShaderVariantCollectionRef
{
    static const char* GetPPtrTypeString() { return "PPtr<ShaderVariantCollection>"; }
    static constexpr int GetClassIDStatic() { return 200; }
};

struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    // Read and written, never used by the player.
    int m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }

    // Keeps *slot a material of m_Shader (hide flags 61) while the shader's
    // active subshader has at least minimumPassCount passes.
    void CreateMaterialIfNeeded(Velka::Material** slot, int minimumPassCount) const;
};

class GraphicsSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(GraphicsSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GraphicsSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    // The three modes back to 1; shaders and lists stay.
    void SmartReset() override;
    void WarmUpPreloadedShaders();

    BuiltinShaderSettings& GetDeferred() { return m_Deferred; }
    BuiltinShaderSettings& GetDeferredReflections() { return m_DeferredReflections; }
    BuiltinShaderSettings& GetLegacyDeferred() { return m_LegacyDeferred; }
    std::vector<PPtr<Shader>>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    std::vector<PPtr<ShaderVariantCollectionRef>>& GetPreloadedShaders() { return m_PreloadedShaders; }

protected:
    ~GraphicsSettings() override = default;

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
    std::vector<PPtr<ShaderVariantCollectionRef>> m_PreloadedShaders;
};

void RegisterClass_GraphicsSettings();
// The settings in slot 6, or null.
GraphicsSettings* GetGraphicsSettingsPtr();
// The engine start-up's warm-up, given the object of slot 6.
void WarmUpPreloadedShadersOf(Object& graphicsSettings);

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
}
