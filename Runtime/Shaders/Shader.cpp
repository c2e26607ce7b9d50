/*
 * Turns shader text into a runtime shader and manages that runtime shader's life, with one shared
 * error runtime shader standing in when the text gives nothing usable. Loading on the main thread
 * parses at once, while a threaded load or an unload only sets m_NeedsParsing and leaves the work
 * to ParseShaderIfNeeded. After a parse, AnalyzeAndFindShadowCaster refreshes what is cached from
 * the new passes. Shaders own their runtime shader unless it is gErrorIntShader, so code that
 * frees one compares against that pointer first. Variant failures are queued by instance ID and
 * acted on later in ProcessFailedShaders, and CleanupErrorShader takes the shared state down.
 */
#include "Runtime/Shaders/Shader.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderConversion.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTextParser.h"

IMPLEMENT_REGISTER_CLASS(Shader)
IMPLEMENT_OBJECT_SERIALIZE(Shader)

namespace
{
Shader* gErrorShader = nullptr;
// Shared by the shaders that fell back to it and kept apart from gErrorShader, because it outlives
// the Shader object it came from. It is deleted in CleanupErrorShader.
Corvex::IntShader* gErrorIntShader = nullptr;
Shader* gClearShader = nullptr;
// Set while the error shader loads. A parse that fails during that time asks for the error shader
// again; the flag makes that inner call return at once instead of recursing.
bool s_LoadingErrorShader = false;
bool s_LoadingClearShader = false;
// Made from the embedded text when the built-in one is missing; ours to destroy.
Shader* s_EmbeddedErrorShader = nullptr;
// Instance IDs rather than pointers, since a shader may be destroyed between being queued and
// being processed. A null shader is queued as 0, which resolves to nothing.
std::vector<int> gShadersWithFailedVariants;
std::vector<int> gShadersWithoutVariants;
Shader* s_SetPassShader = nullptr;
const ChannelAssigns* s_SetPassChannels = nullptr;

// The first few messages of a failed parse, for the line that says so: the
// errors when there are any (they stopped the parse), else the warnings.
VelkaStr DescribeShaderParseErrors(const Corvex::ShaderErrors& errors)
{
    constexpr size_t kShown = 3;
    const bool failed = errors.HasErrors();
    VelkaStr text;
    size_t shown = 0;
    size_t more = 0;
    for (const Corvex::ShaderErrors::ShaderError& e : errors.GetErrors())
    {
        // With errors present this skips the warnings; without any, it lets the warnings through.
        // Five errors and two warnings give three errors followed by " (and 2 more)", the warnings
        // uncounted.
        if (e.warning == failed)
            continue;
        if (shown == kShown)
        {
            ++more;
            continue;
        }
        // The label goes before the first message only, the later ones get a separator.
        text += shown++ == 0 ? (failed ? " Errors: " : " Warnings: ") : "; ";
        if (e.line > 0)
            text += Format("line %d: ", e.line);
        text += e.message;
    }
    if (more != 0)
        text += Format(" (and %zu more)", more);
    return text;
}

constexpr const char* kErrorShaderResourceName = "Internal-ErrorShader.shader";
constexpr const char* kClearShaderResourceName = "Internal-Clear.shader";

// Old built-in shader names and their current names, in table order. The
// rows of the "Legacy Shaders/" group carry the old name twice.
#define VELKA_LEGACY(old)          \
    {                              \
        old, "Legacy Shaders/" old \
    }
struct RenamedShader
{
    const char* oldName;
    const char* newName;
};
// Names are matched byte for byte, so case and leading spaces count: " Diffuse" and "Diffuse" are
// separate rows that lead to the same new name. The first matching row decides.
const RenamedShader kRenamedShaders[] = {
    VELKA_LEGACY("Diffuse"),
    VELKA_LEGACY("Bumped Specular"),
    VELKA_LEGACY("Bumped Diffuse"),
    VELKA_LEGACY("VertexLit"),
    VELKA_LEGACY("Parallax Specular"),
    VELKA_LEGACY("Parallax Diffuse"),
    VELKA_LEGACY("Specular"),
    VELKA_LEGACY("Diffuse Detail"),
    VELKA_LEGACY("Decal"),
    VELKA_LEGACY("Reflective/Bumped Diffuse"),
    VELKA_LEGACY("Reflective/VertexLit"),
    VELKA_LEGACY("Reflective/Parallax Specular"),
    VELKA_LEGACY("Reflective/Parallax Diffuse"),
    VELKA_LEGACY("Reflective/Specular"),
    VELKA_LEGACY("Reflective/Diffuse"),
    VELKA_LEGACY("Reflective/Bumped VertexLit"),
    VELKA_LEGACY("Reflective/Bumped Specular"),
    VELKA_LEGACY("Reflective/Bumped Unlit"),
    VELKA_LEGACY("Self-Illumin/Bumped Diffuse"),
    VELKA_LEGACY("Self-Illumin/Parallax Specular"),
    VELKA_LEGACY("Self-Illumin/Parallax Diffuse"),
    VELKA_LEGACY("Self-Illumin/Specular"),
    VELKA_LEGACY("Self-Illumin/Diffuse"),
    VELKA_LEGACY("Self-Illumin/Bumped Specular"),
    VELKA_LEGACY("Self-Illumin/VertexLit"),
    VELKA_LEGACY("Transparent/Bumped Diffuse"),
    VELKA_LEGACY("Transparent/VertexLit"),
    VELKA_LEGACY("Transparent/Parallax Specular"),
    VELKA_LEGACY("Transparent/Parallax Diffuse"),
    VELKA_LEGACY("Transparent/Specular"),
    VELKA_LEGACY("Transparent/Diffuse"),
    VELKA_LEGACY("Transparent/Bumped Specular"),
    VELKA_LEGACY("Transparent/Cutout/VertexLit"),
    VELKA_LEGACY("Transparent/Cutout/Soft Edge Unlit"),
    VELKA_LEGACY("Transparent/Cutout/Specular"),
    VELKA_LEGACY("Transparent/Cutout/Diffuse"),
    VELKA_LEGACY("Transparent/Cutout/Bumped Specular"),
    VELKA_LEGACY("Transparent/Cutout/Bumped Diffuse"),
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    VELKA_LEGACY("Lightmapped/VertexLit"),
    VELKA_LEGACY("Lightmapped/Diffuse"),
    VELKA_LEGACY("Lightmapped/Specular"),
    VELKA_LEGACY("Lightmapped/Bumped Diffuse"),
    VELKA_LEGACY("Lightmapped/Bumped Specular"),
    VELKA_LEGACY("Diffuse Fast"),
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
#undef VELKA_LEGACY
static_assert(sizeof(kRenamedShaders) / sizeof(kRenamedShaders[0]) == 78);

// The shaders are collected before the first visit, so a visitor must not destroy one that is
// still to come.
void ForEachLoadedShader(void (*visit)(Shader&, void*), void* user)
{
    ObjectArray<Object*> objects;
    Object::FindObjectsOfType(48, objects);
    for (Object* o : objects)
        visit(*static_cast<Shader*>(o), user);
}

Shader* ShaderOfInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = InstanceIDToObjectUnchecked(instanceID);
    // An ID may belong to some other kind of object, so the class is checked before the cast.
    return object != nullptr && object->IsDerivedFrom(48) ? static_cast<Shader*>(object) : nullptr;
}

// The resource's object when it is a loadable shader; the manager's own
// report is left out, so a missing error shader is said once (below).
Shader* LoadBuiltinShader(const char* name)
{
    const int id = GetBuiltinResourceManager().GetResourceInstanceID(48, name);
    return ShaderOfInstanceID(id);
}

void MakeEmbeddedErrorShader()
{
    Object* object = Object::Produce(48, 0, kMemShader, kObjectCreationLocked);
    if (object == nullptr)
        return;
    Shader* shader = static_cast<Shader*>(object);
    shader->SetHideFlagsObjectOnly(61);
    shader->SetScriptTextUnchecked(kEmbeddedErrorShaderText);
    // GetErrorShader calls this with its loading flag set. If the text fails to parse while no
    // error runtime shader exists, the fallback inside Parse yields null, and the caller sees that
    // in m_ParsedShader.
    shader->Parse(kEmbeddedErrorShaderText, std::strlen(kEmbeddedErrorShaderText));
    s_EmbeddedErrorShader = shader;
}
} // namespace

