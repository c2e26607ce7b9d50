#pragma once
// The skeleton binding of an animator that keeps its hierarchy: which
// transform below the animator's root drives or receives each node of the
// avatar skeleton (for a humanoid the human bones and the chain above the
// first one; nothing for a generic avatar), the bound transforms' local
// pose at bind time, and the write of an evaluated pose back to them
// without notifications, followed by one notification pass from the root.
// A bound transform that is destroyed takes itself out of the binding.
// Main thread; the pose write may run where the animator writes its
// results, one binding per thread. Destroy accepts null.
//
// The controller binding set gathers the bindings of a controller's clips
// (constant transform curves found across all of them); the value binding
// binds such a set to one animator's hierarchy with the scene's defaults,
// and the Write... steps put evaluated values back. Sets and bindings are
// built on the main thread; the writes run where the animator writes.
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"

class AnimationClip;
class Transform;
struct AnimationSet;
struct AvatarConstant;
struct ControllerConstant;
struct SkeletonPose;
struct ValueArray;
struct ValueArrayConstant;

struct SkeletonBinding
{
    UInt32 m_NodeCount = 0;
    // One per avatar skeleton node; null where nothing is bound.
    Transform** m_NodeTransforms = nullptr;
    // 3 when a node got a transform, else 0.
    UInt32 m_BoundFlags = 0;
    SkeletonPose* m_Pose = nullptr;
    // Optimised hierarchy: the transforms left directly below the root.
    struct Exposed
    {
        Transform* transform = nullptr;
        SInt32 skeletonIndex = -1;
        // The node of its skinned mesh's root bone, else skeletonIndex.
        SInt32 rootBoneIndex = -1;
    };
    UInt32 m_ExposedCount = 0;
    Exposed* m_Exposed = nullptr;
};

SkeletonBinding* CreateSkeletonBinding(Transform& root, const AvatarConstant& constant, RuntimeAllocator& allocator);
// For an animator whose hierarchy is optimised away.
SkeletonBinding* CreateExposedSkeletonBinding(Transform& root, const AvatarConstant& constant, RuntimeAllocator& allocator);
void DestroySkeletonBinding(SkeletonBinding* binding, RuntimeAllocator& allocator);
// Local positions and rotations (normalised) of the bound nodes, node 0
// too unless skipRootNode; the caller then calls SendTransformChanged.
void WriteSkeletonPose(const SkeletonBinding& binding, const SkeletonPose& pose, bool skipRootNode);
void SendTransformChanged(Transform& root);
struct AnimatorValueBinding;
// Each exposed transform to its node's global position and rotation; with
// the value binding's scale flag set, its local scale too.
void WriteExposedTransforms(const SkeletonBinding& binding, const AnimatorValueBinding* values, const SkeletonPose& globalPose);

// One clip as the binding set sees it; the set keeps the clip pointer and
// the object-reference table (4-byte instance IDs), not the bindings.
struct BindingSetClip
{
    const AnimationClip* clip = nullptr;
    const ClipMuscleConstant* muscle = nullptr;
    const GenericBinding* bindings = nullptr;
    UInt32 bindingCount = 0;
    const void* objectReferenceTable = nullptr;
    UInt32 objectReferenceCount = 0;
};
// The muscle data, bindings and reference table of a loaded clip.
BindingSetClip BindingSetClipOf(const AnimationClip& clip);

struct TransformBindingEntry
{
    UInt32 pathHash = 0;
    // 1 position, 2 rotation, 3 scale.
    UInt32 attribute = 0;
};

struct ControllerBindingSet
{
    UInt32 m_FloatBindingCount = 0;
    GenericBinding* m_FloatBindings = nullptr;
    UInt32 m_ObjectReferenceBindingCount = 0;
    GenericBinding* m_ObjectReferenceBindings = nullptr;
    // The leading transform bindings that vary; the rest are constant.
    UInt32 m_AnimatedTransformCount = 0;
    UInt32 m_TransformBindingCount = 0;
    TransformBindingEntry* m_TransformBindings = nullptr;
    // 3 or 4 values per constant transform binding, in order.
    UInt32 m_ConstantValueCount = 0;
    float* m_ConstantValues = nullptr;
    AnimationSet* m_AnimationSet = nullptr;
};

// parameters (the controller's value constant) may be null.
ControllerBindingSet* CreateControllerBindingSet(const BindingSetClip* clips, UInt32 clipCount, UInt32 layerCount,
                                                 const ValueArrayConstant* parameters, RuntimeAllocator& allocator);
