#pragma once
// Shared by the object-model tests: a registry holding the whole class table
// (every concrete class backed by a small test object reporting its ID), a
// fixture that starts each test from it and frees what a test left behind,
// and access to private bits of Object.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

struct ObjectTestAccess
{
    static void SetIsPersistent(Object& object, bool persistent) { object.SetIsPersistent(persistent); }
    static uint32_t Bits(const Object& object) { return object.m_Bits; }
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
    case id: return ((flags) & kClassAbstract) ? nullptr : &TableTestObject<id>::Produce;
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
    Object::RegisterClass(entry->classID, entry->baseClassID, entry->name, int(sizeof(Object)),
                          TableTestFactory(classID), (entry->flags & kClassAbstract) != 0,
                          (entry->flags & kClassSealed) != 0);
}

template<int kClassID>
void RegisterTableClassThunk() { RegisterTableClass(kClassID); }

// Frees every object still in the map, then drops the registry and the
// per-class callbacks.
inline void ResetObjectModel()
{
    if (InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
    {
        std::vector<Object*> left;
        for (const auto& entry : *map)
            left.push_back(entry.second);
        for (Object* object : left)
            DeleteObjectUnlocked(object);
    }
    Object::CleanupAllClasses();
    Object::StaticCleanupRegistry();
    Object::StaticInitializeRegistry();
}

inline void RegisterWholeClassTable()
{
#define VELKA_CLASS(id, Name, baseID, flags) \
    RegisterInitializeClassCallback(id, &RegisterTableClassThunk<id>, nullptr, nullptr, nullptr);
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
    Object::InitializeAllClasses();
}

class ObjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        RegisterWholeClassTable();
    }
    void TearDown() override { ResetObjectModel(); }

    static Object* Make(int classID) { return Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked); }
};

// Collects log entries of one type while alive.
class ObjectLogCapture
{
public:
    ObjectLogCapture() { s_Current = this; AddLogCallback(&Handler); }
    ~ObjectLogCapture() { RemoveLogCallback(&Handler); s_Current = nullptr; }
    std::vector<std::string> errors;

private:
    static bool Handler(LogType type, const char* format, va_list args)
    {
        char text[1024];
        vsnprintf(text, sizeof(text), format, args);
        size_t length = strlen(text);
        while (length > 0 && text[length - 1] == '\n')
            text[--length] = 0;
        if (s_Current && type == LogType_Error)
            s_Current->errors.push_back(text);
        return false;
    }
    static inline ObjectLogCapture* s_Current = nullptr;
};