Corvex::IntShader* Corvex::GetErrorIntShader()
{
    // Still null afterwards when the error shader is being loaded right now or could not be made,
    // so callers have to cope with null.
    if (gErrorIntShader == nullptr)
        Shader::GetErrorShader();
    return gErrorIntShader;
}

// Gives null for a name that is not an old one. "Alpha/Glossy" gives "Legacy
// Shaders/Transparent/Specular". The result points into the static table and need not be freed.
const char* FindRenamedShaderName(const VelkaStr& name)
{
    for (const RenamedShader& row : kRenamedShaders)
        if (name.size() == std::strlen(row.oldName) && std::memcmp(name.c_str(), row.oldName, name.size()) == 0)
            return row.newName;
    return nullptr;
}

int GetRenamedShaderNameCount() { return int(sizeof(kRenamedShaders) / sizeof(kRenamedShaders[0])); }

Shader::Shader(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    // The first shader constructed sets up the shared shader globals, as neither the error runtime
    // shader nor the default texture environments exist yet.
    if (gErrorIntShader == nullptr && gDefaultTexEnvs[0] == nullptr)
        InitializeShaderGlobals();
    // Null until the error shader has been loaded; the error shader itself starts out that way.
    m_ParsedShader = gErrorIntShader;
    // The analysis would run over the shared error runtime shader. With deferred registration it
    // is left to AwakeFromLoad or ParseShaderIfNeeded, which do it after parsing.
    if (mode != kObjectCreationDeferredRegistration)
        AnalyzeAndFindShadowCaster();
}

