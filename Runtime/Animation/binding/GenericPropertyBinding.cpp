/*
 * Resolves hashed property names to places in live objects, then reads and writes animated values
 * there. GenericBindingCache picks a route by custom type and class; for plain fields it walks the
 * type tree once per class, keeps a table sorted by path hash, and looks later bindings up in it.
 * Each successful lookup adds the field's offset to its base, the component or the script's
 * managed instance, and the Get and Set functions work on the resulting GenericBoundValue by its
 * kind. Script tables are shared by instances of a managed class and are dropped when the
 * scripting domain reloads. The process-wide cache must be created before use and destroyed at the
 * end.
 */
#include "Runtime/Animation/binding/GenericPropertyBinding.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

namespace
{
const MemLabelId kAnimationLabel = MemLabelId(MemLabelIdentifier::kMemAnimation);
// Set in a recorded offset when it counts from the managed instance, and clear when it counts from
// the native object.
constexpr uint32_t kScriptOffsetBit = 0x80000000u;
// Script type trees may nest without bound; deeper fields are not animated.
constexpr int kMaxBindingDepth = 64;

// Null before CreateGenericBindingCache and after DestroyGenericBindingCache.
GenericBindingCache* s_Cache = nullptr;

bool IsBoolThreshold(float value) { return value > 0.001f || value < -0.001f; }

// The managed type code of a field whose type is a class.
constexpr int kManagedClassTypeCode = 18;

// A script's object-reference field: its managed field must hold an engine
// class other than a script (a reference to another script is not animated).
bool ClassifyScriptReference(const TypeTreeIterator& node, MonoClass* scriptClass, int32_t& offset, int32_t& referencedClassID)
{
    // A reference must have a first child that is itself a leaf. This turns away leaf fields and
    // fields whose first child is a nested structure.
    const TypeTreeIterator first = node.Children();
    if (first.IsNull() || !first.Children().IsNull() || scriptClass == nullptr)
        return false;
    // The tree does not say which class a reference may hold, so the managed field of the same
    // name is asked for its declared type.
    MonoClassField* field = scripting_class_get_field_from_name(scriptClass, node.Name());
    if (field == nullptr)
        return false;
    MonoType* type = scripting_field_get_type(field);
    if (type == nullptr || scripting_type_get_type(type) != kManagedClassTypeCode)
        return false;
    const int classID = Scripting::NativeClassIDForScriptingClass(scripting_class_from_type(type));
    // A class without a usable native ID (0 or -1) is refused along with script references.
    if (classID == 0 || classID == CLASS_ID(MonoBehaviour) || classID == -1)
        return false;
    // Taken from the scripting runtime, not from the tree as for floats and bools. It is already
    // relative to the managed object and has no marker bit to strip.
    offset = scripting_field_get_offset(field);
    referencedClassID = classID;
    return true;
}

bool ClassifyAnimatorField(const TypeTreeIterator& node, void* managedInstance, MonoClass* scriptClass, int32_t& offset, int32_t& kind,
                           int32_t& referencedClassID)
{
    kind = kBoundUnbound;
    referencedClassID = -1;
    const SInt32 recorded = node.ByteOffset();
    // The value -1 stands for no offset, but as 0xFFFFFFFF it also has the marker bit set, so it
    // has to be excluded before the bit is tested.
    const bool scriptField = recorded != -1 && (static_cast<uint32_t>(recorded) & kScriptOffsetBit) != 0;
    // A table has a single base address, so its offsets must all count from the same object. With
    // a managed instance only marked offsets pass, which leaves out the native fields of a script
    // component; without one only unmarked offsets pass.
    if (scriptField != (managedInstance != nullptr) || recorded == -1)
        return false;
    kind = ClassifyAnimatableField(node);
    if (kind != kBoundUnbound)
    {
        // Strips the marker to leave the byte distance: a recorded 0x80000018 becomes 24.
        offset = static_cast<int32_t>(static_cast<uint32_t>(recorded) & ~kScriptOffsetBit);
        return true;
    }
    // Object references are looked for only in scripts; native components offer theirs through
    // custom bindings.
    if (managedInstance == nullptr || !ClassifyScriptReference(node, scriptClass, offset, referencedClassID))
        return false;
    kind = kBoundObjectReference;
    return true;
}

// Walks the tree depth first and hashes dotted paths as it goes. The running CRC is passed by
// value, so each sibling starts again from its parent's state and no path string is ever built.
void CollectPropertyBindingEntries(const TypeTreeIterator& node, void* managedInstance, MonoClass* scriptClass, uint32_t crc,
                                   bool firstLevel, int depth, std::vector<PropertyBindingEntry>& entries)
{
    // Fields directly below the root have depth 1, so level 64 is still collected and level 65 is
    // not.
    if (depth > kMaxBindingDepth)
        return;
    // Fields on the first level have no leading dot: "m_Color" with child "r" hashes as
    // "m_Color.r", the same text a curve names.
    if (!firstLevel)
        crc = CRC32Update(crc, ".", 1);
    const char* name = node.Name();
    crc = CRC32Update(crc, name, strlen(name));
    int32_t offset = 0, kind = 0, referencedClassID = -1;
    // The finished hash goes into the entry only. The children below need the unfinished CRC to
    // continue from. They are visited even when this field was accepted.
    if (ClassifyAnimatorField(node, managedInstance, scriptClass, offset, kind, referencedClassID))
        entries.push_back({CRC32Finish(crc), offset, kind, referencedClassID});
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        CollectPropertyBindingEntries(child, managedInstance, scriptClass, crc, false, depth + 1, entries);
}

void ClearScriptTablesAfterReload()
{
    // The tables are keyed by MonoClass pointers and hold field offsets of the old domain; both
    // lose their meaning once it is reloaded. Class tables of native components do not depend on
    // it and stay.
    if (s_Cache != nullptr)
        s_Cache->ClearScriptTables();
}

void ClearBound(GenericBoundValue& bound) { bound = GenericBoundValue(); }
} // namespace

