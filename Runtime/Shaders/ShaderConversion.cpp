/*
 * Turns the records read from a shader's text into the runtime shader that draws. ParseCorvexText
 * is the way in: it parses, stops if errors were recorded, and otherwise has the default
 * properties built, then the subshaders with their passes, programs and variants, and last the
 * fallback and the dependencies. A UsePass reaches into another shader while this one is half
 * converted, so the renderer type sits in a file-wide variable that ParseCorvexText saves and
 * restores. A part the device cannot use is left out by the level above it, and a shader left with
 * no subshader gives null.
 */
#include "Runtime/Shaders/ShaderConversion.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTextParser.h"

namespace
{
// The renderer the current conversion is for (nested parses set their own).
int s_ConversionRenderer = Corvex::kRendererNullDevice;
constexpr int kKeywordShadowsNative = 11;
constexpr int kRendererPSM = 15;

// Inserting does not overwrite, so a tag already in the target keeps its value: with 3 -> 7 there,
// an incoming 3 -> 9 changes nothing.
void MergeTags(ShaderTagMap& into, const ShaderTagMap& from)
{
    for (const auto& [tag, value] : from)
        into.insert({tag, value});
}

// A property of -1 marks a literal value. Otherwise the record's number is dropped: value 2 with
// property -1 gives {2, -1}, value 2 with property 40 gives {0, 40}.
Corvex::PassStateValuePair PairOf(const ParsedValue& v)
{
    Corvex::PassStateValuePair p;
    p.constant = v.property == -1 ? v.value : 0.0f;
    p.property = v.property;
    return p;
}

// The unsigned compare also refuses negative numbers other than -1, which become 2^31 or more.
bool IsOrdinaryProperty(int property) { return property != -1 && static_cast<uint32_t>(property) < kBuiltinParamVectorBits; }

int PropertyNumber(const VelkaStr& text) { return Corvex::FastPropertyName(text.c_str()).index; }

void ConvertPassState(const ParsedState& state, Corvex::Pass& pass)
{
    using namespace Corvex;
    // The position in this table is the index given to StateValue, so the order must match the
    // numbering that kPassDepthBias and kPassSlopeDepthBias belong to. A new state needs its entry
    // here too: a short table still compiles, and its null tail would be dereferenced by the loop
    // below.
    const ParsedValue* values[kPassStateValueCount] = {
        &state.blendSource,
        &state.blendDestination,
        &state.blendSourceAlpha,
        &state.blendDestinationAlpha,
        &state.blendOperation,
        &state.blendOperationAlpha,
        &state.colorMask,
        &state.alphaToMask,
        &state.zWrite,
        &state.zTest,
        &state.cull,
        &state.offsetUnits,
        &state.offsetFactor,
        &state.stencilReadMask,
        &state.stencilWriteMask,
        &state.stencilComp,
        &state.stencilPass,
        &state.stencilFail,
        &state.stencilZFail,
        &state.stencilCompFront,
        &state.stencilPassFront,
        &state.stencilFailFront,
        &state.stencilZFailFront,
        &state.stencilCompBack,
        &state.stencilPassBack,
        &state.stencilFailBack,
        &state.stencilZFailBack,
    };
    for (int i = 0; i < kPassStateValueCount; ++i)
        pass.StateValue(i) = PairOf(*values[i]);
    // The stencil reference is stored apart from the table. When a property drives it, that
    // property joins the same list the pass's programs add theirs to.
    pass.StencilRef() = PairOf(state.stencilRef);
    if (IsOrdinaryProperty(state.stencilRef.property))
        pass.GetProgramProperties().Add(state.stencilRef.property, 4);

    // A shadow caster's "Offset 1, 1" is what the shadow pass applies itself.
    PassStateValuePair& bias = pass.StateValue(kPassDepthBias);
    PassStateValuePair& slope = pass.StateValue(kPassSlopeDepthBias);
    // Read from the record, because ConvertPass merges the tags into the pass only after this
    // function returns. Both offsets must be literal and exactly 1: "Offset 1, 2" or an offset
    // taken from a property stays as written.
    const auto mode = state.tags.find(kShaderTagLightMode);
    if (bias.property == -1 && slope.property == -1 && bias.constant == 1.0f && slope.constant == 1.0f && mode != state.tags.end() &&
        mode->second == kShaderTagShadowCaster)
    {
        bias.constant = 0.0f;
        slope.constant = 0.0f;
    }
    pass.SetGpuProgramID(state.gpuProgramID);
    ShaderPassContext& context = GetDefaultPassContext();
    // Comes last, so that the state objects are requested with the final values, after a shadow
    // caster's offset has been zeroed.
    pass.GetOrCreateStateObjects(0, &context.properties, context);
}

// Used for loose parameters, with constantBuffer -1, and for the members of a constant buffer,
// with the index AddConstantBuffer returned. Both kinds also pass the variant's program properties
// along, so the names used are gathered in one place.
void RegisterValueParams(Corvex::SubProgram& sub, const std::vector<ParsedValueParam>& values,
                         const std::vector<ParsedMatrixParam>& matrices, int constantBuffer)
{
    GpuProgramParameters& params = sub.GetParameters();
    for (const ParsedValueParam& v : values)
        params.AddVectorParam(PropertyNumber(v.name), v.type, v.index, v.count, constantBuffer, sub.GetProgramProperties());
    for (const ParsedMatrixParam& m : matrices)
        params.AddMatrixParam(m.name.c_str(), PropertyNumber(m.name), m.type, m.index, m.rows, 4, constantBuffer,
                              sub.GetProgramProperties());
}

Corvex::SubProgram* ConvertSubProgram(const ParsedSubProgram& parsed, GpuProgramUsedNames* programProperties)
{
    Corvex::SubProgram* sub = VELKA_NEW(Corvex::SubProgram, kMemShader)(parsed.source, gCurrentShaderName, programProperties);
    sub->SetKeywords(parsed.keywords);
    // For this renderer the variant carries only its source and keywords; no channels or
    // parameters are taken from the record.
    if (s_ConversionRenderer == kRendererPSM)
        return sub;

    ChannelAssigns& channels = sub->GetChannels();
    // Channels the variant already has after its construction win over those of the record. If the
    // record has none either, channel 0 is bound to target 0, so the map is not left empty.
    if (channels.targetMap == 0)
    {
        for (int t = 0; t < kParsedChannelTargetCount; ++t)
            channels.channels[t] = int8_t(parsed.channels.targets[t]);
        channels.targetMap = parsed.channels.targetMask;
        channels.sourceMap = parsed.channels.sourceMask;
        if (channels.targetMap == 0)
            channels.Bind(ShaderChannel(0), 0);
    }

    RegisterValueParams(*sub, parsed.valueParams, parsed.matrixParams, -1);
    GpuProgramParameters& params = sub->GetParameters();
    for (const ParsedConstantBuffer& cb : parsed.constantBuffers)
    {
        const int name = PropertyNumber(cb.name);
        // Rounds up to a multiple of 16: 20 becomes 32, 16 stays 16 and 0 stays 0. The parameters
        // and the device are given this same size.
        const int size = (cb.size + 15) & ~15;
        // Stays -1 when no binding names this buffer; with several of the same name the first one
        // counts.
        int bindIndex = -1;
        for (const ParsedConstantBufferBinding& b : parsed.constantBufferBindings)
            if (b.name == cb.name)
            {
                bindIndex = b.index;
                break;
            }
        const int index = params.AddConstantBuffer(name, bindIndex, size);
        // The buffer is recorded in the parameters either way, but there may be no device to tell
        // about it when a shader is parsed early.
        if (IsGfxDeviceCreated())
            GetGfxDevice().RegisterConstantBuffer(name, size);
        RegisterValueParams(*sub, cb.valueParams, cb.matrixParams, index);
    }
    params.PrepareValues();
    for (const ParsedTextureParam& t : parsed.textureParams)
        params.AddTextureParam(PropertyNumber(t.name), t.index, t.samplerIndex, TextureDimension(t.dimension), nullptr);
    for (const ParsedBufferParam& b : parsed.bufferParams)
        params.AddBufferParam(s_ConversionRenderer, b.index, PropertyNumber(b.name), -1, -1, nullptr);
    return sub;
}

Corvex::ShaderProgram* ConvertProgram(const ParsedProgram& parsed, int stage, int gpuProgramID, GpuProgramUsedNames* programProperties)
{
    Corvex::ShaderProgram* program = VELKA_NEW(Corvex::ShaderProgram, kMemShader)(stage);
    program->SetGpuProgramID(gpuProgramID);
    for (size_t i = 0; i < parsed.subPrograms.size(); ++i)
    {
        const ParsedSubProgram& sp = *parsed.subPrograms[i];
        // The capabilities say nothing useful for the null device, so there variants with the
        // native shadow keyword are kept. For a real renderer without native shadow maps they are
        // dropped before any runtime object is made.
        if (s_ConversionRenderer != Corvex::kRendererNullDevice && !gGraphicsCaps.hasNativeShadowMap &&
            sp.keywords.IsEnabled(kKeywordShadowsNative))
            continue;
        // Without a device (a shader loaded with the preloaded managers)
        // every program stays; the parse for the device chooses.
        if (IsGfxDeviceCreated() && IsGpuProgramUnsupportedOnRenderer(sp.source.c_str()))
            continue;
        Corvex::SubProgram* sub = ConvertSubProgram(sp, programProperties);
        // Just the variant of the first record is compiled during conversion; the others are added
        // without that call, which keeps loading a shader with many variants short.
        if (i == 0)
            sub->EnsureCompiled();
        program->AddSubProgram(sub);
    }
    return program;
}

Corvex::Pass* ConvertPass(const ParsedPass& parsed)
{
    using namespace Corvex;
    const ParsedState& state = parsed.state;
    // Null here means "leave this pass out", not failure: ConvertSubShader neither appends nor
    // counts it and goes on with the next pass.
    if (!gGraphicsCaps.hasDeferredRenderLoop)
    {
        const auto mode = state.tags.find(kShaderTagLightMode);
        if (mode != state.tags.end() && mode->second == ShaderTagToID("Deferred"))
            return nullptr;
    }
    Pass* pass = VELKA_NEW(Pass, kMemShader)(kPassTypeNormal);
    ConvertPassState(state, *pass);
    MergeTags(pass->GetTags(), state.tags);
    // Checked after the merge, so a LightMode written in the text wins over the one implied by
    // lighting.
    if (state.lighting && pass->GetTags().count(kShaderTagLightMode) == 0)
        pass->GetTags()[kShaderTagLightMode] = kShaderTagVertex;
    pass->SetName(state.name);
    for (int slot = 0; slot < kParsedProgramSlotCount; ++slot)
    {
        if (parsed.programs[slot] == nullptr)
            continue;
        ShaderProgram* program = ConvertProgram(*parsed.programs[slot], slot, state.gpuProgramID, &pass->GetProgramProperties());
        pass->SetProgram(slot, program);
        // Gives up the reference held since creation; from here the pass keeps the program alive.
        // Using the program after this line would rely on the pass still holding it.
        program->Release();
    }
    // Needs every program slot filled, so it must stay behind the loop.
    pass->RemoveFailedVariants();
    return pass;
}

Corvex::Pass* ConvertGrabPass(const ParsedGrabPass& parsed)
{
    Corvex::Pass* pass = VELKA_NEW(Corvex::Pass, kMemShader)(Corvex::kPassTypeGrab);
    pass->SetName(parsed.name);
    MergeTags(pass->GetTags(), parsed.tags);
    if (!parsed.textureName.empty())
        pass->SetGrabTextureName(PropertyNumber(parsed.textureName));
    return pass;
}

// Returns how many passes were appended, 0 on failure. The split is at the last "/", since shader
// names contain slashes themselves: "A/B/BASE" means pass "BASE" of shader "A/B". Only a malformed
// path adds an error here; a shader that is not found, or has no subshaders, just gives 0.
int ResolveUsePass(const VelkaStr& path, Corvex::SubShader& into, ShaderDependencyList& dependencies, bool baked,
                   Corvex::ShaderErrors& errors)
{
    const size_t slash = path.rfind('/');
    // A name beyond the limit is refused like a path without a usable "/".
    if (slash == VelkaStr::npos || slash == 0 || slash > kMaxUsePassShaderNameLength)
    {
        VelkaStr message("UsePass: unable to separate shader/passname part in '");
        message += path;
        message += "'";
        errors.AddShaderError(message.c_str(), -1, false);
        return 0;
    }
    const VelkaStr shaderName(path.c_str(), slash);
    const VelkaStr passName(path.c_str() + slash + 1, path.size() - slash - 1);
    Shader* shader = FindShaderForDependency(shaderName, dependencies, baked);
    if (shader == nullptr || shader->GetParsedShader() == nullptr || shader->GetParsedShader()->subShaders.empty())
        return 0;
    dynamic_array<Corvex::Pass*> found(kMemShader);
    // Only the other shader's first subshader is searched, and every pass of that name is taken.
    // The pointers are to passes already converted for that shader; nothing is converted again.
    shader->GetParsedShader()->subShaders[0]->FindPassesByName(passName, found);
    for (Corvex::Pass* pass : found)
        into.AppendPass(pass);
    return int(found.size());
}

Corvex::SubShader* ConvertSubShader(const ParsedSubShader& parsed, ShaderDependencyList& dependencies, bool baked,
                                    Corvex::ShaderErrors& errors)
{
    Corvex::SubShader* sub = VELKA_NEW(Corvex::SubShader, kMemShader)();
    sub->passes.reserve(parsed.passes.size());
    for (const ParsedPassBase* p : parsed.passes)
    {
        switch (p->kind)
        {
        case kParsedPassNormal:
            if (Corvex::Pass* pass = ConvertPass(static_cast<const ParsedPass&>(*p)))
            {
                sub->AppendPass(pass);
                ++sub->passCount;
            }
            break;
        case kParsedPassUse:
        {
            const int added = ResolveUsePass(static_cast<const ParsedUsePass&>(*p).passPath, *sub, dependencies, baked, errors);
            if (added == 0)
            {
                // A UsePass that brings nothing discards the whole subshader, with the passes
                // gathered so far, instead of drawing with one missing. ConvertParsedShader then
                // carries on with the next subshader.
                VELKA_DELETE(sub, kMemShader);
                return nullptr;
            }
            sub->passCount += added;
            break;
        }
        case kParsedPassGrab:
            sub->AppendPass(ConvertGrabPass(static_cast<const ParsedGrabPass&>(*p)));
            ++sub->passCount;
            break;
        default: break;
        }
    }
    MergeTags(sub->tags, parsed.tags);
    sub->lod = parsed.lod;
    return sub;
}
} // namespace

