#pragma once
// ProceduralMaterial (class 185): a material whose textures are outputs of
// a Substance graph stored in a SubstanceArchive. It keeps the graph's
// inputs, its output textures (ProceduralTexture) and its generation state
// (ProceduralMaterialData), which a copy also carries to the worker.
// Threading: main thread.
// Errors: a material without textures, or without its archive (unless its
// textures hold baked data, loading behaviour 3), is marked broken (m_Flags
// 0x800) and ignores every request from then on; unknown input names give
// neutral answers.
#include <cstdint>
#include <string_view>
#include <vector>

#include "External/Substance/SubstanceEngine.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralTypes.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Shaders/Material.h"

class ProceduralTexture;

// ProceduralMaterialData::m_Flags.
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLegacyGenerateAtLoad = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralSharesSourceTextures = 0x8,
    kProceduralBakedOutputSizeAndSeed = 0x20,
    kProceduralGenerateAfterLink = 0x40,
    kProceduralRendererClone = 0x80,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralPendingInLinkedSubstance = 0x8000,
    kProceduralCacheWritten = 0x10000,
    kProceduralCacheStale = 0x20000,
};

// m_LoadingBehavior.
enum ProceduralLoadingBehavior : int
{
    kProceduralLoadNothing = 0,
    kProceduralLoadGenerate = 1,
    kProceduralLoadGenerateKeepFormat = 2,
    kProceduralLoadBaked = 3,
    kProceduralLoadCache = 4,
    kProceduralLoadCacheNothing = 5,
};

// One image input's texture and the record of its last request.
struct TextureInputSlot
{
    int texture = 0;
    // The engine's last request: width, height and pixel format.
    int32_t width = 0;
    int32_t height = 0;
    uint8_t pixelFormat = 0xFF;
    uint8_t channelsOrder = 0;
    // The pixels the main thread read (RGBA32 or RGB24), and the grey or
    // 16-bit form the engine reads instead where the request needs one.
    std::vector<uint8_t> image;
    int imageBytesPerPixel = 0;
    std::vector<uint8_t> converted;
    // What set-input receives for this input; its buffer points into the
    // slot's pixels.
    SubstanceTexture record;

    void FreeImages()
    {
        image.clear();
        image.shrink_to_fit();
        converted.clear();
        converted.shrink_to_fit();
        record.buffer = nullptr;
        pixelFormat = 0xFF;
    }
};

// The material's generation state; copied, the snapshot the worker runs.
struct ProceduralMaterialData
{
    int materialID = 0;
    CountedRef<SubstancePackageData> packageData;
    CountedRef<LinkedSubstance> linkedSubstance;
    VelkaStr m_PrototypeName;
    uint32_t m_Flags = 0;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<TextureInputSlot> textureInputs;
    std::vector<ProceduralOutput> outputs;
    Hash128 m_Hash;
    int m_LoadingBehavior = kProceduralLoadGenerate;
};

