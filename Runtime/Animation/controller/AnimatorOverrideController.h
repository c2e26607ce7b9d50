#pragma once
// AnimatorOverrideController (class 221) plays another controller's state
// machine with some of its clips replaced: it refers to the controller it
// overrides and keeps (original, override) clip pairs. The state machine,
// names and behaviours are the overridden controller's; the clip list (the
// effective clips), the clip table and the binding set are its own. It is a
// dependent of the overridden controller, and passes every change of that
// controller, of its clips or of its own pairs on to its dependents as
// kDidModifyAnimatorController. The binding set is built lazily and dropped
// by every change. Without a controller (or with a chain of override
// controllers that never reaches a plain one, or that loops) it has no
// constant, no clips and no bindings. Nothing is reported.
// Main thread only; evaluation jobs read the constant and the clip table.
#include <vector>

#include "Runtime/Animation/controller/AnimatorController.h"

struct ControllerBindingSet;

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

using AnimationClipOverrideVector = std::vector<AnimationClipOverride>;

class AnimatorOverrideController final : public RuntimeAnimatorController
{
    REGISTER_DERIVED_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const ControllerConstant* GetControllerConstant() const override;
    UInt32 GetControllerConstantVersion() const override;
    ControllerClipTable GetClipTable() const override;
    // The effective clips, refreshed on every call.
    const AnimationClipVector& GetAnimationClips() const override;
    VelkaStr StringFromID(UInt32 id) const override;
    const StateMachineBehaviourVector& GetBehaviours() const override;
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override;
    // The AnimationClipOverrideVector of pairs.
    const void* GetClipOverrides() const override { return &m_Clips; }
    // Per overridden clip the pair's override as stored (even 0), else the clip.
    std::vector<int> GetDependencyClips() const override;

    const PPtr<RuntimeAnimatorController>& GetControllerReference() const { return m_Controller; }
    // Nothing when instanceID is the current controller's.
    void SetController(int instanceID);
    const AnimationClipOverrideVector& GetOverrides() const { return m_Clips; }
    // The clip of the overridden controller named name (0 for none), or its
    // pair's override: as stored, or only when it is a live clip with
    // returnEffectiveClip.
    int GetClipByName(const char* name, bool returnEffectiveClip) const;
    // Replaces the override of the named clip's pair, or adds a pair;
    // nothing when the overridden controller has no clip of that name.
    void SetClipByName(const char* name, int clipInstanceID);

    // Built first when there is none.
    ControllerBindingSet* GetControllerBindings();
    void BuildBindings();
    void ClearBindings();
    // ClearBindings, then kDidModifyAnimatorController to the dependents.
    void OnControllerModified();

    // A controller that is not an override controller, itself; else the end
    // of its chain of override controllers (null when a link is empty, does
    // not resolve, or the chain loops).
    static RuntimeAnimatorController* ResolveBaseController(RuntimeAnimatorController* controller);

protected:
    ~AnimatorOverrideController() override;

private:
    // The referenced controller, when the chain from it ends in a plain one.
    RuntimeAnimatorController* Overridden() const;
    int FindControllerClipByName(const char* name) const;
    void ReleaseCaches();

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideVector m_Clips;
    ControllerBindingSet* m_BindingSet = nullptr;
    RuntimeAllocator m_BlobAllocator;
    UserListNode m_DependentNode;
    mutable AnimationClipVector m_EffectiveClips;
    // The clip table of the effective clips, built on demand; the previous
    // one stays alive until the next build, since clip nodes made from it
    // are only rebuilt at their controller's next rebind.
    mutable std::vector<ControllerClipEntry> m_ClipEntries;
    mutable std::vector<ControllerClipEntry> m_RetiredClipEntries;
    mutable bool m_ClipTableBuilt = false;
    // Changes with every change here and of the overridden constant.
    mutable UInt32 m_Version = 1;
    mutable const RuntimeAnimatorController* m_SeenBase = nullptr;
    mutable const ControllerConstant* m_SeenConstant = nullptr;
    mutable UInt32 m_SeenBaseVersion = 0;
    bool m_Notifying = false;
};

void RegisterClass_AnimatorOverrideController();
void RegisterAnimatorOverrideControllerInternalCalls();
