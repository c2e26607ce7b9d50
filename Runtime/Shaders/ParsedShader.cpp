/*
 * Builds and tears down the tree of a parsed shader and turns it into text. Ownership runs
 * downwards from shader to subshaders, passes, programs and subprograms, each level deleting the
 * one below through raw pointers. DumpParsedShader walks the same tree and passes one DumpWriter
 * through the helpers, which append a line per field under a dotted prefix that shows the nesting.
 * The walk only reads the tree and dereferences its list entries, so those must not be null.
 */
#include "Runtime/Shaders/ParsedShader.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Shaders/PropertyNames.h"

// The fog members start out bound to named properties, so even an untouched state shows velka_Fog
// names in a dump. Fog colour is bound as a whole through its own property, not through its four
// components.
ParsedState::ParsedState()
{
    color.components[3].value = 1.1f;
    materialDiffuse.components[3].value = 1.0f;
    materialAmbient.components[3].value = 1.0f;
    materialSpecular.components[3].value = 1.0f;
    materialEmission.components[3].value = 1.0f;
    // Interned on first use, so the numbers depend on what ran before.
    fogStart.property = Corvex::PropertyNameToIndex("velka_FogStart");
    fogEnd.property = Corvex::PropertyNameToIndex("velka_FogEnd");
    fogDensity.property = Corvex::PropertyNameToIndex("velka_FogDensity");
    fogColor.property = Corvex::PropertyNameToIndex("velka_FogColor");
}

// This sets capacity only and the lists start empty. A ninth value parameter still fits, at the
// price of a reallocation that invalidates pointers to the earlier ones.
ParsedSubProgram::ParsedSubProgram()
{
    valueParams.reserve(8);
    matrixParams.reserve(4);
    textureParams.reserve(4);
}

// A subprogram must sit in one program's list only, since a pointer held twice would be deleted
// twice.
ParsedProgram::~ParsedProgram()
{
    for (ParsedSubProgram* p : subPrograms)
        delete p;
}

ParsedPass::~ParsedPass()
{
    // The loop takes each slot by reference so that the null is written to the array and not to a
    // copy. Empty slots need no test, as deleting null does nothing.
    for (ParsedProgram*& p : programs)
    {
        delete p;
        p = nullptr;
    }
}

ParsedSubShader::~ParsedSubShader()
{
    // The list mixes pass kinds behind their base type, so this delete relies on a virtual
    // destructor in ParsedPassBase to release what a ParsedPass owns.
    for (ParsedPassBase* p : passes)
        delete p;
}

// Starts the whole chain: deleting a subshader deletes its passes, and so on down to the
// subprograms. Pointers taken from the tree end with the shader.
ParsedShader::~ParsedShader()
{
    for (ParsedSubShader* s : subShaders)
        delete s;
}

namespace
{
// Collects the dump in out. Each line is the current prefix, a key, a space and the value.
class DumpWriter
{
public:
    VelkaStr out;

    // The attribute counts the hidden this pointer as argument 1, so the format is 3 and the
    // variable arguments start at 4. Formatted text is cut at 1023 characters plus the terminator;
    // Text has no such limit and suits long strings such as program source.
    void Line(const char* key, const char* fmt, ...) __attribute__((format(printf, 3, 4)))
    {
        char buf[1024];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof(buf), fmt, ap);
        va_end(ap);
        out += m_Prefix;
        out += key;
        out += ' ';
        out += buf;
        out += '\n';
    }
    // Escaping keeps a value on one line whatever it contains. Line breaks become two visible
    // characters, and quotes and backslashes get a backslash in front, so a closing quote cannot
    // be confused with one in the text.
    void Text(const char* key, const VelkaStr& text)
    {
        out += m_Prefix;
        out += key;
        out += " \"";
        for (char c : text)
        {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '"' || c == '\\')
            {
                out += '\\';
                out += c;
            }
            else
                out += c;
        }
        out += "\"\n";
    }
    void Push(const char* name)
    {
        // Saves the whole prefix, not its length, so that Pop can restore it without knowing the
        // name. Nested pushes of sub, pass, sub and cb build "sub.pass.sub.cb.".
        m_Stack.push_back(m_Prefix);
        m_Prefix += name;
        m_Prefix += '.';
    }
    void Pop()
    {
        // Needs a matching Push, because back() on an empty stack is undefined. The helpers below
        // pair the two within one block, with no return in between.
        m_Prefix = m_Stack.back();
        m_Stack.pop_back();
    }