int ClassifyAnimatableField(const TypeTreeIterator& node)
{
    const TypeTreeNode& data = node.GetNode();
    // This flag outranks the type, so even a float carrying it stays unbound.
    if (data.m_MetaFlag & kNotAnimatable)
        return kBoundUnbound;
    const char* type = node.Type();
    if (strcmp(type, "float") == 0)
        return kBoundFloat;
    if (strcmp(type, "bool") == 0)
        return kBoundBool;
    // A UInt8 is bound only if its metadata asks for it; otherwise it is treated as a number, and
    // integers are not animated.
    if (strcmp(type, "UInt8") == 0 && (data.m_MetaFlag & kAnimateIntegerAsBool))
        return kBoundBool;
    return kBoundUnbound;
}

// Collects the entries in a vector first because their number is unknown, then copies them into
// one block. The object serves only to generate the tree; its address is not kept, so the table
// fits other instances too.
PropertyBindingTable* BuildPropertyBindingTable(int classID, void* managedInstance, const void* scriptClass, Object& object)
{
    TypeTree tree;
    BuildTypeTree(object, tree, 0);
    std::vector<PropertyBindingEntry> entries;
    // Starts at the root's children, so the root's own name never becomes part of a path.
    if (tree.GetNodeCount() != 0)
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            CollectPropertyBindingEntries(child, managedInstance, static_cast<MonoClass*>(const_cast<void*>(scriptClass)), kCRC32Start,
                                          true, 1, entries);
    // Stable, so that of two colliding names the one met first is found.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PropertyBindingEntry& a, const PropertyBindingEntry& b) { return a.pathHash < b.pathHash; });
#if !defined(NDEBUG)
    // Sorting has put equal hashes side by side, so comparing neighbours finds any collision. One
    // warning per table is enough.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].pathHash == entries[i - 1].pathHash)
        {
            WarningStringObject("Two animatable properties of this class have the same name hash; the first one is bound",
                                object.GetInstanceID());
            break;
        }
#endif
    // Header and entries share one allocation, with the entries directly behind the header. A
    // single free releases both, and the entries pointer must never be freed by itself.
    const size_t bytes = sizeof(PropertyBindingTable) + entries.size() * sizeof(PropertyBindingEntry);
    auto* table = static_cast<PropertyBindingTable*>(VELKA_MALLOC(kAnimationLabel, bytes));
    table->scriptClass = scriptClass;
    table->classID = classID;
    table->entryCount = static_cast<uint32_t>(entries.size());
    table->entries = reinterpret_cast<PropertyBindingEntry*>(table + 1);
    if (!entries.empty())
        memcpy(table->entries, entries.data(), entries.size() * sizeof(PropertyBindingEntry));
    return table;
}

void FreePropertyBindingTable(PropertyBindingTable* table)
{
    if (table != nullptr)
        VELKA_FREE(kAnimationLabel, table);
}

const PropertyBindingEntry* FindPropertyBindingEntry(const PropertyBindingTable& table, uint32_t pathHash)
{
    const PropertyBindingEntry* begin = table.entries;
    const PropertyBindingEntry* end = begin + table.entryCount;
    // The binary search relies on the table being sorted by pathHash. It stops at the first of
    // several equal hashes, which the stable sort made the first one in tree order.
    const PropertyBindingEntry* found =
        std::lower_bound(begin, end, pathHash, [](const PropertyBindingEntry& entry, uint32_t hash) { return entry.pathHash < hash; });
    return found != end && found->pathHash == pathHash ? found : nullptr;
}

