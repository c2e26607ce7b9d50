/* The shader text grammar: builds the parse records of one text. */
%code requires {
#include "Runtime/Shaders/ParsedShader.h"
struct CorvexVector
{
    float v[4];
};
struct CorvexValue
{
    float value;
    int property;
};
}

%code {
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParseContext.h"
#include "Runtime/Shaders/ShaderTextParser.h"

int corvex_yylex();
static void corvex_yyerror(const char* message) { CorvexParseError(message); }

namespace
{
ParsedState& Cur()
{
    return *Corvex::GetParseContextStack()->Top();
}

void PushState()
{
    Corvex::GetParseContextStack()->Push(new ParsedState(Cur()));
}

ParsedState* PopState()
{
    return Corvex::GetParseContextStack()->Pop();
}

ParsedValue ToParsed(CorvexValue v)
{
    ParsedValue r;
    r.value = v.value;
    r.property = v.property;
    return r;
}

CorvexValue Constant(float f)
{
    return CorvexValue{f, -1};
}

int PropertyOf(char* text)
{
    Corvex::FastPropertyName n;
    n.Init(text);
    CorvexFreeText(text);
    return n.index;
}

VelkaStr TakeText(char* text)
{
    VelkaStr s(text);
    CorvexFreeText(text);
    return s;
}

// Numbers that become integers are checked here, so later code never sees
// out-of-range sizes or indices.
bool ToCheckedInt(float f, int lo, int hi, int& out)
{
    if (!std::isfinite(f) || f < static_cast<float>(lo) || f >= static_cast<float>(hi) + 1.0f)
    {
        CorvexParseError("number out of range");
        return false;
    }
    out = static_cast<int>(f);
    if (out < lo || out > hi)
    {
        CorvexParseError("number out of range");
        return false;
    }
    return true;
}

constexpr int kMaxParamIndex = 4095;
constexpr int kMaxConstantBufferSize = 65536;

void MergeTags(ShaderTagMap& into, ShaderTagMap* list)
{
    for (const auto& [k, v] : *list)
        into.emplace(k, v);
    delete list;
}

void AddBinding(ParsedChannelBindings& b, char* sourceName, int target, bool check)
{
    int source = ShaderChannelFromName(sourceName);
    CorvexFreeText(sourceName);
    if (check && target != -1 && !(target >= 12 && target <= 27))
    {
        bool ok = (source == 0 && target == 0) || (source == 1 && target == 2) || (source == 2 && target == 1) ||
                  (source >= 3 && source <= 7 && target >= 3 && target <= 11);
        if (!ok)
        {
            char buf[96];
            std::snprintf(buf, sizeof(buf), "Invalid channel binding (%d to %d)", source, target);
            gCorvexParse.errors->AddShaderError(buf, 0, false);
            return;
        }
    }
    if (target >= 0 && target < kParsedChannelTargetCount)
    {
        b.targets[target] = source;
        b.targetMask |= 1u << target;
    }
    if (source >= 0 && source < 32)
        b.sourceMask |= 1u << source;
}

void Warn(const char* text)
{
    gCorvexParse.errors->AddShaderError(text, gCorvexLine, true);
}

void Error(const char* text)
{
    gCorvexParse.errors->AddShaderError(text, gCorvexLine, false);
}

ParsedColor* Color4(CorvexValue r, CorvexValue g, CorvexValue b, CorvexValue a)
{
    auto* c = new ParsedColor;
    c->components[0] = ToParsed(r);
    c->components[1] = ToParsed(g);
    c->components[2] = ToParsed(b);
    c->components[3] = ToParsed(a);
    return c;
}

uint32_t Combiner(int s1, int op, int s2, int scale)
{
    return (static_cast<uint32_t>(scale) << 24) | (static_cast<uint32_t>(s1) << 16) | (static_cast<uint32_t>(op) << 8) |
           static_cast<uint32_t>(s2);
}

// Value parameters go into the latest constant buffer, if any.
std::vector<ParsedValueParam>& ValueList(ParsedSubProgram& sp)
{
    return sp.constantBuffers.empty() ? sp.valueParams : sp.constantBuffers.back().valueParams;
}
std::vector<ParsedMatrixParam>& MatrixList(ParsedSubProgram& sp)
{
    return sp.constantBuffers.empty() ? sp.matrixParams : sp.constantBuffers.back().matrixParams;
}

bool AddValueParam(ParsedSubProgram* sp, int type, float index, char* name, float count)
{
    int i = 0, n = 0;
    if (!ToCheckedInt(index, 0, kMaxParamIndex, i) || !ToCheckedInt(count, 1, kMaxParamIndex + 1, n))
    {
        CorvexFreeText(name);
        return false;
    }
    if (sp == nullptr)
    {
        CorvexFreeText(name);
        return true;
    }
    ParsedValueParam p;
    p.name = TakeText(name);
    p.type = type;
    p.index = i;
    p.count = n;
    ValueList(*sp).push_back(std::move(p));
    return true;
}

bool AddMatrixParam(ParsedSubProgram* sp, int type, float index, char* name, float rows)
{
    int i = 0, r = 0;
    if (!ToCheckedInt(index, 0, kMaxParamIndex, i) || !ToCheckedInt(rows, 1, 4, r))
    {
        CorvexFreeText(name);
        return false;
    }
    if (sp == nullptr)
    {
        CorvexFreeText(name);
        return true;
    }
    ParsedMatrixParam p;
    p.name = TakeText(name);
    p.type = type;
    p.index = i;
    p.rows = r;
    MatrixList(*sp).push_back(std::move(p));
    return true;
}

bool AddTextureParam(ParsedSubProgram* sp, float index, char* name, int dim, float sampler, bool numbered)
{
    int i = 0, s = 0;
    if (numbered && (!ToCheckedInt(index, 0, kMaxParamIndex, i) || !ToCheckedInt(sampler, 0, kMaxParamIndex, s)))
    {
        CorvexFreeText(name);
        return false;
    }
    if (sp == nullptr)
    {
        CorvexFreeText(name);
        return true;
    }
    if (!numbered)
        i = s = static_cast<int>(sp->textureParams.size());
    ParsedTextureParam p;
    p.name = TakeText(name);
    p.index = i;
    p.samplerIndex = s;
    p.dimension = dim;
    sp->textureParams.push_back(std::move(p));
    return true;
}

void FileProgram(char* stage, ParsedProgram* program)
{
    static const char* const kStages[] = {"vp", "fp", "gp", "hp", "dp"};
    int slot = 0;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(stage, kStages[i]) == 0)
            slot = i + 1;
    if (slot == 0)
    {
        Error("Shader program had errors");
        delete program;
    }
    else
    {
        if (gCorvexParse.pendingPrograms[slot])
        {
            char buf[128];
            std::snprintf(buf, sizeof(buf), "Shader program of type '%s' already exists", stage);
            Error(buf);
            delete gCorvexParse.pendingPrograms[slot];
        }
        gCorvexParse.pendingPrograms[slot] = program;
    }
    CorvexFreeText(stage);
}

const char* const kPropertyFlagNames[] = {"HideInInspector", "PerRendererData", "NoScaleOffset", "Normal", "HDR", "Gamma"};

void AddProperty(std::vector<ParsedProperty>* list, std::vector<VelkaStr>* attributes, char* name, char* description,
                 ParsedProperty& p)
{
    p.name = TakeText(name);
    p.description = TakeText(description);
    for (VelkaStr& a : *attributes)
    {
        int bit = -1;
        for (int i = 0; i < 6; ++i)
            if (strcasecmp(a.c_str(), kPropertyFlagNames[i]) == 0)
                bit = i;
        if (bit == -1 && strcasecmp(a.c_str(), "sRGB") == 0)
            bit = 5;
        if (bit >= 0)
            p.flags |= 1 << bit;
        else
            p.attributes.push_back(std::move(a));
    }
    delete attributes;
    list->push_back(std::move(p));
}
} // namespace
}