private:
    VelkaStr m_Prefix;
    std::vector<VelkaStr> m_Stack;
};

// An index of -1 means no property is bound and prints as a dash, without a name lookup. DumpColor
// makes five of these calls for a single line, so all the returned strings have to stay valid
// together.
const char* PropName(int property)
{
    if (property == -1)
        return "-";
    Corvex::FastPropertyName n;
    n.index = property;
    return n.GetName();
}

void DumpValue(DumpWriter& w, const char* key, const ParsedValue& v)
{
    // Nine significant digits are enough to recover any float exactly, so two different values
    // never print alike: 0.1f appears as 0.100000001. The cast only spells out the promotion that
    // a variadic call makes anyway.
    w.Line(key, "%.9g %s", static_cast<double>(v.value), PropName(v.property));
}

// Prints four pairs of value and bound property, then after the bracket the property bound to the
// colour as a whole.
void DumpColor(DumpWriter& w, const char* key, const ParsedColor& c)
{
    w.Line(key, "(%.9g %s, %.9g %s, %.9g %s, %.9g %s) %s", static_cast<double>(c.components[0].value), PropName(c.components[0].property),
           static_cast<double>(c.components[1].value), PropName(c.components[1].property), static_cast<double>(c.components[2].value),
           PropName(c.components[2].property), static_cast<double>(c.components[3].value), PropName(c.components[3].property),
           PropName(c.property));
}

// Lines come in the map's own iteration order; nothing is sorted here.
void DumpTags(DumpWriter& w, const ShaderTagMap& tags)
{
    for (const auto& [k, v] : tags)
        w.Line("tag", "%s = %s", Corvex::ShaderTagIDToString(k), Corvex::ShaderTagIDToString(v));
}

void DumpChannels(DumpWriter& w, const ParsedChannelBindings& c)
{
    w.Line("channels", "targets 0x%08x sources 0x%08x", c.targetMask, c.sourceMask);
    // Targets set to -1 have no source and are left out, while the masks above are printed even
    // when no channel is mapped.
    for (int i = 0; i < kParsedChannelTargetCount; ++i)
        if (c.targets[i] != -1)
            w.Line("channel", "%d <- %d", i, c.targets[i]);
}

