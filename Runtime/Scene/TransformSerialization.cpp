// The stored form of Transform and its repair after loading.
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/ImmediatePtr.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE_KIND(Transform, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Transform, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Transform, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Transform, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Transform, RemapPPtrTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Transform, StreamedBinaryWrite<false>)

// Byte-swapped files are never written by the player: this slot writes
// nothing, as the object base does.
void Transform::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}

// One body serves reading, writing and reference remapping; the transfer's type and flags decide
// which parts run. Placement comes first, then the links, which pass through temporary
// ImmediatePtr values.
template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.IsRemapPPtrTransfer())
    {
        TransferQuaternion(transfer, m_LocalRotation, "m_LocalRotation", kPlacementMetaFlags);
        TransferVector3(transfer, m_LocalPosition, "m_LocalPosition", kPlacementMetaFlags);
        TransferVector3(transfer, m_LocalScale, "m_LocalScale", kPlacementMetaFlags);
    }
    // The scale kind is not stored, so it is derived again from the values just read.
    if (transfer.IsReading())
        RecalculateTransformType();
    // An in-memory copy carries the placement only; father and children stay as they are in the
    // target.
    if (transfer.GetFlags() & kSerializeForInMemoryCopy)
        return;

    using ChildList = std::vector<ImmediatePtr<Transform>, stl_allocator<ImmediatePtr<Transform>, MemLabelIdentifier::kMemTempAlloc, 16>>;
    ChildList children;
    children.reserve(m_Children.size());
    for (Transform* child : m_Children)
        children.push_back(ImmediatePtr<Transform>(child));
    transfer.Transfer(children, "m_Children", kOwnedLinkMetaFlags);
    ImmediatePtr<Transform> father(m_Father);
    transfer.Transfer(father, "m_Father", kFatherMetaFlags);
    // The links are replaced only when references are really read. The hierarchy goes first
    // because finding it climbs the father links overwritten below.
    if (transfer.IsReadingPPtr())
    {
        // Unresolvable entries stay as null entries; the repair removes them.
        LeaveHierarchy();
        m_Children.clear();
        for (const ImmediatePtr<Transform>& child : children)
            m_Children.push_back(child.Get());
        m_Father = father.Get();
    }
}

// Repairs values before links. The order matters: non-finite numbers are cleared before the
// rotation is normalised, since one NaN component would spread to all four.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w, &m_LocalPosition.x,
                       &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,    &m_LocalScale.y,    &m_LocalScale.z};
    for (float* value : values)
    {
        uint32_t bits;
        memcpy(&bits, value, 4);
        // An exponent of all ones means infinity or NaN. 1.0f has the bits 0x3F800000 and is kept;
        // positive infinity is 0x7F800000 and becomes 0.
        if ((bits & 0x7F800000u) == 0x7F800000u)
            *value = 0.0f;
    }
    m_LocalRotation = NormalizeSafeIdentity(m_LocalRotation);
    // Clearing may have changed a scale, so the type computed during loading could be out of date.
    RecalculateTransformType();
    RepairLinks();
}

// The father link decides in a disagreement: a father that does not list this transform gains it
// as last child, while a listed child that names another father is dropped. With children [A,
// null, B, A], A and B both naming this transform, the result is [A, B] with two errors.
void Transform::RepairLinks()
{
    LeaveHierarchy();
    if (m_Father && m_Father->Find(this) == m_Father->end())
    {
        m_Father->LeaveHierarchy();
        m_Father->m_Children.push_back(this);
    }

    // The index advances only past an entry that is kept, since an erase moves the next one into
    // its slot.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        bool removed = false;
        // Only later entries need a look, because earlier children have had their duplicates
        // removed already. Several extra copies of one child give a single error.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                              child->GetInstanceID());
        ++i;
    }
}
