/*
 * Lays out a parsed shader as a tree: a shader lists subshaders, a subshader lists passes, and a
 * normal pass holds a state, texture stages and program slots that lead to subprograms. The passes
 * share one base record, whose kind number tells which derived record it is. The branches are held
 * by raw pointers in records that cannot be copied, while the leaves are plain values with their
 * defaults set in place.
 */
#pragma once
// The parse records of one shader text: what ParseCorvexRecords builds and
// the conversion to runtime shaders reads. Values may still name material
// properties (a property number, -1 for none); tags are interned ids.
// Threading: built and read on the thread that parses.
// Ownership: every record owns what it lists; deleting a ParsedShader frees
// everything below it.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

// Field order matters: the state defaults below fill this as an aggregate, so {4, -1} means
// literal 4 and no property. Swapping the fields would turn that into property 4.
struct ParsedValue
{
    float value = 0.0f;
    int property = -1;
};

struct ParsedColor
{
    ParsedValue components[4];
    // Separate from the four component properties, so a colour can name one property as a whole or
    // one per component.
    int property = -1;
};

constexpr int kParsedChannelTargetCount = 28;

struct ParsedChannelBindings
{
    // The loop is needed because an empty initialiser would set the targets to 0, which is not the
    // same as -1.
    ParsedChannelBindings()
    {
        for (int& t : targets)
            t = -1;
    }
    int targets[kParsedChannelTargetCount];
    uint32_t targetMask = 0;
    uint32_t sourceMask = 0;
};

struct ParsedState
{
    // Declare no destructor or copy operation here without also declaring the moves: ParsedPass
    // moves a whole state in, and without an implicit move constructor that would silently become
    // a copy.
    ParsedState();

    VelkaStr name;
    ParsedValue zTest{4, -1};
    ParsedValue zWrite{1, -1};
    int alphaTestFunction = 0;
    ParsedValue alphaTestReference;
    ParsedValue shininess;
    ParsedValue cull{2, -1};
    ParsedValue offsetFactor;
    ParsedValue offsetUnits;
    uint8_t lighting = 0;
    ParsedValue alphaToMask;
    ParsedValue blendSource{1, -1};
    ParsedValue blendDestination{0, -1};
    ParsedValue blendSourceAlpha{1, -1};
    ParsedValue blendDestinationAlpha{0, -1};
    ParsedValue blendOperation;
    ParsedValue blendOperationAlpha;
    ParsedValue colorMask{15, -1};
    ParsedColor color;
    ParsedColor materialDiffuse;
    ParsedColor materialAmbient;
    ParsedColor materialSpecular;
    ParsedColor materialEmission;
    uint8_t separateSpecular = 0;
    // An initialiser belongs to one declarator only: stencilComp starts at 8, while the three
    // before it start at literal 0. The front and back lines work the same way.
    ParsedValue stencilPass, stencilFail, stencilZFail, stencilComp{8, -1};
    ParsedValue stencilPassFront, stencilFailFront, stencilZFailFront, stencilCompFront{8, -1};
    ParsedValue stencilPassBack, stencilFailBack, stencilZFailBack, stencilCompBack{8, -1};
    ParsedValue stencilReadMask{255, -1};
    ParsedValue stencilWriteMask{255, -1};
    ParsedValue stencilRef;
    ParsedValue fogStart, fogEnd, fogDensity;
    ParsedColor fogColor;
    int fogMode = -1;
    int gpuProgramID = -1;
    int colorMaterial = 0;
    ParsedChannelBindings channels;
    ShaderTagMap tags;
    int lod = 0;
};

struct ParsedTextureStage
{
    int texture = -1;
    uint32_t colorCombiner = 0x1010000;
    uint32_t alphaCombiner = 0x1050004;
    ParsedColor constantColor;
    uint8_t hasConstantColor = 0;
    uint8_t usesLightmapMatrix = 0;
};

enum ParsedPropertyType : int
{
    kParsedPropColor = 0,
    kParsedPropVector = 1,
    kParsedPropFloat = 2,
    kParsedPropRange = 3,
    kParsedPropTexture = 4,
};

struct ParsedProperty
{
    VelkaStr name;
    VelkaStr description;
    std::vector<VelkaStr> attributes;
    // The default 0 equals kParsedPropColor, so a property whose type was never set reads as a
    // colour.
    int type = 0;
    int flags = 0;
    float defaultValue[4] = {};
    VelkaStr defaultTexture;
    int textureDimension = 5;
};

struct ParsedValueParam
{
    VelkaStr name;
    int type = 0; // 0 float, 1 int, 2 bool, 3 half, 4 short
    int index = 0;
    int count = 1;
};