// Frees the records ParseCorvexText hands out through its "parsed" argument; null is accepted and
// does nothing.
void DeleteParsedShader(ParsedShader* parsed) { delete parsed; }

// Walks each group of up to 32 properties three times: to collect names, to prefetch, and to store
// values. The walks must step through the names identically. A texture with a default takes five
// places (name, default, three derived), one without takes four, anything else one; a wrong step
// would give later properties their neighbours' numbers.
Corvex::PropertySheet* BuildDefaultProperties(const ParsedShader& parsed)
{
    Corvex::PropertySheet* sheet = VELKA_NEW(Corvex::PropertySheet, kMemShader)(kMemShader);
    // One pass: a shader may declare many thousands of properties.
    Corvex::PropertySheetBuilder builder(*sheet);
    builder.Reserve(parsed.properties.size());
    // The names are taken a group of properties at a time, in the order the
    // properties bring them (a texture's name, its default's, its derived
    // names), so that the registry fetches a group's slots together.
    constexpr size_t kGroup = 32;
    constexpr size_t kNamesPerProperty = 5;
    constexpr size_t kNotDerived = ~size_t(0);
    const char* texts[kGroup * kNamesPerProperty];
    // Offsets into derivedTexts, not pointers, because that buffer may move as it grows. They
    // become pointers only once the group's last name has been written.
    size_t derivedAt[kGroup * kNamesPerProperty];
    int32_t numbers[kGroup * kNamesPerProperty];
    dynamic_array<char> derivedTexts(kMemShader);
    const size_t count = parsed.properties.size();
    for (size_t first = 0; first < count; first += kGroup)
    {
        // With 70 properties the groups are 0 to 31, 32 to 63 and 64 to 69.
        const size_t last = std::min(count, first + kGroup);
        size_t names = 0;
        derivedTexts.clear();
        for (size_t p = first; p < last; ++p)
        {
            const ParsedProperty& prop = parsed.properties[p];
            texts[names] = prop.name.c_str();
            derivedAt[names++] = kNotDerived;
            if (prop.type != kParsedPropTexture)
                continue;
            if (!prop.defaultTexture.empty())
            {
                texts[names] = prop.defaultTexture.c_str();
                derivedAt[names++] = kNotDerived;
            }
            const size_t length = std::strlen(prop.name.c_str());
            for (const char* suffix : Corvex::kTextureDerivedSuffixes)
            {
                derivedAt[names++] = derivedTexts.size();
                const size_t suffixLength = std::strlen(suffix);
                const size_t at = derivedTexts.size();
                // Room for both parts and the terminator: a name of 8 characters and a suffix of 3
                // take 12 bytes. The second copy brings the terminator along.
                derivedTexts.resize_uninitialized(at + length + suffixLength + 1);
                std::memcpy(derivedTexts.data() + at, prop.name.c_str(), length);
                std::memcpy(derivedTexts.data() + at + length, suffix, suffixLength + 1);
            }
        }
        for (size_t i = 0; i < names; ++i)
            if (derivedAt[i] != kNotDerived)
                texts[i] = derivedTexts.data() + derivedAt[i];
        Corvex::PropertyNamesToIndices(texts, names, numbers);
        size_t next = 0;
        for (size_t p = first; p < last; ++p)
        {
            const ParsedProperty& prop = parsed.properties[p];
            const int32_t number = numbers[next++];
            if (prop.type == kParsedPropTexture)
            {
                next += prop.defaultTexture.empty() ? 0 : 1;
                builder.Prefetch(Corvex::kShaderPropTexture, number);
                // The 3 here and in the storing loop must equal the number of entries in
                // kTextureDerivedSuffixes, which decides how many names were collected.
                for (int d = 0; d < 3; ++d)
                    builder.Prefetch(Corvex::kShaderPropVector, numbers[next++]);
            }
            else
                builder.Prefetch(prop.type == kParsedPropColor || prop.type == kParsedPropVector ? Corvex::kShaderPropVector
                                                                                                 : Corvex::kShaderPropFloat,
                                 number);
            // A colour flag looks at the floats first.
            if (prop.type == kParsedPropColor || (prop.flags & 0x20) != 0)
                builder.Prefetch(Corvex::kShaderPropFloat, number);
        }
        next = 0;
        for (size_t p = first; p < last; ++p)
        {
            const ParsedProperty& prop = parsed.properties[p];
            Corvex::FastPropertyName name;
            name.index = numbers[next++];
            switch (prop.type)
            {
            case kParsedPropFloat:
            case kParsedPropRange: builder.SetFloat(name, prop.defaultValue[0]); break;
            case kParsedPropTexture:
            {
                Corvex::TexEnv* slot = VELKA_NEW(Corvex::TexEnv, kMemShader)();
                slot->dimension = prop.textureDimension;
                slot->declaredDimension = prop.textureDimension;
                slot->defaultName = prop.defaultTexture.empty() ? -1 : numbers[next++];
                // The derived numbers are passed as a pointer into the local array, which the next
                // group overwrites.
                builder.AddTextureEntry(name, slot, numbers + next);
                next += 3;
                break;
            }
            case kParsedPropColor:
            case kParsedPropVector:
                builder.SetVector(name, Vector4f(prop.defaultValue[0], prop.defaultValue[1], prop.defaultValue[2], prop.defaultValue[3]));
                break;
            default: break;
            }
            // The flag bit marks a property as a colour even when its type is another one, such as
            // a float. This follows the switch because the value has to be in the sheet first.
            if (prop.type == kParsedPropColor || (prop.flags & 0x20) != 0)
                builder.SetColorFlag(name);
        }
    }
    builder.Finish();
    return sheet;
}