Shader::~Shader()
{
    // The error shader's runtime shader stays: other shaders draw with it
    // until CleanupErrorShader.
    if (gErrorShader == this)
        gErrorShader = nullptr;
    if (gClearShader == this)
        gClearShader = nullptr;
    if (s_EmbeddedErrorShader == this)
        s_EmbeddedErrorShader = nullptr;
    if (s_SetPassShader == this)
        ForgetSetPassChannels();
    // The shared runtime shader is skipped, as deleting it here would leave the other shaders that
    // use it with a dangling pointer.
    if (m_ParsedShader != nullptr && m_ParsedShader != gErrorIntShader)
        VELKA_DELETE(m_ParsedShader, kMemShader);
    m_ParsedShader = nullptr;
}

void Shader::ForgetSetPassChannels()
{
    // The recorded channels are left alone when another shader set them.
    if (s_SetPassShader == this)
    {
        s_SetPassShader = nullptr;
        s_SetPassChannels = nullptr;
    }
}

void Shader::SetSetPassChannels(Shader* shader, const ChannelAssigns* channels)
{
    s_SetPassShader = shader;
    s_SetPassChannels = channels;
}

const ChannelAssigns* Shader::GetSetPassChannels() { return s_SetPassChannels; }

// Leaves the shader with no runtime shader at all, not with the error one; callers either parse
// again, flag it for parsing or assign the error one. The cached shadow caster pass is cleared
// too, as it may point into what was just deleted.
void Shader::DropParsedShader()
{
    ForgetSetPassChannels();
    if (m_ParsedShader != nullptr && m_ParsedShader != gErrorIntShader)
        VELKA_DELETE(m_ParsedShader, kMemShader);
    m_ParsedShader = nullptr;
    m_DefaultShadowCasterPass = nullptr;
    m_DefaultShadowCasterPassIndex = 0;
}

void Shader::MainThreadCleanup()
{
    ForgetSetPassChannels();
    if (m_ParsedShader != nullptr && m_ParsedShader != gErrorIntShader)
    {
        VELKA_DELETE(m_ParsedShader, kMemShader);
        // Nulled so that the destructor, which runs the same test, does not delete it a second
        // time.
        m_ParsedShader = nullptr;
        m_DefaultShadowCasterPass = nullptr;
    }
    TextAsset::MainThreadCleanup();
}

// Has to run again after m_ParsedShader or its passes change, because the cached pass and its
// index are taken from them. Without a runtime shader both are simply reset.
void Shader::AnalyzeAndFindShadowCaster()
{
    m_DefaultShadowCasterPass = nullptr;
    m_DefaultShadowCasterPassIndex = 0;
    if (m_ParsedShader == nullptr)
        return;
    m_ParsedShader->Analyze();
    m_DefaultShadowCasterPass = m_ParsedShader->FindFirstPassWithLightMode(Corvex::kLightModeShadowCaster, m_DefaultShadowCasterPassIndex);
}