struct ParsedMatrixParam
{
    VelkaStr name;
    int type = 0; // 0 float, 3 half
    int index = 0;
    int rows = 4;
};

struct ParsedTextureParam
{
    VelkaStr name;
    int index = 0;
    int samplerIndex = 0;
    int dimension = 2;
};

struct ParsedBufferParam
{
    VelkaStr name;
    int index = 0;
};

struct ParsedConstantBuffer
{
    VelkaStr name;
    int size = 0;
    std::vector<ParsedValueParam> valueParams;
    std::vector<ParsedMatrixParam> matrixParams;
};

// Shares only the name with ParsedConstantBuffer, which has no index of its own.
struct ParsedConstantBufferBinding
{
    VelkaStr name;
    int index = 0;
};

struct ParsedSubProgram
{
    ParsedSubProgram();

    VelkaStr source;
    ParsedChannelBindings channels;
    ShaderKeywordSet keywords;
    std::vector<ParsedValueParam> valueParams;
    std::vector<ParsedMatrixParam> matrixParams;
    std::vector<ParsedTextureParam> textureParams;
    std::vector<ParsedBufferParam> bufferParams;
    std::vector<ParsedConstantBuffer> constantBuffers;
    std::vector<ParsedConstantBufferBinding> constantBufferBindings;
};

struct ParsedProgram
{
    ParsedProgram() = default;
    // A copy would hold the same raw pointers, and both destructors would free them. No move is
    // generated either, so these records are handed around by pointer.
    ParsedProgram(const ParsedProgram&) = delete;
    ParsedProgram& operator=(const ParsedProgram&) = delete;
    ~ParsedProgram();

    std::vector<ParsedSubProgram*> subPrograms;
};

enum ParsedPassKind : int
{
    kParsedPassNormal = 0,
    kParsedPassUse = 1,
    kParsedPassGrab = 2,
};

// Programs are numbered from 1, so six slots are needed to reach index 5.
constexpr int kParsedProgramSlotCount = 6; // 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain

struct ParsedPassBase
{
    explicit ParsedPassBase(int k) : kind(k) {}
    ParsedPassBase(const ParsedPassBase&) = delete;
    ParsedPassBase& operator=(const ParsedPassBase&) = delete;
    // Must stay virtual: passes are held as ParsedPassBase pointers, and deleting one through a
    // non-virtual destructor would be undefined behaviour.
    virtual ~ParsedPassBase() = default;
    int kind;
};

struct ParsedPass final : ParsedPassBase
{
    ParsedPass() : ParsedPassBase(kParsedPassNormal) {}
    // Takes the state at the pass's closing brace (saves building defaults).
    explicit ParsedPass(ParsedState&& s) : ParsedPassBase(kParsedPassNormal), state(std::move(s)) {}
    ~ParsedPass() override;

    ParsedState state;
    std::vector<ParsedTextureStage> textureStages;
    // Slots start null, so a stage without a program is a null pointer to test for before use.
    ParsedProgram* programs[kParsedProgramSlotCount] = {};
};

struct ParsedUsePass final : ParsedPassBase
{
    ParsedUsePass() : ParsedPassBase(kParsedPassUse) {}
    VelkaStr passPath;
};

struct ParsedGrabPass final : ParsedPassBase
{
    ParsedGrabPass() : ParsedPassBase(kParsedPassGrab) {}
    VelkaStr name;
    VelkaStr textureName;
    ShaderTagMap tags;
};

struct ParsedSubShader
{
    ParsedSubShader() = default;
    ParsedSubShader(const ParsedSubShader&) = delete;
    ParsedSubShader& operator=(const ParsedSubShader&) = delete;
    ~ParsedSubShader();

    // Mixes the three pass kinds in one list; check kind before casting to a derived record.
    std::vector<ParsedPassBase*> passes;
    ShaderTagMap tags;
    int lod = 0;
};

struct ParsedShader
{
    ParsedShader() = default;
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;
    ~ParsedShader();

    std::vector<ParsedProperty> properties;
    std::vector<ParsedSubShader*> subShaders;
    VelkaStr name;
    VelkaStr customEditor;
    VelkaStr fallbackName;
    // A list of pairs, not a map: it keeps insertion order and can hold a repeated first text.
    std::vector<std::pair<VelkaStr, VelkaStr>> dependencies;
    uint8_t fallbackOff = 0;
};

// A deterministic text of every field, one per line, for golden comparison.
// Tags print as their texts; property numbers as the names they stand for.
VelkaStr DumpParsedShader(const ParsedShader& shader);