// With the controller's parameters and one value mask per layer.
ControllerBindingSet* CreateControllerBindingSetForController(const ControllerConstant& controller, const BindingSetClip* clips,
                                                              UInt32 clipCount, RuntimeAllocator& allocator);
// The clips by instance ID, loaded when needed; 0 or a missing clip keeps
// its slot empty so clip indices stay the controller's.
ControllerBindingSet* CreateControllerBindingSetFromClipReferences(const ControllerConstant& controller, const SInt32* clipInstanceIDs,
                                                                   UInt32 clipCount, RuntimeAllocator& allocator);
ControllerBindingSet* CreateClipBindingSet(const BindingSetClip* clips, UInt32 clipCount, RuntimeAllocator& allocator);
void DestroyControllerBindingSet(ControllerBindingSet* set, RuntimeAllocator& allocator);

struct AnimatorDefaultValues
{
    // The set's constant without the constant transform bindings skipped.
    ValueArrayConstant* m_ValueArrayConstant = nullptr;
    ValueArray* m_Values = nullptr;
    // Per avatar skeleton node, the position, rotation and scale slot, -1 for none.
    UInt32 m_SkeletonNodeCount = 0;
    SInt32* m_NodePositionIndex = nullptr;
    SInt32* m_NodeRotationIndex = nullptr;
    SInt32* m_NodeScaleIndex = nullptr;
    // Per controller layer: its skeleton mask lets the root-motion node through.
    UInt32 m_LayerCount = 0;
    bool* m_LayerPassesRootMotion = nullptr;
    const AvatarConstant* m_Avatar = nullptr;
    const ControllerConstant* m_Controller = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
};

inline constexpr int kBoundTransformPosition = 1;
inline constexpr int kBoundTransformRotation = 2;
inline constexpr int kBoundTransformScale = 3;

struct AnimatorValueBinding
{
    // Written transform bindings: kind 1/2/3, targetObject the transform or null.
    UInt32 m_TransformCount = 0;
    GenericBoundValue* m_Transforms = nullptr;
    // Each written transform binding's slot among the values of its type.
    SInt32* m_TransformValueIndex = nullptr;
    UInt32 m_FloatCount = 0;
    GenericBoundValue* m_Floats = nullptr;
    UInt32 m_ObjectReferenceCount = 0;
    GenericBoundValue* m_ObjectReferences = nullptr;
    UInt32 m_TransformChangedMask = 0;
    bool m_UsesRectTransform = false;
    AnimatorDefaultValues* m_Defaults = nullptr;
    bool m_ConstantsMatch = false;
    SInt32 m_RootPositionIndex = -1;
    SInt32 m_RootRotationIndex = -1;
    SInt32 m_RootScaleIndex = -1;
    // One per exposed transform of an optimised hierarchy; null otherwise.
    UInt8* m_ExposedNeedsScale = nullptr;
};

// avatar and controller may be null.
AnimatorValueBinding* CreateAnimatorValueBinding(const ControllerBindingSet& set, Transform& root, const AvatarConstant* avatar,
                                                 const ControllerConstant* controller, bool skipMatchingConstants,
                                                 RuntimeAllocator& allocator);
// For an optimised hierarchy: no transform is bound (they move through the
// skeleton), floats and references find their transform through the
// skeleton, and constants and defaults come from the avatar's stored pose.
AnimatorValueBinding* CreateExposedAnimatorValueBinding(const ControllerBindingSet& set, Transform& root, const AvatarConstant& avatar,
                                                        const ControllerConstant* controller, const SkeletonBinding& skeleton,
                                                        bool skipMatchingConstants, RuntimeAllocator& allocator);
void DestroyAnimatorValueBinding(AnimatorValueBinding* binding, RuntimeAllocator& allocator);

// Every bound transform but root; then SendTransformChanged.
void WriteTransformValues(const AnimatorValueBinding& binding, const ValueArray& values, const Transform* root);
bool HasRootTransformValues(const AnimatorValueBinding& binding, bool skipPositionAndRotation);
// Ends with the root's notification pass.
void WriteRootTransformValues(const AnimatorValueBinding& binding, const ValueArray& values, Transform& root, bool skipPositionAndRotation);
void WriteFloatValues(const AnimatorValueBinding& binding, const ValueArray& values);
void WriteObjectReferenceValues(const AnimatorValueBinding& binding, const ValueArray& values);
