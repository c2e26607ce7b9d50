#pragma once
// Shared by the object-model tests: a registry holding the whole class table
// (every concrete class backed by a small test object reporting its ID), a
// fixture that starts each test from it and frees what a test left behind,
// and access to private bits of Object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Interfaces/IScriptingBridge.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/HookOverride.h"

struct ObjectTestAccess
{
    static void SetIsPersistent(Object& object, bool persistent) { object.SetIsPersistent(persistent); }
    static uint32_t Bits(const Object& object) { return object.Bits(); }
};

template<int kClassID>
class TableTestObject : public Object
{
public:
    TableTestObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(TableTestObject), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) TableTestObject(label, mode) : nullptr;
    }
};

inline Object::FactoryFunction* TableTestFactory(int classID)
{
    switch (classID)
    {
#define VELKA_CLASS(id, Name, baseID, flags) \
    case id:                                 \
        return ((flags)&kClassAbstract) ? nullptr : &TableTestObject<id>::Produce;
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
    }
    return nullptr;
}

// Registers a table class the way generated RegisterClass does: base first.
inline void RegisterTableClass(int classID)
{
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    if (entry == nullptr || Object::ClassIDToRTTI(classID))
        return;
    if (entry->baseClassID != kUndefinedClassID && Object::ClassIDToRTTI(entry->baseClassID) == nullptr)
        RegisterTableClass(entry->baseClassID);
    Object::RegisterClass(entry->classID, entry->baseClassID, entry->name, int(sizeof(Object)), TableTestFactory(classID),
                          (entry->flags & kClassAbstract) != 0, (entry->flags & kClassSealed) != 0);
}

template<int kClassID>
void RegisterTableClassThunk()
{
    RegisterTableClass(kClassID);
}

// Every class of the table, as a StartObjectModel registration.
inline void RegisterWholeClassTable()
{
#define VELKA_CLASS(id, Name, baseID, flags) RegisterInitializeClassCallback(id, &RegisterTableClassThunk<id>, nullptr, nullptr, nullptr);
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
}

class ObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel({&RegisterWholeClassTable}); }
    void TearDown() override { ResetObjectModel(); }

    static Object* Make(int classID) { return Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked); }
};

// A persistent manager that serves objects from a table of its own and
// records what it was asked.
class FakePersistentManager : public IPersistentManager
{
public:
    FakePersistentManager() : m_Previous(SetIPersistentManagerStandIn(this)) {}
    ~FakePersistentManager() override { SetIPersistentManagerStandIn(m_Previous); }

    Object* ReadObject(int instanceID) override
    {
        reads.push_back(instanceID);
        return Find(instanceID);
    }
    Object* ReadObjectThreaded(int instanceID) override
    {
        threadedReads.push_back(instanceID);
        return Find(instanceID);
    }
    Object* FindCompletedQueuedObject(int instanceID) override
    {
        queueLookups.push_back(instanceID);
        for (const auto& entry : queued)
            if (entry.first == instanceID)
                return entry.second;
        return nullptr;
    }
    bool IsObjectAvailable(int instanceID) override { return Find(instanceID) != nullptr; }
    void MakeObjectUnpersistent(int instanceID, UnpersistMode mode) override { unpersisted.push_back({instanceID, mode}); }
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier) override
    {
        identifier.localSerializedFileIndex = 1;
        identifier.localIdentifierInFile = int64_t(instanceID) * 1000;
    }
    int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override
    {
        identifierLookups.push_back(identifier.localIdentifierInFile);
        return int(identifier.localIdentifierInFile / 1000);
    }

    Object* Find(int instanceID)
    {
        for (const auto& entry : files)
            if (entry.first == instanceID)
                return entry.second;
        return nullptr;
    }

    std::vector<std::pair<int, Object*>> files;  // what "open files" can produce
    std::vector<std::pair<int, Object*>> queued; // completed on a loading thread
    std::vector<int> reads, threadedReads, queueLookups;
    std::vector<int64_t> identifierLookups;
    std::vector<std::pair<int, UnpersistMode>> unpersisted;

private:
    IPersistentManager* m_Previous;
};

// A scripting bridge whose wrappers are plain records; a wrapper can be
// "collected" so that weak handles lose their target.
class FakeScriptingBridge : public IScriptingBridge
{
public:
    struct Wrapper
    {
        void* cachedPtr = nullptr;
        int instanceID = -1;
        bool collected = false;
    };
    struct Handle
    {
        Wrapper* target;
        bool weak;
        bool freed;
    };

    FakeScriptingBridge()
    {
        m_Hooks.Edit([this](SerializeHooks& hooks) { hooks.scriptingBridge = this; });
    }

    static MonoObject* AsMono(Wrapper& w) { return reinterpret_cast<MonoObject*>(&w); }
    static Wrapper* AsWrapper(MonoObject* o) { return reinterpret_cast<Wrapper*>(o); }

    uint32_t GCHandleNew(MonoObject* object) override { return NewHandle(object, false); }
    uint32_t GCHandleWeakNew(MonoObject* object) override { return NewHandle(object, true); }
    MonoObject* GCHandleGetTarget(uint32_t handle) override
    {
        Handle& h = handles.at(handle - 1);
        if (h.freed || (h.weak && h.target->collected))
            return nullptr;
        return AsMono(*h.target);
    }
    void GCHandleFree(uint32_t handle) override
    {
        handles.at(handle - 1).freed = true;
        calls.push_back("free");
    }
    void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* cachedPtr) override
    {
        AsWrapper(wrapper)->cachedPtr = cachedPtr;
        calls.push_back("cachedPtr");
    }
    void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID) override
    {
        AsWrapper(wrapper)->instanceID = instanceID;
        calls.push_back("instanceID");
    }

    int LiveStrongHandles() const
    {
        int n = 0;
        for (const Handle& h : handles)
            n += !h.freed && !h.weak;
        return n;
    }

    std::vector<Handle> handles; // handle value = index + 1
    std::vector<std::string> calls;

private:
    uint32_t NewHandle(MonoObject* object, bool weak)
    {
        handles.push_back({AsWrapper(object), weak, false});
        return uint32_t(handles.size());
    }
    HookOverride<&GetSerializeHooks, &SetSerializeHooks> m_Hooks;
};
