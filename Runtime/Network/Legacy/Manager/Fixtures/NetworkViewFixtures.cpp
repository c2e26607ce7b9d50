#include "Runtime/Network/Legacy/Manager/Fixtures/NetworkViewFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
struct StoredComponentReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Component>"; }
    static constexpr int GetClassIDStatic() { return 0; }
};

struct StoredViewID
{
    uint32_t id = 0;
    uint32_t type = 0;
    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(type, "m_Type");
    }
};

class NetworkViewStandIn : public StandIn<NetworkViewStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.Transfer(data.stateSynchronization, "m_StateSynchronization");
        PPtr<StoredComponentReference> observed(data.observed != 0 ? FixtureReference(0, data.observed) : 0);
        transfer.Transfer(observed, "m_Observed");
        StoredViewID view{data.id, data.type};
        transfer.Transfer(view, "m_ViewID");
    }
    StoredNetworkView data;
};
} // namespace

SerializedFileDescription MakeNetworkViewFile(const std::vector<StoredNetworkView>& views, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    SInt64 localID = 1;
    for (const StoredNetworkView& view : views)
    {
        NetworkViewStandIn* object = MakeStandIn<NetworkViewStandIn>(148);
        object->data = view;
        AddObjectToDescription(description, *object, localID++);
        DeleteObjectUnlocked(object);
    }
    return description;
}