%define api.prefix {corvex_yy}
%define api.token.prefix {TOK_}
%define parse.error simple
%token-table

%union {
    int i;
    float f;
    char* s;
    CorvexValue value;
    ParsedColor* color;
    CorvexVector* vector;
    ShaderTagMap* tags;
    ParsedChannelBindings* binds;
    ParsedTextureStage* stage;
    std::vector<ParsedTextureStage>* stages;
    std::vector<ParsedPassBase*>* passes;
    ParsedPassBase* pass;
    ParsedGrabPass* grab;
    ParsedSubShader* subShader;
    ParsedProgram* program;
    ParsedSubProgram* subProgram;
    std::vector<ParsedProperty>* properties;
    std::vector<VelkaStr>* attributes;
    uint32_t combiner;
}

%token PROPERTIES RANGE BIND BINDCHANNELS TAGS LOD SHADER SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR
%token ON OFF SEPARATESPECULAR OFFSET NAME ZWRITE ZTEST ALPHATEST FOG STENCIL COLORMASK ALPHATOMASK CULL
%token MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS LIGHTING BLEND BLENDOP COLORMATERIAL COLOR
%token PASS GRABPASS USEPASS SETTEXTURE PROGRAM SUBPROGRAM GPUPROGRAMID FLOAT VECTOR MATRIX MATRIXHALF KEYWORDS
%token CONSTBUFFER BINDCB SETBUFFER VECTORINT SCALARINT VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT
%token SCALARSHORT MODE DENSITY REF READMASK WRITEMASK COMP COMPFRONT COMPBACK STENCILPASS FAIL ZFAIL PASSFRONT
%token FAILFRONT ZFAILFRONT PASSBACK FAILBACK ZFAILBACK STAGECONSTANTCOLOR COMBINE QUAD DOUBLE LERP DOT3 DOT3RGBA
%token LIGHTMAPMODE STAGEONE TEXGEN
%token <i> CULLMODE BLENDFACTOR BLENDOPERATION COMPAREFUNC STENCILOP COLORMASKBITS CHANNEL FOGMODE COMBINESOURCE
%token <i> TEXDIM TEXGENMODE COLORMATERIALMODE
%token <s> IDENTIFIER STRING BRACKETNAME
%token <f> NUMBER