// Turns a table entry into an address for one particular object and checks that the curve's type
// suits the field. The return value is a class ID for references, a bind type for floats and
// bools, or kBindFailed with bound cleared.
int LookupPropertyBinding(const PropertyBindingTable& table, GenericBoundValue& bound, const GenericBinding& binding, Object& targetObject,
                          void* offsetBase)
{
    const PropertyBindingEntry* entry = FindPropertyBindingEntry(table, binding.attribute);
    if (entry == nullptr)
    {
        ClearBound(bound);
        return kBindFailed;
    }
    // For native fields the base is the component, for script fields the managed instance. Base
    // 0x1000 with offset 24 gives 0x1018.
    bound.target = static_cast<char*>(offsetBase) + entry->offset;
    bound.kind = entry->kind;
    bound.customBinding = nullptr;
    bound.targetObject = &targetObject;
    if (binding.isPPtrCurve)
    {
        if (entry->kind == kBoundObjectReference)
            return entry->referencedClassID;
    }
    else if (entry->kind == kBoundBool)
        return kBindTypeBool;
    else if (entry->kind == kBoundFloat)
        return kBindTypeFloat;
    // Reached when curve and field disagree, such as a float curve on a reference field. The
    // address set above is wiped so that no later write can use it.
    ClearBound(bound);
    return kBindFailed;
}

// The hash is computed once here, as BindValue compares it for each game object curve.
GenericBindingCache::GenericBindingCache() : m_IsActiveHash(ComputeCRC32("m_IsActive")) {}

GenericBindingCache::~GenericBindingCache()
{
    for (PropertyBindingTable*& table : m_ClassTables)
    {
        FreePropertyBindingTable(table);
        table = nullptr;
    }
    // Registered custom bindings are left alone, since the cache does not own them.
    ClearScriptTables();
}

void GenericBindingCache::RegisterCustomBinding(int, int customType, CustomPropertyBinding* binding)
{
    // A type outside the array is ignored without a message, and a later registration under the
    // same type replaces the earlier one.
    if (customType >= 0 && customType < kCustomBindingCount)
        m_CustomBindings[customType] = binding;
}

CustomPropertyBinding* GenericBindingCache::GetCustomBinding(int customType) const
{
    return customType >= 0 && customType < kCustomBindingCount ? m_CustomBindings[customType] : nullptr;
}

const PropertyBindingTable* GenericBindingCache::GetClassTable(int classID) const
{
    return classID >= 0 && classID < kBindingClassTableCount ? m_ClassTables[classID] : nullptr;
}

void GenericBindingCache::ClearScriptTables()
{
    for (PropertyBindingTable* table : m_ScriptTables)
        FreePropertyBindingTable(table);
    // Emptying the vector matters as much as freeing: BindScriptProperty compares the scriptClass
    // of each table listed here.
    m_ScriptTables.clear();
}

int GenericBindingCache::BindValue(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound)
{
    // Clearing first means that a failure further down leaves an unbound value, not the previous
    // target.
    ClearBound(bound);
    // A custom type takes precedence over the class, so even a MonoBehaviour or GameObject binding
    // goes to its custom handler when it has one.
    if (binding.customType != 0)
        return BindCustomProperty(binding, transform, bound);
    switch (binding.classID)
    {
    case CLASS_ID(GameObject):
        // The active flag is the only game object property bound here. A path of 0 is refused even
        // if the attribute matches.
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || transform.GetGameObjectPtr() == nullptr)
            return kBindFailed;
        bound.kind = kBoundGameObjectActive;
        bound.targetObject = transform.GetGameObjectPtr();
        return kBindTypeBool;
    // Reports a float type while bound stays cleared, so the caller learns the type but receives
    // no address to write to.
    case CLASS_ID(Animator): return kBindTypeFloat;
    case CLASS_ID(MonoBehaviour): return BindScriptProperty(binding, transform, bound);
    default: return BindComponentProperty(binding, transform, bound);
    }
}

int GenericBindingCache::BindObjectReference(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound)
{
    ClearBound(bound);
    if (binding.customType != 0)
        return BindCustomProperty(binding, transform, bound);
    if (binding.classID == CLASS_ID(MonoBehaviour))
        return BindScriptProperty(binding, transform, bound);
    // Native class tables contain no reference entries, so an object-reference curve needs a
    // custom binding or a script.
    return kBindFailed;
}

