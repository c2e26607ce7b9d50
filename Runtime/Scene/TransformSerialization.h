#pragma once
// Stored forms shared by the transform, rect transform and game object
// transfers: the math values under their type names, and the meta flags of
// the placement fields and the links.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

// Placement fields.
inline constexpr TransferMetaFlags kPlacementMetaFlags = TransferMetaFlags(0x800);
// Component lists and child lists: hidden, strong references, not shown in
// the debug inspector.
inline constexpr TransferMetaFlags kOwnedLinkMetaFlags = TransferMetaFlags(0x10041);
// The father reference: hidden, not a strong reference.
inline constexpr TransferMetaFlags kFatherMetaFlags = TransferMetaFlags(0x10001);

namespace scene_transfer
{
struct Vector2fField
{
    Vector2f& v;
    static constexpr const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
    }
};
struct Vector3fField
{
    Vector3f& v;
    static constexpr const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
    }
};
struct QuaternionfField
{
    Quaternionf& q;
    static constexpr const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(q.x, "x");
        transfer.Transfer(q.y, "y");
        transfer.Transfer(q.z, "z");
        transfer.Transfer(q.w, "w");
    }
};
} // namespace scene_transfer

template<class TransferFunction>
void TransferVector2(TransferFunction& transfer, Vector2f& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    scene_transfer::Vector2fField field{value};
    transfer.Transfer(field, name, flags);
}
template<class TransferFunction>
void TransferVector3(TransferFunction& transfer, Vector3f& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    scene_transfer::Vector3fField field{value};
    transfer.Transfer(field, name, flags);
}
template<class TransferFunction>
void TransferQuaternion(TransferFunction& transfer, Quaternionf& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    scene_transfer::QuaternionfField field{value};
    transfer.Transfer(field, name, flags);
}
