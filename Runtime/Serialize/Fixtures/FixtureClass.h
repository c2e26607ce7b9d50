#pragma once
// Base of the object classes that tests, fuzz targets and benchmarks put in
// serialized files: Produce under the caller's label, and every transfer
// redirect going to the class's own Transfer template. Derived classes add
// their class ID, type string and fields. Same threading and error rules as
// Object.
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

template<class Derived, class Base = Object>
class FixtureClass : public Base
{
public:
    FixtureClass(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}

    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(Derived), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) Derived(label, mode) : nullptr;
    }

    void VirtualRedirectTransfer(StreamedBinaryWrite<true>& t) override { Self().Transfer(t); }
    void VirtualRedirectTransfer(SafeBinaryRead& t) override { Self().Transfer(t); }
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& t) override { Self().Transfer(t); }
    void VirtualRedirectTransfer(ProxyTransfer& t) override { Self().Transfer(t); }
    void VirtualRedirectTransfer(RemapPPtrTransfer& t) override { Self().Transfer(t); }
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& t) override { Self().Transfer(t); }
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& t) override { Self().Transfer(t); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

// Registers a class of the table as abstract, with no producer.
inline void RegisterAbstractFixtureClass(int classID)
{
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    Object::RegisterClass(ClassIDType(classID), entry->baseClassID, entry->name, int(sizeof(Object)), nullptr, true, false);
}