MonoScript* GenericBindingCache::ResolveBindingScript(const GenericBinding& binding)
{
    Object* script = binding.script;
    return script != nullptr && script->IsDerivedFrom(CLASS_ID(MonoScript)) ? static_cast<MonoScript*>(script) : nullptr;
}

int GenericBindingCache::BindScriptProperty(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound)
{
    Velka::GameObject* go = transform.GetGameObjectPtr();
    MonoScript* script = ResolveBindingScript(binding);
    if (go == nullptr || script == nullptr)
        return kBindFailed;
    // The component is needed with both its managed instance and its class: the class selects the
    // table, the instance is the base address.
    auto* behaviour = static_cast<MonoBehaviour*>(FindBindingComponent(*go, CLASS_ID(MonoBehaviour), script));
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    MonoClass* klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
    if (instance == nullptr || klass == nullptr)
        return kBindFailed;
    PropertyBindingTable* table = nullptr;
    for (PropertyBindingTable* candidate : m_ScriptTables)
        if (candidate->scriptClass == klass)
        {
            table = candidate;
            break;
        }
    if (table == nullptr)
    {
        // The first instance met pays for building the table, and later ones of the same class
        // reuse it, since field offsets are the same for every instance of a class.
        table = BuildPropertyBindingTable(CLASS_ID(MonoBehaviour), instance, klass, *behaviour);
        m_ScriptTables.push_back(table);
    }
    return LookupPropertyBinding(*table, bound, binding, *behaviour, instance);
}

int GenericBindingCache::BindComponentProperty(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound)
{
    Velka::GameObject* go = transform.GetGameObjectPtr();
    const int classID = binding.classID;
    // The class ID is used as an array index below, so the upper bound must be checked before
    // that.
    if (go == nullptr || classID >= kBindingClassTableCount || Object::ClassIDToRTTI(classID) == nullptr)
        return kBindFailed;
    Velka::Component* component = go->QueryComponentImplementation(classID);
    if (component == nullptr)
        return kBindFailed;
    // A reference to the slot, so that a newly built table lands in the cache by the assignment
    // itself.
    PropertyBindingTable*& table = m_ClassTables[classID];
    if (table == nullptr)
        table = BuildPropertyBindingTable(classID, nullptr, nullptr, *component);
    return LookupPropertyBinding(*table, bound, binding, *component, component);
}

int GenericBindingCache::BindCustomProperty(const GenericBinding& binding, Transform& transform, GenericBoundValue& bound)
{
    Velka::GameObject* go = transform.GetGameObjectPtr();
    CustomPropertyBinding* custom = GetCustomBinding(binding.customType);
    if (go == nullptr || custom == nullptr || Object::ClassIDToRTTI(binding.classID) == nullptr)
        return kBindFailed;
    Velka::Component* component = nullptr;
    if (binding.classID == CLASS_ID(MonoBehaviour))
    {
        if (MonoScript* script = ResolveBindingScript(binding))
            component = FindBindingComponent(*go, CLASS_ID(MonoBehaviour), script);
    }
    else
        component = go->QueryComponentImplementation(binding.classID);
    if (component == nullptr)
        return kBindFailed;
    // Filled in a local copy, because BindValue may have changed it before failing; bound is
    // overwritten only on success. The kind is the custom type, which sends the Get and Set
    // functions to their default branch and so to this binding.
    GenericBoundValue prepared;
    prepared.kind = binding.customType;
    prepared.customBinding = custom;
    prepared.targetObject = component;
    const int type = custom->BindValue(*component, binding, prepared);
    if (type == kBindFailed)
        return kBindFailed;
    bound = prepared;
    return type;
}

Velka::Component* FindBindingComponent(Velka::GameObject& gameObject, int classID, MonoScript* script)
{
    if (classID != CLASS_ID(MonoBehaviour))
        return gameObject.QueryComponentImplementation(classID);
    if (script == nullptr)
        return nullptr;
    // May be null when the script has no class; the loop then matches by script instance ID alone.
    MonoClass* scriptClass = script->GetClass();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velka::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(CLASS_ID(MonoBehaviour)))
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        // Accepts the same script asset or, failing that, a component with the identical managed
        // class. The first match in component order is taken, so with two copies of a script only
        // the first is animated.
        if (behaviour->GetScript().GetInstanceID() == script->GetInstanceID() ||
            (scriptClass != nullptr && behaviour->GetClass() == scriptClass))
            return behaviour;
    }
    return nullptr;
}

