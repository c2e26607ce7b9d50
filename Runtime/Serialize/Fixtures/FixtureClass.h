#pragma once
// Base of the object classes that tests, fuzz targets and benchmarks put in
// serialized files: Produce under the caller's label, and every transfer
// redirect going to the class's own Transfer template. Derived classes add
// their class ID, type string and fields. Same threading and error rules as
// Object.
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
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

    // A derived class may still override one kind with a redirect of its own.
#define VELKA_FIXTURE_REDIRECT(unused, Kind) \
    void VirtualRedirectTransfer(Kind& t) override { Self().Transfer(t); }
    VELKA_TRANSFER_KINDS(VELKA_FIXTURE_REDIRECT, )
#undef VELKA_FIXTURE_REDIRECT

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

// Registers a class of the table as abstract, with no producer.
inline void RegisterAbstractFixtureClass(int classID)
{
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    Object::RegisterClass(ClassIDType(classID), entry->baseClassID, entry->name, int(sizeof(Object)), nullptr, true, false);
}

// The same for a class of the table and every base it lacks, base first;
// nothing when the class is registered already.
inline void RegisterAbstractFixtureClassWithBases(int classID)
{
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    if (entry == nullptr || Object::ClassIDToRTTI(classID) != nullptr)
        return;
    if (entry->baseClassID != kUndefinedClassID)
        RegisterAbstractFixtureClassWithBases(entry->baseClassID);
    RegisterAbstractFixtureClass(classID);
}

template<int kClassID>
void RegisterAbstractFixtureClassWithBasesThunk()
{
    RegisterAbstractFixtureClassWithBases(kClassID);
}