class ProceduralMaterial : public Velka::Material
{
    REGISTER_DERIVED_CLASS(ProceduralMaterial, Material)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProceduralMaterial(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;
    static void PostInitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Inputs by exact name; the queries answer neutral values for a name
    // that matches no input.
    SubstanceInput* FindInput(const char* name);
    const SubstanceInput* FindInput(const char* name) const;
    bool HasInput(const char* name) const { return FindInput(name) != nullptr; }
    bool GetBoolean(const char* name) const;
    float GetFloat(const char* name) const;
    void GetVector(const char* name, float out[4]) const;
    int GetEnum(const char* name) const;
    Texture2D* GetTexture2D(const char* name) const;
    bool IsInputCached(const char* name) const;
    void SetInputCached(const char* name, bool cached);
    // Input changes by name through the Substance system (nothing for a
    // broken material or a name no input has): a boolean as 1 or 0, a float,
    // four components, enumeration item index (out of range: nothing), and
    // an image input's texture (null for none).
    void SetBoolean(const char* name, bool value);
    void SetFloat(const char* name, float value);
    void SetVector(const char* name, const float value[4]);
    void SetEnum(const char* name, int index);
    void SetTexture2D(const char* name, Texture2D* texture);
    // The next generation runs with the idle memory budget.
    void ClearCache();
    // The output cache holds a valid file for every output.
    bool IsCachedDataAvailable() const;

    // The input's visibleIf expression; true without one, for a name no
    // input has and whenever the expression fails (logged).
    bool IsPropertyVisible(const char* name) const;
    // Every input's value as one presets text, and applying one: false when
    // its first line lacks format version 1.0, else the lines that match an
    // input by name and type are applied and the textures rebuilt.
    VelkaStr GetPreset() const;
    bool SetPreset(std::string_view text);

    // Clamps the value and stores it; bit 0x2 marks a changed input.
    void SetInputValue(SubstanceInput& input, const SubstanceValue& value);

    // Outputs from m_Textures and image-input slots; false when it broke.
    bool SetupTextures(bool isClone);
    void ResolveAlphaSources();
    ProceduralTexture* GetGeneratedTexture(const char* name) const;

    // One more pending request, queued for generation; a material of loading
    // behaviour 3 keeps its baked textures while playing, so its request
    // ends at once. The immediate form waits until the material's requests
    // have finished.
    void RebuildTextures();
    void RebuildTexturesImmediately();
    // Replaces the shared textures by copies of its own, then links again.
    void CreateOwnTextures();
    // Sets "$time" and rebuilds when the time left the update window (a
    // time going back always updates).
    void UpdateAnimation(float time);

    // After textures were reloaded or the texture limit changed: waits for
    // pending generations, unloads generated and baked uploads and rebuilds
    // (baked materials upload their stored data again), then waits again.
    static void ReloadAll(bool unload, bool regenerate);

    // A copy for a renderer: the same textures, inputs and package data,
    // flagged as a renderer clone still sharing its source's textures.
    // Nothing is pending for it until its first request.
    ProceduralMaterial* CloneForInstance() const;
    // Takes over a snapshot the worker returns: values changed while the job
    // ran survive, and each texture receives its output's description.
    void ApplySnapshot(const ProceduralMaterialData& snapshot);

    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    uint32_t GetFlags() const { return m_Data.m_Flags; }
    bool IsBroken() const { return (m_Data.m_Flags & kProceduralBroken) != 0; }
    bool IsReadable() const { return (m_Data.m_Flags & kProceduralReadable) != 0; }
    int GetLoadingBehavior() const { return m_Data.m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_Data.m_LoadingBehavior = behavior; }
    int GetPendingCount() const { return m_PendingCount; }
    bool IsProcessing() const { return m_PendingCount != 0; }
    // A request the Substance system queued, or one it finished or folded
    // into a queued job.
    void AddPendingRequest() { ++m_PendingCount; }
    void EndPendingRequest() { --m_PendingCount; }
    // A broken material generates nothing: whatever it waits for ends now.
    void EndAllPendingRequests() { m_PendingCount = 0; }
    SubstanceHandle* GetEngineHandle() const { return m_Data.linkedSubstance ? m_Data.linkedSubstance->handle : nullptr; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    const std::vector<PPtr<ProceduralTexture>>& GetTextures() const { return m_Textures; }
    PPtr<SubstanceArchive> GetSubstancePackage() const { return m_SubstancePackage; }

    // Fixture writer and tests: the stored fields.
    void SetStoredFields(PPtr<SubstanceArchive> package, std::vector<PPtr<ProceduralTexture>> textures, int width, int height,
                         bool mipmaps);
    void SetStoredData(const VelkaStr& prototype, uint32_t flags, int loadingBehavior, std::vector<SubstanceInput> inputs,
                       const Hash128& hash);

private:
    void AfterRead();

    int m_PendingCount = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int m_Width = 9;
    int m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    ProceduralMaterialData m_Data;
    int m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
};

// A new procedural material made from code (awake with mode 4).
ProceduralMaterial* CreateProceduralMaterial();

// Limits a value to what the input accepts (enumeration items, integer
// rounding, the range under flags bit 0x10).
void ClampSubstanceValue(const SubstanceInput& input, SubstanceValue& value);

void RegisterClass_ProceduralMaterial();
