#pragma once
// Transform (class 4): a game object's place in the scene tree. It holds the
// placement relative to its father (rotation, position, scale), the father
// and the ordered children; it derives the world placement and caches the
// local-to-world matrix; it announces every change down its subtree.
// Threading: main thread only; the matrix getters fill caches, so they are
// not safe beside a main thread that changes the hierarchy.
// Ownership: links only. A transform that dies leaves its father's list and
// clears its children's father, so no link outlives its target.
// Errors: nothing here fails on bad input; refused re-parenting answers
// false, degenerate placement is absorbed (zero rotations become identity,
// tiny scales invert to 0), loaded data is repaired by CheckConsistency.
#include <algorithm> // dynamic_array::erase needs it
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TransformHierarchy.h"

// The scale kind of a matrix: kNoScaleTransform, kUniformScaleTransform and
// kNonUniformScaleTransform (Matrix4x4.h) plus the mirroring bit.
using TransformType = int;
inline constexpr TransformType kOddNegativeScaleTransform = 4;

// Folds the type of a father's matrix with a child's local type: mirroring
// by parity, everything else by union, uniform dropped under non-uniform.
inline TransformType CombineTransformTypes(TransformType father, TransformType local)
{
    TransformType type = ((father | local) & ~kOddNegativeScaleTransform) | ((father ^ local) & kOddNegativeScaleTransform);
    if (type & kNonUniformScaleTransform)
        type &= ~kUniformScaleTransform;
    return type;
}

// Bits of the mask every kTransformChanged receiver tests.
enum TransformChangeMask : uint32_t
{
    kPositionChanged = 0x1,
    kRotationChanged = 0x2,
    kScaleChanged = 0x8,
    kParentingChanged = 0x20,
    kInternalChange = 0x40,
    kSiblingOrderChanged = 0x80,
    kAncestorChanged = 0x100,
};

class Transform : public Velka::Component
{
    REGISTER_DERIVED_CLASS(Transform, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum SetParentOption
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2,
    };
    using iterator = Transform* const*;

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    static void CleanupClass();

    // Object and component virtuals.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    uint32_t CalculateSupportedMessages() override;
    void SupportedMessagesDidChange(int supported) override;