// The order is fixed and every field is written even at its default, so dumps of two states can be
// compared line by line. A field added to ParsedState needs a line here, or a difference in it
// will not show.
void DumpState(DumpWriter& w, const ParsedState& s)
{
    w.Text("name", s.name);
    DumpValue(w, "zTest", s.zTest);
    DumpValue(w, "zWrite", s.zWrite);
    w.Line("alphaTestFunction", "%d", s.alphaTestFunction);
    DumpValue(w, "alphaTestReference", s.alphaTestReference);
    DumpValue(w, "shininess", s.shininess);
    DumpValue(w, "cull", s.cull);
    DumpValue(w, "offsetFactor", s.offsetFactor);
    DumpValue(w, "offsetUnits", s.offsetUnits);
    w.Line("lighting", "%d", s.lighting);
    DumpValue(w, "alphaToMask", s.alphaToMask);
    DumpValue(w, "blendSource", s.blendSource);
    DumpValue(w, "blendDestination", s.blendDestination);
    DumpValue(w, "blendSourceAlpha", s.blendSourceAlpha);
    DumpValue(w, "blendDestinationAlpha", s.blendDestinationAlpha);
    DumpValue(w, "blendOperation", s.blendOperation);
    DumpValue(w, "blendOperationAlpha", s.blendOperationAlpha);
    DumpValue(w, "colorMask", s.colorMask);
    DumpColor(w, "color", s.color);
    DumpColor(w, "materialDiffuse", s.materialDiffuse);
    DumpColor(w, "materialAmbient", s.materialAmbient);
    DumpColor(w, "materialSpecular", s.materialSpecular);
    DumpColor(w, "materialEmission", s.materialEmission);
    w.Line("separateSpecular", "%d", s.separateSpecular);
    DumpValue(w, "stencilPass", s.stencilPass);
    DumpValue(w, "stencilFail", s.stencilFail);
    DumpValue(w, "stencilZFail", s.stencilZFail);
    DumpValue(w, "stencilComp", s.stencilComp);
    DumpValue(w, "stencilPassFront", s.stencilPassFront);
    DumpValue(w, "stencilFailFront", s.stencilFailFront);
    DumpValue(w, "stencilZFailFront", s.stencilZFailFront);
    DumpValue(w, "stencilCompFront", s.stencilCompFront);
    DumpValue(w, "stencilPassBack", s.stencilPassBack);
    DumpValue(w, "stencilFailBack", s.stencilFailBack);
    DumpValue(w, "stencilZFailBack", s.stencilZFailBack);
    DumpValue(w, "stencilCompBack", s.stencilCompBack);
    DumpValue(w, "stencilReadMask", s.stencilReadMask);
    DumpValue(w, "stencilWriteMask", s.stencilWriteMask);
    DumpValue(w, "stencilRef", s.stencilRef);
    DumpValue(w, "fogStart", s.fogStart);
    DumpValue(w, "fogEnd", s.fogEnd);
    DumpValue(w, "fogDensity", s.fogDensity);
    DumpColor(w, "fogColor", s.fogColor);
    w.Line("fogMode", "%d", s.fogMode);
    w.Line("gpuProgramID", "%d", s.gpuProgramID);
    w.Line("colorMaterial", "%d", s.colorMaterial);
    DumpChannels(w, s.channels);
    DumpTags(w, s.tags);
    w.Line("lod", "%d", s.lod);
}

void DumpValueParams(DumpWriter& w, const std::vector<ParsedValueParam>& list)
{
    for (const ParsedValueParam& p : list)
        w.Line("value", "%s type %d index %d count %d", p.name.c_str(), p.type, p.index, p.count);
}

void DumpMatrixParams(DumpWriter& w, const std::vector<ParsedMatrixParam>& list)
{
    for (const ParsedMatrixParam& p : list)
        w.Line("matrix", "%s type %d index %d rows %d", p.name.c_str(), p.type, p.index, p.rows);
}

void DumpSubProgram(DumpWriter& w, const ParsedSubProgram& sp)
{
    w.Text("source", sp.source);
    DumpChannels(w, sp.channels);
    // Exactly four keyword words are printed, each padded to eight hex digits. If the set grows,
    // the format has to grow with it.
    w.Line("keywords", "%08x %08x %08x %08x", sp.keywords.words[0], sp.keywords.words[1], sp.keywords.words[2], sp.keywords.words[3]);
    DumpValueParams(w, sp.valueParams);
    DumpMatrixParams(w, sp.matrixParams);
    for (const ParsedTextureParam& t : sp.textureParams)
        w.Line("texture", "%s index %d sampler %d dim %d", t.name.c_str(), t.index, t.samplerIndex, t.dimension);
    for (const ParsedBufferParam& b : sp.bufferParams)
        w.Line("buffer", "%s index %d", b.name.c_str(), b.index);
    for (const ParsedConstantBuffer& cb : sp.constantBuffers)
    {
        w.Line("cbuffer", "%s size %d", cb.name.c_str(), cb.size);
        // The prefix tells members of a constant buffer from loose parameters: the same key reads
        // "value" outside and "cb.value" inside. The cbuffer line itself is written before the
        // push and stays at the outer level.
        w.Push("cb");
        DumpValueParams(w, cb.valueParams);
        DumpMatrixParams(w, cb.matrixParams);
        w.Pop();
    }
    for (const ParsedConstantBufferBinding& b : sp.constantBufferBindings)
        w.Line("bindcb", "%s index %d", b.name.c_str(), b.index);
}

