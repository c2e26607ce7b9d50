/*
 * Writes the text of the built-in shader programs in two forms, shader-model 4 assembly and
 * shader-model 3 assembly, together with the parameter lists from which their binding strings are
 * made. A program function first fills its parameters, because resource declarations, buffer size
 * and bindings are all derived from them, then writes the model 4 text and, where there is one,
 * the model 3 text. Vertex and pixel programs meet through the order of their varyings, so a
 * change to one side's list must be made on the other too. Constants live in one buffer in model
 * 4, with matrices as columns, and in plain registers in model 3, with matrices as rows.
 */
#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"

#include <algorithm>
#include <cstring>

namespace
{
std::string Num(int n) { return std::to_string(n); }

// The operand comes without a swizzle, which the caller appends: Cb(5) + ".xyzw" reads
// "cb0[5].xyzw".
std::string Cb(int reg) { return "cb0[" + Num(reg) + "]"; }

// Source text being written: the profile, signature lines, then code.
struct Writer
{
    std::string text;
    void operator()(const std::string& line)
    {
        text += line;
        text += '\n';
    }
};

// dst = M * src, M's columns in cb0[base..base+3].
void Transform(Writer& w, const std::string& dst, const std::string& src, int base, const std::string& temp)
{
    // The columns are scaled by y, x, z and w in turn and summed in `temp`, so `temp` must not be
    // the register `src` names: it is overwritten before the other lanes of `src` are read. `dst`
    // brings its own write mask, while `src` and `temp` are bare names. With base 4 the matrix is
    // cb0[4] to cb0[7].
    w("mul " + temp + ".xyzw, " + src + ".yyyy, " + Cb(base + 1) + ".xyzw");
    w("mad " + temp + ".xyzw, " + Cb(base) + ".xyzw, " + src + ".xxxx, " + temp + ".xyzw");
    w("mad " + temp + ".xyzw, " + Cb(base + 2) + ".xyzw, " + src + ".zzzz, " + temp + ".xyzw");
    w("mad " + dst + ", " + Cb(base + 3) + ".xyzw, " + src + ".wwww, " + temp + ".xyzw");
}

const char* Mask(int components)
{
    // The count is clamped, so 0 gives "x" and 7 gives "xyzw"; the empty entry merely makes the
    // index equal the count.
    static const char* const masks[] = {"", "x", "xy", "xyz", "xyzw"};
    return masks[std::clamp(components, 1, 4)];
}

// One varying (TEXCOORD n in register n + 1, after the position).
struct Varying
{
    // How many lanes the varying carries, 1 to 4, turned into a write mask by Mask.
    int components;
    const char* interpolation = "linear";
};

// Signature lines for the vertex outputs. Position holds o0, so varying i sits in o(i + 1): for
// sizes {2, 4} this gives TEXCOORD 0 in o1.xy and TEXCOORD 1 in o2.xyzw. DeclareVertexOutputs must
// be given the same list, or signature and declarations disagree.
void VertexOutputs(Writer& w, const std::vector<Varying>& varyings)
{
    w("output SV_Position 0 POSITION float o0 xyzw");
    for (size_t i = 0; i < varyings.size(); ++i)
        w("output TEXCOORD " + Num(int(i)) + " NONE float o" + Num(int(i) + 1) + " " + Mask(varyings[i].components));
}

void DeclareVertexOutputs(Writer& w, const std::vector<Varying>& varyings)
{
    w("dcl_output_siv o0.xyzw, position");
    for (size_t i = 0; i < varyings.size(); ++i)
        w("dcl_output o" + Num(int(i) + 1) + "." + Mask(varyings[i].components));
}

// The signature lists the position in v0 even for programs that do not read it, which keeps the
// varyings in the same registers as on the vertex side. Whether v0 is also declared is decided in
// DeclarePixelInputs.
void PixelInputs(Writer& w, const std::vector<Varying>& varyings, int targets = 1)
{
    w("input SV_Position 0 POSITION float v0 xyzw");
    for (size_t i = 0; i < varyings.size(); ++i)
        w("input TEXCOORD " + Num(int(i)) + " NONE float v" + Num(int(i) + 1) + " " + Mask(varyings[i].components));
    for (int t = 0; t < targets; ++t)
        w("output SV_Target " + Num(t) + " TARGET float o" + Num(t) + " xyzw");
}

// Declares the varyings (and the pixel position when it is read).
void DeclarePixelInputs(Writer& w, const std::vector<Varying>& varyings, bool position, int targets = 1)
{
    // Only xy is declared, because the programs use the position just to find their place on the
    // screen. `noperspective` keeps it in pixel units.
    if (position)
        w("dcl_input_ps_siv linear noperspective v0.xy, position");
    // Here the interpolation mode takes effect; the vertex side has no trace of it.
    for (size_t i = 0; i < varyings.size(); ++i)
        w(std::string("dcl_input_ps ") + varyings[i].interpolation + " v" + Num(int(i) + 1) + "." + Mask(varyings[i].components));
    for (int t = 0; t < targets; ++t)
        w("dcl_output o" + Num(t) + ".xyzw");
}

// One past the highest constant register in use, where a matrix takes four: a matrix at 4 and a
// vector at 8 give max(8, 9) = 9. Textures are numbered separately and do not count; with no
// constants the result is 0.
int GlobalsRegisters(const std::vector<D3DProgramParam>& params)
{
    int end = 0;
    for (const D3DProgramParam& p : params)
        if (p.kind == D3DProgramParam::kFloat || p.kind == D3DProgramParam::kVector)
            end = std::max(end, p.index + 1);
        else if (p.kind == D3DProgramParam::kMatrix)
            end = std::max(end, p.index + 4);
    return end;
}

// The declarations every program opens with: its buffer, samplers and textures.
void DeclareResources(Writer& w, const std::vector<D3DProgramParam>& params, const char* sampler0Mode = "mode_default")
{
    // A program without constants declares no buffer at all, in step with Bindings, which then
    // binds none.
    const int registers = GlobalsRegisters(params);
    if (registers > 0)
        w("dcl_constantbuffer cb0[" + Num(registers) + "], immediateIndexed");
    // A texture is paired with the sampler of the same number. The mode argument reaches sampler 0
    // alone; a program needing another mode elsewhere has to write its declarations itself.
    for (const D3DProgramParam& p : params)
        if (p.kind == D3DProgramParam::kTexture2D || p.kind == D3DProgramParam::kTextureCube)
            w("dcl_sampler s" + Num(p.index) + ", " + (p.index == 0 ? sampler0Mode : "mode_default"));
    for (const D3DProgramParam& p : params)
        if (p.kind == D3DProgramParam::kTexture2D)
            w("dcl_resource_texture2d (float,float,float,float) t" + Num(p.index));
        else if (p.kind == D3DProgramParam::kTextureCube)
            w("dcl_resource_texturecube (float,float,float,float) t" + Num(p.index));
}

// Constants and textures have separate number spaces, so a Vector at 0 and a Texture at 0 can
// stand in one list.
D3DProgramParam Matrix(int reg, const char* name) { return {D3DProgramParam::kMatrix, reg, name}; }
D3DProgramParam Vector(int reg, const char* name) { return {D3DProgramParam::kVector, reg, name}; }
D3DProgramParam Float(int reg, const char* name) { return {D3DProgramParam::kFloat, reg, name}; }
D3DProgramParam Texture(int slot, const std::string& name) { return {D3DProgramParam::kTexture2D, slot, name}; }

// Varyings with the given component counts and the default perspective-correct interpolation.
std::vector<Varying> Linear(std::initializer_list<int> components)
{
    std::vector<Varying> out;
    for (int c : components)
        out.push_back({c});
    return out;
}

// Shader-model 3 forms. Constants the programs define sit above the
// registers any parameter uses.
constexpr int kVertexDef = 250, kPixelDef = 220;
// Indexed by lane number to make write masks and selectors: lane 2 is "z".
const char* const kLanes = "xyzw";

// Gives "def c250, 0, 1, 2, -1" for vertex and "def c220, ..." for pixel programs. Some programs
// spell c220 out in their text, so moving the register means changing those lines as well.
std::string Sm3Def(bool pixel) { return "def c" + Num(pixel ? kPixelDef : kVertexDef) + ", 0, 1, 2, -1"; }
// The defined constant's lanes: .x 0, .y 1, .z 2, .w -1.
std::string Sm3K(bool pixel, char lane) { return "c" + Num(pixel ? kPixelDef : kVertexDef) + "." + std::string(4, lane); }

// dst.<lanes> = M * src, M's rows in c[base..].
void Sm3Transform(Writer& w, const std::string& dst, const std::string& src, int base, int lanes = 4)
{
    // One dot product per row, and `lanes` below 4 leaves the later lanes of `dst` unwritten.
    // `dst` and `src` must be different registers, since lane x is written before the later rows
    // read `src`.
    for (int i = 0; i < lanes; ++i)
        w("dp4 " + dst + "." + kLanes[i] + ", " + src + ", c" + Num(base + i));
}

// The position (v0 unless given) through glstate_matrix_mvp (registers 0-3), moved by the
// half pixel Direct3D 9's pixel centres lie off, so that edges fall on the
// pixels the other devices cover; _ScreenParams joins the bindings.
constexpr int kVertexScreenParams = 240;
void Sm3Position(Writer& w, D3DProgramText& p, const std::string& position = "v0")
{
    // The model 3 list starts as a copy of the shared one, so `params` must be complete before
    // this call; anything added to it later would be missing from the Direct3D 9 bindings. A list
    // that was already filled is kept and extended.
    if (p.sm3Params.empty())
        p.sm3Params = p.params;
    p.sm3Params.push_back({D3DProgramParam::kVector, kVertexScreenParams, "_ScreenParams"});
    Sm3Transform(w, "r10", position, 0);
    // _ScreenParams.zw holds 1 + 1 / size, so subtracting 1 leaves 1 / size. Clip space spans 2
    // units across the screen, which makes 1 / size exactly half a pixel: 0.0015625 for a width of
    // 640.
    w("add r11.xy, c" + Num(kVertexScreenParams) + ".zwzw, -" + Sm3K(false, 'y'));
    // Before any camera has set _ScreenParams there is no pixel size to
    // move by: no offset then, rather than a whole unit of clip space.
    w("slt r12.xy, " + Sm3K(false, 'x') + ", r11");
    // The factor is 1 where the offset is positive and 0 otherwise. Unset parameters give 0 - 1 =
    // -1, which the comparison turns into no shift.
    w("mul r11.xy, r11, r12");
    // The lanes w and y are -1 and 1: the shift goes left and up.
    w("mul r11.xy, r11, c" + Num(kVertexDef) + ".wyyy");
    // The shift is multiplied by w because the perspective division follows; without that it would
    // shrink with distance. r10, r11 and r12 are overwritten here, so callers must keep nothing in
    // them.
    w("mad o0.xy, r11, r10.w, r10");
    w("mov o0.zw, r10");
}

// The vertex header: inputs by usage, the position output and `varyings`
// TEXCOORD outputs in o1...
void Sm3VertexHead(Writer& w, const std::vector<std::string>& inputs, int varyings)
{
    // The version has to be the first instruction, followed by the constant and the declarations,
    // before any arithmetic the caller adds.
    w("vs_3_0");
    w(Sm3Def(false));
    // Inputs take v registers in list order with no gaps, so an input may have another number here
    // than in the model 4 text of the same program.
    for (size_t i = 0; i < inputs.size(); ++i)
        w("dcl_" + inputs[i] + " v" + Num(int(i)));
    w("dcl_position o0");
    for (int i = 0; i < varyings; ++i)
        w("dcl_texcoord" + Num(i) + " o" + Num(i + 1));
}

// The pixel header: `varyings` TEXCOORD inputs in v0..., the 2D samplers.
void Sm3PixelHead(Writer& w, int varyings, const std::vector<D3DProgramParam>& params)
{
    w("ps_3_0");
    w(Sm3Def(true));
    // Varyings begin at v0, as the position takes no input register in this model. What the model
    // 4 text reads as v1 is therefore v0 here.
    for (int i = 0; i < varyings; ++i)
        w("dcl_texcoord" + Num(i) + " v" + Num(i));
    // The sampler declaration states the texture's dimension; there is no separate texture
    // register to declare.
    for (const D3DProgramParam& p : params)
        if (p.kind == D3DProgramParam::kTexture2D)
            w("dcl_2d s" + Num(p.index));
        else if (p.kind == D3DProgramParam::kTextureCube)
            w("dcl_cube s" + Num(p.index));
}

// r0.xy = the pixel's centre over _ScreenParams.xy (register `screen`), as
// the other devices' pixel positions read; the pixel head must declare vPos.
void Sm3ScreenUV(Writer& w, int screen)
{
    // A declaration, so callers place this directly after the header and their own constants. The
    // sequence overwrites r7 and r0.xy.
    w("dcl vPos.xy");
    // The reciprocal of 2 supplies the half that turns the whole-numbered vPos into a pixel
    // centre: pixel 10 of 640 gives 10.5 / 640 = 0.01640625.
    w("rcp r7.x, " + Sm3K(true, 'z'));
    w("add r7.zw, vPos.xyxy, r7.x");
    w("rcp r7.x, c" + Num(screen) + ".x");
    w("rcp r7.y, c" + Num(screen) + ".y");
    // The centre waits in r7.zw while the reciprocals fill r7.xy, so one multiply handles both
    // axes.
    w("mul r0.xy, r7.zwzw, r7");
}

// dst.xyz = exp2(-src.xyz), one lane at a time as the model's exp is.
void Sm3Exp2Negated(Writer& w, const std::string& dst, const std::string& src)
{
    // `exp` works on a single scalar, hence three instructions. The source needs plain xyz lanes,
    // as its name is joined with a lane letter.
    for (int i = 0; i < 3; ++i)
        w("exp " + dst + "." + kLanes[i] + ", -" + src + "." + kLanes[i]);
}

// dst.<mask> = c<reg>.x == 1 ? a : b.
void Sm3IfOne(Writer& w, const std::string& dst, int reg, const std::string& a, const std::string& b)
{
    // cmp picks its first choice when the tested value is at least 0. The negated square of (c -
    // 1) reaches 0 only at c = 1: for 1 it is 0 and gives `a`, for 0 or 2 it is -1 and gives `b`.
    // r7.w is overwritten, and `dst` may be the same register as `b`.
    w("add r7.w, c" + Num(reg) + ".x, -" + Sm3K(true, 'y'));
    w("mul r7.w, r7.w, r7.w");
    w("cmp " + dst + ", -r7.w, " + a + ", " + b);
}
} // namespace

// A register is 16 bytes, and a trailing float still occupies a whole one: a matrix at 0 and a
// float at 4 need 80 bytes.
int D3DProgramText::GlobalsSize() const { return GlobalsRegisters(params) * 16; }

int D3DProgramText::TextureCount() const
{
    return int(std::count_if(params.begin(), params.end(), [](const D3DProgramParam& p) {
        return p.kind == D3DProgramParam::kTexture2D || p.kind == D3DProgramParam::kTextureCube;
    }));
}