    // ---- hierarchy queries
    Transform* GetParent() const { return m_Father; }
    // Unused-asset collection: marks every child, then the father.
    void MarkDependencies(GarbageCollectorThreadState& state) const;
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }
    iterator begin() const { return m_Children.begin(); }
    iterator end() const { return m_Children.end(); }
    iterator Find(const Transform* child) const;
    Transform& GetRoot();
    int GetOrder() const;
    Transform* FindPreviousSibling() const;
    // The caller may change the links through these: the hierarchy they
    // belong to is given up first.
    dynamic_array<Transform*>& GetChildrenInternal()
    {
        LeaveHierarchy();
        return m_Children;
    }
    Transform*& GetParentPtrInternal()
    {
        LeaveHierarchy();
        return m_Father;
    }

    // ---- hierarchy changes
    bool SetParent(Transform* newFather, SetParentOption option = kWorldPositionStays);
    // Leaves the father's list; the father link itself stays (destruction).
    void RemoveFromParent(bool sendMessages);
    void SetSiblingIndex(int index) { SetSiblingIndexInternal(index, true); }
    void SetAsFirstSibling() { SetSiblingIndexInternal(0, true); }
    void SetAsLastSibling() { SetSiblingIndexInternal(2147483647, true); }
    void SetSiblingIndexInternal(int index, bool notify);
    void MoveAfter(Transform* sibling);
    void ClearChild(Transform* child);
    void ClearChildrenParentPointer();
    // Bare links for object cloning and tests: no message, no activation
    // pass; refuses a father inside its own subtree.
    void SetParentInternal(Transform* parent);
    // The link part of CheckConsistency: the father lists this transform;
    // null, foreign and doubled child entries go, each with its error.
    void RepairLinks();

    // ---- local placement
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    TransformType GetInternalTransformType() const { return m_InternalTransformType; }
    Vector3f GetLocalEulerAngles() const;
    TransformType CalculateLocalTransformMatrix(Matrix4x4f& out) const;
    void RecalculateTransformType();

    // ---- world placement
    // A root's position is its local one: no walk.
    Vector3f GetPosition() const { return m_Father ? GetPositionBelowFather() : m_LocalPosition; }
    // The managed position getter does the same without a call: it reads
    // the father link and the local position at these offsets from the
    // object's address (the Transform base of a RectTransform is at 0). The
    // setter stores a root's position in place when SetPosition's only
    // effect would be the store and the change state (TellTransformChanged
    // without listeners, children or a parenting change): it reads the
    // state pointer and the child count too.
    static constexpr size_t kFatherOffsetForScripts = 48;
    static constexpr size_t kLocalPositionOffsetForScripts = 56;
    static constexpr size_t kStateOffsetForScripts = 104;
    static constexpr size_t kChildCountOffsetForScripts = 192;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    TransformType GetPositionAndRotationWithTransformType(Vector3f& position, Quaternionf& rotation) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    // Inline while the matrix is cached, the case of passes over many
    // transforms that moved once and were asked already.
    TransformType CalculateTransformMatrix(Matrix4x4f& out) const
    {
        if (!m_State->hasCachedTransformMatrix)
            CalculateTransformMatrixUncached();
        out = m_CachedTransformMatrix;
        return TransformType(m_CachedTransformType);
    }
    TransformType CalculateTransformMatrixIterative(Matrix4x4f& out) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    // A hint for passes over many transforms: starts loading what
    // CalculateTransformMatrix reads of this transform. Changes nothing.
    void PrefetchMatrixInputs() const
    {
        const char* first = reinterpret_cast<const char*>(&m_Father);
        const char* last = reinterpret_cast<const char*>(&m_CachedTransformMatrix + 1) - 1;
        for (const char* line = first; line <= last; line += 64)
            __builtin_prefetch(line);
        __builtin_prefetch(last);
    }
    // A hint for passes that place many transforms: starts loading what
    // setting and announcing this transform's placement touches. Changes
    // nothing.
    void PrefetchPlacementChange() const
    {
        __builtin_prefetch(this, 1);
        __builtin_prefetch(&m_Father, 1);
        __builtin_prefetch(&m_State, 1);
        __builtin_prefetch(&m_Children);
    }
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    TransformType CalculateTransformMatrixDisableScale(Matrix4x4f& out) const;
    TransformType CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const;
    void CalculateScaleOnlyMatrix(Matrix4x4f& matrix, Matrix4x4f& scaleOnly) const;

    Vector3f TransformPoint(const Vector3f& p) const;
    Vector3f TransformVector(const Vector3f& v) const;
    Vector3f TransformDirection(const Vector3f& d) const;
    Vector3f InverseTransformPoint(const Vector3f& p) const;
    Vector3f InverseTransformVector(const Vector3f& v) const;
    Vector3f InverseTransformDirection(const Vector3f& d) const;
    Vector3f TransformPointWithLocalOffset(const Vector3f& p, const Vector3f& offset) const;

    // ---- setters that notify
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationSafe(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees);
    void SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetPositionWithLocalOffset(const Vector3f& p, const Vector3f& offset);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationSafe(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation);
    // SetPositionAndRotationSafe for a caller that knows that every
    // kTransformChanged receiver on this game object would ignore the
    // change: that message is not sent to it. The state, the parenting
    // messages and the subtree's notices are SetPositionAndRotationSafe's.
    void SetPositionAndRotationSafeUnheard(const Vector3f& position, const Quaternionf& rotation);
    void SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale);
    void RotateAroundLocal(const Vector3f& axis, float radians);
    void RotateAroundLocalSafe(const Vector3f& axis, float radians);
    void RotateAround(const Vector3f& worldAxis, float radians);
    void RotateAroundSafe(const Vector3f& worldAxis, float radians);

    // ---- setters that record pending bits (or nothing) instead
    void SetLocalPositionWithoutNotification(const Vector3f& position);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleWithoutNotification(const Vector3f& scale);
    void SetLocalPositionOnCompareWithoutNotification(const Vector3f& position);
    void SetLocalRotationOnCompareWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleOnCompareWithoutNotification(const Vector3f& scale);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSafeWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& worldRotationAndScale);
    void CopyTRSNoNotification(const Transform& other);
    void MakeEditorValuesLookNice();

    // ---- change notification
    void SendTransformChanged(uint32_t mask);
    void SendTransformChangedToModifiedTransforms();
    // What SendTransformChangedToModifiedTransforms does below this
    // transform (not to it), when that sends no message: this transform is
    // in a hierarchy, no descendant receives kTransformChanged and none has
    // a parenting change pending. Else false, with nothing changed. Writes
    // only the descendants' flag bytes and reads no receiver's subtree, so
    // jobs may tell disjoint subtrees at once.
    bool TellModifiedDescendantsQuietly();
    void SetCacheDirty();
    void SendBeforeParentingChanged();
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);
    void DirtyPositionMaskWithoutNotification() { m_State->pendingChangeMask |= kPositionChanged; }
    bool GetChangedFlag() const { return m_State->hasChanged; }
    void SetChangedFlag(bool value) { m_State->hasChanged = value; }
    uint8_t GetPendingChangeMask() const { return m_State->pendingChangeMask; }
    bool GetSupportsTransformChanged() const { return m_State->supportsTransformChanged; }
    void SetSupportsTransformChangedInternal(bool value) { m_State->supportsTransformChanged = value; }
    bool HasCachedTransformMatrix() const { return m_State->hasCachedTransformMatrix; }
    // The contiguous view of this transform's tree, or null while there is
    // none (it is built by notifications, given up by any change of links).
    const TransformHierarchy* GetHierarchy() const { return InHierarchy() ? &TransformHierarchy::Of(*this) : nullptr; }