// The kind field decides which type the base is cast to, and static_cast does not check it. Kind
// and real type must therefore agree, and whatever is neither a use nor a grab pass is read as a
// full ParsedPass. A new kind needs its own branch before that cast.
void DumpPass(DumpWriter& w, const ParsedPassBase& base)
{
    if (base.kind == kParsedPassUse)
    {
        w.Text("usepass", static_cast<const ParsedUsePass&>(base).passPath);
        return;
    }
    if (base.kind == kParsedPassGrab)
    {
        const auto& g = static_cast<const ParsedGrabPass&>(base);
        w.Line("grabpass", "%s", "");
        w.Text("name", g.name);
        w.Text("textureName", g.textureName);
        DumpTags(w, g.tags);
        return;
    }
    const auto& p = static_cast<const ParsedPass&>(base);
    w.Line("pass", "%s", "");
    DumpState(w, p.state);
    for (const ParsedTextureStage& st : p.textureStages)
    {
        w.Line("stage", "texture %s color 0x%08x alpha 0x%08x constant %d lightmap %d", PropName(st.texture), st.colorCombiner,
               st.alphaCombiner, st.hasConstantColor, st.usesLightmapMatrix);
        // The colour is printed whether or not the stage uses it; the constant flag on the line
        // above tells which.
        w.Push("stage");
        DumpColor(w, "constantColor", st.constantColor);
        w.Pop();
    }
    for (int slot = 0; slot < kParsedProgramSlotCount; ++slot)
    {
        // Empty slots are skipped but the numbering is kept, so programs in slots 0 and 3 print as
        // 0 and 3.
        if (p.programs[slot] == nullptr)
            continue;
        w.Line("program", "%d subprograms %zu", slot, p.programs[slot]->subPrograms.size());
        for (const ParsedSubProgram* sp : p.programs[slot]->subPrograms)
        {
            // Subprograms use the same word as subshaders, and their depth tells them apart: these
            // lines begin with "sub.pass.sub.".
            w.Push("sub");
            DumpSubProgram(w, *sp);
            w.Pop();
        }
    }
}
} // namespace

// Shader-wide fields and properties come first, without a prefix, and then the subshaders in list
// order. The text is built in full before it is returned.
VelkaStr DumpParsedShader(const ParsedShader& shader)
{
    DumpWriter w;
    w.Text("shader", shader.name);
    w.Text("customEditor", shader.customEditor);
    w.Text("fallback", shader.fallbackName);
    w.Line("fallbackOff", "%d", shader.fallbackOff);
    for (const auto& [a, b] : shader.dependencies)
        w.Line("dependency", "\"%s\" = \"%s\"", a.c_str(), b.c_str());
    for (const ParsedProperty& p : shader.properties)
    {
        // All four default components are printed whatever the property type, along with the
        // default texture name, so the line has the same layout for every property.
        w.Line("property", "%s \"%s\" type %d flags %d dim %d default (%.9g, %.9g, %.9g, %.9g) texture \"%s\"", p.name.c_str(),
               p.description.c_str(), p.type, p.flags, p.textureDimension, static_cast<double>(p.defaultValue[0]),
               static_cast<double>(p.defaultValue[1]), static_cast<double>(p.defaultValue[2]), static_cast<double>(p.defaultValue[3]),
               p.defaultTexture.c_str());
        for (const VelkaStr& a : p.attributes)
            w.Line("attribute", "%s", a.c_str());
    }
    int index = 0;
    for (const ParsedSubShader* s : shader.subShaders)
    {
        // Written before the push, this line is what separates one subshader from the next, since
        // all of them share the prefix "sub.". The index is the position in the list, starting at
        // 0.
        w.Line("subshader", "%d lod %d passes %zu", index++, s->lod, s->passes.size());
        w.Push("sub");
        DumpTags(w, s->tags);
        for (const ParsedPassBase* p : s->passes)
        {
            w.Push("pass");
            DumpPass(w, *p);
            w.Pop();
        }
        w.Pop();
    }
    return w.out;
}
