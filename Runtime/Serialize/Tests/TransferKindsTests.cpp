/*
 * Checks that a transfer handed to VirtualRedirectTransfer through an Object reference arrives in
 * the class's templated Transfer with its concrete type intact. KindRecorder inherits its
 * redirects from FixtureClass, except the one for RemapPPtrTransfer, which it overrides. Each
 * route leaves its own trace, a type name or a count, and the test compares both after sending
 * seven transfers.
 */
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

#include <typeinfo>

namespace
{
// Records which kind reached Transfer and which reached the one redirect the
// class gives a body of its own.
class KindRecorder : public FixtureClass<KindRecorder>
{
public:
    KindRecorder(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(GameObject); }

    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
        viaTransfer.push_back(typeid(TransferFunction).name());
    }
    // Declaring this override hides the inherited overloads of the same name, so the using
    // declaration below brings them back into lookup.
    void VirtualRedirectTransfer(RemapPPtrTransfer&) override { ownRedirectCalls++; }
    using FixtureClass::VirtualRedirectTransfer;

    std::vector<std::string> viaTransfer;
    int ownRedirectCalls = 0;
};
}

TEST_F(ObjectModelTest, FixtureClassRedirectsEveryKindButTheOneGivenItsOwnBody)
{
    auto* recorder = static_cast<KindRecorder*>(KindRecorder::Produce(kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(recorder, nullptr);
    Object::AllocateAndAssignInstanceID(recorder);
    // Calls through the base reference leave the choice of body to virtual dispatch.
    Object& object = *recorder;

    StreamedBinaryWrite<true> swappedWrite;
    SafeBinaryRead safeRead;
    StreamedBinaryRead<true> swappedRead;
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, recorder, int(sizeof(KindRecorder)));
    RemapPPtrTransfer remap(0, false);
    StreamedBinaryRead<false> read;
    StreamedBinaryWrite<false> write;
    object.VirtualRedirectTransfer(swappedWrite);
    object.VirtualRedirectTransfer(safeRead);
    object.VirtualRedirectTransfer(swappedRead);
    object.VirtualRedirectTransfer(proxy);
    object.VirtualRedirectTransfer(remap);
    object.VirtualRedirectTransfer(read);
    object.VirtualRedirectTransfer(write);

    // Six names for seven calls, in call order: the remap transfer is absent because its override
    // bypasses Transfer.
    const std::vector<std::string> expected = {
        typeid(StreamedBinaryWrite<true>).name(), typeid(SafeBinaryRead).name(),
        typeid(StreamedBinaryRead<true>).name(),  typeid(ProxyTransfer).name(),
        typeid(StreamedBinaryRead<false>).name(), typeid(StreamedBinaryWrite<false>).name(),
    };
    EXPECT_EQ(recorder->viaTransfer, expected);
    EXPECT_EQ(recorder->ownRedirectCalls, 1);
}