private:
    friend class RectTransform;
    friend class TransformHierarchy;
    static constexpr int kMaxCachedLevels = 31;

    void EraseChild(Transform* child);
    Vector3f GetPositionBelowFather() const;
    // Fills this transform's cache (and any uncached ancestors').
    void CalculateTransformMatrixUncached() const;
    void CalculateTransformMatrixChain() const;
    Vector3f InverseTransformPointLocal(const Vector3f& p) const;
    Vector3f InverseTransformVectorLocal(const Vector3f& v) const;
    template<class Undo>
    Vector3f UndoFromRoot(const Vector3f& world, Undo undo) const;
    template<bool kTellOwnReceivers = true>
    uint32_t TellTransformChanged(uint32_t mask, bool& activationDone);
    template<bool kTellOwnReceivers>
    void SendTransformChangedFrom(uint32_t mask);
    bool TellDescendantsThroughHierarchy(uint32_t childMask);
    bool FindOrAttachHierarchy();
    bool InHierarchy() const { return m_State != &m_OwnState; }
    void LeaveHierarchy()
    {
        if (InHierarchy())
            TransformHierarchy::Detach(TransformHierarchy::Of(*this));
    }
    void StoreWorldRotation(const Quaternionf& rotation, bool normalize);
    void StoreWorldScaleFrom(const Matrix3x3f& worldRotationAndScale);

    // What the position walks read comes first, side by side (father and
    // position together, then the rest of the placement in 48 bytes), so a
    // root's position costs one line of memory and an ancestor few.
    // The flag bytes (pending bits, cache, changed and interest flags) are
    // reached through m_State: m_OwnState, or this transform's node in its
    // hierarchy. Moving m_Father, m_LocalPosition, m_State or m_Children
    // moves the managed position's offsets with them (checked in the
    // constructor).
    Transform* m_Father;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    Quaternionf m_LocalRotation;
    uint8_t m_InternalTransformType;
    mutable uint8_t m_CachedTransformType;
    // Notifications of this root's tree made while it had no hierarchy: the
    // second one builds it, so a tree whose links change between every two
    // notifications is not built for nothing each time.
    uint8_t m_WalksWithoutHierarchy;
    TransformNodeState m_OwnState;
    TransformNodeState* m_State;
    mutable Matrix4x4f m_CachedTransformMatrix;
    dynamic_array<Transform*> m_Children;
};

void RegisterClass_Transform();

// ---- free queries
// The classes stored as a game object's transform: Transform and RectTransform.
inline bool IsTransformClass(int classID) { return classID == CLASS_ID(Transform) || classID == CLASS_ID(RectTransform); }
int GetTransformDepth(const Transform& transform);
// True when candidate is the transform or one of its ancestors.
bool IsChildOrSameTransform(const Transform& transform, const Transform& candidate);
Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly = false);
Transform* FindActiveTransformWithPath(const char* path);
Transform* FindDescendantWithName(Transform& transform, const char* name);
VelkaStr CalculateTransformPath(const Transform& transform, const Transform* stopAt);
void AppendTransformPath(VelkaStr& path, const char* name);

// "Safe" normalisation: a length below 1e-5 becomes the identity.
Quaternionf NormalizeSafeIdentity(const Quaternionf& q);

inline Transform* Velka::GameObject::QueryComponentTransform() const
{
    for (const ComponentPair& pair : m_Component)
        if (IsTransformClass(pair.classID))
            return static_cast<Transform*>(pair.component);
    return nullptr;
}
