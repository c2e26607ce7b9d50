#pragma once
// What the script field writers share: the stored head of a script
// component (its own fields before its script's) and the file around one
// behaviour stand-in. A stand-in is a FixtureClass of class 114 with the
// members `const char* className` and `const std::vector<Field>* fields`
// whose Transfer starts with TransferScriptBehaviourHead.
#include <cstddef>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

// The meta flags a behaviour's script fields are stored with.
inline constexpr TransferMetaFlags kBehaviourFieldFlags = TransferMetaFlags(0x800);

// A number field (or array of them) as the engine transfers a native value
// of type T.
template<class T, class TransferFunction>
void TransferStoredScriptNumber(TransferFunction& transfer, const StoredScriptField& field, UInt32 flags)
{
    const bool real = field.type == StoredFieldType::Float || field.type == StoredFieldType::Double;
    if (field.array)
    {
        std::vector<T> values;
        if (real)
            for (double v : field.reals)
                values.push_back(T(v));
        else
            for (SInt64 v : field.ints)
                values.push_back(T(v));
        transfer.Transfer(values, field.name.c_str(), kBehaviourFieldFlags);
    }
    else
    {
        T value = real ? T(field.reals.empty() ? 0.0 : field.reals[0]) : T(field.ints.empty() ? 0 : field.ints[0]);
        transfer.Transfer(value, field.name.c_str(), TransferMetaFlags(flags));
    }
    if constexpr (sizeof(T) <= 2)
        transfer.Align();
}

// A plain field (a number, a string, or an array of either) as the engine
// transfers a native value of its type.
template<class TransferFunction>
void TransferStoredScriptValue(TransferFunction& transfer, const StoredScriptField& field)
{
    switch (field.type)
    {
    case StoredFieldType::Bool: TransferStoredScriptNumber<UInt8>(transfer, field, 0x900); break;
    case StoredFieldType::I8: TransferStoredScriptNumber<SInt8>(transfer, field, 0x800); break;
    case StoredFieldType::U8: TransferStoredScriptNumber<UInt8>(transfer, field, 0x800); break;
    case StoredFieldType::Char: TransferStoredScriptNumber<UInt16>(transfer, field, 0x2000800); break;
    case StoredFieldType::I16: TransferStoredScriptNumber<SInt16>(transfer, field, 0x800); break;
    case StoredFieldType::U16: TransferStoredScriptNumber<UInt16>(transfer, field, 0x800); break;
    case StoredFieldType::I32: TransferStoredScriptNumber<SInt32>(transfer, field, 0x800); break;
    case StoredFieldType::U32: TransferStoredScriptNumber<UInt32>(transfer, field, 0x800); break;
    case StoredFieldType::I64: TransferStoredScriptNumber<SInt64>(transfer, field, 0x800); break;
    case StoredFieldType::U64: TransferStoredScriptNumber<UInt64>(transfer, field, 0x800); break;
    case StoredFieldType::Float: TransferStoredScriptNumber<float>(transfer, field, 0x800); break;
    case StoredFieldType::Double: TransferStoredScriptNumber<double>(transfer, field, 0x800); break;
    case StoredFieldType::String:
        if (field.array)
        {
            std::vector<VelkaStr> values = field.strings;
            transfer.Transfer(values, field.name.c_str(), kBehaviourFieldFlags);
        }
        else
        {
            VelkaStr value = field.strings.empty() ? VelkaStr() : field.strings[0];
            transfer.Transfer(value, field.name.c_str(), kBehaviourFieldFlags);
        }
        break;
    }
}

// A reference to an object of this file (0: none).
inline int ScriptFieldLocal(SInt64 localID) { return localID != 0 ? FixtureReference(0, localID) : 0; }

// A MonoScript of the test game's "Assembly-CSharp.dll".
inline StoredMonoScript GameAssemblyScript(const char* nameSpace, const char* className)
{
    StoredMonoScript script;
    script.name = className;
    script.className = className;
    script.nameSpace = nameSpace;
    script.assemblyName = "Assembly-CSharp.dll";
    return script;
}

// m_GameObject, m_Enabled (on), m_Script and m_Name, aligned as stored.
template<class TransferFunction>
void TransferScriptBehaviourHead(TransferFunction& transfer, const char* name, SInt64 scriptLocalID = kScriptFieldScriptLocalID,
                                 SInt64 gameObjectLocalID = 0)
{
    PPtr<Velka::GameObject> owner(ScriptFieldLocal(gameObjectLocalID));
    transfer.Transfer(owner, "m_GameObject", kOwnedLinkMetaFlags);
    UInt8 enabled = 1;
    transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
    PPtr<MonoScript> script(ScriptFieldLocal(scriptLocalID));
    transfer.Transfer(script, "m_Script");
    VelkaStr storedName = name;
    transfer.Transfer(storedName, "m_Name", TransferMetaFlags(1));
    transfer.Align();
}

// When the file's 114 type is another behaviour's already, the object just
// added gets a script type of its own.
void AddOwnScriptTypeIfShared(SerializedFileDescription& description, Object& object);

template<class StandIn, class Field>
void AddScriptFieldBehaviour(SerializedFileDescription& description, const char* className, const std::vector<Field>& fields,
                             bool ownScriptType = false)
{
    auto* object = static_cast<StandIn*>(StandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    object->className = className;
    object->fields = &fields;
    Object::CalculateCachedClassID(object);
    AddObjectToDescription(description, *object, kScriptFieldBehaviourLocalID);
    if (ownScriptType)
        AddOwnScriptTypeIfShared(description, *object);
    DeleteObjectUnlocked(object);
}

// Adds the behaviour at kScriptFieldBehaviourLocalID to file.description and
// sets where its script fields start, told by the same behaviour without
// script fields.
template<class StandIn, class Field>
void AddScriptFieldBehaviour(ScriptFieldFile& file, const char* className, const std::vector<Field>& fields, bool ownScriptType = false)
{
    SerializedFileDescription bare;
    bare.bigEndian = file.description.bigEndian;
    const std::vector<Field> none;
    AddScriptFieldBehaviour<StandIn>(bare, className, none, ownScriptType);
    file.fieldsStart = bare.objects.back().data.size();
    AddScriptFieldBehaviour<StandIn>(file.description, className, fields, ownScriptType);
}

// The script nameSpace.className at kScriptFieldScriptLocalID and its
// behaviour.
template<class StandIn, class Field>
ScriptFieldFile MakeStandInScriptFieldFile(bool bigEndian, bool typeTrees, const char* nameSpace, const char* className,
                                           const std::vector<Field>& fields)
{
    ScriptFieldFile file;
    file.description.bigEndian = bigEndian;
    file.description.typeTrees = typeTrees;
    AddMonoScriptToDescription(file.description, kScriptFieldScriptLocalID, GameAssemblyScript(nameSpace, className));
    AddScriptFieldBehaviour<StandIn>(file, className, fields);
    return file;
}