%type <value> Value SwitchValue CompareValue CullValue ColorMaskSetting BlendFactorValue BlendOperationValue
%type <value> StencilOpValue
%type <i> Flag CombineSource CombineScale CombineOperator
%type <color> ColorValue
%type <vector> DefaultVector
%type <tags> TagList
%type <binds> BindList
%type <stage> StageCommands TextureStage
%type <stages> TextureStages
%type <passes> PassSequence
%type <pass> PassBlock
%type <grab> GrabPassBody
%type <subShader> SubShaderBlock
%type <program> SubProgramList
%type <subProgram> SubProgramBody
%type <properties> PropertiesOpt PropertyList
%type <attributes> PropertyAttributes
%type <combiner> Combiner

%destructor { CorvexFreeText($$); } <s>
%destructor { delete $$; } <color> <vector> <tags> <binds> <stage> <stages> <pass> <grab> <subShader> <program> <subProgram> <properties> <attributes>
%destructor { if ($$) { for (ParsedPassBase* p : *$$) delete p; delete $$; } } <passes>

%%

ShaderFile
    : SHADER STRING
        {
            gCorvexParse.shader->name = $2;
            gCurrentShaderName = $2;
            CorvexFreeText($2);
            $2 = nullptr; // the unwinding of a later error must not free it again
        }
      '{' PropertiesOpt
        {
            if ($5)
            {
                gCorvexParse.shader->properties = std::move(*$5);
                delete $5;
                $5 = nullptr;
            }
        }
      ShaderBody '}'
    ;

PropertiesOpt
    : %empty { $$ = nullptr; }
    | PROPERTIES '{' PropertyList '}' { $$ = $3; }
    ;

ShaderBody
    : %empty
    | ShaderBody CategoryBlock
    | ShaderBody SubShaderBlock { gCorvexParse.shader->subShaders.push_back($2); }
    | ShaderBody FallbackCommand
    | ShaderBody CUSTOMEDITOR STRING { gCorvexParse.shader->customEditor = TakeText($3); }
    ;

FallbackCommand
    : FALLBACK STRING { gCorvexParse.shader->fallbackName = TakeText($2); }
    | FALLBACK STRING ',' NUMBER { gCorvexParse.shader->fallbackName = TakeText($2); }
    | FALLBACK OFF { gCorvexParse.shader->fallbackOff = 1; }
    | DEPENDENCY STRING '=' STRING
        {
            gCorvexParse.shader->dependencies.emplace_back(TakeText($2), TakeText($4));
        }
    ;

CategoryBlock
    : CATEGORY '{' { PushState(); } StateCommands ShaderBody '}' { delete PopState(); }
    ;

SubShaderBlock
    : SUBSHADER '{' { PushState(); } PassSequence '}'
        {
            ParsedState* s = PopState();
            $$ = new ParsedSubShader;
            $$->tags = s->tags;
            $$->lod = s->lod;
            $$->passes = std::move(*$4);
            delete $4;
            delete s;
        }
    ;

PassSequence
    : StateCommands PassBlock
        {
            $$ = new std::vector<ParsedPassBase*>;
            $$->push_back($2);
        }
    | PassSequence StateCommands PassBlock { $$ = $1; $$->push_back($3); }
    ;

PassBlock
    : PASS '{'
        {
            PushState();
            CorvexClearPendingPrograms();
        }
      StateCommands TextureStages '}'
        {
            ParsedState* s = PopState();
            auto* pass = new ParsedPass(std::move(*s));
            delete s;
            for (int i = 0; i < kParsedProgramSlotCount; ++i)
            {
                pass->programs[i] = gCorvexParse.pendingPrograms[i];
                gCorvexParse.pendingPrograms[i] = nullptr;
            }
            pass->textureStages = std::move(*$5);
            delete $5;
            $$ = pass;
        }
    | GRABPASS '{' GrabPassBody '}' { $$ = $3; }
    | USEPASS STRING
        {
            auto* use = new ParsedUsePass;
            use->passPath = TakeText($2);
            $$ = use;
        }
    ;

GrabPassBody
    : %empty { $$ = new ParsedGrabPass; }
    | GrabPassBody TAGS '{' TagList '}' { $$ = $1; MergeTags($$->tags, $4); }
    | GrabPassBody NAME STRING
        {
            $$ = $1;
            $$->name = TakeText($3);
            for (char& c : $$->name)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
        }
    | GrabPassBody STRING { $$ = $1; $$->textureName = TakeText($2); }
    ;

StateCommands
    : %empty
    | StateCommands StateCommand
    ;

