#pragma once
// LODGroup (class 205): up to 8 levels of detail of one object's renderers,
// finest first, each used down to a screen-relative height. A registered
// group has a record in the LOD group manager (index >= 1; 0 while
// disabled) and claims its renderers, whose scene nodes then carry the
// group's index and their LOD bits.
// Threading: main thread only. Ownership: the group points at renderers it
// claimed; each renderer points back and tells the group when it goes.
// Errors: a renderer claimed by two groups and a forced LOD out of range log
// warnings and change nothing. Stored data is clamped on load: at most 8
// levels, heights in 0-1 that never grow, finite sizes, so no NaN distance
// can cull a group silently.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Renderer;

struct LODRenderer
{
    PPtr<Renderer> renderer;
    static constexpr const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    float screenRelativeHeight = 0;
    float fadeTransitionWidth = 0;
    std::vector<LODRenderer> renderers;
    static constexpr const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

// A level as version 1 stored it, with a fade mode of its own.
struct LODStruct50
{
    float screenRelativeHeight = 0;
    int fadeMode = 0;
    float fadeTransitionWidth = 0;
    std::vector<LODRenderer> renderers;
    static constexpr const char* GetTypeString() { return "LODStruct50"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

class LODGroup : public Velka::Component
{
    REGISTER_DERIVED_CLASS(LODGroup, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    LODGroup(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;

    const std::vector<LOD>& GetLODs() const { return m_LODs; }
    int GetLODCount() const { return int(m_LODs.size()); }
    void SetLODs(const std::vector<LOD>& lods);
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int mode) { m_FadeMode = mode; }
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate) { m_AnimateCrossFading = animate; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    // 1 << index, or automatic selection again for a negative index.
    void ForceLOD(int index);
    // What scripts set: at most 8 levels (warning), heights and widths
    // clamped to 0-1 (NaN to 0), the whole call refused (error, nothing
    // changes) when a height is not below the previous level's; then the
    // bounds are recalculated. False when refused.
    bool SetLODsFromScript(std::vector<LOD> lods);
    // The reference point and size from the union of the level renderers'
    // bounds in the group's space; (0, 0, 0) and 1 without any renderer.
    void RecalculateBounds();

    int GetManagerIndex() const { return m_ManagerIndex; }
    // The manager index and the bits of the levels that list the renderer.
    void GetLODGroupIndexAndMask(const Renderer& renderer, int& index, uint32_t& mask) const;
    void RemoveRenderer(Renderer& renderer);
    // The manager moved this group's record.
    void NotifyManagerIndexChanged(int index);

    // Brings stored values into the ranges selection can work with.
    void ClampLoadedValues();
    // What a LOD group manager's record of this group is built from.
    LODGroupDescription Describe() const;

protected:
    ~LODGroup() override;

private:
    void Register();
    void Unregister();
    void ReRegister();
    Vector3f WorldReferencePoint() const;
    float WorldSize() const;
    void TransformChanged(int changeMask);
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);

    Vector3f m_LocalReferencePoint{0, 0, 0};
    float m_Size = 1;
    int m_FadeMode = 0;
    bool m_AnimateCrossFading = false;
    std::vector<LOD> m_LODs;
    int m_ManagerIndex = -1;
    bool m_Enabled = true;
    dynamic_array<Renderer*> m_RegisteredRenderers;
};

void RegisterClass_LODGroup();

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    Vector3fField point{m_LocalReferencePoint};
    transfer.Transfer(point, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    if (transfer.IsOldVersion(1))
    {
        std::vector<LODStruct50> old;
        transfer.Transfer(old, "m_LODs");
        m_LODs.clear();
        for (LODStruct50& level : old)
            m_LODs.push_back(LOD{level.screenRelativeHeight, level.fadeTransitionWidth, std::move(level.renderers)});
        // Version 1 numbered the two fading kinds the other way round.
        if (!old.empty() && old[0].fadeMode == 2)
            m_FadeMode = 1;
        else if (!old.empty() && old[0].fadeMode == 1)
            m_FadeMode = 2;
    }
    else
    {
        transfer.Transfer(m_FadeMode, "m_FadeMode");
        transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
        transfer.Align();
        transfer.Transfer(m_LODs, "m_LODs");
    }
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(1));
    transfer.Align();
    if (transfer.IsReading())
        ClampLoadedValues();
}
