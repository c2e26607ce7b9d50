#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"

#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(MasterServerInterface)
IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

// SCAFFOLD: the bodies below are placeholders the master-server work replaces.
MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
MasterServerInterface::~MasterServerInterface() = default;
void MasterServerInterface::Reset() { Super::Reset(); }
void MasterServerInterface::MainThreadCleanup() { Super::MainThreadCleanup(); }
void MasterServerInterface::NetworkUpdate() {}
void MasterServerInterface::RegisterHost(const std::string&, const std::string&, const std::string&) {}
void MasterServerInterface::SendHostUpdate() {}
void MasterServerInterface::UnregisterHost() {}
void MasterServerInterface::QueryHostList(const std::string&) {}
void MasterServerInterface::ClearHostList() {}
std::vector<HostRecord> MasterServerInterface::PollHostList() const { return {}; }
void MasterServerInterface::Disconnect() {}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return dynamic_cast<MasterServerInterface*>(GetManagerPtrFromContext(ManagerContext::kMasterServerInterface));
}