StateCommand
    : LOD NUMBER
        {
            int v = 0;
            if (!ToCheckedInt($2, INT_MIN, INT_MAX, v))
                YYABORT;
            Cur().lod = v;
        }
    | NAME STRING
        {
            Cur().name = TakeText($2);
            for (char& c : Cur().name)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
        }
    | TAGS '{' TagList '}' { MergeTags(Cur().tags, $3); }
    | BINDCHANNELS '{' BindList '}'
        {
            ParsedChannelBindings& c = Cur().channels;
            for (int t = 0; t < kParsedChannelTargetCount; ++t)
                if ($3->targets[t] != -1)
                {
                    c.targets[t] = $3->targets[t];
                    c.targetMask |= 1u << t;
                }
            c.sourceMask |= $3->sourceMask;
            delete $3;
        }
    | MATERIAL '{' { PushState(); } MaterialCommands '}'
        {
            ParsedState* s = PopState();
            ParsedState& d = Cur();
            d.materialAmbient = s->materialAmbient;
            d.materialDiffuse = s->materialDiffuse;
            d.materialSpecular = s->materialSpecular;
            d.materialEmission = s->materialEmission;
            d.shininess = s->shininess;
            delete s;
        }
    | FOG '{' { PushState(); } FogCommands '}'
        {
            ParsedState* s = PopState();
            ParsedState& d = Cur();
            d.fogColor = s->fogColor;
            d.fogMode = s->fogMode;
            d.fogDensity = s->fogDensity;
            d.fogStart = s->fogStart;
            d.fogEnd = s->fogEnd;
            delete s;
        }
    | STENCIL '{' { PushState(); } StencilCommands '}'
        {
            ParsedState* s = PopState();
            ParsedState& d = Cur();
            d.stencilRef = s->stencilRef;
            d.stencilReadMask = s->stencilReadMask;
            d.stencilWriteMask = s->stencilWriteMask;
            d.stencilComp = s->stencilComp;
            d.stencilPass = s->stencilPass;
            d.stencilFail = s->stencilFail;
            d.stencilZFail = s->stencilZFail;
            d.stencilCompFront = s->stencilCompFront;
            d.stencilPassFront = s->stencilPassFront;
            d.stencilFailFront = s->stencilFailFront;
            d.stencilZFailFront = s->stencilZFailFront;
            d.stencilCompBack = s->stencilCompBack;
            d.stencilPassBack = s->stencilPassBack;
            d.stencilFailBack = s->stencilFailBack;
            d.stencilZFailBack = s->stencilZFailBack;
            delete s;
        }
    | COLOR ColorValue { Cur().color = *$2; delete $2; }
    | LIGHTING Flag { Cur().lighting = static_cast<uint8_t>($2); }
    | SEPARATESPECULAR Flag { Cur().separateSpecular = static_cast<uint8_t>($2); }
    | ALPHATOMASK SwitchValue { Cur().alphaToMask = ToParsed($2); }
    | ZWRITE SwitchValue { Cur().zWrite = ToParsed($2); }
    | ZTEST CompareValue { Cur().zTest = ToParsed($2); }
    | ZTEST ON { Cur().zTest = ToParsed(Constant(4)); }
    | ZTEST OFF { Cur().zTest = ToParsed(Constant(0)); }
    | CULL CullValue { Cur().cull = ToParsed($2); }
    | CULL OFF { Cur().cull = ToParsed(Constant(0)); }
    | COLORMASK ColorMaskSetting { Cur().colorMask = ToParsed($2); }
    | COLORMATERIAL COLORMATERIALMODE { Cur().colorMaterial = $2; }
    | ALPHATEST CompareValue Value
        {
            Cur().alphaTestFunction = $2.property == -1 ? static_cast<int>($2.value) : 0;
            Cur().alphaTestReference = ToParsed($3);
        }
    | ALPHATEST ON Value
        {
            Cur().alphaTestFunction = 4;
            Cur().alphaTestReference = ToParsed($3);
        }
    | ALPHATEST OFF { Cur().alphaTestFunction = 0; }
    | BLEND BlendFactorValue BlendFactorValue ',' BlendFactorValue BlendFactorValue
        {
            Cur().blendSource = ToParsed($2);
            Cur().blendDestination = ToParsed($3);
            Cur().blendSourceAlpha = ToParsed($5);
            Cur().blendDestinationAlpha = ToParsed($6);
        }
    | BLEND BlendFactorValue BlendFactorValue
        {
            Cur().blendSource = Cur().blendSourceAlpha = ToParsed($2);
            Cur().blendDestination = Cur().blendDestinationAlpha = ToParsed($3);
        }
    | BLEND OFF
        {
            Cur().blendSource = Cur().blendSourceAlpha = ToParsed(Constant(1));
            Cur().blendDestination = Cur().blendDestinationAlpha = ToParsed(Constant(0));
        }
    | BLENDOP BlendOperationValue ',' BlendOperationValue
        {
            Cur().blendOperation = ToParsed($2);
            Cur().blendOperationAlpha = ToParsed($4);
        }
    | BLENDOP BlendOperationValue { Cur().blendOperation = Cur().blendOperationAlpha = ToParsed($2); }
    | OFFSET Value ',' Value
        {
            Cur().offsetFactor = ToParsed($2);
            Cur().offsetUnits = ToParsed($4);
        }
    | GPUPROGRAMID NUMBER
        {
            int v = 0;
            if (!ToCheckedInt($2, INT_MIN, INT_MAX, v))
                YYABORT;
            Cur().gpuProgramID = v;
        }
    | PROGRAM STRING '{' SubProgramList '}' { FileProgram($2, $4); }
    ;

Value
    : NUMBER { $$ = Constant($1); }
    | BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    ;

Flag
    : ON { $$ = 1; }
    | OFF { $$ = 0; }
    ;

