#pragma once
// A plain stored record (a struct with a Transfer function, not an Object)
// written into a file description as an object of a class: its type tree is
// added with the first object of that class in the file.
#include <utility>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

template<class T>
void AddStoredObjectToDescription(SerializedFileDescription& description, SInt32 classID, SInt64 localID, T& stored)
{
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == classID;
    if (!known)
    {
        description.types.emplace_back();
        description.types.back().typeID = classID;
        GenerateTypeTree(stored, description.types.back().tree);
    }
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = classID;
    entry.classID = SInt16(classID);
    WriteToBytes(stored, entry.data, description.bigEndian);
    description.objects.push_back(std::move(entry));
}
