/*
 * Resolves a script asset's class name, namespace and assembly name to a managed class and holds
 * one reference on the cache describing that class. The names arrive through Transfer or Init and
 * are only stored; Rebuild performs the lookup, so it has to run after them. AwakeFromLoad and
 * AwakeFromLoadThreaded are the two ways into Rebuild, and the mode bits decide which one does the
 * work. GetScriptingClassIdentifier goes the other way, from a class to the text its cache is
 * keyed by, and CreateMonoScriptForClass runs the whole sequence for a class that has no asset.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr int kLoadedOnLoadingThread = 2;
constexpr int kInstantiateOrCreateFromCode = 4;
constexpr UInt32 kScriptFieldMetaFlags = 0x10;
}

IMPLEMENT_REGISTER_CLASS(MonoScript)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoScript, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoScript, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoScript, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoScript, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoScript, StreamedBinaryWrite<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoScript, StreamedBinaryWrite<true>)
// A script holds no references.
void MonoScript::VirtualRedirectTransfer(RemapPPtrTransfer&) {}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text asset's own fields are not stored for a script.
    NamedObject::Transfer(transfer);
    // The legacy branch below depends on this number. The order of the transfers and the Align
    // after each string are part of the stream layout, so a change to either needs a new version
    // and a branch for the old one.
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", TransferMetaFlags(kScriptFieldMetaFlags));
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", TransferMetaFlags(kScriptFieldMetaFlags));
    transfer.Transfer(m_ClassName, "m_ClassName", TransferMetaFlags(kScriptFieldMetaFlags));
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", TransferMetaFlags(kScriptFieldMetaFlags));
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", TransferMetaFlags(kScriptFieldMetaFlags));
    transfer.Align();
    // Runs after the name transfers because it overwrites their targets; placed earlier, its
    // result could be replaced by them. The conversion happens only if the identifier was really
    // read, otherwise the names stay as they are.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        VelkaStr identifier;
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        if (transfer.DidReadLastProperty())
            ConvertLegacyAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
    }
    // Read as a byte: a file may hold any value there.
    UInt8 isEditorScript = m_IsEditorScript ? 1 : 0;
    transfer.TransferWithTypeString(isEditorScript, "m_IsEditorScript", "bool", kHideInEditorMask);
    // Any non-zero byte becomes true, so a stored 2 never lands in a bool directly. When writing,
    // the member is left alone.
    if (transfer.IsReading())
        m_IsEditorScript = isEditorScript != 0;
}

void ConvertLegacyAssemblyIdentifier(const VelkaStr& identifier, VelkaStr& assemblyName, VelkaStr& nameSpace)
{
    // The comparison is exact. In the last branch nameSpace is not assigned and keeps the caller's
    // value: "CSharp" gives "Assembly - CSharp.dll" and changes only the assembly name.
    if (identifier == "Velka Engine Special")
    {
        assemblyName = "VelkaEngine.dll";
        nameSpace = "VelkaEngine";
    }
    else if (identifier == "Velka Editor Special")
    {
        assemblyName = "VelkaEditor.dll";
        nameSpace = "VelkaEditor";
    }
    else
        assemblyName = "Assembly - " + identifier + ".dll";
}

MonoScript::~MonoScript() { ReleaseScriptCache(); }

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
    // Cleared so that the cleanup followed by the destructor gives the reference back once, not
    // twice.
    m_ScriptCache = nullptr;
}

void MonoScript::MainThreadCleanup()
{
    ReleaseScriptCache();
    TextAsset::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeFromLoad(mode);
    // Bit 2 says the class was already resolved by AwakeFromLoadThreaded, so a second lookup is
    // skipped. Mode 4, used for scripts made from code, has that bit clear (4 & 2 is 0) and
    // resolves here.
    if ((int(mode) & kLoadedOnLoadingThread) == 0)
        Rebuild();
}

void MonoScript::AwakeFromLoadThreaded()
{
    TextAsset::AwakeFromLoadThreaded();
    Rebuild();
}

// Does not look the class up: a cache taken earlier stays in place until the next Rebuild.
void MonoScript::Init(const VelkaStr& scriptText, const VelkaStr& className, const VelkaStr& nameSpace, const VelkaStr& assemblyName,
                      bool isEditorScript)
{
    SetScriptText(scriptText);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (ScriptingManager* manager = GetScriptingManager())
        manager->GetMonoScriptManager().RegisterRuntimeScript(this);
}

void MonoScript::Rebuild()
{
    // Stays null when there is no manager or the lookup finds nothing; the script then still ends
    // up with a cache, one that records the failure.
    MonoClass* klass = nullptr;
    if (MonoManager* manager = GetMonoManagerPtr())
        klass = manager->GetMonoClassWithAssemblyName(GetScriptClassName().c_str(), m_Namespace.c_str(), m_AssemblyName.c_str());
    ReleaseScriptCache();
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, m_IsEditorScript, this);
    // Takes the reference that ReleaseScriptCache gives back. Retain also registers the cache with
    // the scripting manager, where later lookups ask for it.
    cache->Retain();
    m_ScriptCache = cache;
}

VelkaStr MonoScript::GetScriptFullClassName() const { return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName; }

int MonoScript::GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : -1; }

// Null has two causes, no cache yet or a cache without a class; GetScriptType tells them apart.
MonoClass* MonoScript::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }

VelkaStr GetScriptingClassIdentifier(MonoClass* klass)
{
    if (klass == nullptr)
        return VelkaStr();
    // Built from the inside out: for Inner within Outer in namespace Game, this starts as "Inner",
    // the loop makes it "Outer+Inner", and with image "Scripts" the result is
    // "Scripts:Game:Outer+Inner".
    VelkaStr nested = scripting_class_get_name(klass);
    // The runtime gives nested classes no namespace of their own: theirs is
    // the outermost class's. Nesting is finite in valid metadata; the bound
    // keeps bad data from looping.
    MonoClass* outermost = klass;
    int depth = 0;
    for (MonoClass* outer = scripting_class_get_nesting_type(klass); outer != nullptr && depth < 256;
         outer = scripting_class_get_nesting_type(outer), ++depth)
    {
        nested = VelkaStr(scripting_class_get_name(outer)) + "+" + nested;
        outermost = outer;
    }
    const char* image = scripting_class_get_assembly_name(klass);
    const char* nameSpace = scripting_class_get_namespace(outermost);
    return Format("%s:%s:%s", image != nullptr ? image : "", nameSpace != nullptr ? nameSpace : "", nested.c_str());
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    void* memory = operator new(sizeof(MonoScript), kMemBaseObject, false, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // The order from here matters: the instance ID is assigned before Init enters the script in
    // the manager's set, and Init sets the names before AwakeFromLoad looks them up.
    MonoScript* script = new (memory) MonoScript(kMemBaseObject, kObjectCreationLocked);
    Object::AllocateAndAssignInstanceID(script);
    script->Reset();
    const char* image = scripting_class_get_assembly_name(klass);
    script->Init(VelkaStr(), scripting_class_get_name(klass), scripting_class_get_namespace(klass),
                 VelkaStr(image != nullptr ? image : "") + ".dll", false);
    script->AwakeFromLoad(AwakeFromLoadMode(kInstantiateOrCreateFromCode));
    return script;
}
