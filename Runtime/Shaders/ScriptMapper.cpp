/*
 * Maps shader names to loaded shaders through two mirrored maps, one keyed by shader and one by
 * name, and lets other shaders resolve their fallbacks, dependencies and pass references through
 * the same lookup. ScriptMapper tries the registered name first and the renaming table second.
 * FindShaderForDependency either walks a baked shader's own list or asks the mapper
 * GetScriptMapper returns, then makes sure the result is parsed. Parsing writes the global
 * gCurrentShaderName, so the lookup puts the caller's value back before it returns.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTextParser.h"

IMPLEMENT_REGISTER_CLASS(ScriptMapper)
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)
IMPLEMENT_REGISTER_CLASS(CGProgram)
IMPLEMENT_OBJECT_SERIALIZE(CGProgram)

namespace
{
constexpr int kHideFlagsNotPreferred = 61;
constexpr int kScriptMapperSlot = 4;
// The mapper read from a file last; see ScriptMapper::AwakeFromLoad.
ScriptMapper* s_AwokenMapper = nullptr;

// The lengths are compared first, so memcmp never reads past the shorter string.
bool SameBytes(const VelkaStr& a, const char* b) { return a.size() == std::strlen(b) && std::memcmp(a.c_str(), b, a.size()) == 0; }
} // namespace

void NameToObjectMap::Remove(PPtr<Shader> shader)
{
    // The multimap is ordered by name, so finding a shader's entries takes a walk over all of it.
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
        it = it->second == shader ? m_NameToObject.erase(it) : std::next(it);
    m_ObjectToName.erase(shader);
}

void NameToObjectMap::Add(const VelkaStr& name, PPtr<Shader> shader)
{
    // An insert into m_ObjectToName keeps an existing key, so without this a shader added under a
    // new name would keep its old one there and be listed under both in m_NameToObject.
    Remove(shader);
    m_ObjectToName.insert({shader, name});
    // A multimap inserts after the entries of an equal name.
    m_NameToObject.insert({name, shader});
}

Shader* NameToObjectMap::Find(const VelkaStr& name) const
{
    Shader* result = nullptr;
    const auto [first, last] = m_NameToObject.equal_range(name);
    for (auto it = first; it != last; ++it)
    {
        Shader* shader = it->second;
        if (shader == nullptr)
            continue;
        // The first live shader is taken as a stopgap, and each later one that fails the flag test
        // replaces it. With A flagged, B not and C flagged the result is B; with none flagged it
        // is the last, with all flagged the first.
        if (result == nullptr || !shader->TestHideFlag(kHideFlagsNotPreferred))
            result = shader;
    }
    return result;
}

// Equal names end up in the key order of m_ObjectToName, not in the order they were added, which
// can change the shader Find picks among them.
void NameToObjectMap::RebuildNameToObject()
{
    m_NameToObject.clear();
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.insert({name, shader});
}

Shader* ScriptMapper::FindShader(const VelkaStr& name) const
{
    // A registered shader called "Diffuse" wins over the renamed "Legacy Shaders/Diffuse". The
    // translation is a single step; the new name is not translated again.
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    if (const char* renamed = FindRenamedShaderName(name))
        return m_Shaders.Find(VelkaStr(renamed));
    return nullptr;
}

void ScriptMapper::AddShader(Shader& shader) { m_Shaders.Add(shader.GetShaderName(), PPtr<Shader>(&shader)); }

void ScriptMapper::AddBuiltinShader(const VelkaStr& name, PPtr<Shader> shader) { m_Shaders.Add(name, shader); }

ScriptMapper::~ScriptMapper()
{
    // A newer mapper may have taken the pointer since, and it must stay findable when an older one
    // dies.
    if (s_AwokenMapper == this)
        s_AwokenMapper = nullptr;
}

void ScriptMapper::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    s_AwokenMapper = this;
}

ScriptMapper* GetScriptMapper()
{
    Object* object = GetManagerPtrFromContext(kScriptMapperSlot);
    if (object == nullptr)
        return s_AwokenMapper;
    // An object of another class in the slot gives null; the awoken mapper is used only when the
    // slot is empty.
    return object->GetClassID() == ScriptMapper::GetClassIDStatic() ? static_cast<ScriptMapper*>(object) : nullptr;
}

Shader* FindShaderForDependency(const VelkaStr& name, ShaderDependencyList& dependencies, bool baked)
{
    // Shader::Parse takes the shader's name from this global when its text has been read, so a
    // nested parse must not leave its own name behind.
    const VelkaStr saved = gCurrentShaderName;
    Shader* result = nullptr;
    if (baked)
    {
        const char* renamed = FindRenamedShaderName(name);
        // Parsing a listed shader may change the list; walk a copy.
        const ShaderDependencyList listed = dependencies;
        for (const PPtr<Shader>& ref : listed)
        {
            if (ref.IsNull())
                continue;
            Shader* shader = ref;
            if (shader == nullptr)
                continue;
            // The name is set by parsing, so an unparsed shader could not be matched yet. The
            // first listed shader that has either the asked or the renamed name wins.
            shader->ParseShaderIfNeeded();
            if (shader->GetShaderName() == name || (renamed != nullptr && SameBytes(shader->GetShaderName(), renamed)))
            {
                result = shader;
                break;
            }
        }
    }
    else if (ScriptMapper* mapper = GetScriptMapper())
        result = mapper->FindShader(name);
    gCurrentShaderName = saved;
    if (result == nullptr)
        return nullptr;
    result->ParseShaderIfNeeded();
    gCurrentShaderName = saved;
    if (!baked)
    {
        const PPtr<Shader> ref(result);
        bool listed = false;
        for (const PPtr<Shader>& d : dependencies)
            listed |= d == ref;
        if (!listed)
            dependencies.push_back(ref);
    }
    return result;
}