SwitchValue
    : BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    | ON { $$ = Constant(1); }
    | OFF { $$ = Constant(0); }
    ;

CompareValue
    : BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    | COMPAREFUNC { $$ = Constant(static_cast<float>($1)); }
    ;

CullValue
    : BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    | CULLMODE { $$ = Constant(static_cast<float>($1)); }
    ;

ColorMaskSetting
    : BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    | COLORMASKBITS { $$ = Constant(static_cast<float>($1)); }
    | OFF { $$ = Constant(0); }
    ;

BlendFactorValue
    : BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    | BLENDFACTOR { $$ = Constant(static_cast<float>($1)); }
    ;

BlendOperationValue
    : BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    | BLENDOPERATION { $$ = Constant(static_cast<float>($1)); }
    ;

StencilOpValue
    : BRACKETNAME { $$ = CorvexValue{0, PropertyOf($1)}; }
    | STENCILOP { $$ = Constant(static_cast<float>($1)); }
    ;

ColorValue
    : '(' Value ',' Value ',' Value ',' Value ')' { $$ = Color4($2, $4, $6, $8); }
    | '(' Value ',' Value ',' Value ')' { $$ = Color4($2, $4, $6, Constant(1)); }
    | BRACKETNAME
        {
            $$ = new ParsedColor;
            $$->property = PropertyOf($1);
        }
    ;

DefaultVector
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = new CorvexVector{{$2, $4, $6, $8}}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = new CorvexVector{{$2, $4, $6, 1.0f}}; }
    ;

MaterialCommands
    : %empty
    | MaterialCommands AMBIENT ColorValue { Cur().materialAmbient = *$3; delete $3; }
    | MaterialCommands DIFFUSE ColorValue { Cur().materialDiffuse = *$3; delete $3; }
    | MaterialCommands SPECULAR ColorValue { Cur().materialSpecular = *$3; delete $3; }
    | MaterialCommands EMISSION ColorValue { Cur().materialEmission = *$3; delete $3; }
    | MaterialCommands SHININESS Value { Cur().shininess = ToParsed($3); }
    ;

FogCommands
    : %empty
    | FogCommands COLOR ColorValue { Cur().fogColor = *$3; delete $3; }
    | FogCommands MODE FOGMODE { Cur().fogMode = $3; }
    | FogCommands DENSITY Value { Cur().fogDensity = ToParsed($3); }
    | FogCommands RANGE Value ',' Value
        {
            Cur().fogStart = ToParsed($3);
            Cur().fogEnd = ToParsed($5);
        }
    ;

StencilCommands
    : %empty
    | StencilCommands REF Value { Cur().stencilRef = ToParsed($3); }
    | StencilCommands READMASK Value { Cur().stencilReadMask = ToParsed($3); }
    | StencilCommands WRITEMASK Value { Cur().stencilWriteMask = ToParsed($3); }
    | StencilCommands COMP CompareValue { Cur().stencilComp = ToParsed($3); }
    | StencilCommands STENCILPASS StencilOpValue { Cur().stencilPass = ToParsed($3); }
    | StencilCommands FAIL StencilOpValue { Cur().stencilFail = ToParsed($3); }
    | StencilCommands ZFAIL StencilOpValue { Cur().stencilZFail = ToParsed($3); }
    | StencilCommands COMPFRONT CompareValue { Cur().stencilCompFront = ToParsed($3); }
    | StencilCommands PASSFRONT StencilOpValue { Cur().stencilPassFront = ToParsed($3); }
    | StencilCommands FAILFRONT StencilOpValue { Cur().stencilFailFront = ToParsed($3); }
    | StencilCommands ZFAILFRONT StencilOpValue { Cur().stencilZFailFront = ToParsed($3); }
    | StencilCommands COMPBACK CompareValue { Cur().stencilCompBack = ToParsed($3); }
    | StencilCommands PASSBACK StencilOpValue { Cur().stencilPassBack = ToParsed($3); }
    | StencilCommands FAILBACK StencilOpValue { Cur().stencilFailBack = ToParsed($3); }
    | StencilCommands ZFAILBACK StencilOpValue { Cur().stencilZFailBack = ToParsed($3); }
    ;

TagList
    : %empty { $$ = new ShaderTagMap; }
    | TagList IDENTIFIER '=' IDENTIFIER
        {
            $$ = $1;
            (*$$)[Corvex::ShaderTagToID($2)] = Corvex::ShaderTagToID($4);
            CorvexFreeText($2);
            CorvexFreeText($4);
        }
    | TagList STRING '=' STRING
        {
            $$ = $1;
            (*$$)[Corvex::ShaderTagToID($2)] = Corvex::ShaderTagToID($4);
            CorvexFreeText($2);
            CorvexFreeText($4);
        }
    ;

BindList
    : BIND STRING ',' CHANNEL
        {
            $$ = new ParsedChannelBindings;
            AddBinding(*$$, $2, $4, true);
        }
    | BindList BIND STRING ',' CHANNEL { $$ = $1; AddBinding(*$$, $3, $5, true); }
    ;

TextureStages
    : %empty { $$ = new std::vector<ParsedTextureStage>; }
    | TextureStages TextureStage { $$ = $1; $$->push_back(*$2); delete $2; }
    ;

