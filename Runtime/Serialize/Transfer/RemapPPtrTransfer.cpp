/*
 * Walks the graph of objects over strong references. The collector is both the functor asked about
 * a reference and the one that starts the next visit, so the walk is a recursion as deep as the
 * chain of references.
 */
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"

#include "Runtime/Serialize/BaseClasses/PPtr.h"

RemapPPtrTransfer::RemapPPtrTransfer(UInt32 flags, bool readPPtrs) : TransferBase(flags), m_ReadPPtrs(readPPtrs)
{
    m_MetaFlags.reserve(4);
    m_MetaFlags.push_back(0);
}

namespace
{
class StrongReferenceCollector : public GenerateIDFunctor
{
public:
    explicit StrongReferenceCollector(InstanceIDSet& output) : m_Output(output) {}

    int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override
    {
        if ((metaFlags & kStrongPPtrMask) == 0)
            return instanceID;
        Object* object = InstanceIDToObjectUnchecked(instanceID);
        if (object == nullptr)
            return instanceID;
        // The insert comes before the visit, so objects that refer to each other in a circle end
        // the recursion here.
        if (!m_Output.insert(instanceID).second)
            return instanceID;
        RemapPPtrTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(this);
        object->VirtualRedirectTransfer(transfer);
        return instanceID;
    }

private:
    InstanceIDSet& m_Output;
};
} // namespace

void CollectStrongReferences(Object* object, InstanceIDSet& output)
{
    if (object == nullptr)
        return;
    StrongReferenceCollector collector(output);
    collector.GenerateInstanceID(object->GetInstanceID(), kStrongPPtrMask);
}