std::string D3DProgramText::Bindings() const
{
    // The text form of the bindings for the model 4 program. Constants are placed by byte offset,
    // so a vector in register 4 appears as "Vector 64 [name]".
    std::string out;
    const int size = GlobalsSize();
    if (size > 0)
    {
        out += "ConstBuffer \"$Globals\" " + Num(size) + " ";
        for (const D3DProgramParam& p : params)
        {
            const std::string at = Num(p.index * 16) + " [" + p.name + "] ";
            if (p.kind == D3DProgramParam::kFloat)
                out += "Float " + at;
            else if (p.kind == D3DProgramParam::kVector)
                out += "Vector " + at;
            else if (p.kind == D3DProgramParam::kMatrix)
                out += "Matrix " + at;
        }
        // The buffer is bound to slot 0, the cb0 the assembly reads.
        out += "BindCB \"$Globals\" 0 ";
    }
    // Textures follow the buffer's entries. The last number is the sampler, equal to the texture
    // slot as DeclareResources pairs them.
    for (const D3DProgramParam& p : params)
        if (p.kind == D3DProgramParam::kTexture2D)
            out += "SetTexture " + Num(p.index) + " [" + p.name + "] 2D " + Num(p.index) + " ";
        else if (p.kind == D3DProgramParam::kTextureCube)
            out += "SetTexture " + Num(p.index) + " [" + p.name + "] CUBE " + Num(p.index) + " ";
    return out;
}

std::string D3DProgramText::D3D9Bindings() const
{
    std::string out;
    // Falls back to the shared list when the program has no model 3 list of its own. Positions are
    // register numbers here, not bytes: the vector in register 4 is "Vector 4 [name]".
    for (const D3DProgramParam& p : sm3Params.empty() ? params : sm3Params)
    {
        const std::string at = Num(p.index) + " [" + p.name + "] ";
        switch (p.kind)
        {
        case D3DProgramParam::kFloat: out += "Float " + at; break;
        case D3DProgramParam::kVector: out += "Vector " + at; break;
        case D3DProgramParam::kMatrix: out += "Matrix " + at; break;
        case D3DProgramParam::kTexture2D: out += "SetTexture " + at + "2D " + Num(p.index) + " "; break;
        case D3DProgramParam::kTextureCube: out += "SetTexture " + at + "CUBE " + Num(p.index) + " "; break;
        }
    }
    return out;
}

