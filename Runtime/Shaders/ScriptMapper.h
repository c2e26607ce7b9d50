#pragma once
// ScriptMapper (class 94, global manager slot 4): finds shaders by name.
// Names the game's data registers resolve to loaded shaders; old names of
// built-in shaders are translated through the renaming table. Also the
// lookup a shader's fallback, dependencies and UsePass go through, and the
// legacy program asset class CGProgram (109), a plain text asset.
// Threading: main thread.
// Ownership: the maps hold references (instance IDs), never the shaders.
// Errors: unknown names and unresolvable references give null; nothing is
// logged here.
#include <map>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Shaders/RuntimeShader.h"

class Shader;

class NameToObjectMap
{
public:
    using ObjectToName = std::map<PPtr<Shader>, VelkaStr>;
    using NameToObject = std::multimap<VelkaStr, PPtr<Shader>>;

    void Add(const VelkaStr& name, PPtr<Shader> shader);
    void Remove(PPtr<Shader> shader);
    Shader* Find(const VelkaStr& name) const;
    void RebuildNameToObject();

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    ObjectToName& GetObjectToName() { return m_ObjectToName; }
    const NameToObject& GetNameToObject() const { return m_NameToObject; }

private:
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~ScriptMapper() override;
    // A mapper read from a file answers lookups from then on while slot 4
    // holds none: the shaders it names wake right after it, before the
    // loader installs it.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    Shader* FindShader(const VelkaStr& name) const;
    void AddShader(Shader& shader);
    void AddBuiltinShader(const VelkaStr& name, PPtr<Shader> shader);

    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// Transfer option bit that leaves the shader list out unless shaders preload.
inline constexpr UInt32 kScriptMapperSkipShadersFlag = 0x2000000;

// The mapper in slot 4; when the slot holds none, the mapper woken from a
// file last (while it lives); else null.
ScriptMapper* GetScriptMapper();

// A shader by name for another shader's fallback, dependency or UsePass:
// a baked asset searches its dependency list only; an unbaked one asks the
// script mapper and records what it found in the list (once).
Shader* FindShaderForDependency(const VelkaStr& name, ShaderDependencyList& dependencies, bool baked);

class CGProgram : public TextAsset
{
    REGISTER_DERIVED_CLASS(CGProgram, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    CGProgram(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode) {}
};

template<class TransferFunction>
void CGProgram::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    ObjectToName& map = m_ObjectToName;
    if (transfer.IsRemapPPtrTransfer())
    {
        // Keys of an ordered map cannot be rewritten in place: remap a copy,
        // then rebuild both maps from it.
        std::vector<std::pair<PPtr<Shader>, VelkaStr>> entries(map.begin(), map.end());
        transfer.Transfer(entries, "m_ObjectToName");
        if (transfer.IsReadingPPtr())
        {
            map.clear();
            for (const auto& [shader, name] : entries)
                map.insert({shader, name});
            RebuildNameToObject();
        }
        return;
    }
    if (transfer.IsReading())
        map.clear();
    transfer.Transfer(map, "m_ObjectToName");
    if (transfer.IsReading())
        RebuildNameToObject();
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Decided on the value before this read.
    if ((transfer.GetFlags() & kScriptMapperSkipShadersFlag) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    // Through a byte, as the shader's baked flag.
    UInt8 preload = m_PreloadShaders ? 1 : 0;
    transfer.TransferWithTypeString(preload, "m_PreloadShaders", "bool");
    if (transfer.IsReading())
        m_PreloadShaders = preload != 0;
}

void RegisterClass_ScriptMapper();
void RegisterClass_CGProgram();