TextureStage
    : SETTEXTURE BRACKETNAME
        {
            $$ = new ParsedTextureStage;
            $$->texture = PropertyOf($2);
        }
    | SETTEXTURE BRACKETNAME '{' StageCommands '}'
        {
            $$ = $4;
            $$->texture = PropertyOf($2);
        }
    ;

StageCommands
    : %empty { $$ = new ParsedTextureStage; }
    | StageCommands STAGECONSTANTCOLOR ColorValue
        {
            $$ = $1;
            $$->constantColor = *$3;
            $$->hasConstantColor = 1;
            delete $3;
        }
    | StageCommands COMBINE Combiner { $$ = $1; $$->colorCombiner = $$->alphaCombiner = $3; }
    | StageCommands COMBINE Combiner ',' Combiner
        {
            $$ = $1;
            $$->colorCombiner = $3;
            $$->alphaCombiner = $5 | 0x40004u;
        }
    | StageCommands MATRIX BRACKETNAME
        {
            $$ = $1;
            if (std::strcmp($3, "velka_LightmapMatrix") == 0)
                $$->usesLightmapMatrix = 1;
            else
            {
                char buf[320];
                std::snprintf(buf, sizeof(buf), "Fixed function texture matrix '%s' used; they don't do anything now", $3);
                Warn(buf);
            }
            CorvexFreeText($3);
        }
    ;

Combiner
    : CombineSource CombineScale { $$ = Combiner($1, 0, 0, $2); }
    | CombineSource '*' CombineSource CombineScale { $$ = Combiner($1, 1, $3, $4); }
    | CombineSource CombineOperator CombineSource CombineScale { $$ = Combiner($1, $2, $3, $4); }
    | CombineSource '*' CombineSource '+' CombineSource CombineScale { $$ = Combiner($1, 0xA0 + $3, $5, $6); }
    | CombineSource '*' CombineSource '+' '-' CombineSource CombineScale
        {
            Warn("Support for SetTexture combiner *+- has been removed");
            $$ = Combiner($1, 0xA0 + $3, $6, $7);
        }
    | CombineSource '*' CombineSource '-' CombineSource CombineScale
        {
            Warn("Support for SetTexture combiner *- has been removed");
            $$ = Combiner($1, 0xA0 + $3, $5, $6);
        }
    ;

CombineSource
    : COMBINESOURCE { $$ = $1; }
    | STAGEONE '-' COMBINESOURCE { $$ = $3 | 8; }
    ;

CombineScale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

CombineOperator
    : '+' { $$ = 2; }
    | '+' '-'
        {
            Warn("Support for SetTexture combiner +- has been removed");
            $$ = 2;
        }
    | '-' { $$ = 4; }
    | DOT3
        {
            Warn("Support for SetTexture combiner dot3 has been removed");
            $$ = 2;
        }
    | DOT3RGBA
        {
            Warn("Support for SetTexture combiner dot3rgba has been removed");
            $$ = 2;
        }
    | LERP '(' COMBINESOURCE ')' { $$ = 0x80 + $3; }
    ;

SubProgramList
    : %empty { $$ = new ParsedProgram; }
    | SubProgramList SUBPROGRAM STRING '{'
        {
            gCorvexParse.skipSubProgram = IsSubProgramForOtherPlatform(gCorvexParse.renderer, $3);
            CorvexFreeText($3);
            $3 = nullptr;
        }
      SubProgramBody '}'
        {
            $$ = $1;
            if ($6)
                $$->subPrograms.push_back($6);
            gCorvexParse.skipSubProgram = false;
        }
    | SubProgramList SUBPROGRAM '{' SubProgramBody '}'
        {
            $$ = $1;
            if ($4)
                $$->subPrograms.push_back($4);
            gCorvexParse.skipSubProgram = false;
        }
    ;

