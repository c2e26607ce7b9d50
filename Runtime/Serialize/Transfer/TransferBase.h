#pragma once
// The base of every transfer kind. A transfer object lives for one operation
// on the caller's stack and is used by one thread. Queries are resolved at
// compile time: each kind hides the answers it changes.
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class TransferBase
{
public:
    TransferBase() = default;
    explicit TransferBase(UInt32 flags) : m_Flags(flags) {}

    void SetFlags(UInt32 flags) { m_Flags = flags; }
    UInt32 GetFlags() const { return m_Flags; }
    void SetUserData(void* userData) { m_UserData = userData; }
    void* GetUserData() const { return m_UserData; }
    void SetMemoryLabel(MemLabelId label) { m_MemLabel = label; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }

    bool IsReading() const { return false; }
    bool IsReadingPPtr() const { return false; }
    bool IsReadingBackwardsCompatible() const { return false; }
    bool IsWriting() const { return false; }
    bool IsWritingPPtr() const { return false; }
    bool IsWritingGameReleaseData() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsSerializingForGameRelease() const { return true; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool ConvertEndianess() const { return false; }
    bool NeedsInstanceIDRemapping() const { return false; }
    bool NeedNonCriticalMetaFlags() const { return false; }
    bool DidReadLastProperty() const { return false; }
    bool DidReadLastPPtrProperty() const { return false; }
    bool AssetMetaDataOnly() const { return false; }
    bool IsSerializingDebugProperties() const { return false; }
    bool IsSerializingForInspector() const { return false; }
    bool IsBuildingTargetPlatform(BuildTargetPlatform) const { return false; }
    template<class T>
    bool ReadStreamingInfo(T*) const
    {
        return false;
    }
    BuildTargetSelection GetBuildingTarget() const { return BuildTargetSelection::NoTarget(); }

    void SetVersion(int) {}
    void AddMetaFlag(UInt32) {}
    void BeginMetaGroup(const char*) {}
    void EndMetaGroup() {}
    void Align() {}
    void EnableResourceImage(int) {}

protected:
    UInt32 m_Flags = 0;
    void* m_UserData = nullptr;
    MemLabelId m_MemLabel = MemLabelId(MemLabelIdentifier::kMemDefault);
};

// Class side of the protocol: a serializable struct declares its type name and
// a Transfer template visiting its fields in a fixed order.
#define DECLARE_SERIALIZE(TypeName)                          \
    static const char* GetTypeString() { return #TypeName; } \
    template<class TransferFunction>                         \
    void Transfer(TransferFunction& transfer);

#define TRANSFER(x) transfer.Transfer(x, #x)
#define TRANSFER_WITH_FLAGS(x, flags) transfer.Transfer(x, #x, flags)

// Visits a whole value as the root field "Base" (what an object's redirect does).
template<class TransferFunction, class T>
void TransferRoot(TransferFunction& transfer, T& value)
{
    transfer.Transfer(value, "Base");
}
