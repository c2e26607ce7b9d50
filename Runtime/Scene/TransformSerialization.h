#pragma once
// Stored forms shared by the transform, rect transform and game object
// transfers: the math values under their type names, and the meta flags of
// the placement fields and the links.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

// Placement fields.
inline constexpr TransferMetaFlags kPlacementMetaFlags = TransferMetaFlags(0x800);
// Component lists and child lists: hidden, strong references, not shown in
// the debug inspector.
inline constexpr TransferMetaFlags kOwnedLinkMetaFlags = TransferMetaFlags(0x10041);
// The father reference: hidden, not a strong reference.
inline constexpr TransferMetaFlags kFatherMetaFlags = TransferMetaFlags(0x10001);

template<class TransferFunction>
void TransferVector2(TransferFunction& transfer, Vector2f& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    Vector2fField field{value};
    transfer.Transfer(field, name, flags);
}
template<class TransferFunction>
void TransferVector3(TransferFunction& transfer, Vector3f& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    Vector3fField field{value};
    transfer.Transfer(field, name, flags);
}
template<class TransferFunction>
void TransferQuaternion(TransferFunction& transfer, Quaternionf& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    QuaternionfField field{value};
    transfer.Transfer(field, name, flags);
}