void Shader::Parse(const char* text, size_t length)
{
    // Cleared before the work starts, so that shaders which depend on each other do not recurse: a
    // lookup that comes back here finds nothing left to parse.
    m_NeedsParsing = false;
    // The shared error runtime shader is only let go of, not deleted.
    if (m_ParsedShader != gErrorIntShader)
        DropParsedShader();
    // A lookup during this parse that reaches this shader sees no runtime shader.
    m_ParsedShader = nullptr;

    Corvex::ShaderErrors errors;
    ParsedShader* parsed = nullptr;
    // Remembered so that ReparseShadersParsedWithoutDevice can find the shaders whose passes were
    // built for the null renderer once a real device exists.
    m_ParsedWithoutDevice = !IsGfxDeviceCreated();
    const int renderer = m_ParsedWithoutDevice ? Corvex::kRendererNullDevice : GetGfxDevice().GetRenderer();
    Corvex::IntShader* result = ParseCorvexText(text, length, m_Dependencies, m_ShaderIsBaked, parsed, errors, renderer, this);
    // The intermediate parse result is released on success and failure alike; from here on only
    // the runtime shader matters.
    DeleteParsedShader(parsed);

    m_DefaultShadowCasterPass = nullptr;
    m_DefaultShadowCasterPassIndex = 0;
    // Read back from the global before the result is tested, so the failure messages below can
    // name the shader.
    m_ShaderName = gCurrentShaderName;

    if (result == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Setting to default shader.%s\n", m_ShaderName.c_str(),
                       DescribeShaderParseErrors(errors).c_str());
        // This may be null when the shader failing here is the error shader itself, in which case
        // the shader is left without a runtime shader.
        m_ParsedShader = Corvex::GetErrorIntShader();
        return;
    }
    if (result->subShaders.empty())
    {
        // The conversion already answers null here; kept for runtime shaders made otherwise.
        printf_console("ERROR: Shader ");
        printf_console("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
        char message[256];
        // A long shader name is cut off to fit the buffer; snprintf still terminates the text.
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        ErrorStringObject(message, GetInstanceID());
        // The result has not been stored in the shader yet, so nothing else would free it.
        VELKA_DELETE(result, kMemShader);
        m_ParsedShader = Corvex::GetErrorIntShader();
        return;
    }
    m_ParsedShader = result;
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeFromLoad(mode);
    // Parses whether or not m_NeedsParsing is set, and Parse clears that flag, so a later
    // ParseShaderIfNeeded does nothing.
    Parse(m_Script.c_str(), m_Script.size());
    AnalyzeAndFindShadowCaster();
}

void Shader::AwakeFromLoadThreaded()
{
    TextAsset::AwakeFromLoadThreaded();
    // Also true when both are null, as before the error shader has loaded. No parsing happens
    // here; the shader stays without a runtime shader until AwakeFromLoad or ParseShaderIfNeeded
    // runs, and IsSupported answers false until then.
    if (m_ParsedShader == gErrorIntShader)
    {
        m_ParsedShader = nullptr;
        m_DefaultShadowCasterPass = nullptr;
        m_NeedsParsing = true;
    }
}

bool Shader::SetScriptText(const VelkaStr& text, bool)
{
    // The passes change: no material may replay a list recorded for the old ones.
    Velka::Material::ResetAllMaterialsCachedPasses();
    // The new text is kept even if it does not parse; the shader then uses the error runtime
    // shader and the return value is false.
    m_Script = text;
    Parse(m_Script.c_str(), m_Script.size());
    AnalyzeAndFindShadowCaster();
    return IsSupported();
}

void Shader::ParseShaderIfNeeded()
{
    if (!m_NeedsParsing)
        return;
    // This can run in the middle of another shader's parse, through FindShaderForDependency, and
    // that parse still needs its own name in the global.
    const VelkaStr saved = gCurrentShaderName;
    Parse(m_Script.c_str(), m_Script.size());
    AnalyzeAndFindShadowCaster();
    gCurrentShaderName = saved;
}

// The error shader itself answers false too, once its runtime shader has become gErrorIntShader.
bool Shader::IsSupported() const { return m_ParsedShader != nullptr && m_ParsedShader != gErrorIntShader; }

Corvex::PropertySheet* Shader::CreatePropertySheet(MemLabelId label) const
{
    if (m_ParsedShader == nullptr)
        return VELKA_NEW(Corvex::PropertySheet, label)(label);
    return m_ParsedShader->CreatePropertySheet(label);
}

int Shader::GetActiveSubShaderIndex() const { return m_ParsedShader != nullptr ? m_ParsedShader->activeSubShader : 0; }

int Shader::GetMaximumLOD() const { return m_ParsedShader != nullptr ? m_ParsedShader->GetMaximumLOD() : -1; }

void Shader::SetMaximumLOD(int lod)
{
    if (m_ParsedShader != nullptr)
        m_ParsedShader->SetMaximumLOD(lod);
}