SubProgramBody
    : %empty { $$ = gCorvexParse.skipSubProgram ? nullptr : new ParsedSubProgram; }
    | SubProgramBody STRING
        {
            $$ = $1;
            if ($$)
                $$->source = $2;
            CorvexFreeText($2);
        }
    | SubProgramBody BIND STRING CHANNEL
        {
            $$ = $1;
            if ($$)
                AddBinding($$->channels, $3, $4, false);
            else
                CorvexFreeText($3);
        }
    | SubProgramBody FLOAT NUMBER BRACKETNAME { $$ = $1; if (!AddValueParam($$, 0, $3, $4, 1)) { delete $$; YYABORT; } }
    | SubProgramBody VECTOR NUMBER BRACKETNAME { $$ = $1; if (!AddValueParam($$, 0, $3, $4, 4)) { delete $$; YYABORT; } }
    | SubProgramBody VECTOR NUMBER BRACKETNAME NUMBER { $$ = $1; if (!AddValueParam($$, 0, $3, $4, $5)) { delete $$; YYABORT; } }
    | SubProgramBody SCALARINT NUMBER BRACKETNAME { $$ = $1; if (!AddValueParam($$, 1, $3, $4, 1)) { delete $$; YYABORT; } }
    | SubProgramBody VECTORINT NUMBER BRACKETNAME NUMBER { $$ = $1; if (!AddValueParam($$, 1, $3, $4, $5)) { delete $$; YYABORT; } }
    | SubProgramBody SCALARBOOL NUMBER BRACKETNAME { $$ = $1; if (!AddValueParam($$, 2, $3, $4, 1)) { delete $$; YYABORT; } }
    | SubProgramBody VECTORBOOL NUMBER BRACKETNAME NUMBER { $$ = $1; if (!AddValueParam($$, 2, $3, $4, $5)) { delete $$; YYABORT; } }
    | SubProgramBody SCALARHALF NUMBER BRACKETNAME { $$ = $1; if (!AddValueParam($$, 3, $3, $4, 1)) { delete $$; YYABORT; } }
    | SubProgramBody VECTORHALF NUMBER BRACKETNAME NUMBER { $$ = $1; if (!AddValueParam($$, 3, $3, $4, $5)) { delete $$; YYABORT; } }
    | SubProgramBody SCALARSHORT NUMBER BRACKETNAME { $$ = $1; if (!AddValueParam($$, 4, $3, $4, 1)) { delete $$; YYABORT; } }
    | SubProgramBody VECTORSHORT NUMBER BRACKETNAME NUMBER { $$ = $1; if (!AddValueParam($$, 4, $3, $4, $5)) { delete $$; YYABORT; } }
    | SubProgramBody MATRIX NUMBER BRACKETNAME { $$ = $1; if (!AddMatrixParam($$, 0, $3, $4, 4)) { delete $$; YYABORT; } }
    | SubProgramBody MATRIX NUMBER BRACKETNAME NUMBER { $$ = $1; if (!AddMatrixParam($$, 0, $3, $4, $5)) { delete $$; YYABORT; } }
    | SubProgramBody MATRIXHALF NUMBER BRACKETNAME { $$ = $1; if (!AddMatrixParam($$, 3, $3, $4, 4)) { delete $$; YYABORT; } }
    | SubProgramBody MATRIXHALF NUMBER BRACKETNAME NUMBER { $$ = $1; if (!AddMatrixParam($$, 3, $3, $4, $5)) { delete $$; YYABORT; } }
    | SubProgramBody SETTEXTURE NUMBER BRACKETNAME TEXDIM NUMBER
        {
            $$ = $1;
            if (!AddTextureParam($$, $3, $4, $5, $6, true))
            {
                delete $$;
                YYABORT;
            }
        }
    | SubProgramBody SETTEXTURE NUMBER BRACKETNAME TEXDIM
        {
            $$ = $1;
            if (!AddTextureParam($$, $3, $4, $5, $3, true))
            {
                delete $$;
                YYABORT;
            }
        }
    | SubProgramBody SETTEXTURE BRACKETNAME TEXDIM
        {
            $$ = $1;
            if (!AddTextureParam($$, 0, $3, $4, 0, false))
            {
                delete $$;
                YYABORT;
            }
        }
    | SubProgramBody KEYWORDS '{' { if ($1) $1->keywords.Reset(); } KeywordList '}' { $$ = $1; }
    | SubProgramBody CONSTBUFFER STRING NUMBER
        {
            $$ = $1;
            int size = 0;
            if (!ToCheckedInt($4, 0, kMaxConstantBufferSize, size))
            {
                CorvexFreeText($3);
                delete $$;
                YYABORT;
            }
            if ($$)
            {
                ParsedConstantBuffer cb;
                cb.name = $3;
                cb.size = size;
                $$->constantBuffers.push_back(std::move(cb));
            }
            CorvexFreeText($3);
        }
    | SubProgramBody BINDCB STRING NUMBER
        {
            $$ = $1;
            int index = 0;
            if (!ToCheckedInt($4, 0, kMaxParamIndex, index))
            {
                CorvexFreeText($3);
                delete $$;
                YYABORT;
            }
            if ($$)
            {
                ParsedConstantBufferBinding b;
                b.name = $3;
                b.index = index;
                $$->constantBufferBindings.push_back(std::move(b));
            }
            CorvexFreeText($3);
        }
    | SubProgramBody SETBUFFER NUMBER BRACKETNAME
        {
            $$ = $1;
            int index = 0;
            if (!ToCheckedInt($3, 0, kMaxParamIndex, index))
            {
                CorvexFreeText($4);
                delete $$;
                YYABORT;
            }
            if ($$)
            {
                ParsedBufferParam b;
                b.name = $4;
                b.index = index;
                $$->bufferParams.push_back(std::move(b));
            }
            CorvexFreeText($4);
        }
    ;

KeywordList
    : %empty
    | KeywordList STRING
        {
            // The body being filled is the one below the mid-rule action.
            ParsedSubProgram* sp = $<subProgram>-3;
            if (sp)
            {
                int index = ShaderKeywordMap::GetOrCreateIndex($2);
                if (index >= 0 && index < kMaxShaderKeywords)
                    sp->keywords.Enable(index);
            }
            CorvexFreeText($2);
        }
    ;


