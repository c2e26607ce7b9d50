#pragma once
// NetworkView (class 148): makes a game object known to the legacy
// networking. It carries the object's view ID and synchronises one observed
// component (a Rigidbody, a Transform, a legacy Animation or a script) to
// the other peers on each state tick: reliably with delta compression
// against the last state sent, or unreliably in full. Per player index it
// keeps whether the player is in scope and whether the player has had the
// full (initial) state.
// Threading: main thread only.
// Ownership: the network manager lists the views it is given while they
// are enabled on active game objects; a view leaves the list when it is
// disabled, deactivated or destroyed.
// Errors: logged through the network manager's debug level; a state that
// arrives for an unsupported or missing observed object is dropped.
#include "External/RakNet/BitStream.h"
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Network/Legacy/Identifiers/NetworkViewID.h"
#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

#include <cstdint>
#include <vector>

class NetworkManager;

// What a receiving script is told about a message.
struct NetworkMessageInfo
{
    double timestamp = -1.0; // seconds of network time; -1 when not known
    int32_t sender = -1;     // the sender's player ID
    NetworkViewID viewID;
};

enum NetworkStateSynchronization
{
    kNetworkSyncOff = 0,
    kNetworkSyncReliableDelta = 1,
    kNetworkSyncUnreliable = 2,
};

struct NetworkRigidbodyState
{
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    Vector3f velocity{0, 0, 0};
    Vector3f angularVelocity{0, 0, 0};
};

struct NetworkAnimationStateRecord
{
    bool enabled = false;
    float weight = 0;
    float time = 0;
};

// How views reach what lies above the networking: a rigidbody's state (the
// physics module), an Animation's states and a script's own packing
// ("OnSerializeNetworkView"). The player installs them; without a hook the
// view packs nothing for that class.
struct NetworkViewHooks
{
    bool (*getRigidbodyState)(Velka::Component& rigidbody, NetworkRigidbodyState& state) = nullptr;
    void (*setRigidbodyState)(Velka::Component& rigidbody, const NetworkRigidbodyState& state) = nullptr;
    // -1 when the states cannot be read.
    int (*getAnimationStateCount)(Velka::Component& animation) = nullptr;
    void (*getAnimationStates)(Velka::Component& animation, NetworkAnimationStateRecord* records, int count) = nullptr;
    void (*setAnimationStates)(Velka::Component& animation, const NetworkAnimationStateRecord* records, int count) = nullptr;
    void (*serializeScript)(Velka::Component& script, StatePacker& packer, const NetworkMessageInfo& info) = nullptr;
};
void SetNetworkViewHooks(const NetworkViewHooks& hooks);
const NetworkViewHooks& GetNetworkViewHooks();

class NetworkView : public Behaviour
{
    REGISTER_DERIVED_CLASS(NetworkView, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    NetworkView(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int GetGroup() const { return m_Group; }
    // 32 and above are refused: the group stays.
    void SetGroup(int group);
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int value) { m_StateSynchronization = value; }
    // The observed component; the game object's Transform when none is set.
    Velka::Component* GetObserved() const;
    void SetObserved(Velka::Component* component) { m_Observed = component; }
    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& id);
    const RakNet::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }

    // The player by ID among the manager's connections; false when the
    // player has no index.
    bool SetScope(int32_t player, bool relevant);
    // Indices beyond the scope bits count as in scope.
    bool IsInScope(int32_t index) const;
    void SetInitialStateSent(int32_t index, bool sent);
    bool GetInitialStateSent(int32_t index) const;
    // A player index was taken: its initial state is due again (unless the
    // bits grew for it) and it is in scope.
    void PlayerIndexAllocated(int32_t index, bool grown);
    // Every player gets the full state again; the owner is forgotten.
    void ClearInitialState();

    // Sends an RPC of this view with arguments already written (the
    // scripting side marshals them): mode 2 and 6 also run it here first.
    // False when nothing was sent.
    bool RPC(const char* name, int mode, const RakNet::BitStream& arguments);
    // To one player: directly when it is a connection of this peer, else
    // (on a client) through the server's relay.
    bool RPCToPlayer(const char* name, int32_t player, const RakNet::BitStream& arguments);

    // One state tick: to every connection but address (broadcast) or to it alone.
    void SendState(const RakNet::SystemAddress& address, bool broadcast);
    void SendStateToOthers() { SendState(m_OwnerAddress, true); }

    // The header and the observed component's state; whether any value
    // changed. With newState the values are deltas against previous (zero
    // without one) and newState receives the packed record; without, every
    // value is written in full.
    bool PackState(RakNet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, size_t previousSize,
                   uint8_t messageID);
    // The stream positioned after the view ID.
    void UnpackState(RakNet::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);

    bool HasReceivedInitialState() const { return m_ReceivedInitialState; }
    const std::vector<uint8_t>& GetLastSentState() const { return m_LastSentState; }

protected:
    ~NetworkView() override;

private:
    void PackObserved(StatePacker& packer, const NetworkMessageInfo& info, bool sending);
    void Unlink();

    NetworkViewID m_ViewID;
    PPtr<Velka::Component> m_Observed;
    RakNet::SystemAddress m_OwnerAddress;
    int m_Group = 0;
    int m_StateSynchronization = kNetworkSyncReliableDelta;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    bool m_ReceivedInitialState = false;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    NetworkManager* m_Manager = nullptr; // set while listed
    RakNet::BitStream m_Stream;
    std::vector<uint8_t> m_NewState;

    friend class NetworkManager;
};

void RegisterClass_NetworkView();

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID");
}
