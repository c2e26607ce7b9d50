/*
 * Works out which parts of a parsed shader can be drawn and how: light modes and queue texts
 * become numbers, and sub-shaders and passes are filtered and indexed. SubShader::Analyze
 * condenses its passes into a path mask, flags and a queue; IntShader::Analyze runs that first,
 * then picks an active sub-shader and one per render path from the results. Sub-shaders are owned
 * by their IntShader, while passes are reference counted and may be shared between copies. The
 * picks are stored as positions, so after ApplyFallback or ResolveDependencies changes the
 * sub-shader list, Analyze has to run again.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include <climits>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTextParser.h"

namespace Corvex
{
namespace
{
struct LightModeRow
{
    const char* text;
    int pathKind;
};
// Indexed by light mode number, so the rows must keep the order of the list macro; the assertion
// below checks only their count.
constexpr LightModeRow kLightModes[] = {
#define VELKA_LIGHT_MODE_ROW(name, text, path) {text, path},
    VELKA_SHADER_LIGHT_MODE_LIST(VELKA_LIGHT_MODE_ROW)
#undef VELKA_LIGHT_MODE_ROW
};
static_assert(sizeof(kLightModes) / sizeof(kLightModes[0]) == kLightModeCount);

struct RenderQueueName
{
    const char* name;
    int queue;
};
constexpr RenderQueueName kRenderQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

// Changes ASCII letters only, whatever the locale; other bytes pass through.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (AsciiUpper(*a) != AsciiUpper(*b))
            return false;
    // The loop stops at the end of the shorter text, so this is true only when both ended
    // together; a mere prefix does not match.
    return *a == *b;
}

// A signed decimal number at the start of text, saturated to 64 bits.
bool ParseLeadingNumber(const char* text, int64_t& out)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // At least one digit is required, so a lone sign fails and leaves out untouched. Text after
    // the digits is ignored: "+10abc" gives 10.
    if (*p < '0' || *p > '9')
        return false;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = *p - '0';
        // Tests before multiplying, so the product cannot overflow. Once saturated, value passes
        // this test for every further digit and stays at INT64_MAX; its negation also fits in 64
        // bits.
        if (value > (INT64_MAX - digit) / 10)
            value = INT64_MAX;
        else
            value = value * 10 + digit;
    }
    out = negative ? -value : value;
    return true;
}

void ReportUndefinedQueue(const char* text)
{
    VelkaStr message("Undefined Queue: '");
    message += text;
    message += "'";
    ErrorString(message.c_str());
}

// Null means that the tag is not set, which callers must check before using the text.
const char* TagText(const ShaderTagMap& tags, int tag)
{
    const auto it = tags.find(tag);
    return it == tags.end() ? nullptr : ShaderTagIDToString(it->second);
}

int PathKindOfPass(const Pass& pass) { return GetLightModePathKind(pass.GetLightMode()); }

void ReleasePass(Pass* pass) { pass->Release(); }

bool IsShadowCasterPass(const Pass& pass)
{
    const char* mode = TagText(pass.GetTags(), kShaderTagLightMode);
    return mode != nullptr && EqualsNoCase(mode, "SHADOWCASTER");
}
} // namespace

const char* GetLightModeName(int lightMode) { return lightMode >= 0 && lightMode < kLightModeCount ? kLightModes[lightMode].text : ""; }

// Numbers out of range count as having no path, so the answer can index an array of
// kRenderPathKindNone + 1 entries, as RemoveUnsupportedPasses does.
int GetLightModePathKind(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModes[lightMode].pathKind : kRenderPathKindNone;
}

int FindLightMode(const char* text)
{
    for (int i = 0; i < kLightModeCount; ++i)
        if (EqualsNoCase(text, kLightModes[i].text))
            return i;
    return -1;
}

// Accepts a queue name in any case, alone or directly followed by a number: "Transparent-100"
// matches the 11 letters of TRANSPARENT, reads -100 and gives 3000 - 100 = 2900. On failure queue
// keeps its old value.
bool ParseRenderQueue(const char* text, int& queue)
{
    VelkaStr upper(text);
    for (char& c : upper)
        c = AsciiUpper(c);
    for (const RenderQueueName& q : kRenderQueueNames)
    {
        const size_t n = std::strlen(q.name);
        if (upper.size() < n || std::memcmp(upper.c_str(), q.name, n) != 0)
            continue;
        if (upper.size() == n)
        {
            queue = q.queue;
            return true;
        }
        int64_t number = 0;
        // A name followed by something other than a number, such as "Geometry 1" with its space,
        // is no match.
        if (!ParseLeadingNumber(upper.c_str() + n, number))
            continue;
        // Saturating add in 64 bits, then clamped to the 32-bit queue.
        int64_t sum;
        if (__builtin_add_overflow(int64_t(q.queue), number, &sum))
            sum = number < 0 ? INT64_MIN : INT64_MAX;
        if (sum > INT32_MAX)
            sum = INT32_MAX;
        if (sum < INT32_MIN)
            sum = INT32_MIN;
        queue = int(sum);
        return true;
    }
    return false;
}

// ---- SubShader

SubShader::~SubShader()
{
    for (Pass* pass : passes)
        ReleasePass(pass);
}

// The copy shares the passes, taking a reference on each that its destructor gives back. The path
// mask and the lit and forward-add flags are not carried over, and the queue is reset; Analyze on
// the copy fills them in.
SubShader* SubShader::CreateCopy() const
{
    SubShader* copy = VELKA_NEW(SubShader, kMemShader)();
    copy->passes.reserve(passes.size());
    for (Pass* pass : passes)
    {
        pass->AddRef();
        copy->passes.push_back(pass);
    }
    copy->passCount = passCount;
    copy->tags = tags;
    copy->lod = lod;
    copy->castsShadows = castsShadows;
    copy->shadowCasterPass = shadowCasterPass;
    copy->queue = -1;
    return copy;
}

// Only closes the gap; the caller releases the pass first and adjusts passCount.
void SubShader::RemovePassAt(size_t position) { passes.erase(passes.begin() + position); }

// Appends to out without clearing it, and adds a reference for each pass found, which the receiver
// must release.
void SubShader::FindPassesByName(const VelkaStr& name, dynamic_array<Pass*>& out) const
{
    for (Pass* pass : passes)
        if (pass->GetName().size() == name.size() && std::memcmp(pass->GetName().c_str(), name.c_str(), name.size()) == 0)
        {
            pass->AddRef();
            out.push_back(pass);
        }
}

// Goes by the tag's text rather than the computed light mode. The answer is a position in passes,
// so it must be looked up again after a removal.
int SubShader::FindShadowCasterPass() const
{
    for (size_t i = 0; i < passes.size(); ++i)
        if (IsShadowCasterPass(*passes[i]))
            return int(i);
    return -1;
}

void SubShader::Analyze()
{
    pathMask = 0;
    hasForwardAddPass = false;
    forwardAddShadows = false;
    hasLitPasses = false;
    bool sawAlways = false;
    for (Pass* pass : passes)
    {
        const int k = PathKindOfPass(*pass);
        if (k != kRenderPathKindNone)
            pathMask |= 1u << k;
        // Tests the mask gathered so far for bits 0, 2 and 3; a sub-shader whose only path kind is
        // 1 does not count as lit.
        hasLitPasses |= (pathMask & 0b1101u) != 0;
        if (pass->GetLightMode() == kLightModeForwardAdd)
        {
            hasForwardAddPass = true;
            forwardAddShadows |= pass->HasShadowVariants() || pass->GetTags().count(kShaderTagShadowSupport) != 0;
        }
        if (pass->GetLightMode() == kLightModeAlways)
            sawAlways = true;
    }
    // With only pathless passes, one of them in the always mode, the sub-shader serves path kinds
    // 0 and 2 (1 + 4 = 5). This follows the loop, so hasLitPasses stays false for it.
    if (pathMask == 0 && sawAlways)
        pathMask = 5;
    shadowCasterPass = FindShadowCasterPass();
    const auto noShadows = tags.find(kShaderTagForceNoShadowCasting);
    // Only ever clears castsShadows; without the tag the earlier value stands.
    if (noShadows != tags.end() && noShadows->second == kShaderTagTrue)
        castsShadows = false;
    // -1 stands for no queue of its own, and GetSubShaderQueue then answers the shader's queue.
    queue = -1;
    if (const char* q = TagText(tags, kShaderTagQueue))
        if (!ParseRenderQueue(q, queue))
        {
            queue = -1;
            ReportUndefinedQueue(q);
        }
}

// Returns false when the whole sub-shader has to go. Its remaining passes are then still in the
// list, and the destructor releases them.
bool SubShader::RemoveUnsupportedPasses()
{
    bool removedPath[kRenderPathKindNone + 1] = {};
    bool removedAny = false;
    for (size_t i = 0; i < passes.size();)
    {
        Pass* pass = passes[i];
        pass->ComputeLightModeAndOptions();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        const auto mode = pass->GetTags().find(kShaderTagLightMode);
        // An unsupported pass without a light mode, or with one of the vertex modes, condemns the
        // sub-shader instead of just being dropped.
        if (mode == pass->GetTags().end() || mode->second == kShaderTagVertex || mode->second == kShaderTagVertexLM ||
            mode->second == kShaderTagVertexLMRGBM)
            return false;
        removedPath[PathKindOfPass(*pass)] = true;
        ReleasePass(pass);
        RemovePassAt(i);
        --passCount;
        removedAny = true;
    }
    // A path kind that lost one pass loses the rest too, so that no path is drawn with half its
    // passes: of two passes of one kind, one unsupported, neither remains. Passes without a path
    // share the last flag and are treated as one kind.
    for (size_t i = 0; i < passes.size();)
    {
        if (!removedPath[PathKindOfPass(*passes[i])])
        {
            ++i;
            continue;
        }
        ReleasePass(passes[i]);
        RemovePassAt(i);
        --passCount;
    }
    // Removals shift later passes down, so the stored position is searched anew.
    if (removedAny && shadowCasterPass >= 0)
        shadowCasterPass = FindShadowCasterPass();
    if (passes.empty())
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - All passes removed\n", gCurrentShaderName.c_str());
        return false;
    }
    return true;
}

// ---- IntShader

IntShader::IntShader() = default;

IntShader::~IntShader()
{
    // The default sheet is reference counted and may outlive the shader; it is deleted here only
    // if this was the last reference.
    if (defaultProperties != nullptr && defaultProperties->DropReference())
        VELKA_DELETE(defaultProperties, kMemShader);
    for (SubShader* sub : subShaders)
        VELKA_DELETE(sub, kMemShader);
}

void IntShader::Analyze()
{
    // Looked up each time: the table may have been made anew since.
    const int disableBatchingTag = ShaderTagToID("DisableBatching");
    const int lodFadingTag = ShaderTagToID("LodFading");
    hasLitPasses = false;
    for (SubShader* sub : subShaders)
    {
        sub->Analyze();
        hasLitPasses |= sub->hasLitPasses;
    }
    // -1 means that the shader sets no limit. The global limit is read only here, so a change to
    // it takes effect at the next Analyze.
    const int lodLimit = maximumLOD == -1 ? gGlobalMaximumLOD : maximumLOD;
    const auto qualifies = [&](size_t i) { return subShaders[i]->passCount > 0 && subShaders[i]->lod <= lodLimit; };
    // Stays 0 when no sub-shader qualifies, so the active one may exceed the LOD limit or have no
    // passes.
    activeSubShader = 0;
    for (size_t i = 0; i < subShaders.size(); ++i)
        if (qualifies(i))
        {
            activeSubShader = int(i);
            break;
        }
    for (int k = 0; k < kRenderPathKindCount; ++k)
    {
        pathSubShader[k] = -1;
        for (size_t i = 0; i < subShaders.size(); ++i)
            if (qualifies(i) && (subShaders[i]->pathMask & (1u << k)) != 0)
            {
                pathSubShader[k] = int(i);
                break;
            }
    }
    // A path may only use a sub-shader that no simpler path's sub-shader
    // precedes; the lightmapped vertex path is exempt.
    for (int k = 0; k < kRenderPathKindCount; ++k)
    {
        if (k == 1 || pathSubShader[k] < 0)
            continue;
        for (int j = 0; j < k; ++j)
            if (pathSubShader[j] >= 0 && pathSubShader[j] < pathSubShader[k])
            {
                pathSubShader[k] = -1;
                break;
            }
    }
    // Defaults come before the early return, so an empty shader does not keep values from a
    // previous analysis.
    renderQueue = 2000;
    ignoreProjector = false;
    disableBatching = 0;
    if (subShaders.empty())
        return;
    const SubShader& active = GetActiveSubShader();
    if (const char* q = TagText(active.tags, kShaderTagQueue))
    {
        int parsed = 2000;
        if (ParseRenderQueue(q, parsed))
            renderQueue = parsed;
        else
            ReportUndefinedQueue(q);
    }
    const auto projector = active.tags.find(kShaderTagIgnoreProjector);
    ignoreProjector = projector != active.tags.end() && projector->second == kShaderTagTrue;
    const auto batching = active.tags.find(disableBatchingTag);
    if (batching != active.tags.end())
        disableBatching = batching->second == kShaderTagTrue ? 1 : batching->second == lodFadingTag ? 2 : 0;
}

// Positions, queue and batching mode all depend on the limit, hence the full new analysis; passing
// -1 returns to the global limit.
void IntShader::SetMaximumLOD(int lod)
{
    if (lod == maximumLOD)
        return;
    maximumLOD = lod;
    Analyze();
}

// Answers the tag's value ID or -1. Without activeSubShaderOnly the first sub-shader in list order
// that has the tag decides, even if it is not the active one.
int IntShader::GetTag(int tag, bool activeSubShaderOnly) const
{
    if (subShaders.empty())
        return -1;
    if (activeSubShaderOnly)
    {
        const auto it = GetActiveSubShader().tags.find(tag);
        return it == GetActiveSubShader().tags.end() ? -1 : it->second;
    }
    for (const SubShader* sub : subShaders)
    {
        const auto it = sub->tags.find(tag);
        if (it != sub->tags.end())
            return it->second;
    }
    return -1;
}

int IntShader::GetSubShaderQueue(int index) const
{
    const int q = subShaders[size_t(index)]->queue;
    return q == -1 ? renderQueue : q;
}

int IntShader::FindSubShaderWithTag(int tag, int value) const
{
    for (size_t i = 0; i < subShaders.size(); ++i)
    {
        const auto it = subShaders[i]->tags.find(tag);
        if (it != subShaders[i]->tags.end() && it->second == value)
            return int(i);
    }
    return -1;
}

// Each call makes a new sheet holding a copy of the defaults, so changing it leaves the shader's
// own sheet alone.
PropertySheet* IntShader::CreatePropertySheet(MemLabelId label) const
{
    PropertySheet* sheet = VELKA_NEW(PropertySheet, label)(label);
    if (defaultProperties != nullptr)
        sheet->CopyFrom(*defaultProperties);
    return sheet;
}

// Mode 2, from the "LodFading" tag value, disables batching only while a fade is in progress.
bool IntShader::IsBatchingDisabled(float lodFade) const { return disableBatching == 1 || (disableBatching == 2 && lodFade != 0.0f); }

// passIndex counts within the sub-shader that holds the pass, and is also 0 when nothing is found,
// so test the pointer. No reference is added, unlike in FindPassesByName.
Pass* IntShader::FindFirstPassWithLightMode(int lightMode, int& passIndex) const
{
    passIndex = 0;
    const char* name = GetLightModeName(lightMode);
    for (const SubShader* sub : subShaders)
        for (size_t i = 0; i < sub->passes.size(); ++i)
        {
            const char* mode = TagText(sub->passes[i]->GetTags(), kShaderTagLightMode);
            if (mode != nullptr && EqualsNoCase(mode, name))
            {
                passIndex = int(i);
                return sub->passes[i];
            }
        }
    return nullptr;
}

void IntShader::RemoveUnsupportedSubShaders()
{
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = subShaders.size(); i-- > 0;)
        if (!subShaders[i]->RemoveUnsupportedPasses())
        {
            VELKA_DELETE(subShaders[i], kMemShader);
            subShaders.erase(subShaders.begin() + i);
        }
}

void IntShader::ApplyFallback(ShaderDependencyList& dependencyList, bool baked)
{
    if (fallbackName.empty())
        return;
    Shader* fallback = FindShaderForDependency(fallbackName, dependencyList, baked);
    if (fallback == nullptr)
    {
        printf_console("Shader '%s': fallback shader '%s' not found\n", gCurrentShaderName.c_str(), fallbackName.c_str());
        return;
    }
    IntShader* other = fallback->GetParsedShader();
    // A shader naming itself is refused: the loop below would otherwise append to the list it is
    // walking.
    if (other == nullptr || other == this)
    {
        printf_console("Shader '%s': failed to set fallback shader '%s'\n", gCurrentShaderName.c_str(), fallbackName.c_str());
        return;
    }
    for (const SubShader* sub : other->subShaders)
        subShaders.push_back(sub->CreateCopy());
}

// Missing dependencies are only logged. Unsupported sub-shaders go before the state properties are
// collected, so just the surviving passes contribute, including those ApplyFallback added earlier.
void IntShader::ResolveDependencies(ShaderDependencyList& dependencyList, bool baked)
{
    for (const auto& [dependencyName, shaderName] : dependencies)
        if (FindShaderForDependency(shaderName, dependencyList, baked) == nullptr)
            printf_console("Shader '%s': dependency '%s' shader '%s' not found\n", gCurrentShaderName.c_str(), dependencyName.c_str(),
                           shaderName.c_str());
    RemoveUnsupportedSubShaders();
    for (SubShader* sub : subShaders)
        for (Pass* pass : sub->passes)
            pass->CollectStateProperties(defaultProperties, stateProperties);
}

// Covers every sub-shader, not only the active one, so a later change of LOD limit finds the
// objects for this key already requested.
void IntShader::CreateStateObjectsForAllPasses(uint32_t stateKey, const PropertySheet* sheet, const ShaderPassContext& context)
{
    for (SubShader* sub : subShaders)
        for (Pass* pass : sub->passes)
            pass->GetOrCreateStateObjects(stateKey, sheet, context);
}
} // namespace Corvex
