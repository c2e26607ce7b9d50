#pragma once
// MonoScript (class 115): the script asset that names one managed class by
// class name, namespace and assembly, with its execution order and a
// properties hash. Waking it resolves the class in the loaded assemblies and
// takes the class's shared script cache.
//
// Threading: main thread; AwakeFromLoadThreaded resolves on the loading
// thread that read the script (attached to the runtime).
// Ownership: the script holds one reference on its cache, released at
// main-thread cleanup or destruction.
// Errors: a class that cannot be found is not reported here: the cache
// records it (type -7) and the script's users report it.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"

struct MonoScriptCache;

class MonoScript : public TextAsset
{
    REGISTER_DERIVED_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    ~MonoScript() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;

    // Text, names and flag; the properties hash back to zero; entered in the
    // scripting manager's set of run-time scripts.
    void Init(const VelkaStr& scriptText, const VelkaStr& className, const VelkaStr& nameSpace, const VelkaStr& assemblyName,
              bool isEditorScript);
    // Looks the class up and takes its cache (a null class still gets one).
    void Rebuild();

    const VelkaStr& GetScriptClassName() const override { return m_ClassName; }
    VelkaStr GetScriptFullClassName() const;
    const VelkaStr& GetNameSpace() const { return m_Namespace; }
    const VelkaStr& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    // -1 without a cache.
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    MonoClass* GetClass() const;

private:
    void ReleaseScriptCache();

    int m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    VelkaStr m_ClassName;
    VelkaStr m_Namespace;
    VelkaStr m_AssemblyName;
    bool m_IsEditorScript = false;
};

// The assembly a version-1 identifier names: "Velka Engine Special" and
// "Velka Editor Special" name the engine's and the editor's own assemblies
// (and their namespaces); any other X names "Assembly - X.dll".
void ConvertLegacyAssemblyIdentifier(const VelkaStr& identifier, VelkaStr& assemblyName, VelkaStr& nameSpace);

// "image:namespace:Outer+Inner" (the outermost class's namespace), the key
// of the class's script cache.
VelkaStr GetScriptingClassIdentifier(MonoClass* klass);
// A run-time script for a class without an asset, woken at once (mode 4).
MonoScript* CreateMonoScriptForClass(MonoClass* klass);

void RegisterClass_MonoScript();
