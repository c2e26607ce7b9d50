#pragma once
// Class IDs and the class table generated from ClassIDList.h. Compile-time
// data only: any thread, no set-up. The table is the vocabulary serialized
// files use; the live registry (Object.h) holds the classes actually built.
#include <cstdint>

enum ClassTableFlags : int
{
    kClassAbstract = 1,
    kClassSealed = 2,
};

enum ClassIDType : int32_t
{
    kUndefinedClassID = -1,
#define VELKA_CLASS(id, Name, baseID, flags) ClassID_##Name = id,
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
};

#define CLASS_ID(Name) ClassID_##Name

// The derivation matrix and the class-ID bits of an object cover 0..320.
inline constexpr uint32_t kClassIDCount = 321;

struct ClassTableEntry
{
    ClassIDType classID;
    const char* name;
    ClassIDType baseClassID; // kUndefinedClassID for Object
    int flags;               // ClassTableFlags
};

inline constexpr ClassTableEntry kClassTable[] = {
#define VELKA_CLASS(id, Name, baseID, flags) {ClassIDType(id), #Name, ClassIDType(baseID), (flags)},
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
};
inline constexpr int kClassTableCount = sizeof(kClassTable) / sizeof(kClassTable[0]);
static_assert(kClassTableCount == 178, "the class vocabulary is persisted in files");

// Index of a class ID in the table, or -1 when no class has that ID.
constexpr int FindClassTableIndex(int classID)
{
    for (int i = 0; i < kClassTableCount; ++i)
        if (kClassTable[i].classID == classID)
            return i;
    return -1;
}

// The table entry of a class ID, or null when no class has that ID.
inline const ClassTableEntry* FindClassTableEntry(int classID)
{
    const int index = FindClassTableIndex(classID);
    return index < 0 ? nullptr : &kClassTable[index];
}

constexpr bool ClassTableIsAbstract(int classID)
{
    const int index = FindClassTableIndex(classID);
    return index >= 0 && (kClassTable[index].flags & kClassAbstract);
}

constexpr bool ClassTableIsSealed(int classID)
{
    const int index = FindClassTableIndex(classID);
    return index >= 0 && (kClassTable[index].flags & kClassSealed);
}

constexpr ClassIDType ClassTableBase(int classID)
{
    const int index = FindClassTableIndex(classID);
    return index >= 0 ? kClassTable[index].baseClassID : kUndefinedClassID;
}