D3DProgramText D3DPositionVertexProgram()
{
    // The position alone, transformed by glstate_matrix_mvp, for pixel programs that take no
    // varyings.
    D3DProgramText p;
    p.params = {Matrix(0, "glstate_matrix_mvp")};
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    VertexOutputs(w, {});
    DeclareResources(w, p.params);
    w("dcl_input v0.xyzw");
    DeclareVertexOutputs(w, {});
    w("dcl_temps 1");
    Transform(w, "o0.xyzw", "v0", 0, "r0");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position"}, 0);
    // Runs after the parameters are set, since it copies them and adds _ScreenParams.
    Sm3Position(m, p);
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DFullScreenVertexProgram()
{
    // The model 4 text is shared with the position program. The model 3 text is written again
    // without the half-pixel shift, and its parameter list is cleared so that the bindings fall
    // back to the matrix alone and no longer ask for _ScreenParams.
    D3DProgramText p = D3DPositionVertexProgram();
    p.sm3Params.clear();
    Writer m;
    Sm3VertexHead(m, {"position"}, 0);
    Sm3Transform(m, "o0", "v0", 0);
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DColorPixelProgram()
{
    D3DProgramText p;
    p.params = {Vector(0, "_Color")};
    Writer w;
    w("ps_4_0");
    PixelInputs(w, {});
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, {}, false);
    // _Color is at register 0 in both models: cb0[0] here and c0 below.
    w("mov o0.xyzw, cb0[0].xyzw");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 0, p.params);
    m("mov oC0, c0");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DZeroPixelProgram()
{
    // With no parameters there is nothing to declare and both binding strings come out empty.
    D3DProgramText p;
    Writer w;
    w("ps_4_0");
    PixelInputs(w, {});
    DeclarePixelInputs(w, {}, false);
    w("mov o0.xyzw, l(0.0, 0.0, 0.0, 0.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 0, p.params);
    // The x lane of the defined constant is 0, so alpha is written as 0 too.
    m("mov oC0, " + Sm3K(true, 'x'));
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DTexturedVertexProgram(const D3DTexturedVertexForm& form)
{
    D3DProgramText p;
    p.params = {Matrix(0, "glstate_matrix_mvp")};
    // A scale without a texture coordinate has nothing to act on and is ignored.
    if (form.uv && form.scaledUV)
        p.params.push_back(Vector(4, "_MainTex_ST"));
    // The varyings are packed in the fixed order uv, tint, place: with uv off, the tint moves up
    // to TEXCOORD 0. The pixel program used with a form has to expect the same packing.
    std::vector<Varying> varyings;
    if (form.uv)
        varyings.push_back({2});
    if (form.tint)
        varyings.push_back({4});
    if (form.place)
        varyings.push_back({2});
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    // The model 4 inputs keep their registers, v1 for the coordinate and v2 for the colour,
    // whether or not the other one is present.
    if (form.uv)
        w("input TEXCOORD 0 NONE float v1 xyzw");
    if (form.tint)
        w("input COLOR 0 NONE float v2 xyzw");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xyzw");
    if (form.uv)
        w("dcl_input v1.xy");
    if (form.tint)
        w("dcl_input v2.xyzw");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 1");
    Transform(w, "o0.xyzw", "v0", 0, "r0");
    // Steps through the output registers in the order the varyings were pushed; the blocks below
    // must keep that order.
    int out = 1;
    if (form.uv)
    {
        // uv * _MainTex_ST.xy + _MainTex_ST.zw: a scale of 2 and an offset of 0.5 take 0.25 to
        // 1.0.
        if (form.scaledUV)
            w("mad o" + Num(out++) + ".xy, v1.xyxx, cb0[4].xyxx, cb0[4].zwzz");
        else
            w("mov o" + Num(out++) + ".xy, v1.xyxx");
    }
    if (form.tint)
        w("mov o" + Num(out++) + ".xyzw, v2.xyzw");
    // Hands on the untransformed vertex position.
    if (form.place)
        w("mov o" + Num(out++) + ".xy, v0.xyxx");
    w("ret");
    p.assembly = w.text;
    Writer m;
    std::vector<std::string> inputs = {"position"};
    // The register name is formed before the input is added, when the list's size is the number
    // the input will get. The tint thus becomes v2 after a coordinate and v1 without one.
    const std::string uvIn = "v" + Num(int(inputs.size()));
    if (form.uv)
        inputs.push_back("texcoord0");
    const std::string tintIn = "v" + Num(int(inputs.size()));
    if (form.tint)
        inputs.push_back("color0");
    Sm3VertexHead(m, inputs, int(varyings.size()));
    // Full-screen forms skip the half-pixel shift; their model 3 list then stays empty and the
    // bindings come from `params`.
    if (form.fullScreen)
        Sm3Transform(m, "o0", "v0", 0);
    else
        Sm3Position(m, p);
    int next = 1;
    // Only the chosen branch is evaluated, so the register counter advances once either way.
    if (form.uv)
        m(form.scaledUV ? "mad o" + Num(next++) + ".xy, " + uvIn + ", c4, c4.zwzw" : "mov o" + Num(next++) + ".xy, " + uvIn);
    if (form.tint)
        m("mov o" + Num(next++) + ", " + tintIn);
    if (form.place)
        m("mov o" + Num(next++) + ".xy, v0");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DQuadVertexProgram(int components)
{
    // Draws a quad given in 0..1 directly over the viewport, with no matrix and no model 4
    // parameters. `components` is the width of the texture coordinate: 2 for flat textures, 3 for
    // cube directions.
    D3DProgramText p;
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input TEXCOORD 0 NONE float v1 xyzw");
    VertexOutputs(w, Linear({components}));
    w(std::string("dcl_input v0.xy"));
    w(std::string("dcl_input v1.") + Mask(components));
    DeclareVertexOutputs(w, Linear({components}));
    // Doubling and subtracting 1 maps 0..1 to clip space: 0.25 becomes -0.5.
    w("mad o0.xy, v0.xyxx, l(2.0, 2.0, 0.0, 0.0), l(-1.0, -1.0, 0.0, 0.0)");
    w("mov o0.zw, l(0.0, 0.0, 0.0, 1.0)");
    w(std::string("mov o1.") + Mask(components) + ", v1.xyzw");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position", "texcoord0"}, 1);
    // xy from 0..1 to -1..1, z 0 and w 1: a w that followed x would bend
    // the quad into a trapezoid.
    m("mad r10.xy, v0, " + Sm3K(false, 'z') + ", " + Sm3K(false, 'w'));
    // The lanes x and y of the constant fill z with 0 and w with 1.
    m("mov r10.zw, c" + Num(kVertexDef) + ".xxxy");
    // Blits outside a camera may find _ScreenParams unset: no offset then.
    p.sm3Params = {{D3DProgramParam::kVector, kVertexScreenParams, "_ScreenParams"}};
    // The half-pixel shift of Sm3Position, written out because that helper would run the position
    // through a matrix this program does not have.
    m("add r11.xy, c" + Num(kVertexScreenParams) + ".zwzw, -" + Sm3K(false, 'y'));
    m("slt r12.xy, " + Sm3K(false, 'x') + ", r11");
    m("mul r11.xy, r11, r12");
    m("mul r11.xy, r11, c" + Num(kVertexDef) + ".wyyy");
    m("mad o0.xy, r11, r10.w, r10");
    m("mov o0.zw, r10");
    m(std::string("mov o1.") + Mask(components) + ", v1");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DCubeFaceVertexProgram()
{
    // The model 4 text is the three-component quad. The model 3 form is placed by a matrix
    // instead, so its parameter list is replaced, which also drops the quad's _ScreenParams.
    D3DProgramText p = D3DQuadVertexProgram(3);
    p.sm3Params = {Matrix(0, "glstate_matrix_mvp")};
    Writer m;
    Sm3VertexHead(m, {"position", "texcoord0"}, 1);
    Sm3Transform(m, "o0", "v0", 0);
    m("mov o1.xyz, v1");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DTerrainSplatVertexProgram()
{
    D3DProgramText p;
    // Splat i has its scale and offset in register 4 + i, right after the matrix; the loops in
    // both texts count on these being consecutive.
    p.params = {Matrix(0, "glstate_matrix_mvp"), Vector(4, "_Splat0_ST"), Vector(5, "_Splat1_ST"), Vector(6, "_Splat2_ST"),
                Vector(7, "_Splat3_ST")};
    const std::vector<Varying> varyings = Linear({2, 2, 2, 2, 2});
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input TEXCOORD 0 NONE float v1 xyzw");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xyzw");
    w("dcl_input v1.xy");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 1");
    Transform(w, "o0.xyzw", "v0", 0, "r0");
    // o1 carries the unscaled coordinate for the control texture, and o2 to o5 the same coordinate
    // scaled for each splat.
    w("mov o1.xy, v1.xyxx");
    for (int i = 0; i < 4; ++i)
        w("mad o" + Num(2 + i) + ".xy, v1.xyxx, cb0[" + Num(4 + i) + "].xyxx, cb0[" + Num(4 + i) + "].zwzz");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position", "texcoord0"}, 5);
    Sm3Position(m, p);
    m("mov o1.xy, v1");
    for (int i = 0; i < 4; ++i)
        m("mad o" + Num(2 + i) + ".xy, v1, c" + Num(4 + i) + ", c" + Num(4 + i) + ".zwzw");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DTerrainSplatPixelProgram()
{
    D3DProgramText p;
    // Slot 0 holds the blend weights, and the splat textures follow in slots 1 to 4, matching the
    // order of the varyings.
    p.params = {Texture(0, "_Control"), Texture(1, "_Splat0"), Texture(2, "_Splat1"), Texture(3, "_Splat2"), Texture(4, "_Splat3")};
    const std::vector<Varying> varyings = Linear({2, 2, 2, 2, 2});
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, varyings, false);
    w("dcl_temps 3");
    w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
    w("sample r1.xyzw, v2.xyxx, t1.xyzw, s1");
    // The colour is the sum of each splat times one lane of the control texel. Weights (0.5, 0.5,
    // 0, 0) give the average of the first two splats. r1 is reused for each sample, so each
    // product must be taken before the next read.
    w("mul r2.xyzw, r0.xxxx, r1.xyzw");
    w("sample r1.xyzw, v3.xyxx, t2.xyzw, s2");
    w("mad r2.xyzw, r0.yyyy, r1.xyzw, r2.xyzw");
    w("sample r1.xyzw, v4.xyxx, t3.xyzw, s3");
    w("mad r2.xyzw, r0.zzzz, r1.xyzw, r2.xyzw");
    w("sample r1.xyzw, v5.xyxx, t4.xyzw, s4");
    // The last product goes straight to the output and skips alpha, which is set to 1.
    w("mad o0.xyz, r0.wwww, r1.xyzx, r2.xyzx");
    w("mov o0.w, l(1.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 5, p.params);
    m("texld r0, v0, s0");
    m("texld r1, v1, s1");
    m("mul r2, r0.x, r1");
    // The first splat was handled above; pass i adds the splat from sampler 1 + i with weight lane
    // i. The last pass writes xyz only, and alpha is filled in afterwards.
    for (int i = 1; i < 4; ++i)
    {
        m("texld r1, v" + Num(1 + i) + ", s" + Num(1 + i));
        m(std::string(i == 3 ? "mad r2.xyz, r0." : "mad r2, r0.") + kLanes[i] + ", r1, r2");
    }
    m("mov r2.w, " + Sm3K(true, 'y'));
    m("mov oC0, r2");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DTexturePixelProgram(const char* texture, D3DTextureBlend blend, bool tint)
{
    D3DProgramText p;
    p.params = {Texture(0, texture)};
    // The tint is the second varying, v2 in model 4 and v1 in model 3; the textured vertex program
    // with uv and tint packs its outputs the same way.
    const std::vector<Varying> varyings = tint ? Linear({2, 4}) : Linear({2});
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, varyings, false);
    switch (blend)
    {
    case D3DTextureBlend::kSample: w("sample o0.xyzw, v1.xyxx, t0.xyzw, s0"); break;
    // Each blend declares its own temporaries, because plain sampling writes the output directly
    // and needs none.
    case D3DTextureBlend::kTimesTint:
        w("dcl_temps 1");
        w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
        w("mul o0.xyzw, r0.xyzw, v2.xyzw");
        break;
    case D3DTextureBlend::kTimesTint2x:
        w("dcl_temps 1");
        w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
        w("mul r0.xyzw, r0.xyzw, v2.xyzw");
        // Adding the product to itself doubles it, so a tint of 0.5 leaves the texture colour
        // unchanged.
        w("add o0.xyzw, r0.xyzw, r0.xyzw");
        break;
    case D3DTextureBlend::kTintTimesAlpha:
        w("dcl_temps 1");
        w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
        // All four tint lanes, alpha included, are scaled by the texture's alpha.
        w("mul o0.xyzw, r0.wwww, v2.xyzw");
        break;
    case D3DTextureBlend::kTextAlpha:
        w("dcl_temps 1");
        w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
        // The texture acts purely as coverage: colour comes from the tint, alpha from the product
        // of both alphas.
        w("mov o0.xyz, v2.xyzx");
        w("mul o0.w, r0.w, v2.w");
        break;
    }
    w("ret");
    p.assembly = w.text;
    // Without a tint varying the blends that read it have no form.
    if (tint || blend == D3DTextureBlend::kSample)
    {
        // For a tint-reading blend without a tint varying this block is skipped and `sm3` stays
        // empty, which tells such a program from one with a model 3 form.
        Writer m;
        Sm3PixelHead(m, int(varyings.size()), p.params);
        m("texld r0, v0, s0");
        switch (blend)
        {
        case D3DTextureBlend::kSample: m("mov oC0, r0"); break;
        case D3DTextureBlend::kTimesTint: m("mul oC0, r0, v1"); break;
        case D3DTextureBlend::kTimesTint2x:
            m("mul r0, r0, v1");
            m("add oC0, r0, r0");
            break;
        case D3DTextureBlend::kTintTimesAlpha: m("mul oC0, r0.w, v1"); break;
        case D3DTextureBlend::kTextAlpha:
            // The result is put together in r1 because r0 still holds the texel whose alpha the
            // next line needs.
            m("mov r1.xyz, v1");
            m("mul r1.w, r0.w, v1.w");
            m("mov oC0, r1");
            break;
        }
        p.sm3 = m.text;
    }
    return p;
}

D3DProgramText D3DTintPixelProgram()
{
    D3DProgramText p;
    Writer w;
    w("ps_4_0");
    // The tint is the sole varying and sits in v1, which is where the textured vertex program puts
    // it when it has a tint but no texture coordinate.
    PixelInputs(w, Linear({4}));
    DeclarePixelInputs(w, Linear({4}), false);
    w("mov o0.xyzw, v1.xyzw");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 1, p.params);
    m("mov oC0, v0");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DGUIVertexProgram()
{
    D3DProgramText p;
    // Three matrices in a row: registers 0 to 3 place the vertex, while 4 to 7 and then 8 to 11
    // produce the clip texture coordinate.
    p.params = {Matrix(0, "glstate_matrix_mvp"), Matrix(4, "glstate_matrix_modelview0"), Matrix(8, "_GUIClipTextureMatrix")};
    const std::vector<Varying> varyings = Linear({2, 4, 2});
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input TEXCOORD 0 NONE float v1 xyzw");
    w("input COLOR 0 NONE float v2 xyzw");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xyzw");
    w("dcl_input v1.xy");
    w("dcl_input v2.xyzw");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 2");
    Transform(w, "o0.xyzw", "v0", 0, "r0");
    w("mov o1.xy, v1.xyxx");
    w("mov o2.xyzw, v2.xyzw");
    // The eye-space position needs a register of its own, as r0 is the scratch of both transforms.
    // The second one then reads r1 and keeps only xy, the coordinate in the clip texture.
    Transform(w, "r1.xyzw", "v0", 4, "r0");
    Transform(w, "o3.xy", "r1", 8, "r0");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position", "texcoord0", "color0"}, 3);
    // The GUI's projection carries the half-texel offset already.
    Sm3Transform(m, "o0", "v0", 0);
    m("mov o1.xy, v1");
    m("mov o2, v2");
    Sm3Transform(m, "r1", "v0", 4);
    // Two rows suffice, since the clip coordinate has just x and y.
    Sm3Transform(m, "o3", "r1", 8, 2);
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DGUIPixelProgram(D3DGUIForm form)
{
    D3DProgramText p;
    p.params = {Vector(0, "_Color"), Texture(0, "_MainTex")};
    // The blit form applies no clipping and so lists no second texture.
    if (form != D3DGUIForm::kBlit)
        p.params.push_back(Texture(1, "_GUIClipTexture"));
    const std::vector<Varying> varyings = Linear({2, 4, 2});
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, varyings, false);
    w("dcl_temps 2");
    w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
    switch (form)
    {
    case D3DGUIForm::kClip:
        // The clip texture's alpha scales the alpha of the tinted texel and leaves its colour
        // alone.
        w("mul r0.xyzw, r0.xyzw, v2.xyzw");
        w("sample r1.xyzw, v3.xyxx, t1.xyzw, s1");
        w("mul r0.w, r0.w, r1.w");
        w("mov o0.xyzw, r0.xyzw");
        break;
    case D3DGUIForm::kClipText:
        w("sample r1.xyzw, v3.xyxx, t1.xyzw, s1");
        // The coverage, glyph alpha times clip alpha, has to be saved before the next line
        // replaces r0. With 0.5 for each it is 0.25, which then scales the alpha of vertex colour
        // times _Color.
        w("mul r1.x, r0.w, r1.w");
        w("mul r0.xyzw, v2.xyzw, cb0[0].xyzw");
        w("mul r0.w, r0.w, r1.x");
        w("mov o0.xyzw, r0.xyzw");
        break;
    case D3DGUIForm::kBlit: w("mul o0.xyzw, r0.xyzw, v2.xyzw"); break;
    }
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 3, p.params);
    m("texld r0, v0, s0");
    // The same three forms with the varyings one register lower: v0 the coordinate, v1 the colour,
    // v2 the clip coordinate.
    switch (form)
    {
    case D3DGUIForm::kClip:
        m("mul r0, r0, v1");
        m("texld r1, v2, s1");
        m("mul r0.w, r0.w, r1.w");
        m("mov oC0, r0");
        break;
    case D3DGUIForm::kClipText:
        m("texld r1, v2, s1");
        m("mul r1.x, r0.w, r1.w");
        m("mul r0, v1, c0");
        m("mul r0.w, r0.w, r1.x");
        m("mov oC0, r0");
        break;
    case D3DGUIForm::kBlit: m("mul oC0, r0, v1"); break;
    }
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DUIPixelProgram(bool text)
{
    D3DProgramText p;
    // The text form has no _TextureSampleAdd, so its other constants move down one register. The
    // instructions take their register numbers from these two values.
    const int useClip = text ? 0 : 1, clipRect = text ? 1 : 2;
    if (!text)
        p.params.push_back(Vector(0, "_TextureSampleAdd"));
    p.params.push_back(Float(useClip, "_UseClipRect"));
    p.params.push_back(Vector(clipRect, "_ClipRect"));
    p.params.push_back(Texture(0, "_MainTex"));
    const std::vector<Varying> varyings = Linear({2, 4, 2});
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, varyings, false);
    w("dcl_temps 2");
    // Outside the rectangle: x < left, y < bottom, x >= right, y >= top.
    w("lt r0.xy, v3.xyxx, " + Cb(clipRect) + ".xyxx");
    // The swizzles line up the upper edges: z tests x against the right edge, w tests y against
    // the top.
    w("ge r0.zw, v3.xxxy, " + Cb(clipRect) + ".xxzw");
    // Comparisons give bit masks, so they are joined by bitwise operations: first lower with upper
    // edge for each axis, then x with y.
    w("or r0.xy, r0.xyxx, r0.zwzz");
    w("or r0.x, r0.x, r0.y");
    w("lt r0.y, l(0.5), " + Cb(useClip) + ".x");
    // The outside mask counts only when _UseClipRect is above 0.5; otherwise it becomes 0 and
    // nothing is discarded.
    w("and r0.x, r0.x, r0.y");
    // Comes before the sample, whose result replaces r0 and with it the mask.
    w("discard_nz r0.x");
    w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
    if (text)
    {
        w("mov o0.xyz, v2.xyzx");
        // The font texture gives coverage only, so text takes its colour from the vertex.
        w("mul o0.w, r0.w, v2.w");
    }
    else
    {
        // The added vector lets a material correct the texel before it is tinted, for example
        // lifting the colour lanes of an alpha-only texture to white.
        w("add r0.xyzw, r0.xyzw, cb0[0].xyzw");
        w("mul o0.xyzw, r0.xyzw, v2.xyzw");
    }
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 3, p.params);
    // Killed outside the rectangle (x < left, y < bottom, x >= right,
    // y >= top) while _UseClipRect is above 0.5.
    m("add r0.xy, v2, -c" + Num(clipRect));
    // Distance to the right and top edges. Unlike the left and bottom ones, these edges lie
    // outside, so a distance of exactly 0 has to kill the pixel.
    m("add r1.xy, c" + Num(clipRect) + ".zwzw, -v2");
    // texkill reacts to values below 0 and would let a 0 pass, so the distance is turned into -1
    // for 0 or less and +1 above.
    m("cmp r1.xy, -r1, " + Sm3K(true, 'w') + ", " + Sm3K(true, 'y'));
    m("mov r0.zw, r1.xyxy");
    m("mad r2.x, c" + Num(useClip) + ".x, " + Sm3K(true, 'z') + ", " + Sm3K(true, 'w')); // 2 u - 1: above 0 past 0.5
    // With the switch off, all lanes become 1 and neither kill fires.
    m("cmp r0, -r2.x, " + Sm3K(true, 'y') + ", r0");
    m("texkill r0");
    // The top edge's result is in w; spreading it over a register and killing a second time makes
    // it count whether or not texkill looks at the fourth lane.
    m("mov r1, r0.w");
    m("texkill r1");
    m("texld r0, v0, s0");
    if (text)
    {
        m("mov r1.xyz, v1");
        m("mul r1.w, r0.w, v1.w");
        m("mov oC0, r1");
    }
    else
    {
        m("add r0, r0, c0");
        m("mul oC0, r0, v1");
    }
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DLitVertexProgram()
{
    D3DProgramText p;
    // Registers 0 to 3 place the vertex, 4 to 7 take its normal to the world.
    p.params = {Matrix(0, "glstate_matrix_mvp"), Matrix(4, "_Object2World")};
    const std::vector<Varying> varyings = Linear({3, 2});
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input NORMAL 0 NONE float v1 xyz");
    w("input TEXCOORD 0 NONE float v2 xyzw");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xyzw");
    w("dcl_input v1.xyz");
    w("dcl_input v2.xy");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 1");
    Transform(w, "o0.xyzw", "v0", 0, "r0");
    // (_Object2World * vec4(normal, 0)).xyz
    w("mul r0.xyz, v1.yyyy, cb0[5].xyzx");
    w("mad r0.xyz, cb0[4].xyzx, v1.xxxx, r0.xyzx");
    // The translation column cb0[7] is left out, since a direction must not move. Scale in the
    // matrix changes the normal's length, so the pixel programs normalise it.
    w("mad o1.xyz, cb0[6].xyzx, v1.zzzz, r0.xyzx");
    w("mov o2.xy, v2.xyxx");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position", "normal", "texcoord0"}, 2);
    Sm3Position(m, p);
    // The rows hold the translation in w, which dp3 does not read.
    for (int i = 0; i < 3; ++i)
        m(std::string("dp3 o1.") + kLanes[i] + ", v1, c" + Num(4 + i));
    m("mov o2.xy, v2");
    p.sm3 = m.text;
    return p;
}

namespace
{
// r0.xyz = normalize(v1.xyz).
void NormalizeNormal(Writer& w)
{
    // For v1 = (0, 0, 2) the dot product is 4, its reciprocal root 0.5 and the result (0, 0, 1).
    // All of r0 is overwritten, so values needed later must be elsewhere.
    w("dp3 r0.w, v1.xyzx, v1.xyzx");
    w("rsq r0.w, r0.w");
    w("mul r0.xyz, r0.wwww, v1.xyzx");
}
} // namespace

namespace
{
// Declared ahead because the forward program below calls it before its definition.
std::string Sm3LitForwardPixel(bool screenShadows, const std::vector<D3DProgramParam>& params);
} // namespace

D3DProgramText D3DLitForwardPixelProgram(bool screenShadows)
{
    D3DProgramText p;
    p.params = {Vector(0, "_WorldSpaceLightPos0"), Vector(1, "_LightColor0"), Vector(2, "velka_AmbientSky"), Texture(0, "_MainTex")};
    // The shadowed form needs the screen size to turn the pixel position into a coordinate for the
    // shadow texture. Register 3 is fixed in both texts.
    if (screenShadows)
        p.params.insert(p.params.end(), {Vector(3, "_ScreenParams"), Texture(1, "_ShadowMapTexture")});
    const std::vector<Varying> varyings = Linear({3, 2});
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    // The pixel position is declared just for the shadowed form, the one that reads it.
    DeclarePixelInputs(w, varyings, screenShadows);
    w("dcl_temps 3");
    NormalizeNormal(w);
    w("dp3 r0.x, r0.xyzx, cb0[0].xyzx");
    // Surfaces facing away would give a negative cosine and take light off the ambient term.
    w("max r0.x, r0.x, l(0.0)");
    w("sample r1.xyzw, v2.xyxx, t0.xyzw, s0");
    if (screenShadows)
    {
        // The swizzle puts x / width into r0.y and y / height into r0.z, so the cosine in r0.x
        // survives.
        w("div r0.yz, v0.xxyx, cb0[3].xxyx");
        w("sample r2.xyzw, r0.yzyy, t1.xyzw, s1");
        // The shadow scales the direct term before ambient is added: a fully shadowed pixel still
        // shows ambient * texture.
        w("mul r0.x, r0.x, r2.x");
    }
    w("mad r0.xyz, cb0[1].xyzx, r0.xxxx, cb0[2].xyzx");
    w("mul o0.xyz, r0.xyzx, r1.xyzx");
    w("mov o0.w, l(1.0)");
    w("ret");
    p.assembly = w.text;
    p.sm3 = Sm3LitForwardPixel(screenShadows, p.params);
    return p;
}

namespace
{
// The collected mask read at the pixel's centre when screenShadows.
std::string Sm3LitForwardPixel(bool screenShadows, const std::vector<D3DProgramParam>& params)
{
    Writer m;
    Sm3PixelHead(m, 2, params);
    // The position is declared with the other declarations, ahead of the arithmetic.
    if (screenShadows)
        m("dcl vPos.xy");
    m("dp3 r0.w, v0, v0");
    m("rsq r0.w, r0.w");
    m("mul r0.xyz, r0.w, v0");
    // c0 is the direction, c1 the light's colour, c2 the ambient colour, as numbered by the
    // caller.
    m("dp3 r0.x, r0, c0");
    m("max r0.x, r0.x, " + Sm3K(true, 'x'));
    m("texld r1, v1, s0");
    if (screenShadows)
    {
        // The pixel's centre over the screen size.
        m("rcp r2.x, " + Sm3K(true, 'z'));
        // Written out instead of calling Sm3ScreenUV, which would overwrite r0.xy while r0.x holds
        // the cosine. The reciprocal of 2 above is the half pixel added here.
        m("add r2.zw, vPos.xyxy, r2.x");
        m("rcp r3.x, c3.x");
        m("rcp r3.y, c3.y");
        m("mul r2.xy, r2.zwzw, r3");
        m("texld r2, r2, s1");
        m("mul r0.x, r0.x, r2.x");
    }
    m("mad r0.xyz, c1, r0.x, c2");
    m("mul r0.xyz, r0, r1");
    m("mov r0.w, " + Sm3K(true, 'y'));
    m("mov oC0, r0");
    return m.text;
}
} // namespace

D3DProgramText D3DLitDeferredPixelProgram(const char* pass, bool hdr)
{
    // A name that matches neither string is treated as the base pass, which writes encoded
    // normals.
    const bool gbuffer = std::strcmp(pass, "DEFERRED") == 0, final = std::strcmp(pass, "PREPASSFINAL") == 0;
    D3DProgramText p;
    p.params = {Vector(0, "velka_AmbientSky"), Texture(0, "_MainTex")};
    if (final)
        p.params.insert(p.params.end(), {Vector(1, "_ScreenParams"), Texture(1, "_LightBuffer")});
    const std::vector<Varying> varyings = Linear({3, 2});
    // The number of targets goes into both the signature and the declarations, so it is settled
    // once here.
    const int targets = gbuffer ? 4 : 1;
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings, targets);
    DeclareResources(w, p.params);
    // The final pass alone reads the pixel position, to find its place in the light buffer.
    DeclarePixelInputs(w, varyings, final, targets);
    w("dcl_temps 2");
    if (gbuffer)
    {
        // The texel goes to r1 because normalising the normal below overwrites r0.
        w("sample r1.xyzw, v2.xyxx, t0.xyzw, s0");
        w("mov o0.xyz, r1.xyzx");
        w("mov o0.w, l(1.0)");
        w("mov o1.xyzw, l(0.0, 0.0, 0.0, 0.0)");
        NormalizeNormal(w);
        // Moves -1..1 into 0..1 for storage: (0, 0, 1) becomes (0.5, 0.5, 1). The deferred light
        // program reverses it with * 2 - 1.
        w("mad o2.xyz, r0.xyzx, l(0.5, 0.5, 0.5, 0.0), l(0.5, 0.5, 0.5, 0.0)");
        w("mov o2.w, l(1.0)");
        // The fourth target starts with the ambient light reflected by the surface, to which the
        // lights are then blended.
        w("mul r1.xyz, r1.xyzx, cb0[0].xyzx");
        // Without hdr the light is stored as exp2(-x): 0 is 1, 1 is 0.5, 2 is 0.25. Multiplying
        // two stored values thus adds the lights.
        w(hdr ? "mov o3.xyz, r1.xyzx" : "exp o3.xyz, -r1.xyzx");
        w("mov o3.w, l(1.0)");
    }
    else if (!final)
    {
        NormalizeNormal(w);
        w("mad o0.xyz, r0.xyzx, l(0.5, 0.5, 0.5, 0.0), l(0.5, 0.5, 0.5, 0.0)");
        w("mov o0.w, l(0.0)");
    }
    else
    {
        w("sample r1.xyzw, v2.xyxx, t0.xyzw, s0");
        // r1 must hold the surface texel already, since r0 is used first as the coordinate and
        // then for the light.
        w("div r0.xy, v0.xyxx, cb0[1].xyxx");
        w("sample r0.xyzw, r0.xyxx, t1.xyzw, s1");
        if (!hdr)
        {
            // Undoes exp2(-x) with -log2: 0.5 gives 1. The floor of 0.0001 keeps log2(0) away and
            // caps the decoded light at about 13.3.
            w("max r0.xyz, r0.xyzx, l(0.0001, 0.0001, 0.0001, 0.0)");
            w("log r0.xyz, r0.xyzx");
            w("mov r0.xyz, -r0.xyzx");
        }
        w("add r0.xyz, r0.xyzx, cb0[0].xyzx");
        w("mul o0.xyz, r0.xyzx, r1.xyzx");
        w("mov o0.w, l(1.0)");
    }
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 2, p.params);
    // An additional register for the numbers the common constant lacks: the half for encoding
    // normals and the floor before the logarithm.
    m("def c221, 0.5, 0.0001, 0, 0");
    // Leaves the encoded normal in r2.xyz and uses r0 on the way; r1, which holds the texel in the
    // G-buffer branch, is untouched.
    auto normal = [&m] {
        m("dp3 r0.w, v0, v0");
        m("rsq r0.w, r0.w");
        m("mul r0.xyz, r0.w, v0");
        m("mad r2.xyz, r0, c221.x, c221.x");
    };
    if (gbuffer)
    {
        m("texld r1, v1, s0");
        m("mov r2.xyz, r1");
        m("mov r2.w, " + Sm3K(true, 'y'));
        // Each target is put together in r2, xyz and then alpha, and moved out whole before r2 is
        // filled for the next.
        m("mov oC0, r2");
        m("mov oC1, " + Sm3K(true, 'x'));
        normal();
        m("mov r2.w, " + Sm3K(true, 'y'));
        m("mov oC2, r2");
        m("mul r1.xyz, r1, c0");
        if (hdr)
            m("mov r2.xyz, r1");
        else
            Sm3Exp2Negated(m, "r2", "r1");
        m("mov r2.w, " + Sm3K(true, 'y'));
        m("mov oC3, r2");
    }
    else if (!final)
    {
        normal();
        m("mov r2.w, " + Sm3K(true, 'x'));
        m("mov oC0, r2");
    }
    else
    {
        // Has to come first in this branch, as it begins with a declaration; it leaves the
        // coordinate in r0.xy for the light buffer read.
        Sm3ScreenUV(m, 1);
        m("texld r1, v1, s0");
        m("texld r0, r0, s1");
        if (!hdr)
        {
            m("max r0.xyz, r0, c221.y");
            // `log` is scalar like `exp`, so the lanes are taken one by one; the sign is turned
            // afterwards for all three.
            for (int i = 0; i < 3; ++i)
                m(std::string("log r0.") + kLanes[i] + ", r0." + kLanes[i]);
            m("mov r0.xyz, -r0");
        }
        m("add r0.xyz, r0, c0");
        m("mul r0.xyz, r0, r1");
        m("mov r0.w, " + Sm3K(true, 'y'));
        m("mov oC0, r0");
    }
    p.sm3 = m.text;
    return p;
}

namespace
{
// The collection's varyings: screen uv and ray z, world ray, the sphere
// terms (the origin's flat), the four cascades' rays and (flat) origins.
std::vector<Varying> ShadowCollectVaryings()
{
    // This order sets the registers on both sides: o1 to o4 for the four listed here, o5 to o8 for
    // the cascade rays and o9 to o12 for the origins. Values equal at all vertices are marked
    // constant; the rest interpolate without perspective.
    std::vector<Varying> out = {{3, "linear noperspective"}, {3, "linear noperspective"}, {4, "linear noperspective"}, {4, "constant"}};
    for (int i = 0; i < 4; ++i)
        out.push_back({3, "linear noperspective"});
    for (int i = 0; i < 4; ++i)
        out.push_back({3, "constant"});
    return out;
}

// The first register of each cascade's matrix in the vertex program's buffer.
const int kShadowMatrixBase[4] = {4, 8, 12, 16};
} // namespace

D3DProgramText D3DShadowCollectVertexProgram()
{
    D3DProgramText p;
    // The matrices and spheres follow the cascade order without gaps, so loops can address them as
    // 20 + i or through kShadowMatrixBase.
    p.params = {Matrix(0, "_CameraToWorld"),
                Matrix(4, "_World2Shadow"),
                Matrix(8, "velka_World2Shadow1"),
                Matrix(12, "velka_World2Shadow2"),
                Matrix(16, "velka_World2Shadow3"),
                Vector(20, "velka_ShadowSplitSpheres0"),
                Vector(21, "velka_ShadowSplitSpheres1"),
                Vector(22, "velka_ShadowSplitSpheres2"),
                Vector(23, "velka_ShadowSplitSpheres3")};
    const std::vector<Varying> varyings = ShadowCollectVaryings();
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input TEXCOORD 0 NONE float v1 xyzw");
    w("input NORMAL 0 NONE float v2 xyz");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xy");
    w("dcl_input v1.xy");
    w("dcl_input v2.xyz");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 4");
    // The quad arrives in 0..1 and is stretched over clip space, with no matrix involved.
    w("mad o0.xy, v0.xyxx, l(2.0, 2.0, 0.0, 0.0), l(-1.0, -1.0, 0.0, 0.0)");
    w("mov o0.zw, l(0.0, 0.0, 0.0, 1.0)");
    w("mov o1.xy, v1.xyxx");
    // The z of the corner's ray, which the pixel stage multiplies by the linear depth to get the
    // view depth for the split test.
    w("mov o1.z, v2.z");
    // r0 = _CameraToWorld * (normal, 0); the origin is its last column.
    w("mul r0.xyzw, v2.yyyy, cb0[1].xyzw");
    w("mad r0.xyzw, cb0[0].xyzw, v2.xxxx, r0.xyzw");
    w("mad r0.xyzw, cb0[2].xyzw, v2.zzzz, r0.xyzw");
    w("mov o2.xyz, r0.xyzx");
    const char* const lane[4] = {"x", "y", "z", "w"};
    // For a point t * ray + b, with b the camera's offset from a sphere's centre, the squared
    // distance is t * t * |ray|^2 + 2 * t * (ray . b) + |b|^2. The two dot products are computed
    // here, one lane per cascade, and the pixel stage adds the depth t.
    for (int i = 0; i < 4; ++i)
    {
        w("add r1.xyz, cb0[3].xyzx, -" + Cb(20 + i) + ".xyzx");
        w(std::string("dp3 r2.") + lane[i] + ", r0.xyzx, r1.xyzx");
        w(std::string("dp3 r3.") + lane[i] + ", r1.xyzx, r1.xyzx");
    }
    w("mov o3.xyzw, r2.xyzw");
    w("mov o4.xyzw, r3.xyzw");
    // A matrix is linear, so ray and camera position can be transformed separately and joined for
    // each pixel as t * ray + origin, one mad per cascade. The ray's w is 0 under an affine camera
    // matrix, which drops the shadow matrix's translation; the origin's w of 1 brings it in.
    for (int i = 0; i < 4; ++i)
    {
        Transform(w, "o" + Num(5 + i) + ".xyz", "r0", kShadowMatrixBase[i], "r1");
        Transform(w, "o" + Num(9 + i) + ".xyz", "cb0[3]", kShadowMatrixBase[i], "r1");
    }
    w("ret");
    p.assembly = w.text;
    // Direct3D 9 passes the screen uv, the ray's z and the camera-space
    // ray; the pixel stage takes the point to the world and the shadow maps.
    // The quad is placed by hand, shifted by the half pixel Direct3D 9's
    // pixel centres lie off (_ScreenParams.zw is 1 + 1 / size).
    p.sm3Params = {Vector(0, "_ScreenParams")};
    Writer m;
    Sm3VertexHead(m, {"position", "texcoord0", "normal"}, 2);
    // Gives 2 * x - 1 - 1 / width in one instruction. With width 100, _ScreenParams.z is 1.01, so
    // x = 0 lands on -1.01 and x = 1 on 0.99.
    m("mad o0.x, v0.x, " + Sm3K(false, 'z') + ", -c0.z");
    // 1 + 1 / height - 2 is 1 / height - 1, the offset for y, which shifts the other way.
    m("add r0.y, c0.w, -" + Sm3K(false, 'z'));
    m("mad o0.y, v0.y, " + Sm3K(false, 'z') + ", r0.y");
    m("mov o0.zw, c" + Num(kVertexDef) + ".xxxy");
    m("mov o1.xy, v1");
    m("mov o1.z, v2.z");
    m("mov o2.xyz, v2");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DShadowCollectPixelProgram(bool splitSpheres, bool singleCascade)
{
    D3DProgramText p;
    // Five vectors in registers 0 to 4; the matrices are absent here since the vertex stage has
    // already applied them for model 4.
    p.params = {Vector(0, "_ZBufferParams"),    Vector(1, "_LightShadowData"),         Vector(2, "_LightSplitsNear"),
                Vector(3, "_LightSplitsFar"),   Vector(4, "velka_ShadowSplitSqRadii"), Texture(0, "_CameraDepthTexture"),
                Texture(1, "_ShadowMapTexture")};
    const std::vector<Varying> varyings = ShadowCollectVaryings();
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    // The shadow map is read with a comparison sampler.
    w("dcl_constantbuffer cb0[5], immediateIndexed");
    // The declarations are written by hand because DeclareResources can change the mode of sampler
    // 0 alone, and here sampler 1 is the one that compares. The buffer's size of 5 must follow the
    // constants listed above.
    w("dcl_sampler s0, mode_default");
    w("dcl_sampler s1, mode_comparison");
    w("dcl_resource_texture2d (float,float,float,float) t0");
    w("dcl_resource_texture2d (float,float,float,float) t1");
    DeclarePixelInputs(w, varyings, false);
    w("dcl_temps 5");
    w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
    // Linear depth is 1 / (x * depth + y) with the first two lanes of _ZBufferParams; it scales
    // the interpolated rays.
    w("mad r0.x, cb0[0].x, r0.x, cb0[0].y");
    w("div r0.x, l(1.0), r0.x");
    // The cascade weights are one-hot in r3. With a single cascade they are constant and no
    // selection takes place.
    if (singleCascade)
        w("mov r3.xyzw, l(1.0, 0.0, 0.0, 0.0)");
    else if (splitSpheres)
    {
        // |t ray + b|^2 from the interpolated terms, kept from going below 0.
        w("dp3 r2.x, v2.xyzx, v2.xyzx");
        // r2.x becomes t * t * |ray|^2 and r2.y becomes 2 * t; together with the interpolated dot
        // products they give all four squared distances at once.
        w("mul r2.x, r0.x, r2.x");
        w("mul r2.x, r2.x, r0.x");
        w("add r2.y, r0.x, r0.x");
        w("mad r3.xyzw, r2.yyyy, v3.xyzw, v4.xyzw");
        w("add r3.xyzw, r3.xyzw, r2.xxxx");
        w("max r3.xyzw, r3.xyzw, l(0.0, 0.0, 0.0, 0.0)");
        // A lane is set where the point lies inside that cascade's sphere, comparing squares so
        // that no root is needed.
        w("lt r3.xyzw, r3.xyzw, cb0[4].xyzw");
        w("movc r3.xyzw, r3.xyzw, l(1.0, 1.0, 1.0, 1.0), l(0.0, 0.0, 0.0, 0.0)");
        // Subtracts the flag of the cascade before, clamped at 0, so that the first sphere
        // containing the point wins: (0, 1, 1, 1) becomes (0, 1, 0, 0).
        w("add_sat r3.yzw, r3.yyzw, -r3.xxyz");
    }
    else
    {
        // The view depth is tested against near <= depth < far for all splits together. With near
        // (0, 10, 40, 100) and far (10, 40, 100, 200), a depth of 15 selects (0, 1, 0, 0). The
        // half-open ranges keep a boundary from selecting two.
        w("mul r2.x, r0.x, v1.z");
        w("ge r3.xyzw, r2.xxxx, cb0[2].xyzw");
        w("lt r4.xyzw, r2.xxxx, cb0[3].xyzw");
        w("and r3.xyzw, r3.xyzw, r4.xyzw");
        w("movc r3.xyzw, r3.xyzw, l(1.0, 1.0, 1.0, 1.0), l(0.0, 0.0, 0.0, 0.0)");
    }
    const char* const lane[4] = {"x", "y", "z", "w"};
    // Each cascade's coordinate is weighted and summed, so with one weight at 1 the sum is that
    // cascade's coordinate, without a branch.
    for (int i = 0; i < (singleCascade ? 1 : 4); ++i)
    {
        w("mad r4.xyz, r0.xxxx, v" + Num(5 + i) + ".xyzx, v" + Num(9 + i) + ".xyzx");
        if (singleCascade)
            w("mov r1.xyz, r4.xyzx");
        else if (i == 0)
            w("mul r1.xyz, r4.xyzx, r3.xxxx");
        else
            w(std::string("mad r1.xyz, r4.xyzx, r3.") + lane[i] + lane[i] + lane[i] + lane[i] + ", r1.xyzx");
    }
    // The sampler compares the stored depth with r1.z and returns the lit fraction, read from the
    // top level so that no derivatives across cascade borders are involved.
    w("sample_c_lz r0.y, r1.xyxx, t1.xxxx, s1, r1.z");
    // Beyond the last cascade nothing is shadowed.
    w("dp4 r0.z, r3.xyzw, l(1.0, 1.0, 1.0, 1.0)");
    // The weights add up to 0 when no cascade took the point.
    w("lt r0.z, l(0.0), r0.z");
    w("add r0.w, -cb0[1].x, l(1.0)");
    // Blends from _LightShadowData.x to 1 by the lit fraction: with 0.3 there, full shadow gives
    // 0.3, half lit 0.65 and lit 1.
    w("mad r0.w, r0.w, r0.y, cb0[1].x");
    w("movc r0.x, r0.z, r0.w, l(1.0)");
    w("mov o0.xyzw, r0.xxxx");
    w("ret");
    p.assembly = w.text;
    // A list of its own, as this model does the world and shadow transforms in the pixel stage.
    // The matrices take registers 5 to 24 and the spheres 25 to 28; the text below addresses them
    // as 9 + 4 * i and 25 + i.
    p.sm3Params = {Vector(0, "_ZBufferParams"),
                   Vector(1, "_LightShadowData"),
                   Vector(2, "_LightSplitsNear"),
                   Vector(3, "_LightSplitsFar"),
                   Vector(4, "velka_ShadowSplitSqRadii"),
                   Matrix(5, "_CameraToWorld"),
                   Matrix(9, "_World2Shadow"),
                   Matrix(13, "velka_World2Shadow1"),
                   Matrix(17, "velka_World2Shadow2"),
                   Matrix(21, "velka_World2Shadow3"),
                   Vector(25, "velka_ShadowSplitSpheres0"),
                   Vector(26, "velka_ShadowSplitSpheres1"),
                   Vector(27, "velka_ShadowSplitSpheres2"),
                   Vector(28, "velka_ShadowSplitSpheres3"),
                   Texture(0, "_CameraDepthTexture"),
                   Texture(1, "_ShadowMapTexture")};
    Writer m;
    Sm3PixelHead(m, 2, p.sm3Params);
    const std::string zero = Sm3K(true, 'x'), one = Sm3K(true, 'y');
    // v0 carries the screen coordinate with the ray's z, and v1 the camera-space ray.
    m("texld r0, v0, s0");
    m("mad r0.x, c0.x, r0.x, c0.y");
    m("rcp r0.x, r0.x");
    // The world position: _CameraToWorld * (ray * linear depth, 1).
    m("mul r1.xyz, v1, r0.x");
    m("mov r1.w, " + one);
    // Three rows are enough for a position. The w of 1 has to be set again afterwards, since r2
    // goes through the shadow matrices next.
    Sm3Transform(m, "r2", "r1", 5, 3);
    m("mov r2.w, " + one);
    if (singleCascade)
    {
        m("mov r3, " + zero);
        m("mov r3.x, " + one);
    }
    else if (splitSpheres)
    {
        // Squared distances of the world position to the four centres, one lane each.
        for (int i = 0; i < 4; ++i)
        {
            m("add r4.xyz, r2, -c" + Num(25 + i));
            m(std::string("dp3 r5.") + kLanes[i] + ", r4, r4");
        }
        m("add r5, r5, -c4");
        // The value is the squared distance less the squared radius: 0 or more is outside and
        // gives 0, negative gives 1.
        m("cmp r3, r5, " + zero + ", " + one);
        m("add_sat r3.yzw, r3, -r3.xxyz");
    }
    else
    {
        m("mul r4.x, r0.x, v0.z");
        m("add r5, r4.x, -c2");
        // The two steps give 1 from the near split on and 1 before the far split; their product
        // acts as the logical and.
        m("cmp r5, r5, " + one + ", " + zero);
        m("add r6, r4.x, -c3");
        m("cmp r6, r6, " + zero + ", " + one);
        m("mul r3, r5, r6");
    }
    for (int i = 0; i < (singleCascade ? 1 : 4); ++i)
    {
        // The scratch r4 and the source r2 stay apart from the sum in r1, which replaces the ray
        // that is no longer needed.
        Sm3Transform(m, "r4", "r2", 9 + 4 * i, 3);
        if (i == 0)
            m("mul r1.xyz, r4, r3.x");
        else
            m(std::string("mad r1.xyz, r4, r3.") + kLanes[i] + ", r1");
    }
    // This model has no comparing sample instruction. The x lane read here is used as the lit
    // fraction, just as the comparison result is in the model 4 text.
    m("texld r1, r1, s1");
    // Beyond the last cascade nothing is shadowed.
    m("dp4 r0.z, r3, " + one);
    // lrp weights 1 by the lit fraction and _LightShadowData.x by the rest, the same blend as
    // above.
    m("lrp r0.w, r1.x, " + one + ", c1.x");
    // The negated sum of the weights is at least 0 only when the sum is 0, and such a point counts
    // as fully lit.
    m("cmp r0.x, -r0.z, " + one + ", r0.w");
    m("mov oC0, r0.x");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DCubeCopyPixelProgram()
{
    D3DProgramText p;
    // Texture slot 0 and constant register 0 do not clash, being numbered separately.
    p.params = {{D3DProgramParam::kTextureCube, 0, "_MainTex"}, Float(0, "_Level")};
    Writer w;
    w("ps_4_0");
    PixelInputs(w, Linear({3}));
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, Linear({3}), false);
    // The level is given explicitly, so a chosen mip level is copied whatever size the target has.
    w("sample_l o0.xyzw, v1.xyzx, t0.xyzw, s0, cb0[0].x");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 1, p.params);
    m("mov r0.xyz, v0");
    // texldl takes the level from the coordinate's fourth lane, so direction and level are joined
    // in r0 first.
    m("mov r0.w, c0.x");
    m("texldl r1, r0, s0");
    m("mov oC0, r1");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DCubeBlurPixelProgram()
{
    D3DProgramText p;
    p.params = {
        {D3DProgramParam::kTextureCube, 0, "_MainTex"}, Float(0, "_Texel"), Float(1, "_Level"), Float(2, "_Scale"), Float(3, "_Radius")};
    Writer w;
    w("ps_4_0");
    PixelInputs(w, Linear({3}));
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, Linear({3}), false);
    w("dcl_temps 8");
    // The centre direction is normalised so that the tap offsets, measured against it, have the
    // same weight wherever the pixel lies on the face.
    w("dp3 r0.w, v1.xyzx, v1.xyzx");
    w("rsq r0.w, r0.w");
    w("mul r0.xyz, r0.wwww, v1.xyzx");
    // The cross product needs a helper axis not parallel to the direction: y in general, x when
    // the direction is within 0.99 of the y axis. Otherwise the product would be close to zero and
    // could not be normalised.
    w("lt r0.w, |r0.y|, l(0.99)");
    w("movc r1.xyz, r0.wwww, l(0.0, 1.0, 0.0, 0.0), l(1.0, 0.0, 0.0, 0.0)");
    // t = normalize(cross(up, n)), b = cross(n, t).
    w("mul r2.xyz, r1.yzxy, r0.zxyz");
    w("mad r2.xyz, -r1.zxyz, r0.yzxy, r2.xyzx");
    w("dp3 r0.w, r2.xyzx, r2.xyzx");
    w("rsq r0.w, r0.w");
    w("mul r2.xyz, r0.wwww, r2.xyzx");
    w("mul r3.xyz, r0.yzxy, r2.zxyz");
    w("mad r3.xyz, -r0.zxyz, r2.yzxy, r3.xyzx");
    // The radius is clamped to 0..8 and cut to a whole number, so 3.7 gives taps from -3 to 3, 49
    // in all. The clamp also bounds the loops.
    w("max r0.w, cb0[3].x, l(0.0)");
    w("min r0.w, r0.w, l(8.0)");
    w("ftoi r4.x, r0.w");
    w("ineg r4.y, r4.x");
    // The distance between neighbouring taps on the plane touching the direction.
    w("mul r4.z, cb0[0].x, cb0[2].x");
    // exp(-d / spread) as exp2(d * k), k = -log2(e) / spread.
    w("mul r4.w, cb0[3].x, cb0[3].x");
    w("mul r4.w, r4.w, l(0.5)");
    // The floor keeps the divisor above 0 for a radius of 0. For radius 3 the value is 4.5,
    // doubled to 9, so k is -1.4427 / 9 and the weight exp(-d / 9), with d the squared tap
    // distance. The radius used here is the one before clamping and cutting.
    w("max r4.w, r4.w, l(0.25)");
    w("add r4.w, r4.w, r4.w");
    w("div r4.w, l(-1.4426950408889634), r4.w");
    w("mov r5.xyzw, l(0.0, 0.0, 0.0, 0.0)");
    w("mov r6.x, l(0.0)");
    w("mov r6.y, r4.y");
    w("loop");
    // The test comes at the top of the loop and leaves once the counter exceeds the radius, so
    // both ends of the range are included.
    w("ilt r6.z, r4.x, r6.y");
    w("breakc_nz r6.z");
    // The inner counter restarts for each row; r6.y counts the rows and r6.w the taps within one.
    w("mov r6.w, r4.y");
    w("loop");
    w("ilt r6.z, r4.x, r6.w");
    w("breakc_nz r6.z");
    // The swizzle puts the tap counter into r7.x and the row counter into r7.y as floats.
    w("itof r7.xy, r6.wyww");
    w("mul r7.z, r7.x, r7.x");
    w("mad r7.z, r7.y, r7.y, r7.z");
    w("mul r7.z, r7.z, r4.w");
    w("exp r7.z, r7.z");
    w("mul r1.xyz, r7.xxxx, r2.xyzx");
    w("mad r1.xyz, r7.yyyy, r3.xyzx, r1.xyzx");
    // The direction is moved along the tangents and not normalised again, as a cube lookup depends
    // only on where the vector points.
    w("mad r1.xyz, r1.xyzx, r4.zzzz, r0.xyzx");
    w("sample_l r1.xyzw, r1.xyzx, t0.xyzw, s0, cb0[1].x");
    // Colours and weights are summed side by side, so the division at the end normalises whatever
    // radius was used. The centre tap has weight 1, which keeps the divisor at 1 or more.
    w("mad r5.xyzw, r7.zzzz, r1.xyzw, r5.xyzw");
    w("add r6.x, r6.x, r7.z");
    w("iadd r6.w, r6.w, l(1)");
    w("endloop");
    w("iadd r6.y, r6.y, l(1)");
    w("endloop");
    w("div o0.xyzw, r5.xyzw, r6.xxxx");
    w("ret");
    p.assembly = w.text;
    // The same sum with float counters: 2 r + 1 taps a row, r whole.
    Writer m;
    Sm3PixelHead(m, 1, p.params);
    m("def c221, 0.99, 8, -1.4426950408889634, 0.5");
    m("def c222, 0.25, 0, 0, 0");
    // 17 is 2 * 8 + 1, the taps in a row at the largest radius. Repeat counts are constants in
    // this model, so smaller radii leave early through break_gt.
    m("defi i0, 17, 0, 0, 0");
    m("dp3 r0.w, v0, v0");
    m("rsq r0.w, r0.w");
    m("mul r0.xyz, r0.w, v0");
    m("abs r7.x, r0.y");
    // abs(y) - 0.99: negative picks (0, 1, 0) below, otherwise (1, 0, 0), with the lanes taken
    // from c220.
    m("add r7.x, r7.x, -c221.x");
    // Below 0.99: up is y, else x.
    m("cmp r1.xyz, r7.x, c220.yxxx, c220.xyxx");
    m("mul r2.xyz, r1.yzxw, r0.zxyw");
    m("mad r2.xyz, -r1.zxyw, r0.yzxw, r2");
    m("dp3 r0.w, r2, r2");
    m("rsq r0.w, r0.w");
    m("mul r2.xyz, r0.w, r2");
    m("mul r3.xyz, r0.yzxw, r2.zxyw");
    m("mad r3.xyz, -r0.zxyw, r2.yzxw, r3");
    m("max r0.w, c3.x, c220.x");
    m("min r0.w, r0.w, c221.y");
    // Subtracting the fraction cuts the clamped radius to a whole number; the loop conditions need
    // that to hit both ends evenly.
    m("frc r4.y, r0.w");
    m("add r4.x, r0.w, -r4.y");
    m("mul r4.z, c0.x, c2.x");
    m("mul r4.w, c3.x, c3.x");
    m("mul r4.w, r4.w, c221.w");
    m("max r4.w, r4.w, c222.x");
    m("add r4.w, r4.w, r4.w");
    // Reciprocal and multiply replace the division of the model 4 text.
    m("rcp r4.w, r4.w");
    m("mul r4.w, r4.w, c221.z");
    m("mov r5, c220.x");
    m("mov r6.x, c220.x");
    m("mov r6.y, -r4.x");
    m("rep i0");
    m("break_gt r6.y, r4.x");
    m("mov r6.w, -r4.x");
    m("rep i0");
    m("break_gt r6.w, r4.x");
    m("mul r7.z, r6.w, r6.w");
    m("mad r7.z, r6.y, r6.y, r7.z");
    m("mul r7.z, r7.z, r4.w");
    m("exp r7.z, r7.z");
    m("mul r1.xyz, r6.w, r2");
    m("mad r1.xyz, r6.y, r3, r1");
    m("mad r1.xyz, r1, r4.z, r0");
    // Puts the mip level into the fourth lane, where texldl reads it.
    m("mov r1.w, c1.x");
    m("texldl r1, r1, s0");
    m("mad r5, r7.z, r1, r5");
    m("add r6.x, r6.x, r7.z");
    // c220.y is 1, the step of the float counters.
    m("add r6.w, r6.w, c220.y");
    m("endrep");
    m("add r6.y, r6.y, c220.y");
    m("endrep");
    m("rcp r6.x, r6.x");
    m("mul r5, r5, r6.x");
    m("mov oC0, r5");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DSplashBlurPixelProgram()
{
    D3DProgramText p;
    p.params = {Texture(0, "_MainTex")};
    Writer w;
    w("ps_4_0");
    PixelInputs(w, Linear({2}));
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, Linear({2}), false);
    w("dcl_temps 3");
    // Asks the texture for its size at level 0; the reciprocal is the step between texels.
    w("resinfo r0.xyzw, l(0), t0.xyzw");
    w("div r0.xy, l(1.0, 1.0, 1.0, 1.0), r0.xyxx");
    bool first = true;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
        {
            // The nine taps have the weights 1 2 1, 2 4 2, 1 2 1. They add up to 16, and the final
            // 0.0625 is 1 / 16.
            const int weight = (x == 0 ? 2 : 1) * (y == 0 ? 2 : 1);
            w("mad r1.xy, r0.xyxx, l(" + Num(x) + ".0, " + Num(y) + ".0, 0.0, 0.0), v1.xyxx");
            w("sample r1.xyzw, r1.xyxx, t0.xyzw, s0");
            const std::string scale = "l(" + Num(weight) + ".0, " + Num(weight) + ".0, " + Num(weight) + ".0, " + Num(weight) + ".0)";
            // The first tap starts the sum with a plain multiply, so r2 needs no clearing.
            w(first ? "mul r2.xyzw, r1.xyzw, " + scale : "mad r2.xyzw, r1.xyzw, " + scale + ", r2.xyzw");
            first = false;
        }
    w("mul o0.xyzw, r2.xyzw, l(0.0625, 0.0625, 0.0625, 0.0625)");
    w("ret");
    p.assembly = w.text;
    // The model cannot ask a texture its size: the texel size the material
    // keeps beside the texture stands in.
    p.sm3Params = {Vector(0, "_MainTex_TexelSize"), Texture(0, "_MainTex")};
    Writer m;
    Sm3PixelHead(m, 1, p.sm3Params);
    m("def c221, 0.0625, 4, 0, 0");
    first = true;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
        {
            const int weight = (x == 0 ? 2 : 1) * (y == 0 ? 2 : 1);
            // The weights 1, 2 and 4 are taken from constants: 1 and 2 from the common one, 4 from
            // c221.
            const char* k = weight == 1 ? "c220.y" : weight == 2 ? "c220.z" : "c221.y";
            // The tap's offset from the defined lanes: -1 in w, 0 in x, 1 in y.
            const char lanes[] = {'w', 'x', 'y'};
            // Adding 1 turns -1..1 into an index of the lane table: for x = -1 and y = 1 the
            // operand is "c220.wyxx", the offset (-1, 1) in texels.
            m(std::string("mad r1.xy, c0, c220.") + lanes[x + 1] + lanes[y + 1] + "xx, v0");
            m("texld r1, r1, s0");
            m(first ? std::string("mul r2, r1, ") + k : std::string("mad r2, r1, ") + k + ", r2");
            first = false;
        }
    m("mul r2, r2, c221.x");
    m("mov oC0, r2");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DDeferredLightVertexProgram()
{
    D3DProgramText p;
    // _LightAsQuad tells the two kinds of mesh apart: 0 for a light volume, 1 for the quad of a
    // directional light.
    p.params = {Matrix(0, "glstate_matrix_mvp"), Matrix(4, "glstate_matrix_modelview0"), Float(8, "_LightAsQuad")};
    const std::vector<Varying> varyings = Linear({3});
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input NORMAL 0 NONE float v1 xyz");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xyzw");
    w("dcl_input v1.xyz");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 2");
    // r0 serves as scratch here and in the next transform, so the eye-space position is kept in
    // r1.
    Transform(w, "o0.xyzw", "v0", 0, "r0");
    Transform(w, "r1.xyzw", "v0", 4, "r0");
    // mix(viewPos, normal, _LightAsQuad), z turned forward.
    w("add r0.xyz, -r1.xyzx, v1.xyzx");
    w("mad r0.xyz, cb0[8].xxxx, r0.xyzx, r1.xyzx");
    // For a volume the varying is the eye-space position, for a quad the ray stored in the normal.
    // The view looks along negative z, and turning the sign makes z a positive distance that the
    // pixel program can divide by.
    w("mul o1.xyz, r0.xyzx, l(1.0, 1.0, -1.0, 0.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position", "normal"}, 1);
    // The factors that turn z, as one register.
    m("def c251, 1, 1, -1, 0");
    // The directional light's quad (_LightAsQuad 1) comes under the
    // engine's full-screen projection, which moves it by the half pixel
    // already; the light volumes take the shift here.
    p.sm3Params = p.params;
    p.sm3Params.push_back({D3DProgramParam::kVector, kVertexScreenParams, "_ScreenParams"});
    Sm3Transform(m, "r10", "v0", 0);
    m("add r11.xy, c" + Num(kVertexScreenParams) + ".zwzw, -" + Sm3K(false, 'y'));
    m("mul r11.xy, r11, c" + Num(kVertexDef) + ".wyyy");
    // 1 - _LightAsQuad is 0 for the quad and 1 for a volume, so multiplying by it switches the
    // shift off for the quad without a branch.
    m("add r12.x, " + Sm3K(false, 'y') + ", -c8.x");
    m("mul r11.xy, r11, r12.x");
    m("mad o0.xy, r11, r10.w, r10");
    m("mov o0.zw, r10");
    // Three rows give the eye-space position; w is not needed.
    for (int i = 0; i < 3; ++i)
        m(std::string("dp4 r1.") + kLanes[i] + ", v0, c" + Num(4 + i));
    m("add r0.xyz, -r1, v1");
    m("mad r0.xyz, c8.x, r0, r1");
    m("mul o1.xyz, r0, c251");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DDeferredLightPixelProgram(const char* light, bool screenShadows, bool prePass, D3DLightEncode encode)
{
    // A name that is neither of the two is handled as a point light.
    const bool directional = std::strcmp(light, "DIRECTIONAL") == 0, spot = std::strcmp(light, "SPOT") == 0;
    D3DProgramText p;
    // The slots are the same for every kind of light, so sampler numbers need not change between
    // variants. The pre-pass reads normals from its own texture and has no slot 5.
    p.params = {Texture(0, "_CameraDepthTexture"), Texture(1, prePass ? "_CameraNormalsTexture" : "_CameraGBufferTexture2"),
                Texture(2, "_LightTextureB0"), Texture(3, "_LightTexture0"), Texture(4, "_ShadowMapTexture")};
    if (!prePass)
        p.params.push_back(Texture(5, "_CameraGBufferTexture0"));
    // The matrices take registers 2 to 5 and 6 to 9. The instructions below use these numbers
    // literally.
    p.params.insert(p.params.end(),
                    {Vector(0, "_ScreenParams"), Vector(1, "_ZBufferParams"), Matrix(2, "_CameraToWorld"), Matrix(6, "_LightMatrix0"),
                     Vector(10, "_LightPos"), Vector(11, "_LightDir"), Vector(12, "_LightColor"), Float(13, "_SrcBlend")});
    const std::vector<Varying> varyings = Linear({3});
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, varyings, true);
    w("dcl_temps 6");
    w("div r0.xy, v0.xyxx, cb0[0].xyxx");
    w("sample r1.xyzw, r0.xyxx, t0.xyzw, s0");
    // Eye depth is 1 / (z * depth + w), using the last two lanes of _ZBufferParams.
    w("mad r1.x, cb0[1].z, r1.x, cb0[1].w");
    w("div r1.x, l(1.0), r1.x");
    // Scales the ray so that its z equals the eye depth: ray (0.5, 0.2, 2) at depth 10 is
    // multiplied by 5 to (2.5, 1, 10).
    w("div r1.x, r1.x, v1.z");
    w("mul r1.xyz, r1.xxxx, v1.xyzx");
    // The world position: _CameraToWorld * (viewPos, 1).
    w("mul r2.xyz, r1.yyyy, cb0[3].xyzx");
    w("mad r2.xyz, cb0[2].xyzx, r1.xxxx, r2.xyzx");
    w("mad r2.xyz, cb0[4].xyzx, r1.zzzz, r2.xyzx");
    // Adds the translation column, as the view position's w of 1 requires.
    w("add r2.xyz, r2.xyzx, cb0[5].xyzx");
    w("sample r3.xyzw, r0.xyxx, t1.xyzw, s1");
    // Decodes 0..1 back to -1..1; normalising afterwards removes the length error of the stored
    // precision.
    w("mad r3.xyz, r3.xyzx, l(2.0, 2.0, 2.0, 0.0), l(-1.0, -1.0, -1.0, 0.0)");
    w("dp3 r3.w, r3.xyzx, r3.xyzx");
    w("rsq r3.w, r3.w");
    w("mul r3.xyz, r3.wwww, r3.xyzx");
    if (directional)
    {
        // For a directional light the vector towards it is the negated direction, and attenuation
        // starts at 1. From here on r4 holds direction and attenuation for all kinds of light.
        w("mov r4.xyz, -cb0[11].xyzx");
        w("mov r4.w, l(1.0)");
        // The screen shadow mask is applied to directional lights alone; for point and spot lights
        // the flag leaves the text unchanged.
        if (screenShadows)
        {
            w("sample r5.xyzw, r0.xyxx, t4.xyzw, s4");
            w("mul r4.w, r4.w, r5.x");
        }
    }
    else
    {
        w("add r5.xyz, -r2.xyzx, cb0[10].xyzx");
        w("dp3 r5.w, r5.xyzx, r5.xyzx");
        // The view position in r1 is no longer needed, so its register holds the reciprocal
        // distance while r5.w keeps the square for the lookup.
        w("rsq r1.w, r5.w");
        w("mul r4.xyz, r1.wwww, r5.xyzx");
        // The attenuation texture holds its value in alpha.
        w("mul r5.x, r5.w, cb0[10].w");
        w("mov r5.y, l(0.5)");
        w("sample r5.xyzw, r5.xyxx, t2.xyzw, s2");
        w("mov r4.w, r5.w");
        if (spot)
        {
            // Takes the world position into the cookie's space, columns in cb0[6] to cb0[9], with
            // the last one added as translation.
            w("mul r5.xyzw, r2.yyyy, cb0[7].xyzw");
            w("mad r5.xyzw, cb0[6].xyzw, r2.xxxx, r5.xyzw");
            w("mad r5.xyzw, cb0[8].xyzw, r2.zzzz, r5.xyzw");
            w("add r5.xyzw, r5.xyzw, cb0[9].xyzw");
            // The perspective division turns it into a texture coordinate; r5.w is kept for the
            // sign test that follows.
            w("div r1.xy, r5.xyxx, r5.wwww");
            w("sample r1.xyzw, r1.xyxx, t3.xyzw, s3");
            // In front of the spot the cookie matrix gives a negative w.
            w("lt r5.x, r5.w, l(0.0)");
            // Behind the light the division would mirror the cookie, so light is let through only
            // where w is negative.
            w("movc r1.x, r5.x, r1.w, l(0.0)");
            w("mul r4.w, r4.w, r1.x");
        }
    }
    w("dp3 r1.x, r3.xyzx, r4.xyzx");
    w("max r1.x, r1.x, l(0.0)");
    w("mul r1.x, r1.x, r4.w");
    w("mul r1.xyz, r1.xxxx, cb0[12].xyzx");
    // r0.xy still holds the screen coordinate at this point, so nothing above may write to it. The
    // pre-pass leaves out the surface colour, which its final pass multiplies in.
    if (!prePass)
    {
        w("sample r5.xyzw, r0.xyxx, t5.xyzw, s5");
        w("mul r1.xyz, r1.xyzx, r5.xyzx");
    }
    switch (encode)
    {
    // One program for both encodings: a _SrcBlend of 1 selects the plain sum, anything else the
    // exp2(-x) form that is blended by multiplying.
    case D3DLightEncode::kBySrcBlend:
        w("exp r2.xyz, -r1.xyzx");
        w("eq r0.z, cb0[13].x, l(1.0)");
        w("movc o0.xyz, r0.zzzz, r1.xyzx, r2.xyzx");
        w("mov o0.w, l(1.0)");
        break;
    case D3DLightEncode::kExp2:
        w("exp o0.xyz, -r1.xyzx");
        w("mov o0.w, l(1.0)");
        break;
    case D3DLightEncode::kLinear:
        w("mov o0.xyz, r1.xyzx");
        w("mov o0.w, l(0.0)");
        break;
    }
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 1, p.params);
    m("def c221, 0.5, 0, 0, 0");
    // Declares the position and leaves the screen coordinate in r0.xy for all the texture reads;
    // r7 is overwritten.
    Sm3ScreenUV(m, 0);
    m("texld r1, r0, s0");
    m("mad r1.x, c1.z, r1.x, c1.w");
    m("rcp r1.x, r1.x");
    m("rcp r6.z, v0.z");
    // The reciprocals of depth term and ray z are multiplied, which stands in for the two
    // divisions.
    m("mul r1.x, r1.x, r6.z");
    m("mul r1.xyz, r1.x, v0");
    m("mov r1.w, " + Sm3K(true, 'y'));
    // With w set to 1, each row's dot product includes the translation.
    for (int i = 0; i < 3; ++i)
        m(std::string("dp4 r2.") + kLanes[i] + ", r1, c" + Num(2 + i));
    m("texld r3, r0, s1");
    m("mad r3.xyz, r3, " + Sm3K(true, 'z') + ", " + Sm3K(true, 'w'));
    m("dp3 r3.w, r3, r3");
    m("rsq r3.w, r3.w");
    m("mul r3.xyz, r3.w, r3");
    if (directional)
    {
        m("mov r4.xyz, -c11");
        m("mov r4.w, " + Sm3K(true, 'y'));
        if (screenShadows)
        {
            m("texld r5, r0, s4");
            m("mul r4.w, r4.w, r5.x");
        }
    }
    else
    {
        m("add r5.xyz, -r2, c10");
        m("dp3 r5.w, r5, r5");
        // The reciprocal distance normalises the vector, and the squared distance stays in r5.w
        // for the lookup.
        m("rsq r1.w, r5.w");
        m("mul r4.xyz, r1.w, r5");
        m("mul r5.x, r5.w, c10.w");
        m("mov r5.y, c221.x");
        m("texld r5, r5, s2");
        // The attenuation texture is R16 where the device has it, read as
        // luminance with alpha 1, else Alpha8: the value is in x unless
        // alpha is below 1.
        m("add r6.x, r5.w, -" + Sm3K(true, 'y'));
        // An alpha of 1 or more gives a difference of at least 0 and takes x, anything lower takes
        // alpha. A texel (0.4, 0.4, 0.4, 1) gives 0.4, and (0, 0, 0, 0.4) gives 0.4 as well.
        m("cmp r4.w, r6.x, r5.x, r5.w");
        if (spot)
        {
            m("mov r2.w, " + Sm3K(true, 'y'));
            // All four rows are needed here, because w is both the divisor and the test for the
            // side of the light.
            for (int i = 0; i < 4; ++i)
                m(std::string("dp4 r5.") + kLanes[i] + ", r2, c" + Num(6 + i));
            m("rcp r6.w, r5.w");
            m("mul r1.xy, r5, r6.w");
            m("texld r1, r1, s3");
            // In front of the spot the cookie matrix gives a negative w.
            m("cmp r1.x, r5.w, " + Sm3K(true, 'x') + ", r1.w");
            m("mul r4.w, r4.w, r1.x");
        }
    }
    m("dp3 r1.x, r3, r4");
    // Applied before the attenuation, so a surface facing away receives nothing.
    m("max r1.x, r1.x, " + Sm3K(true, 'x'));
    m("mul r1.x, r1.x, r4.w");
    m("mul r1.xyz, r1.x, c12");
    if (!prePass)
    {
        m("texld r5, r0, s5");
        m("mul r1.xyz, r1, r5");
    }
    switch (encode)
    {
    case D3DLightEncode::kBySrcBlend:
        Sm3Exp2Negated(m, "r2", "r1");
        // Both versions are ready in r1 and r2, and the choice is written over r2; r7.w serves as
        // scratch, and r7 is free by now.
        Sm3IfOne(m, "r2.xyz", 13, "r1", "r2");
        m("mov r2.w, " + Sm3K(true, 'y'));
        break;
    case D3DLightEncode::kExp2:
        Sm3Exp2Negated(m, "r2", "r1");
        m("mov r2.w, " + Sm3K(true, 'y'));
        break;
    case D3DLightEncode::kLinear:
        m("mov r2.xyz, r1");
        m("mov r2.w, " + Sm3K(true, 'x'));
        break;
    }
    m("mov oC0, r2");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DDeferredFinalPixelProgram()
{
    D3DProgramText p;
    // Needs no varyings: the place in the light buffer comes from the pixel's own position.
    p.params = {Texture(0, "_LightBuffer"), Vector(0, "_ScreenParams")};
    Writer w;
    w("ps_4_0");
    PixelInputs(w, {});
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, {}, true);
    w("dcl_temps 1");
    w("div r0.xy, v0.xyxx, cb0[0].xyxx");
    w("sample r0.xyzw, r0.xyxx, t0.xyzw, s0");
    // Turns the exp2(-x) encoding into plain light: 0.25 becomes 2. The floor is 2^-16, so a
    // stored 0 gives 16 instead of infinity.
    w("max r0.xyz, r0.xyzx, l(0.0000152587890625, 0.0000152587890625, 0.0000152587890625, 0.0)");
    w("log r0.xyz, r0.xyzx");
    w("mov o0.xyz, -r0.xyzx");
    w("mov o0.w, l(1.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 0, p.params);
    m("def c221, 0.0000152587890625, 0, 0, 0");
    Sm3ScreenUV(m, 0);
    m("texld r0, r0, s0");
    m("max r0.xyz, r0, c221.x");
    // The logarithms go into r1, leaving the clamped source in r0 intact while the lanes are taken
    // in turn.
    for (int i = 0; i < 3; ++i)
        m(std::string("log r1.") + kLanes[i] + ", r0." + kLanes[i]);
    m("mov r1.xyz, -r1");
    m("mov r1.w, " + Sm3K(true, 'y'));
    m("mov oC0, r1");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DReflectionsProbePixelProgram()
{
    D3DProgramText p;
    // The cube texture follows the two flat ones in slot 2; the constant has its own numbering.
    p.params = {Vector(0, "_ScreenParams"),
                Texture(0, "_CameraGBufferTexture1"),
                Texture(1, "_CameraGBufferTexture2"),
                {D3DProgramParam::kTextureCube, 2, "velka_SpecCube0"}};
    Writer w;
    w("ps_4_0");
    PixelInputs(w, {});
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, {}, true);
    w("dcl_temps 3");
    w("div r0.xy, v0.xyxx, cb0[0].xyxx");
    w("sample r1.xyzw, r0.xyxx, t1.xyzw, s1");
    w("mad r1.xyz, r1.xyzx, l(2.0, 2.0, 2.0, 0.0), l(-1.0, -1.0, -1.0, 0.0)");
    // The decoded normal itself is the lookup direction. It need not have unit length, since a
    // cube lookup uses the direction alone.
    w("sample r1.xyzw, r1.xyzx, t2.xyzw, s2");
    w("sample r2.xyzw, r0.xyxx, t0.xyzw, s0");
    // The probe colour is weighted by _CameraGBufferTexture1, and alpha is written as 0.
    w("mul o0.xyz, r1.xyzx, r2.xyzx");
    w("mov o0.w, l(0.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 0, p.params);
    Sm3ScreenUV(m, 0);
    // The normal texture is read first and its register reused for the probe colour, so r0.xy has
    // to last until the third read.
    m("texld r1, r0, s1");
    m("mad r1.xyz, r1, " + Sm3K(true, 'z') + ", " + Sm3K(true, 'w'));
    m("texld r1, r1, s2");
    m("texld r2, r0, s0");
    m("mul r1.xyz, r1, r2");
    m("mov r1.w, " + Sm3K(true, 'x'));
    m("mov oC0, r1");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DReflectionsCombinePixelProgram()
{
    D3DProgramText p;
    p.params = {Vector(0, "_ScreenParams"), Float(1, "_SrcBlend"), Texture(0, "_CameraReflectionsTexture")};
    Writer w;
    w("ps_4_0");
    PixelInputs(w, {});
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, {}, true);
    w("dcl_temps 2");
    w("div r0.xy, v0.xyxx, cb0[0].xyxx");
    w("sample r0.xyzw, r0.xyxx, t0.xyzw, s0");
    // Both forms are computed, and the flag picks one: with _SrcBlend at 1 the plain colour with
    // alpha 0, otherwise exp2(-colour) with alpha 1.
    w("exp r1.xyz, -r0.xyzx");
    w("eq r1.w, cb0[1].x, l(1.0)");
    w("movc o0.xyz, r1.wwww, r0.xyzx, r1.xyzx");
    w("movc o0.w, r1.w, l(0.0), l(1.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 0, p.params);
    Sm3ScreenUV(m, 0);
    m("texld r0, r0, s0");
    Sm3Exp2Negated(m, "r1", "r0");
    Sm3IfOne(m, "r1.xyz", 1, "r0", "r1");
    // The same test is made again for alpha, with 0 and 1 as the choices; both calls use r7.w,
    // which holds nothing in between.
    Sm3IfOne(m, "r1.w", 1, Sm3K(true, 'x'), Sm3K(true, 'y'));
    m("mov oC0, r1");
    p.sm3 = m.text;
    return p;
}

namespace
{
// Shared by the receiver's vertex and pixel programs: vertex colour, eye-space position, eye-space
// normal, untransformed position, shadow map coordinate and light direction, in model 4 registers
// 1 to 6.
std::vector<Varying> SplashReceiverVaryings() { return Linear({4, 3, 3, 3, 2, 3}); }

// A literal repeated over four lanes, for comparing or scaling four planes in one instruction:
// Four("0.25") has 0.25 in each.
std::string Four(const char* value) { return std::string("l(") + value + ", " + value + ", " + value + ", " + value + ")"; }
} // namespace

D3DProgramText D3DSplashReceiverVertexProgram()
{
    D3DProgramText p;
    p.params = {Matrix(0, "glstate_matrix_mvp"), Matrix(4, "glstate_matrix_modelview0"), Matrix(8, "_World2Shadow")};
    const std::vector<Varying> varyings = SplashReceiverVaryings();
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input NORMAL 0 NONE float v1 xyz");
    w("input COLOR 0 NONE float v2 xyzw");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xyzw");
    w("dcl_input v1.xyz");
    w("dcl_input v2.xyzw");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 2");
    Transform(w, "o0.xyzw", "v0", 0, "r0");
    w("mov o1.xyzw, v2.xyzw");
    Transform(w, "r1.xyzw", "v0", 4, "r0");
    w("mov o2.xyz, r1.xyzx");
    // The three rotation columns of the modelview matrix, without its translation, take the normal
    // to eye space.
    w("mul r0.xyz, v1.yyyy, cb0[5].xyzx");
    w("mad r0.xyz, cb0[4].xyzx, v1.xxxx, r0.xyzx");
    w("mad o3.xyz, cb0[6].xyzx, v1.zzzz, r0.xyzx");
    // The position is passed on as it came, since the shadow matrices in both stages are applied
    // to it directly.
    w("mov o4.xyz, v0.xyzx");
    Transform(w, "r1.xyzw", "v0", 8, "r0");
    // Maps -1..1 to the 0..1 of a texture coordinate.
    w("mad o5.xy, r1.xyxx, l(0.5, 0.5, 0.0, 0.0), l(0.5, 0.5, 0.0, 0.0)");
    // Towards the light: against the shadow matrix's depth row.
    w("mov r0.x, cb0[8].z");
    // In column storage the depth row is spread over the z lanes, so it has to be gathered lane by
    // lane.
    w("mov r0.y, cb0[9].z");
    w("mov r0.z, cb0[10].z");
    w("dp3 r0.w, r0.xyzx, r0.xyzx");
    // The test precedes the reciprocal root, which has no usable result for a zero row. The
    // selection below then returns a zero direction, and the pixel program treats planes along it
    // as not occluding.
    w("lt r1.x, l(0.0), r0.w");
    w("rsq r0.w, r0.w");
    w("mul r0.xyz, -r0.wwww, r0.xyzx");
    w("movc o6.xyz, r1.xxxx, r0.xyzx, l(0.0, 0.0, 0.0, 0.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position", "normal", "color0"}, 6);
    m("def c251, 0.5, 0, 0, 0");
    Sm3Position(m, p);
    m("mov o1, v2");
    for (int i = 0; i < 3; ++i)
        m(std::string("dp4 r1.") + kLanes[i] + ", v0, c" + Num(4 + i));
    m("mov o2.xyz, r1");
    for (int i = 0; i < 3; ++i)
        m(std::string("dp3 o3.") + kLanes[i] + ", v1, c" + Num(4 + i));
    m("mov o4.xyz, v0");
    m("dp4 r1.x, v0, c8");
    // Two rows give x and y, the part the coordinate needs.
    m("dp4 r1.y, v0, c9");
    m("mad o5.xy, r1, c251.x, c251.x");
    // Towards the light: against the shadow matrix's depth row; none
    // without one.
    m("dp3 r0.w, c10, c10");
    m("slt r1.x, " + Sm3K(false, 'x') + ", r0.w");
    // Adds 1 to the length when it is 0, so the reciprocal root is taken of 1; the final multiply
    // by the flag then gives the zero vector.
    m("add r1.y, " + Sm3K(false, 'y') + ", -r1.x");
    m("add r0.w, r0.w, r1.y");
    m("rsq r0.w, r0.w");
    m("mul r0.xyz, -r0.w, c10");
    m("mul o6.xyz, r0, r1.x");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DSplashReceiverPixelProgram(bool simple)
{
    // The full form uses three groups of four planes with three blur levels, 9 textures; the
    // simple form one group with two levels, 2 textures.
    const int groups = simple ? 1 : 3, levels = simple ? 2 : 3;
    D3DProgramText p;
    p.params = {Vector(0, "velka_LightPosition0"), Vector(1, "velka_LightColor0"), Vector(2, "velka_LightColor1")};
    // Group g has its matrix in registers 4 + 4 * g onwards, and its blur levels in consecutive
    // texture slots from g * levels.
    for (int g = 0; g < groups; ++g)
        p.params.push_back({D3DProgramParam::kMatrix, 4 + 4 * g, "_World2Shadow" + Num(g + 1)});
    for (int i = 0; i < groups * levels; ++i)
        p.params.push_back(Texture(i, "velka_SplashScreenShadowTex" + Num(i)));
    const std::vector<Varying> varyings = SplashReceiverVaryings();
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, varyings, false);
    w("dcl_temps 8");
    // Sums the occlusion over all planes and is reused from group to group.
    w("mov r7.x, l(0.0)");
    for (int g = 0; g < groups; ++g)
    {
        // Lane r holds plane r of the group: row r of its matrix.
        const int b = 4 + 4 * g;
        w("mul r0.xyzw, " + Cb(b + 1) + ".xyzw, v6.yyyy");
        // r0 holds the dot product of each plane's normal with the light direction, r1 the squared
        // length of each normal and r2 each plane's value at the point, four planes at a time.
        w("mad r0.xyzw, " + Cb(b) + ".xyzw, v6.xxxx, r0.xyzw");
        w("mad r0.xyzw, " + Cb(b + 2) + ".xyzw, v6.zzzz, r0.xyzw");
        w("mul r1.xyzw, " + Cb(b) + ".xyzw, " + Cb(b) + ".xyzw");
        w("mad r1.xyzw, " + Cb(b + 1) + ".xyzw, " + Cb(b + 1) + ".xyzw, r1.xyzw");
        w("mad r1.xyzw, " + Cb(b + 2) + ".xyzw, " + Cb(b + 2) + ".xyzw, r1.xyzw");
        w("mul r2.xyzw, " + Cb(b + 1) + ".xyzw, v4.yyyy");
        w("mad r2.xyzw, " + Cb(b) + ".xyzw, v4.xxxx, r2.xyzw");
        w("mad r2.xyzw, " + Cb(b + 2) + ".xyzw, v4.zzzz, r2.xyzw");
        w("add r2.xyzw, r2.xyzw, " + Cb(b + 3) + ".xyzw");
        // The distance along the light direction at which the ray from the point meets each plane:
        // -(N . p + d) / (N . dir).
        w("div r2.xyzw, -r2.xyzw, r0.xyzw");
        // No occlusion from a short normal, a plane along the light, or one not beyond the point.
        w("lt r1.xyzw, r1.xyzw, " + Four("0.25"));
        // A direction nearly parallel to the plane makes the divisor tiny and the distance
        // meaningless. The mask in r1 collects this and the other exclusions and is applied once
        // the lookup is done.
        w("lt r3.xyzw, |r0.xyzw|, " + Four("0.001"));
        w("or r1.xyzw, r1.xyzw, r3.xyzw");
        w("ge r3.xyzw, " + Four("1.0") + ", r2.xyzw");
        w("or r1.xyzw, r1.xyzw, r3.xyzw");
        // The distance is scaled to a blur level from 0 to 2: 40 gives 0.5, 80 gives 1, and 160 or
        // more gives 2.
        w("mul r2.xyzw, r2.xyzw, " + Four("0.0125"));
        w("max r2.xyzw, r2.xyzw, " + Four("0.0"));
        w("min r2.xyzw, r2.xyzw, " + Four("2.0"));
        // With two levels the softest is the middle one again, so the second blend has no effect
        // and the blur stops growing at level 1.
        const int sharp = g * levels, middle = g * levels + 1, soft = g * levels + std::min(2, levels - 1);
        w("sample r3.xyzw, v5.xyxx, t" + Num(sharp) + ".xyzw, s" + Num(sharp));
        w("sample r4.xyzw, v5.xyxx, t" + Num(middle) + ".xyzw, s" + Num(middle));
        w("sample r5.xyzw, v5.xyxx, t" + Num(soft) + ".xyzw, s" + Num(soft));
        w("add r6.xyzw, r4.xyzw, -r3.xyzw");
        // Below level 1 the result lies between sharp and middle, from 1 on between middle and
        // soft with level - 1 as the factor: 0.5 is halfway in the first pair, 1.5 halfway in the
        // second.
        w("mad r6.xyzw, r6.xyzw, r2.xyzw, r3.xyzw");
        w("add r5.xyzw, r5.xyzw, -r4.xyzw");
        w("add r0.xyzw, r2.xyzw, " + Four("-1.0"));
        w("mad r5.xyzw, r5.xyzw, r0.xyzw, r4.xyzw");
        w("lt r0.xyzw, r2.xyzw, " + Four("1.0"));
        // Both blends are computed for every lane, and each lane picks its own, as the four planes
        // can be at different distances.
        w("movc r6.xyzw, r0.xyzw, r6.xyzw, r5.xyzw");
        w("movc r6.xyzw, r1.xyzw, " + Four("0.0") + ", r6.xyzw");
        w("dp4 r0.x, r6.xyzw, " + Four("1.0"));
        w("add r7.x, r7.x, r0.x");
    }
    w("dp3 r0.x, v3.xyzx, v3.xyzx");
    w("rsq r0.y, r0.x");
    w("mul r1.xyz, r0.yyyy, v3.xyzx");
    // The flag for a non-zero normal is taken before r0.x is reused; without a normal the lighting
    // term becomes 0 rather than an undefined number.
    w("lt r0.x, l(0.0), r0.x");
    w("movc r1.xyz, r0.xxxx, r1.xyzx, l(0.0, 0.0, 0.0, 0.0)");
    w("add r2.xyz, cb0[0].xyzx, -v2.xyzx");
    w("dp3 r0.y, r2.xyzx, r2.xyzx");
    w("rsq r0.y, r0.y");
    w("mul r2.xyz, r0.yyyy, r2.xyzx");
    w("dp3 r0.x, r1.xyzx, r2.xyzx");
    w("mul r7.y, r7.x, l(0.6)");
    w("max r7.y, r7.y, l(0.0)");
    // Shade is 0.6 for each unit of occlusion and at most 0.8: a sum of 1 leaves 0.4 of the direct
    // light, a sum of 2 leaves 0.2.
    w("min r7.y, r7.y, l(0.8)");
    w("add r7.y, -r7.y, l(1.0)");
    // The absolute cosine lights both sides of a surface alike.
    w("mul r0.x, |r0.x|, r7.y");
    // velka_LightColor0 is scaled by the direct term and velka_LightColor1 is added unscaled, so
    // shade does not darken the second.
    w("mad r0.xyz, cb0[1].xyzx, r0.xxxx, cb0[2].xyzx");
    w("mul o0.xyz, r0.xyzx, v1.xyzx");
    w("mov o0.w, l(1.0)");
    w("ret");
    p.assembly = w.text;
    // The varyings one register down; a matrix's rows in its registers,
    // so lane r of a group's planes is a dot product with row r.
    Writer m;
    Sm3PixelHead(m, 6, p.params);
    m("def c221, 0.25, 0.001, 0.0125, 0.6");
    m("def c222, 0.8, 0, 0, 0");
    m("mov r7.x, " + Sm3K(true, 'x'));
    m("mov r8.xyz, v3");
    // A w of 1 lets dp4 include a plane's distance term.
    m("mov r8.w, " + Sm3K(true, 'y'));
    for (int g = 0; g < groups; ++g)
    {
        const int b = 4 + 4 * g;
        // Each pass fills lane r of r0 to r3 for plane r, and from there the four planes are
        // handled together as in the model 4 text.
        for (int r = 0; r < 4; ++r)
        {
            const std::string row = "c" + Num(b + r), lane = std::string(".") + kLanes[r];
            m("dp3 r0" + lane + ", " + row + ", v5");
            m("dp3 r1" + lane + ", " + row + ", " + row);
            m("dp4 r2" + lane + ", " + row + ", r8");
            // Taken per lane, as `rcp` yields one scalar. A divisor near 0 gives a useless
            // distance, which the last of the exclusions below removes.
            m("rcp r3" + lane + ", r0" + lane);
        }
        m("mul r2, -r2, r3");
        // The distance beyond the point picks the blur level.
        m("mul r9, r2, c221.z");
        m("max r9, r9, " + Sm3K(true, 'x'));
        m("min r9, r9, " + Sm3K(true, 'z'));
        const int sharp = g * levels, middle = g * levels + 1, soft = g * levels + std::min(2, levels - 1);
        m("texld r3, v4, s" + Num(sharp));
        m("texld r4, v4, s" + Num(middle));
        m("texld r5, v4, s" + Num(soft));
        m("add r6, r4, -r3");
        m("mad r6, r6, r9, r3");
        m("add r5, r5, -r4");
        // Level - 1 is both the second blend's factor and the test between the blends. It replaces
        // the sharp sample in r3, which the first blend has used by now.
        m("add r3, r9, " + Sm3K(true, 'w'));
        m("mad r5, r5, r3, r4");
        m("cmp r6, r3, r5, r6");
        // No occlusion from a short normal, a plane not beyond the point,
        // or one along the light.
        m("add r3, r1, -c221.x");
        m("cmp r6, r3, r6, " + Sm3K(true, 'x'));
        m("add r3, " + Sm3K(true, 'y') + ", -r2");
        // 1 - distance is at least 0 for planes no farther than 1, and those are cleared.
        m("cmp r6, r3, " + Sm3K(true, 'x') + ", r6");
        m("abs r3, r0");
        m("add r3, r3, -c221.y");
        m("cmp r6, r3, r6, " + Sm3K(true, 'x'));
        m("dp4 r0.x, r6, " + Sm3K(true, 'y'));
        m("add r7.x, r7.x, r0.x");
    }
    m("dp3 r0.x, v2, v2");
    m("rsq r0.y, r0.x");
    m("mul r1.xyz, r0.y, v2");
    // The negated squared length reaches 0 only for a missing normal, which then gives the zero
    // vector.
    m("cmp r1.xyz, -r0.x, " + Sm3K(true, 'x') + ", r1");
    m("add r2.xyz, c0, -v1");
    m("dp3 r0.y, r2, r2");
    m("rsq r0.y, r0.y");
    m("mul r2.xyz, r0.y, r2");
    m("dp3 r0.x, r1, r2");
    m("mul r7.y, r7.x, c221.w");
    m("max r7.y, r7.y, " + Sm3K(true, 'x'));
    m("min r7.y, r7.y, c222.x");
    m("add r7.y, -r7.y, " + Sm3K(true, 'y'));
    m("abs r0.x, r0.x");
    m("mul r0.x, r0.x, r7.y");
    m("mad r0.xyz, c1, r0.x, c2");
    m("mul r0.xyz, r0, v0");
    m("mov r0.w, " + Sm3K(true, 'y'));
    m("mov oC0, r0");
    p.sm3 = m.text;
    return p;
}

std::string D3DBlitVertexText()
{
    // The coordinate is in o0 and the position in o1, the reverse of the programs built with
    // VertexOutputs, so this text pairs with D3DBlitPixelText. Vertices arrive in clip space, and
    // w is set to 1.
    return "vs_4_0\n"
           "input POSITION 0 NONE float v0 xyz\n"
           "input TEXCOORD 0 NONE float v1 xy\n"
           "output TEXCOORD 0 NONE float o0 xy\n"
           "output SV_POSITION 0 POSITION float o1 xyzw\n"
           "dcl_input v0.xyz\n"
           "dcl_input v1.xy\n"
           "dcl_output o0.xy\n"
           "dcl_output_siv o1.xyzw, position\n"
           "mov o0.xy, v1.xyxx\n"
           "mov o1.xyz, v0.xyzx\n"
           "mov o1.w, l(1.0)\n"
           "ret\n";
}

std::string D3DBlitPixelText()
{
    // Takes the coordinate in v0, as D3DBlitVertexText writes it. The position stays in the
    // signature to match but is not declared, because it is not read.
    return "ps_4_0\n"
           "input TEXCOORD 0 NONE float v0 xy\n"
           "input SV_POSITION 0 POSITION float v1 xyzw\n"
           "output SV_Target 0 TARGET float o0 xyzw\n"
           "dcl_sampler s0, mode_default\n"
           "dcl_resource_texture2d (float,float,float,float) t0\n"
           "dcl_input_ps linear v0.xy\n"
           "dcl_output o0.xyzw\n"
           "sample o0.xyzw, v0.xyxx, t0.xyzw, s0\n"
           "ret\n";
}

D3DProgramText D3DTreeBillboardVertexProgram()
{
    D3DProgramText p;
    p.params = {Matrix(0, "glstate_matrix_mvp"), Vector(4, "_TreeBillboardCameraRight"), Vector(5, "_TreeBillboardCameraUp"),
                Vector(6, "_TreeBillboardCameraPos"), Vector(7, "_TreeBillboardDistances")};
    const std::vector<Varying> varyings = Linear({2, 4});
    Writer w;
    w("vs_4_0");
    w("input POSITION 0 NONE float v0 xyzw");
    w("input COLOR 0 NONE float v1 xyzw");
    w("input TEXCOORD 0 NONE float v2 xyzw");
    w("input TEXCOORD 1 NONE float v3 xyzw");
    VertexOutputs(w, varyings);
    DeclareResources(w, p.params);
    w("dcl_input v0.xyz");
    w("dcl_input v1.xyzw");
    w("dcl_input v2.xy");
    w("dcl_input v3.xy");
    DeclareVertexOutputs(w, varyings);
    w("dcl_temps 2");
    // Distance is measured on the ground, in x and z, so a camera high above a tree does not
    // change the result.
    w("add r0.xy, v0.xzxx, -" + Cb(6) + ".xzxx");
    w("dp2 r0.x, r0.xyxx, r0.xyxx");
    // The squared distance is compared directly, so _TreeBillboardDistances.x has to hold a
    // square: 2500 for a range of 50.
    w("ge r0.x, " + Cb(7) + ".x, r0.x");
    w("movc r0.x, r0.x, l(1.0), l(0.0)");
    w("mul r1.xyz, " + Cb(4) + ".xyzx, v3.xxxx");
    w("mad r1.xyz, " + Cb(5) + ".xyzx, v3.yyyy, r1.xyzx");
    // The corner offset along the camera's right and up vectors is multiplied by 1 or 0. Beyond
    // the range every corner falls on its v0, and a billboard whose corners share v0 then covers
    // no pixels.
    w("mad r1.xyz, r1.xyzx, r0.xxxx, v0.xyzx");
    w("mov r1.w, l(1.0)");
    Transform(w, "o0.xyzw", "r1", 0, "r0");
    w("mov o1.x, v2.x");
    // The texture's v is made from the sign alone: 1 for a positive v2.y and 0 otherwise.
    w("lt r0.x, l(0.0), v2.y");
    w("movc o1.y, r0.x, l(1.0), l(0.0)");
    w("mov o2.xyzw, v1.xyzw");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3VertexHead(m, {"position", "color0", "texcoord0", "texcoord1"}, 2);
    // keep = 1 while the squared ground distance is within the tree distance.
    m("add r0.xy, v0.xzzw, -c6.xzzw");
    // The squares of both differences are taken together and summed in the next line, as this
    // model has no two-lane dot product here.
    m("mul r0.xy, r0, r0");
    m("add r0.x, r0.x, r0.y");
    m("sge r0.x, c7.x, r0.x");
    m("mul r1.xyz, c4, v3.x");
    m("mad r1.xyz, c5, v3.y, r1");
    m("mad r1.xyz, r1, r0.x, v0");
    m("mov r1.w, " + Sm3K(false, 'y'));
    // The built position in r1 goes through the matrix and the half-pixel shift; the helper works
    // in r10 to r12 and leaves r1 alone.
    Sm3Position(m, p, "r1");
    m("mov o1.x, v2.x");
    m("slt o1.y, " + Sm3K(false, 'x') + ", v2.y");
    m("mov o2, v1");
    p.sm3 = m.text;
    return p;
}

D3DProgramText D3DTreeBillboardPixelProgram()
{
    D3DProgramText p;
    p.params = {Texture(0, "_MainTex")};
    const std::vector<Varying> varyings = Linear({2, 4});
    Writer w;
    w("ps_4_0");
    PixelInputs(w, varyings);
    DeclareResources(w, p.params);
    DeclarePixelInputs(w, varyings, false);
    w("dcl_temps 2");
    w("sample r0.xyzw, v1.xyxx, t0.xyzw, s0");
    // Alpha below 0.5 is cut and exactly 0.5 is kept. The surviving pixels are written with alpha
    // 1.
    w("lt r1.x, r0.w, l(0.5)");
    w("discard_nz r1.x");
    w("mul o0.xyz, r0.xyzx, v2.xyzx");
    w("mov o0.w, l(1.0)");
    w("ret");
    p.assembly = w.text;
    Writer m;
    Sm3PixelHead(m, 2, p.params);
    m("def c221, -0.5, 0, 0, 0");
    m("texld r0, v0, s0");
    // texkill drops the pixel when alpha - 0.5 is below zero.
    m("add r1, r0.w, c221.x");
    // The same value fills every lane, so it does not matter which of them texkill looks at.
    m("texkill r1");
    m("mul r2.xyz, r0, v1");
    m("mov r2.w, " + Sm3K(true, 'y'));
    m("mov oC0, r2");
    p.sm3 = m.text;
    return p;
}

std::vector<NamedD3DProgram> AllBuiltinD3DPrograms()
{
    // The fixed programs are listed here, and the loops below add those that have variants, with
    // the variant written into the name to keep the entries apart.
    std::vector<NamedD3DProgram> out = {
        {"position vertex", D3DPositionVertexProgram()},
        {"colour pixel", D3DColorPixelProgram()},
        {"zero pixel", D3DZeroPixelProgram()},
        {"quad vertex 2", D3DQuadVertexProgram(2)},
        {"quad vertex 3", D3DQuadVertexProgram(3)},
        {"cube face vertex", D3DCubeFaceVertexProgram()},
        {"tint pixel", D3DTintPixelProgram()},
        {"GUI vertex", D3DGUIVertexProgram()},
        {"GUI clip pixel", D3DGUIPixelProgram(D3DGUIForm::kClip)},
        {"GUI clip text pixel", D3DGUIPixelProgram(D3DGUIForm::kClipText)},
        {"GUI blit pixel", D3DGUIPixelProgram(D3DGUIForm::kBlit)},
        {"UI pixel", D3DUIPixelProgram(false)},
        {"UI text pixel", D3DUIPixelProgram(true)},
        {"lit vertex", D3DLitVertexProgram()},
        {"lit forward pixel", D3DLitForwardPixelProgram(false)},
        {"lit forward shadowed pixel", D3DLitForwardPixelProgram(true)},
        {"shadow collect vertex", D3DShadowCollectVertexProgram()},
        {"cube copy pixel", D3DCubeCopyPixelProgram()},
        {"cube blur pixel", D3DCubeBlurPixelProgram()},
        {"splash blur pixel", D3DSplashBlurPixelProgram()},
        {"splash receiver vertex", D3DSplashReceiverVertexProgram()},
        {"splash receiver pixel", D3DSplashReceiverPixelProgram(false)},
        {"splash receiver simple pixel", D3DSplashReceiverPixelProgram(true)},
        {"terrain splat vertex", D3DTerrainSplatVertexProgram()},
        {"terrain splat pixel", D3DTerrainSplatPixelProgram()},
    };
    // Skips a scale without a coordinate, which would repeat the unscaled form. That leaves 4
    // forms without uv and 8 with it, and the four digits in the name give the flags.
    for (const bool uv : {false, true})
        for (const bool scaled : {false, true})
            for (const bool tint : {false, true})
                for (const bool place : {false, true})
                    if (uv || !scaled)
                        out.push_back({"textured vertex " + Num(uv) + Num(scaled) + Num(tint) + Num(place),
                                       D3DTexturedVertexProgram({uv, scaled, tint, place})});
    // The fifth flag sets `fullScreen`, which changes the model 3 text only.
    out.push_back({"full-screen textured vertex", D3DTexturedVertexProgram({true, false, false, false, true})});
    const D3DTextureBlend blends[] = {D3DTextureBlend::kSample, D3DTextureBlend::kTimesTint, D3DTextureBlend::kTimesTint2x,
                                      D3DTextureBlend::kTintTimesAlpha, D3DTextureBlend::kTextAlpha};
    // The digit in the name is the position in `blends`, so reordering the array renames the
    // programs. Blends that read the tint are built only with one.
    for (int b = 0; b < 5; ++b)
        for (const bool tint : {false, true})
            if (tint || blends[b] == D3DTextureBlend::kSample)
                out.push_back({"texture pixel " + Num(b) + Num(tint), D3DTexturePixelProgram("_MainTex", blends[b], tint)});
    // Covers the three branches of the pass test; the base pass gives the same text with and
    // without hdr.
    for (const char* pass : {"DEFERRED", "PREPASSBASE", "PREPASSFINAL"})
        for (const bool hdr : {false, true})
            out.push_back({std::string("lit ") + pass + (hdr ? " hdr" : ""), D3DLitDeferredPixelProgram(pass, hdr)});
    out.push_back({"deferred light vertex", D3DDeferredLightVertexProgram()});
    out.push_back({"deferred final pixel", D3DDeferredFinalPixelProgram()});
    out.push_back({"reflections probe pixel", D3DReflectionsProbePixelProgram()});
    out.push_back({"reflections combine pixel", D3DReflectionsCombinePixelProgram()});
    // Three lights, two shadow settings, two passes and three encodings make 36 entries. For point
    // and spot lights the shadow setting changes the name but not the text.
    for (const char* light : {"DIRECTIONAL", "POINT", "SPOT"})
        for (const bool shadows : {false, true})
            for (const bool prePass : {false, true})
                for (const D3DLightEncode encode : {D3DLightEncode::kBySrcBlend, D3DLightEncode::kExp2, D3DLightEncode::kLinear})
                    out.push_back({std::string("deferred light ") + light + (shadows ? " shadows" : "") + (prePass ? " pre-pass" : "") +
                                       " encode " + Num(int(encode)),
                                   D3DDeferredLightPixelProgram(light, shadows, prePass, encode)});
    // Bit 0 selects split spheres and bit 1 a single cascade. The single cascade is tested first,
    // so variant 3 has the same text as variant 2.
    for (int variant = 0; variant < 4; ++variant)
        out.push_back({"shadow collect pixel " + Num(variant), D3DShadowCollectPixelProgram((variant & 1) != 0, (variant & 2) != 0)});
    out.push_back({"tree billboard vertex", D3DTreeBillboardVertexProgram()});
    out.push_back({"tree billboard pixel", D3DTreeBillboardPixelProgram()});
    return out;
}