Corvex::IntShader* ConvertParsedShader(bool baked, ShaderDependencyList& dependencies, const ParsedShader& parsed,
                                       Corvex::ShaderErrors& errors, Shader* shader)
{
    // A baked shader keeps the dependency list it was stored with, and lookups go through it.
    // Otherwise the list starts empty, so entries from an earlier parse do not survive.
    if (!baked)
        dependencies.clear();
    Corvex::IntShader* result = VELKA_NEW(Corvex::IntShader, kMemShader)();
    // A shader naming itself as fallback would lead back to itself. The error is recorded, the
    // fallback name stays empty, and conversion continues with the shader's own subshaders.
    if (!parsed.fallbackName.empty() && parsed.fallbackName == parsed.name)
    {
        VelkaStr message("can't fallback to the same shader name '");
        message += parsed.name;
        message += "'";
        errors.AddShaderError(message.c_str(), 0, true);
    }
    else
        result->fallbackName = parsed.fallbackName;
    result->customName = parsed.customEditor;
    result->dependencies = parsed.dependencies;
    result->defaultProperties = BuildDefaultProperties(parsed);
    for (const ParsedSubShader* sub : parsed.subShaders)
        if (Corvex::SubShader* converted = ConvertSubShader(*sub, dependencies, baked, errors))
            result->subShaders.push_back(converted);
    // Runs after the shader's own subshaders are in place and before the emptiness test, so a
    // shader with none of its own can still be carried by its fallback.
    result->ApplyFallback(dependencies, baked);
    result->ResolveDependencies(dependencies, baked);
    if (!result->subShaders.empty())
        return result;
    // A text that turns its fallback off gets null without a message; otherwise the message
    // depends on whether the shader is a stored asset or was made at run time.
    if (!parsed.fallbackOff)
    {
        if (shader != nullptr && !shader->IsPersistent())
            errors.AddShaderError("Shader is not supported. Are you creating a fixed function shader using Material(string) constructor?",
                                  -1, true);
        else
            errors.AddShaderError("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)", -1, true);
    }
    VELKA_DELETE(result, kMemShader);
    return nullptr;
}

// The records in "parsed" belong to the caller, also when the result is null because of errors,
// and are released with DeleteParsedShader. A null result therefore does not mean that "parsed" is
// null.
Corvex::IntShader* ParseCorvexText(const char* text, size_t length, ShaderDependencyList& dependencies, bool baked, ParsedShader*& parsed,
                                   Corvex::ShaderErrors& errors, int rendererType, Shader* shader)
{
    // Cleared first, so that the HasErrors test below judges this text and not an earlier one.
    errors.Clear();
    parsed = ParseCorvexRecords(text, length, rendererType, errors);
    if (parsed == nullptr || errors.HasErrors())
        return nullptr;
    const int savedRenderer = s_ConversionRenderer;
    s_ConversionRenderer = rendererType;
    Corvex::IntShader* result = ConvertParsedShader(baked, dependencies, *parsed, errors, shader);
    // Puts back the renderer of an outer conversion, whose remaining variants still read it to
    // choose what to keep and how to register buffers.
    s_ConversionRenderer = savedRenderer;
    return result;
}