void CreateGenericBindingCache()
{
    if (s_Cache != nullptr)
        return;
    s_Cache = VELKA_NEW(GenericBindingCache, kAnimationLabel)();
    // Must be paired with the Unregister call in DestroyGenericBindingCache; the early returns in
    // both functions keep it to one registration however often they are called.
    GlobalCallbacks::Get().didReloadScriptingDomain.Register(&ClearScriptTablesAfterReload);
}

void DestroyGenericBindingCache()
{
    if (s_Cache == nullptr)
        return;
    GlobalCallbacks::Get().didReloadScriptingDomain.Unregister(&ClearScriptTablesAfterReload);
    VELKA_DELETE(s_Cache, kAnimationLabel);
    s_Cache = nullptr;
}

GenericBindingCache* GetGenericBindingCache() { return s_Cache; }

// Returns true only when raw memory was changed, which the object itself cannot notice. Game
// objects and custom bindings are written through their own setters and give false.
bool SetBoundFloat(const GenericBoundValue& bound, float value)
{
    switch (bound.kind)
    {
    case kBoundFloat:
    {
        float& stored = *static_cast<float*>(bound.target);
        // Compares bits, not values: rewriting the same NaN is no change, while going from 0.0 to
        // -0.0 is one.
        const bool changed = memcmp(&stored, &value, sizeof(float)) != 0;
        stored = value;
        return changed;
    }
    case kBoundBool:
    {
        UInt8& stored = *static_cast<UInt8*>(bound.target);
        // Stores exactly 0 or 1, so curve values of 0.3 and 1.0 give the same byte and no change
        // is reported between them.
        const UInt8 next = IsBoolThreshold(value) ? 1 : 0;
        const bool changed = stored != next;
        stored = next;
        return changed;
    }
    case kBoundGameObjectActive: static_cast<Velka::GameObject*>(bound.targetObject)->SetSelfActive(IsBoolThreshold(value)); return false;
    case kBoundUnbound:
    case kBoundObjectReference: return false;
    default:
        if (bound.customBinding != nullptr)
            bound.customBinding->SetFloatValue(bound, value);
        return false;
    }
}

float GetBoundFloat(const GenericBoundValue& bound)
{
    switch (bound.kind)
    {
    case kBoundFloat: return *static_cast<const float*>(bound.target);
    case kBoundBool: return *static_cast<const UInt8*>(bound.target) != 0 ? 1.0f : 0.0f;
    case kBoundGameObjectActive: return static_cast<const Velka::GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    case kBoundUnbound:
    case kBoundObjectReference: return 0.0f;
    // Any kind not listed above is a custom type, and a missing binding reads as 0.
    default: return bound.customBinding != nullptr ? bound.customBinding->GetFloatValue(bound) : 0.0f;
    }
}

int GetBoundObjectReference(const GenericBoundValue& bound)
{
    // A script field holds a pointer to a managed wrapper, so the slot is read first and the
    // wrapper then translated to an instance ID.
    if (bound.kind == kBoundObjectReference)
        return Scripting::GetInstanceIDFromScriptingWrapper(*static_cast<MonoObject* const*>(bound.target));
    // Float, bool and active targets have no custom binding and end here with 0.
    if (bound.kind == kBoundUnbound || bound.customBinding == nullptr)
        return 0;
    return bound.customBinding->GetPPtrValue(bound);
}

bool SetBoundObjectReference(const GenericBoundValue& bound, int instanceID)
{
    if (bound.kind == kBoundObjectReference)
    {
        MonoObject** slot = static_cast<MonoObject**>(bound.target);
        // ID 0 means no object and is stored as a null reference without asking for a wrapper.
        MonoObject* wrapper = instanceID != 0 ? Scripting::ScriptingWrapperForInstanceID(instanceID) : nullptr;
        // Has to be read before the store below overwrites the slot.
        const bool changed = *slot != wrapper;
        // The slot lies inside a managed object, so the write goes through the scripting runtime
        // to keep the garbage collector informed; a plain assignment would bypass that.
        scripting_gc_store_object(slot, wrapper);
        return changed;
    }
    // Only custom kinds may pass: the built-in ones have either been handled above or cannot hold
    // a reference.
    if (bound.kind != kBoundUnbound && bound.customBinding != nullptr && bound.kind != kBoundFloat && bound.kind != kBoundBool &&
        bound.kind != kBoundGameObjectActive)
        bound.customBinding->SetPPtrValue(bound, instanceID);
    return false;
}

// Bound fields are written behind the object's back, and this call lets it react to the new
// values.
void NotifyBoundTargetWritten(Object& object) { object.AwakeFromLoad(static_cast<AwakeFromLoadMode>(16)); }