bool Shader::IsBatchingDisabled(float lodFade) const { return m_ParsedShader != nullptr && m_ParsedShader->IsBatchingDisabled(lodFade); }

// A sub-shader that casts no shadows gives null even if it has a caster pass. Otherwise its own
// caster pass is preferred, then the shader's default one. In the default case passIndex belongs
// to the returned pass, which may sit in a different sub-shader from the one asked for.
Corvex::Pass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_ParsedShader == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= m_ParsedShader->subShaders.size())
        return nullptr;
    const Corvex::SubShader& sub = *m_ParsedShader->subShaders[size_t(subShaderIndex)];
    if (!sub.castsShadows)
        return nullptr;
    if (sub.shadowCasterPass >= 0)
    {
        passIndex = sub.shadowCasterPass;
        return sub.passes[size_t(sub.shadowCasterPass)];
    }
    passIndex = m_DefaultShadowCasterPassIndex;
    return m_DefaultShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int tag, int value) const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->FindSubShaderWithTag(tag, value) : -1;
}

Shader* Shader::GetDependency(const VelkaStr& dependencyName)
{
    if (m_ParsedShader == nullptr)
        return nullptr;
    for (const auto& [name, shaderName] : m_ParsedShader->dependencies)
        if (name == dependencyName)
            return shaderName.empty() ? nullptr : FindShaderForDependency(shaderName, m_Dependencies, m_ShaderIsBaked);
    return nullptr;
}

int Shader::GetGlobalMaximumLOD() { return gGlobalMaximumLOD; }

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (lod == gGlobalMaximumLOD)
        return;
    // Stored before the visit, since Analyze chooses the active sub-shader for the LOD limit.
    gGlobalMaximumLOD = lod;
    ForEachLoadedShader(
        [](Shader& s, void*) {
            if (s.m_ParsedShader != nullptr)
                s.m_ParsedShader->Analyze();
        },
        nullptr);
}

// Loads on first use and remembers a success only, so a failed attempt is repeated by the next
// call. The built-in resource is tried first, then the embedded text, which is made into a shader
// at most once while that shader lives.
Shader* Shader::GetErrorShader()
{
    if (gErrorShader != nullptr || s_LoadingErrorShader)
        return gErrorShader;
    s_LoadingErrorShader = true;
    Shader* shader = LoadBuiltinShader(kErrorShaderResourceName);
    if (shader == nullptr || !shader->IsSupported())
    {
        ErrorString("The built-in error shader could not be loaded; drawing with the embedded one");
        if (s_EmbeddedErrorShader == nullptr)
            MakeEmbeddedErrorShader();
        shader = s_EmbeddedErrorShader;
    }
    if (shader != nullptr && shader->m_ParsedShader != nullptr)
    {
        gErrorShader = shader;
        gErrorIntShader = shader->m_ParsedShader;
    }
    s_LoadingErrorShader = false;
    return gErrorShader;
}

Shader* Shader::GetDefault() { return GetErrorShader(); }

Shader* Shader::GetClearShader()
{
    if (gClearShader != nullptr || s_LoadingClearShader)
        return gClearShader;
    s_LoadingClearShader = true;
    // There is no replacement for a missing clear shader: null is returned, and the next call
    // tries and reports again.
    gClearShader = LoadBuiltinShader(kClearShaderResourceName);
    if (gClearShader == nullptr)
        ErrorString(
            VelkaStr(VelkaStr("The resource ") + kClearShaderResourceName + " could not be loaded from the resource file!").c_str());
    s_LoadingClearShader = false;
    return gClearShader;
}

void Shader::UnloadAllParsedShaders()
{
    ForEachLoadedShader(
        [](Shader& s, void*) {
            // Shaders on the shared error runtime shader own nothing that could be dropped, and
            // they are not flagged for parsing either.
            if (s.m_ParsedShader == gErrorIntShader)
                return;
            s.DropParsedShader();
            s.m_NeedsParsing = true;
        },
        nullptr);
    Velka::Material::ResetAllMaterialsCachedPasses();
}

void Shader::ReparseShaders(const std::vector<Shader*>& shaders)
{
    for (Shader* s : shaders)
    {
        // Parsing the error shader again would give it a new runtime shader, while the other
        // shaders keep using the one in gErrorIntShader.
        if (s == gErrorShader)
            continue;
        s->Parse(s->m_Script.c_str(), s->m_Script.size());
        s->AnalyzeAndFindShadowCaster();
    }
}