PropertyList
    : %empty { $$ = new std::vector<ParsedProperty>; }
    | PropertyList PropertyAttributes IDENTIFIER '(' STRING ',' COLOR ')' '=' DefaultVector
        {
            ParsedProperty p;
            p.type = kParsedPropColor;
            std::memcpy(p.defaultValue, $10->v, sizeof(p.defaultValue));
            delete $10;
            $$ = $1;
            AddProperty($$, $2, $3, $5, p);
        }
    | PropertyList PropertyAttributes IDENTIFIER '(' STRING ',' FLOAT ')' '=' DefaultVector
        {
            ParsedProperty p;
            p.type = kParsedPropVector;
            std::memcpy(p.defaultValue, $10->v, sizeof(p.defaultValue));
            delete $10;
            $$ = $1;
            AddProperty($$, $2, $3, $5, p);
        }
    | PropertyList PropertyAttributes IDENTIFIER '(' STRING ',' VECTOR ')' '=' DefaultVector
        {
            ParsedProperty p;
            p.type = kParsedPropVector;
            std::memcpy(p.defaultValue, $10->v, sizeof(p.defaultValue));
            delete $10;
            $$ = $1;
            AddProperty($$, $2, $3, $5, p);
        }
    | PropertyList PropertyAttributes IDENTIFIER '(' STRING ',' FLOAT ')' '=' NUMBER
        {
            ParsedProperty p;
            p.type = kParsedPropFloat;
            p.defaultValue[0] = $10;
            $$ = $1;
            AddProperty($$, $2, $3, $5, p);
        }
    | PropertyList PropertyAttributes IDENTIFIER '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            ParsedProperty p;
            p.type = kParsedPropRange;
            p.defaultValue[0] = $15;
            p.defaultValue[1] = $9;
            p.defaultValue[2] = $11;
            $$ = $1;
            AddProperty($$, $2, $3, $5, p);
        }
    | PropertyList PropertyAttributes IDENTIFIER '(' STRING ',' TEXDIM ')' '=' STRING
        {
            ParsedProperty p;
            p.type = kParsedPropTexture;
            p.textureDimension = $7;
            p.defaultTexture = TakeText($10);
            $$ = $1;
            AddProperty($$, $2, $3, $5, p);
        }
    | PropertyList PropertyAttributes IDENTIFIER '(' STRING ',' TEXDIM ')' '=' STRING '{' TextureOptions '}'
        {
            ParsedProperty p;
            p.type = kParsedPropTexture;
            p.textureDimension = $7;
            p.defaultTexture = TakeText($10);
            $$ = $1;
            AddProperty($$, $2, $3, $5, p);
        }
    ;

PropertyAttributes
    : %empty { $$ = new std::vector<VelkaStr>; }
    | PropertyAttributes BRACKETNAME { $$ = $1; $$->push_back(TakeText($2)); }
    ;

TextureOptions
    : %empty
    | TextureOptions TEXDIM
    | TextureOptions TEXGEN TEXGENMODE { Warn("Fixed function TexGen used; it doesn't do anything now"); }
    | TextureOptions MATRIX BRACKETNAME
        {
            char buf[320];
            std::snprintf(buf, sizeof(buf), "Fixed function texture matrix '%s' used; they don't do anything now", $3);
            Warn(buf);
            CorvexFreeText($3);
        }
    | TextureOptions LIGHTMAPMODE
    ;

%%

std::vector<VelkaStr> CorvexDescribeTokens(const char* text, size_t length, Corvex::ShaderErrors& errors, int& endLine)
{
    std::vector<VelkaStr> out;
    gCorvexParse = CorvexParseContext();
    gCorvexParse.errors = &errors;
    if (CorvexScannerStart(text, length))
    {
        // A bound keeps a scanner fault from looping for ever.
        for (int n = 0; n < 100000; ++n)
        {
            int token = corvex_yylex();
            if (token == 0)
                break;
            char buf[64];
            VelkaStr line;
            if (token < 256)
            {
                std::snprintf(buf, sizeof(buf), "'%c'", static_cast<char>(token));
                line = buf;
            }
            else
                line = yytname[YYTRANSLATE(token)];
            switch (token)
            {
                case TOK_IDENTIFIER:
                case TOK_STRING:
                case TOK_BRACKETNAME:
                    line += ' ';
                    line += corvex_yylval.s;
                    CorvexFreeText(corvex_yylval.s);
                    break;
                case TOK_NUMBER:
                    std::snprintf(buf, sizeof(buf), " %.9g", static_cast<double>(corvex_yylval.f));
                    line += buf;
                    break;
                case TOK_CULLMODE:
                case TOK_BLENDFACTOR:
                case TOK_BLENDOPERATION:
                case TOK_COMPAREFUNC:
                case TOK_STENCILOP:
                case TOK_COLORMASKBITS:
                case TOK_CHANNEL:
                case TOK_FOGMODE:
                case TOK_COMBINESOURCE:
                case TOK_TEXDIM:
                case TOK_TEXGENMODE:
                case TOK_COLORMATERIALMODE:
                    std::snprintf(buf, sizeof(buf), " %d", corvex_yylval.i);
                    line += buf;
                    break;
                default:
                    break;
            }
            out.push_back(std::move(line));
        }
    }
    endLine = gCorvexLine;
    CorvexScannerFinish();
    gCorvexParse = CorvexParseContext();
    return out;
}