void Shader::ReloadAllShaders()
{
    std::vector<Shader*> shaders;
    // Collected up front so that shaders now on the error runtime shader are parsed again too,
    // although the unload passes them over.
    ForEachLoadedShader([](Shader& s, void* user) { static_cast<std::vector<Shader*>*>(user)->push_back(&s); }, &shaders);
    // Everything is unloaded before the first parse, so a dependency reached during reparsing is
    // flagged and parses its text afresh instead of offering its old passes.
    UnloadAllParsedShaders();
    ReparseShaders(shaders);
}

void Shader::ReparseShadersParsedWithoutDevice()
{
    if (!IsGfxDeviceCreated())
        return;
    std::vector<Shader*> shaders;
    ForEachLoadedShader(
        [](Shader& s, void* user) {
            if (s.m_ParsedWithoutDevice)
                static_cast<std::vector<Shader*>*>(user)->push_back(&s);
        },
        &shaders);
    if (shaders.empty())
        return;
    // Done before the passes are freed by the reparse, so no material keeps a recorded list that
    // refers to them.
    Velka::Material::ResetAllMaterialsCachedPasses();
    // ReparseShaders calls Parse directly, which leaves the last shader's name in the global.
    const VelkaStr saved = gCurrentShaderName;
    ReparseShaders(shaders);
    gCurrentShaderName = saved;
}

void Shader::QueueShaderWithFailedVariants(Shader* shader)
{
    // Only queued here, because removing passes at this point could free ones in use by the
    // caller. The same shader may be queued more than once.
    gShadersWithFailedVariants.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::QueueShaderWithoutVariants(Shader* shader)
{
    gShadersWithoutVariants.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

// Works in two stages. Shaders with failed variants first lose the sub-shaders the device cannot
// run; those left with none join the second list, which is handled in the same call and switches
// them to the error runtime shader.
void Shader::ProcessFailedShaders()
{
    if (gShadersWithFailedVariants.empty() && gShadersWithoutVariants.empty())
        return;
    std::vector<int> failed;
    // Swapped out, so a shader queued while the loop runs goes into the emptied global list and
    // does not disturb the iteration.
    failed.swap(gShadersWithFailedVariants);
    for (int id : failed)
    {
        Shader* s = ShaderOfInstanceID(id);
        if (s == nullptr || s->m_ParsedShader == nullptr || s->m_ParsedShader == gErrorIntShader)
            continue;
        s->m_ParsedShader->RemoveUnsupportedSubShaders();
        if (s->m_ParsedShader->subShaders.empty())
            gShadersWithoutVariants.push_back(id);
        else
            s->AnalyzeAndFindShadowCaster();
    }
    std::vector<int> without;
    without.swap(gShadersWithoutVariants);
    for (int id : without)
    {
        Shader* s = ShaderOfInstanceID(id);
        // Also takes care of an ID queued twice: the second time the shader already has the error
        // runtime shader and is skipped.
        if (s == nullptr || s->m_ParsedShader == gErrorIntShader)
            continue;
        s->DropParsedShader();
        s->m_ParsedShader = Corvex::GetErrorIntShader();
        s->AnalyzeAndFindShadowCaster();
    }
    Velka::Material::ResetAllMaterialsCachedPasses();
}

void Shader::CleanupErrorShader()
{
    // Kept in a local because the global is cleared first; the visitor below compares against this
    // copy.
    Corvex::IntShader* error = gErrorIntShader;
    gErrorIntShader = nullptr;
    // Shaders drawing with it forget it first.
    ForEachLoadedShader(
        [](Shader& s, void* user) {
            if (s.m_ParsedShader == static_cast<Corvex::IntShader*>(user))
            {
                s.m_ParsedShader = nullptr;
                s.m_DefaultShadowCasterPass = nullptr;
            }
        },
        error);
    if (error != nullptr)
        VELKA_DELETE(error, kMemShader);
    // The visit above set m_ParsedShader to null in shaders that used the shared runtime shader,
    // so their destructors do not delete it again.
    if (s_EmbeddedErrorShader != nullptr)
    {
        Shader* embedded = s_EmbeddedErrorShader;
        s_EmbeddedErrorShader = nullptr;
        DestroySingleObject(embedded);
    }
    gErrorShader = nullptr;
    gClearShader = nullptr;
    // Swapping with an empty vector also releases the storage, which clear() need not do.
    std::vector<int>().swap(gShadersWithFailedVariants);
    std::vector<int>().swap(gShadersWithoutVariants);
    CleanupShaderGlobals();
}
