// The Direct3D 9 layer's device: its context, targets, render states,
// fixed-function programs, draws, Present, Reset and loss.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "External/D3D9/D3D9Internal.h"
#include "External/Win32/Window.h"

namespace d3d9layer
{
namespace
{
// Start value of the three transforms, and GetTransform's answer for a transform the device does
// not keep.
const D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Render states hold floats as raw bits in a DWORD, so the bits are copied, not converted:
// 0x3F800000 gives 1.0, where a cast would give 1065353216. memcpy does this without breaking the
// aliasing rules.
float AsFloat(DWORD value)
{
    float result;
    memcpy(&result, &value, sizeof(result));
    return result;
}

// D3DBLEND_ONE takes the default branch, as does any factor not listed, so an unknown value blends
// with GL_ONE instead of raising a GL error.
GLenum BlendFactor(DWORD blend)
{
    switch (blend)
    {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// D3DBLENDOP_ADD and unknown values, the 0 of an unset state included, both end as GL_FUNC_ADD.
GLenum BlendOp(DWORD op)
{
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// D3DCMP_NEVER..D3DCMP_ALWAYS are GL_NEVER..GL_ALWAYS in the same order.
GLenum CompareFunction(DWORD function)
{
    // For example D3DCMP_LESSEQUAL, 4, becomes GL_NEVER + 3, which is GL_LEQUAL. Values outside
    // the range, such as 0, pass every test.
    return function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? GL_NEVER + (function - 1) : GL_ALWAYS;
}

// The INCRSAT and DECRSAT operations stop at the ends of the stencil range, which is plain GL_INCR
// and GL_DECR; Direct3D's INCR and DECR wrap round and need the _WRAP forms. KEEP and unknown
// values share the default.
GLenum StencilOp(DWORD op)
{
    switch (op)
    {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Attribute locations of the declaration usages the layer feeds.
int AttributeLocation(BYTE usage, BYTE index) { return d3d9shader::AttributeLocation(usage, index); }
// PrepareDraw gives these three attributes a constant when the declaration lacks them, and
// SetVertexDeclaration looks for the two colours. The numbers must agree with what
// AttributeLocation returns.
constexpr int kNormalLocation = 1;
constexpr int kColorLocation = 2;
constexpr int kSpecularLocation = 8;
// One more than the highest location, 8. PrepareDraw switches each location below this on or off,
// so an attribute at a new, higher location needs this raised too.
constexpr GLuint kAttributeCount = 9;

// Turns a declaration type into glVertexAttribPointer's arguments. On false, size and glType are
// left unset and must not be read; PrepareDraw then skips the element.
bool AttributeFormat(BYTE type, GLint& size, GLenum& glType, GLboolean& normalized)
{
    normalized = GL_FALSE;
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    // The four float types are consecutive, so the distance from FLOAT1 gives the component count:
    // FLOAT3 is 2 past it, hence 3.
    case D3DDECLTYPE_FLOAT4: size = type - D3DDECLTYPE_FLOAT1 + 1, glType = GL_FLOAT; return true;
    // D3DCOLOR's bytes are B, G, R, A: GL's BGRA size reads them as RGBA.
    case D3DDECLTYPE_D3DCOLOR: size = GL_BGRA, glType = GL_UNSIGNED_BYTE, normalized = GL_TRUE; return true;
    // Not normalized: a byte of 200 reaches the shader as 200.0, while UBYTE4N below gives 200 /
    // 255.
    case D3DDECLTYPE_UBYTE4: size = 4, glType = GL_UNSIGNED_BYTE; return true;
    case D3DDECLTYPE_UBYTE4N: size = 4, glType = GL_UNSIGNED_BYTE, normalized = GL_TRUE; return true;
    case D3DDECLTYPE_SHORT2: size = 2, glType = GL_SHORT; return true;
    case D3DDECLTYPE_SHORT4: size = 4, glType = GL_SHORT; return true;
    case D3DDECLTYPE_FLOAT16_2: size = 2, glType = GL_HALF_FLOAT; return true;
    case D3DDECLTYPE_FLOAT16_4: size = 4, glType = GL_HALF_FLOAT; return true;
    default: return false;
    }
}

// Direct3D counts primitives and GL counts vertices. Four triangles take 12 vertices as a list but
// 6 as a strip or fan, since each triangle after the first adds one vertex. An unknown type gives
// a count of 0, so nothing is drawn.
GLenum Topology(D3DPRIMITIVETYPE type, UINT primitives, GLsizei& count)
{
    switch (type)
    {
    case D3DPT_POINTLIST: count = GLsizei(primitives); return GL_POINTS;
    case D3DPT_LINELIST: count = GLsizei(primitives * 2); return GL_LINES;
    case D3DPT_LINESTRIP: count = GLsizei(primitives + 1); return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: count = GLsizei(primitives * 3); return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: count = GLsizei(primitives + 2); return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: count = GLsizei(primitives + 2); return GL_TRIANGLE_FAN;
    default: count = 0; return GL_POINTS;
    }
}

// Returns 0 when compilation fails, with the shader object already deleted, so a caller has to
// check just the name.
GLuint Compile(GLenum stage, const std::string& text)
{
    GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint good = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &good);
    if (!good)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A stage's texture read: its unit's texture at the coordinate the vertex
// stage passed on for it; a unit without a texture reads white.
std::string StageTexture(const FixedFunctionKey& key, int stage)
{
    const std::string n = std::to_string(stage);
    switch (key.stageTextures[stage])
    {
    case GL_TEXTURE_2D: return "texture(ff_s" + n + ", v_Tex" + n + ".xy)";
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_3D: return "texture(ff_s" + n + ", v_Tex" + n + ".xyz)";
    default: return "vec4(1.0)";
    }
}

// Builds the GLSL expression for one stage argument. The low four bits select the source, and the
// modifier bits wrap it: 0x22 is the texture with its alpha in all four channels, 0x12 is one
// minus the texture. Selectors not listed read the vertex colour, D3DTA_DIFFUSE, 0, among them.
std::string StageArgument(uint32_t argument, const std::string& texture)
{
    std::string value;
    switch (argument & 0xF)
    {
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = texture; break;
    case D3DTA_TFACTOR: value = "u_TextureFactor"; break;
    default: value = "v_Color"; break;
    }
    if (argument & 0x20) // alpha replicate
        value = "(" + value + ").aaaa";
    if (argument & 0x10) // complement
        value = "(vec4(1.0) - " + value + ")";
    return value;
}

// Both arguments are GLSL text, and results that combine them are put in parentheses so they can
// be nested. Operations not listed are written as a plain multiply, D3DTOP_MODULATE's result.
// Scaled and added results may pass 1.0; FragmentSource clamps them after the stage.
std::string StageOperation(uint32_t op, const std::string& a1, const std::string& a2)
{
    switch (op)
    {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case 5: return "(" + a1 + " * " + a2 + " * 2.0)"; // modulate 2x
    case 6: return "(" + a1 + " * " + a2 + " * 4.0)"; // modulate 4x
    case 7: return "(" + a1 + " + " + a2 + ")";       // add
    default: return "(" + a1 + " * " + a2 + ")";
    }
}

// Writes the fragment shader for one key. Whatever changes this text has to be part of the key,
// because FixedFunction reuses the program for each equal key; values that change without new
// text, such as the texture factor, are uniforms.
std::string FragmentSource(const FixedFunctionKey& key)
{
    std::string text = "#version 330 core\nin vec4 v_Color;\nin vec4 v_Specular;\nin vec4 v_Tex0;\nin vec4 v_Tex1;\n"
                       "uniform vec4 u_TextureFactor;\nuniform float u_AlphaRef;\n";
    static const char* kSamplers[] = {"sampler2D", "samplerCube", "sampler3D"};
    for (int stage = 0; stage < 2; ++stage)
    {
        const uint32_t target = key.stageTextures[stage];
        // A stage without a texture declares no sampler, which fits StageTexture, where it reads
        // as constant white.
        if (target != 0)
            text += std::string("uniform ") +
                    kSamplers[target == GL_TEXTURE_2D         ? 0
                              : target == GL_TEXTURE_CUBE_MAP ? 1
                                                              : 2] +
                    " ff_s" + std::to_string(stage) + ";\n";
    }
    text += "out vec4 o_Color;\nvoid main()\n{\n    vec4 current = v_Color;\n";
    // The first stage whose colour operation is disabled ends the chain, so stage 1 cannot run
    // without stage 0.
    for (int stage = 0; stage < 2 && key.stageOps[stage][0] != D3DTOP_DISABLE; ++stage)
    {
        const std::string t = StageTexture(key, stage);
        const std::string c =
            StageOperation(key.stageOps[stage][0], StageArgument(key.stageArgs[stage][0], t), StageArgument(key.stageArgs[stage][1], t));
        // Colour and alpha are computed apart. With alpha disabled the stage passes on the alpha
        // it received, while its colour still changes.
        const std::string a = key.stageOps[stage][1] == D3DTOP_DISABLE
                                  ? std::string("current")
                                  : StageOperation(key.stageOps[stage][1], StageArgument(key.stageArgs[stage][2], t),
                                                   StageArgument(key.stageArgs[stage][3], t));
        // Braces give each stage its own c and a. Both are worked out before current is written,
        // so the alpha expression still sees the previous stage's result, and the clamp keeps the
        // next stage's input within 0 to 1.
        text += "    { vec4 c = " + c + "; vec4 a = " + a + "; current = clamp(vec4(c.rgb, a.a), 0.0, 1.0); }\n";
    }
    // The specular colour goes on after the stages and leaves alpha alone.
    if (key.specularAdd)
        text += "    current.rgb = clamp(current.rgb + v_Specular.rgb, 0.0, 1.0);\n";
    // Key value 0 means the alpha test is off. Otherwise alpha is rounded to a whole number from 0
    // to 255 before the comparison, to match the integer reference: 0.5 becomes floor(128.0), so
    // it passes GREATEREQUAL against 128.
    if (key.alphaFunc != 0)
    {
        // Indexed by the D3DCMP value minus 1: D3DCMP_GREATER, 5, picks entry 4, ">". NEVER and
        // ALWAYS are dealt with before the table is used; the entries for them keep the positions
        // right.
        static const char* kCompare[] = {"false", "<", "==", "<=", ">", "!=", ">=", "true"};
        const uint32_t f = key.alphaFunc;
        if (f == D3DCMP_NEVER)
            text += "    discard;\n";
        else if (f != D3DCMP_ALWAYS)
            text += std::string("    if (!(floor(current.a * 255.0 + 0.5) ") + kCompare[f - 1] + " u_AlphaRef)) discard;\n";
    }
    text += "    o_Color = current;\n}\n";
    return text;
}

typedef HGLRC (*CreateContextAttribs)(HDC, HGLRC, const int*);
typedef BOOL (*SwapInterval)(int);
} // namespace

// With Direct3D's row vectors the result applies a first and then b. out must be a different
// matrix from a and b, because its elements are written while theirs are still being read.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

// The order means nothing in itself; it just has to be consistent for the program cache. The
// comparison covers every byte, so a member added to the key takes part at once and must be given
// a definite value in CurrentFixedFunctionKey.
bool FixedFunctionKey::operator<(const FixedFunctionKey& other) const { return memcmp(this, &other, sizeof(*this)) < 0; }

// Takes a reference on the parent object, given back in the destructor. No GL work happens here:
// Initialize creates the context.
Device::Device(IDirect3D9* direct3D, HWND window, DWORD flags) : m_Direct3D(direct3D), m_Window(window), m_Flags(flags)
{
    m_Direct3D->AddRef();
}

// Frees GL objects only with the context current, since GL names can be deleted only there. The
// context goes next, then the window's DC it was made with, and the parent object last.
Device::~Device()
{
    // A lost context takes its GL objects with it; the layer's own still go.
    if (!MakeCurrent() && ContextLost())
        DestroyState();
    else if (MakeCurrent())
    {
        DestroyState();
        DestroyShaderPrograms();
        for (auto& entry : m_Programs)
            glDeleteProgram(entry.second.program);
        glDeleteFramebuffers(1, &m_DrawFramebuffer);
        glDeleteFramebuffers(1, &m_ResolveFramebuffer);
        glDeleteVertexArrays(1, &m_VertexArray);
    }
    if (m_Context != nullptr)
    {
        if (wglGetCurrentContext() == m_Context)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(m_Context);
    }
    if (m_DC != nullptr)
        ReleaseDC(m_Window, m_DC);
    m_Direct3D->Release();
}

// When the caller's last reference is about to go, the device first drops what it has bound, so
// those objects are released while the device and its context still exist. The destructor's own
// DestroyState then finds nothing left.
ULONG STDMETHODCALLTYPE Device::Release()
{
    if (m_External == 1 && (MakeCurrent() || ContextLost()))
        DestroyState();
    return Object<IDirect3DDevice9>::Release();
}

// Unbinds everything that came from the caller or the swap chain. Programs, the vertex array and
// the framebuffers stay, as Reset carries on with the same context. A second call in a row finds
// everything empty and does nothing.
void Device::DestroyState()
{
    m_RenderTarget.Reset();
    for (Internal<Surface>& extra : m_ExtraTargets)
        extra.Reset();
    m_DepthStencil.Reset();
    // Assigning a fresh Stream clears the offset, stride and frequency along with the buffer.
    for (Stream& stream : m_Streams)
        stream = Stream();
    m_Indices.Reset();
    m_Declaration.Reset();
    m_VertexShader.Reset();
    m_PixelShader.Reset();
    ReleaseTextureBindings();
    if (m_SwapChain != nullptr)
    {
        // The member is cleared before the reference is dropped, so code that runs during the
        // release does not find a chain that is being destroyed.
        SwapChain* chain = m_SwapChain;
        m_SwapChain = nullptr;
        chain->ReleaseInternal();
    }
}

// Sets up the window's pixel format and a 3.3 core context, then leaves the swap chain, targets
// and default states to Reset. On an early failure nothing is undone here: the destructor tests
// the DC and the context and frees what was obtained.
HRESULT Device::Initialize(D3DPRESENT_PARAMETERS& parameters)
{
    m_DC = GetDC(m_Window);
    if (m_DC == nullptr)
        return D3DERR_NOTAVAILABLE;
    // Windows lets a window's pixel format be set only once, so a format that is already there is
    // kept.
    if (GetPixelFormat(m_DC) == 0)
    {
        PIXELFORMATDESCRIPTOR descriptor{};
        descriptor.nSize = sizeof(descriptor);
        descriptor.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER;
        descriptor.cColorBits = 32;
        const int format = ChoosePixelFormat(m_DC, &descriptor);
        if (format <= 0 || !SetPixelFormat(m_DC, format, &descriptor))
            return D3DERR_NOTAVAILABLE;
    }
    // wglGetProcAddress gives extension functions only while some context is current on this
    // thread. Without one create is null, no context is made and the result is
    // D3DERR_NOTAVAILABLE.
    auto create = reinterpret_cast<CreateContextAttribs>(wglGetProcAddress("wglCreateContextAttribsARB"));
    // A context that reports driver resets when the driver can give one.
    const int robust[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                          3,
                          WGL_CONTEXT_MINOR_VERSION_ARB,
                          3,
                          WGL_CONTEXT_PROFILE_MASK_ARB,
                          WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                          WGL_CONTEXT_FLAGS_ARB,
                          WGL_CONTEXT_ROBUST_ACCESS_BIT_ARB,
                          WGL_CONTEXT_RESET_NOTIFICATION_STRATEGY_ARB,
                          WGL_LOSE_CONTEXT_ON_RESET_ARB,
                          0};
    const int plain[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,    3, WGL_CONTEXT_MINOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB,
                         WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    m_Context = create != nullptr ? create(m_DC, nullptr, robust) : nullptr;
    // Remembered because CheckContextLoss asks for the reset status only from a context made with
    // the robust attributes.
    m_RobustContext = m_Context != nullptr;
    if (m_Context == nullptr && create != nullptr)
        m_Context = create(m_DC, nullptr, plain);
    if (m_Context == nullptr || !wglMakeCurrent(m_DC, m_Context))
        return D3DERR_NOTAVAILABLE;
    // A core profile context cannot draw without a vertex array bound. This one stays bound, and
    // PrepareDraw rewrites its attributes as the layout changes.
    glGenVertexArrays(1, &m_VertexArray);
    glBindVertexArray(m_VertexArray);
    glGenFramebuffers(1, &m_DrawFramebuffer);
    glEnable(GL_PROGRAM_POINT_SIZE);
    return Reset(&parameters);
}

// Every path that issues GL calls goes through here first. A context can be current on one thread
// at a time, so this fails while another thread still holds it, until that thread calls
// ReleaseThread. The early return spares the switch when nothing changes.
bool Device::MakeCurrent()
{
    if (m_Context == nullptr)
        return false;
    if (wglGetCurrentContext() == m_Context)
        return true;
    return wglMakeCurrent(m_DC, m_Context) != FALSE;
}

void Device::ReleaseThread()
{
    if (m_Context != nullptr && wglGetCurrentContext() == m_Context)
    {
        // Hands the queued commands to the driver before this thread lets go of the context.
        glFlush();
        wglMakeCurrent(nullptr, nullptr);
    }
}

// Keeps the list Reset consults for default-pool objects the caller still holds. It stores a
// pointer to the live reference count, not a copy, so an object has to be taken off the list
// before it is destroyed.
void Device::Track(const void* resource, bool defaultPool, const std::atomic<ULONG>* callerReferences, bool add)
{
    // Resources of other pools survive a Reset and are not listed. Removal is not filtered, since
    // erasing an absent entry does nothing.
    if (!defaultPool && add)
        return;
    if (add)
        m_DefaultPool[resource] = callerReferences;
    else
        m_DefaultPool.erase(resource);
}

// Simulates a loss. With lostChecks 2, TestCooperativeLevel answers D3DERR_DEVICELOST twice and
// then D3DERR_DEVICENOTRESET until a Reset succeeds.
void Device::TestLose(int lostChecks)
{
    m_LostState = kLost;
    m_LostChecks = lostChecks;
}

bool Device::ContextLost() const { return m_Context != nullptr && WGLContextLost(m_Context); }

// Moves an operational device to the lost state once the context reports trouble.
// TestCooperativeLevel and Present call it, so those are the places where a real loss is noticed.
void Device::CheckContextLoss()
{
    // A loss already under way keeps its state and its count of remaining checks.
    if (m_LostState != kOperational)
        return;
    // A context that cannot be made current any more, or one whose driver
    // reported a reset.
    const bool current = MakeCurrent();
    if (ContextLost() || (current && m_RobustContext && glGetGraphicsResetStatus() != GL_NO_ERROR))
    {
        m_LostState = kLost;
        m_LostChecks = 0;
    }
}

// Puts back Direct3D's defaults and marks everything dirty. Reset must set m_DepthStencil before
// calling this, because the default of D3DRS_ZENABLE depends on whether there is a depth surface.
void Device::SetDefaultStates()
{
    // States not listed below start at 0, which leaves blending, alpha test, stencil and scissor
    // test off.
    m_RenderStates.fill(0);
    auto set = [&](D3DRENDERSTATETYPE state, DWORD value) { m_RenderStates[state] = value; };
    set(D3DRS_ZENABLE, m_DepthStencil ? TRUE : FALSE);
    set(D3DRS_FILLMODE, D3DFILL_SOLID);
    set(D3DRS_ZWRITEENABLE, TRUE);
    set(D3DRS_SRCBLEND, D3DBLEND_ONE);
    set(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    set(D3DRS_CULLMODE, D3DCULL_CCW);
    set(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    set(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    set(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    set(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    set(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    set(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    set(D3DRS_STENCILMASK, 0xFFFFFFFF);
    set(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    set(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    set(D3DRS_LIGHTING, TRUE);
    set(D3DRS_COLORVERTEX, TRUE);
    set(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    set(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    set(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    set(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    set(D3DRS_LOCALVIEWER, TRUE);
    set(D3DRS_COLORWRITEENABLE, 0xF);
    set(D3DRS_COLORWRITEENABLE1, 0xF);
    set(D3DRS_COLORWRITEENABLE2, 0xF);
    set(D3DRS_COLORWRITEENABLE3, 0xF);
    set(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    set(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    set(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
    set(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
    set(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    set(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    set(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    set(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
    set(D3DRS_POINTSIZE, 0x3F800000); // 1.0f
    // By default stage 0 multiplies the texture with the vertex colour and takes alpha from the
    // texture, and stage 1 is off. With no texture bound, which reads as white, that gives the
    // vertex colour's RGB with alpha 1.
    for (int stage = 0; stage < 2; ++stage)
    {
        m_StageStates[stage][D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        m_StageStates[stage][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        m_StageStates[stage][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        m_StageStates[stage][D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        m_StageStates[stage][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_StageStates[stage][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        m_StageStates[stage][D3DTSS_TEXCOORDINDEX] = DWORD(stage);
    }
    m_World = m_View = m_Projection = kIdentity;
    m_Lights.clear();
    m_Material = {};
    m_LightingDirty = true;
    // The GL context may hold anything at this point, so the next draw sets targets, states,
    // program, uniforms and vertex layout afresh.
    m_TransformDirty = m_RenderStatesDirty = m_ProgramDirty = m_LayoutDirty = m_TargetsDirty = true;
}

// Steps a lost device towards reset: the state goes from kLost to kNotReset here, and from
// kNotReset to kOperational only in a successful Reset. Reset refuses a device in kLost, so a
// caller has to poll this first.
HRESULT STDMETHODCALLTYPE Device::TestCooperativeLevel()
{
    CheckContextLoss();
    switch (m_LostState)
    {
    case kLost:
        // The context itself is gone: nothing brings this device back.
        if (ContextLost())
            return D3DERR_DEVICELOST;
        // Each call uses up one of the checks TestLose asked for. A loss found by CheckContextLoss
        // has none, so if the context still exists the very same call moves on to
        // D3DERR_DEVICENOTRESET.
        if (m_LostChecks > 0)
        {
            --m_LostChecks;
            return D3DERR_DEVICELOST;
        }
        m_LostState = kNotReset;
        return D3DERR_DEVICENOTRESET;
    case kNotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

HRESULT STDMETHODCALLTYPE Device::GetDirect3D(IDirect3D9** direct3D)
{
    if (direct3D == nullptr)
        return D3DERR_INVALIDCALL;
    m_Direct3D->AddRef();
    *direct3D = m_Direct3D;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (caps == nullptr)
        return D3DERR_INVALIDCALL;
    FillCaps(*caps);
    return D3D_OK;
}

// Makes a chain for another window that shares this device's context. Missing sizes and format are
// filled in, and the completed parameters go back to the caller only when the chain has been
// created.
HRESULT STDMETHODCALLTYPE Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain)
{
    if (parameters == nullptr || swapChain == nullptr || parameters->hDeviceWindow == nullptr)
        return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    if (Lost())
        return D3DERR_DEVICELOST;
    if (!MakeCurrent())
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS copy = *parameters;
    RECT client{};
    GetClientRect(copy.hDeviceWindow, &client);
    // A size of 0 means the window's client area. A minimised window has an empty one, so 1 is the
    // least used.
    if (copy.BackBufferWidth == 0)
        copy.BackBufferWidth = UINT(client.right - client.left > 0 ? client.right - client.left : 1);
    if (copy.BackBufferHeight == 0)
        copy.BackBufferHeight = UINT(client.bottom - client.top > 0 ? client.bottom - client.top : 1);
    if (copy.BackBufferFormat == D3DFMT_UNKNOWN)
        copy.BackBufferFormat = D3DFMT_X8R8G8B8;
    HDC dc = GetDC(copy.hDeviceWindow);
    if (dc == nullptr)
        return D3DERR_INVALIDCALL;
    // The same descriptor as in Initialize: WGL lets a context draw only to windows whose pixel
    // format matches the one it was created with.
    if (GetPixelFormat(dc) == 0)
    {
        PIXELFORMATDESCRIPTOR descriptor{};
        descriptor.nSize = sizeof(descriptor);
        descriptor.dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER;
        descriptor.cColorBits = 32;
        const int format = ChoosePixelFormat(dc, &descriptor);
        if (format <= 0 || !SetPixelFormat(dc, format, &descriptor))
        {
            ReleaseDC(copy.hDeviceWindow, dc);
            return D3DERR_INVALIDCALL;
        }
    }
    SwapChain* chain = new SwapChain(this, copy);
    chain->dc = dc;
    // Listed as a default-pool object, so Reset fails for as long as the caller holds this chain.
    Track(chain, true, chain->CallerReferences(), true);
    if (!chain->Create())
    {
        chain->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *parameters = copy;
    *swapChain = chain;
    return D3D_OK;
}

// Rebuilds the swap chain, targets and default states inside the existing context. Everything that
// can be checked is checked before DestroyState, so a call refused for its arguments or for held
// resources leaves the current bindings alone. Initialize uses it for the first set-up too.
HRESULT STDMETHODCALLTYPE Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (parameters == nullptr)
        return D3DERR_INVALIDCALL;
    // Test hook: while the count lasts, each Reset fails and puts the device back to kLost, so the
    // caller has to go through TestCooperativeLevel again.
    if (m_FailResets > 0)
    {
        --m_FailResets;
        m_LostState = kLost;
        m_LostChecks = 0;
        return D3DERR_DEVICELOST;
    }
    // Until the device says it can be reset.
    if (m_LostState == kLost || ContextLost())
        return D3DERR_DEVICELOST;
    if (!MakeCurrent())
        return D3DERR_DRIVERINTERNALERROR;
    // One default-pool object still held by the caller is enough to refuse, as in Direct3D.
    // Objects that only the device holds have a caller count of 0 and do not block, since
    // DestroyState lets go of them.
    for (const auto& entry : m_DefaultPool)
        if (entry.second != nullptr && entry.second->load() > 0)
        {
            m_LostState = m_LostState == kOperational ? kOperational : kNotReset;
            return D3DERR_INVALIDCALL;
        }
    // Defaults are filled into a copy, so the caller's structure stays as it was if the call
    // fails.
    D3DPRESENT_PARAMETERS copy = *parameters;
    RECT client{};
    GetClientRect(m_Window, &client);
    if (copy.BackBufferWidth == 0)
        copy.BackBufferWidth = UINT(client.right - client.left > 0 ? client.right - client.left : 1);
    if (copy.BackBufferHeight == 0)
        copy.BackBufferHeight = UINT(client.bottom - client.top > 0 ? client.bottom - client.top : 1);
    if (copy.BackBufferFormat == D3DFMT_UNKNOWN)
        copy.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (copy.hDeviceWindow == nullptr)
        copy.hDeviceWindow = m_Window;
    // The back buffer needs a format GL has that is not a depth format, and an automatic depth
    // buffer needs one that is. This is tested while the old swap chain still exists.
    GLenum internalFormat = 0;
    if (!GLFormatOf(copy.BackBufferFormat, internalFormat) || IsDepthFormat(copy.BackBufferFormat) ||
        (copy.EnableAutoDepthStencil && !IsDepthFormat(copy.AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    DestroyState();
    m_InScene = false;
    SwapChain* chain = new SwapChain(this, copy);
    chain->dc = m_DC;
    // The new chain starts with a caller reference, which is swapped for an internal one. The
    // internal one is added first, as releasing first could drop the last reference and destroy
    // the chain.
    chain->AddInternal();
    chain->Release();
    m_SwapChain = chain;
    // On failure the device is left without a swap chain, and Present and GetBackBuffer answer
    // D3DERR_INVALIDCALL until a later Reset works.
    if (!chain->Create())
    {
        DestroyState();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    m_RenderTarget = chain->backBuffer;
    for (Internal<Surface>& extra : m_ExtraTargets)
        extra.Reset();
    m_TargetsDirty = true;
    m_DepthStencil = chain->autoDepth;
    // Comes after the depth surface is in place, which decides the D3DRS_ZENABLE default.
    SetDefaultStates();
    m_Viewport = {0, 0, copy.BackBufferWidth, copy.BackBufferHeight, 0.0f, 1.0f};
    m_Scissor = {0, 0, LONG(copy.BackBufferWidth), LONG(copy.BackBufferHeight)};
    // The extension is optional; without it the driver's own interval stays. Immediate
    // presentation waits for 0 refreshes, D3DPRESENT_INTERVAL_TWO for 2, and all other settings,
    // the default 0 included, for 1.
    if (auto interval = reinterpret_cast<SwapInterval>(wglGetProcAddress("wglSwapIntervalEXT")))
        interval(copy.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                 : copy.PresentationInterval == D3DPRESENT_INTERVAL_TWO     ? 2
                                                                            : 1);
    m_LostState = kOperational;
    *parameters = copy;
    return D3D_OK;
}

// Looks for a lost context first, so the frame after a driver reset reports the loss to the
// caller.
HRESULT STDMETHODCALLTYPE Device::Present(const RECT* source, const RECT* dest, HWND window, const void* dirty)
{
    CheckContextLoss();
    if (Lost())
        return D3DERR_DEVICELOST;
    if (m_SwapChain == nullptr)
        return D3DERR_INVALIDCALL;
    return m_SwapChain->Present(source, dest, window, dirty, 0);
}

// The device has one implicit chain, number 0. Chains from CreateAdditionalSwapChain are asked for
// their buffers directly.
HRESULT STDMETHODCALLTYPE Device::GetBackBuffer(UINT swapChain, UINT index, DWORD type, IDirect3DSurface9** surface)
{
    if (swapChain != 0 || m_SwapChain == nullptr)
        return D3DERR_INVALIDCALL;
    return m_SwapChain->GetBackBuffer(index, type, surface);
}

// The FVF code and the shared handle are ignored. A lost device refuses default-pool buffers only;
// for other pools it is enough that the context can be made current.
HRESULT STDMETHODCALLTYPE Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                                     HANDLE*)
{
    if (buffer == nullptr || length == 0 || pool == D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (pool == D3DPOOL_DEFAULT && Lost())
        return D3DERR_DEVICELOST;
    if (!MakeCurrent())
        return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(this, pool, length, usage);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    // The two index sizes listed here are the ones DrawIndexedPrimitive tells apart when it
    // computes offsets.
    if (buffer == nullptr || length == 0 || pool == D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (pool == D3DPOOL_DEFAULT && Lost())
        return D3DERR_DEVICELOST;
    if (!MakeCurrent())
        return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(this, pool, length, usage, format);
    return D3D_OK;
}

// Lockable targets are refused, so a caller reads pixels back through GetRenderTargetData instead.
// *surface is set to null before the device and format checks, so a failure there leaves no stale
// pointer.
HRESULT STDMETHODCALLTYPE Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD,
                                                     BOOL lockable, IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr || width == 0 || height == 0 || lockable)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (Lost())
        return D3DERR_DEVICELOST;
    if (!IsRenderTargetFormat(format) && format != kD3DFmtNULL)
        return D3DERR_INVALIDCALL;
    // D3DMULTISAMPLE_NONE and NONMASKABLE, 0 and 1, both mean a single sample here. From 2 upwards
    // the value is the sample count itself, and it must not pass the adapter's limit.
    if (samples > D3DMULTISAMPLE_NONMASKABLE && int(samples) > GetAdapterInfo().maxSamples)
        return D3DERR_INVALIDCALL;
    Surface* made = new Surface(this, Surface::kColor, D3DPOOL_DEFAULT, width, height, format, samples >= 2 ? UINT(samples) : 1);
    if (!made->Create())
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = made;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD,
                                                            BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr || width == 0 || height == 0 || !IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (Lost())
        return D3DERR_DEVICELOST;
    Surface* made = new Surface(this, Surface::kDepth, D3DPOOL_DEFAULT, width, height, format, samples >= 2 ? UINT(samples) : 1);
    if (!made->Create())
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = made;
    return D3D_OK;
}

// Makes the system-memory surfaces that GetRenderTargetData fills. A lost device can still create
// them, as there is no check for loss here.
HRESULT STDMETHODCALLTYPE Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                              IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr || width == 0 || height == 0 || pool != D3DPOOL_SYSTEMMEM ||
        (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_A32B32G32R32F && format != D3DFMT_R32F &&
         format != D3DFMT_A16B16G16R16F))
        return D3DERR_INVALIDCALL;
    Surface* made = new Surface(this, Surface::kSystem, pool, width, height, format, 1);
    made->Create();
    *surface = made;
    return D3D_OK;
}

// Reads a whole target back into system memory, without scaling or conversion of size. A
// multisampled target is refused, because glReadPixels cannot read one; it has to go through
// StretchRect into a single-sampled surface first.
HRESULT STDMETHODCALLTYPE Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    auto* from = static_cast<Surface*>(renderTarget);
    auto* to = static_cast<Surface*>(destination);
    if (from == nullptr || to == nullptr || from->kind != Surface::kColor || to->kind != Surface::kSystem || from->samples > 1 ||
        from->framebuffer == 0 || from->width != to->width || from->height != to->height)
        return D3DERR_INVALIDCALL;
    if (Lost())
        return D3DERR_DEVICELOST;
    if (!MakeCurrent())
        return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from->framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Rows come top-down already; BGRA bytes are A8R8G8B8's.
    GLenum readFormat, readType, sourceFormat, sourceType;
    // Float formats must be the same on both sides, as their bytes are copied unconverted. Other
    // formats may differ from each other, but a float surface does not mix with one that is not.
    const bool floats = ReadbackFormat(to->format, readFormat, readType);
    if (floats != ReadbackFormat(from->format, sourceFormat, sourceType) || (floats && to->format != from->format))
        return D3DERR_INVALIDCALL;
    glReadPixels(0, 0, GLsizei(from->width), GLsizei(from->height), readFormat, readType, to->memory.data());
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

// Copies between two surfaces of the same kind, both colour or both depth, with a framebuffer
// blit. This is also how a multisampled surface is resolved. System surfaces have no part in it.
HRESULT STDMETHODCALLTYPE Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    auto* from = static_cast<Surface*>(source);
    auto* to = static_cast<Surface*>(destination);
    // A surface is not copied onto itself, since GL leaves overlapping blits undefined. The
    // destination must be single-sampled.
    if (from == nullptr || to == nullptr || from == to || from->kind != to->kind || from->kind == Surface::kSystem || to->samples > 1 ||
        from->framebuffer == 0 || to->framebuffer == 0)
        return D3DERR_INVALIDCALL;
    if (Lost())
        return D3DERR_DEVICELOST;
    const RECT s = sourceRect != nullptr ? *sourceRect : RECT{0, 0, LONG(from->width), LONG(from->height)};
    const RECT d = destRect != nullptr ? *destRect : RECT{0, 0, LONG(to->width), LONG(to->height)};
    // Rectangles have to lie inside their surface and hold at least one pixel; they are refused,
    // not clipped, and mirrored ones fail as well.
    if (s.left < 0 || s.top < 0 || s.right > LONG(from->width) || s.bottom > LONG(from->height) || s.left >= s.right || s.top >= s.bottom ||
        d.left < 0 || d.top < 0 || d.right > LONG(to->width) || d.bottom > LONG(to->height) || d.left >= d.right || d.top >= d.bottom)
        return D3DERR_INVALIDCALL;
    const bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    // A multisampled source resolves without scaling; depth copies whole.
    if ((from->samples > 1 && !sameSize) || (from->kind == Surface::kDepth && (!sameSize || from->format != to->format)))
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent())
        return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from->framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to->framebuffer);
    // A blit obeys the scissor test, so one left on by a draw or by Clear would cut the copy off.
    glDisable(GL_SCISSOR_TEST);
    const GLbitfield mask =
        from->kind == Surface::kColor ? GL_COLOR_BUFFER_BIT : GL_DEPTH_BUFFER_BIT | (from->hasStencil ? GL_STENCIL_BUFFER_BIT : 0);
    // Linear filtering is used only for a colour copy that changes size: 100x100 to 50x50 may
    // filter, 100x100 to 100x100 is copied exactly. GL does not accept linear filtering for depth
    // or stencil.
    const GLenum glFilter = from->kind == Surface::kColor && filter == D3DTEXF_LINEAR && !sameSize ? GL_LINEAR : GL_NEAREST;
    if (from->kind == Surface::kColor)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, mask, glFilter);
    // The draw framebuffer, scissor test and colour mask were changed behind the cached state, so
    // the next draw has to set them again.
    m_TargetsDirty = m_RenderStatesDirty = true;
    return D3D_OK;
}

// Carries out the depth resolve that SetRenderState receives as a special point size: the current
// depth surface is copied into the INTZ texture on unit 0. If either is missing or unsuitable it
// returns quietly, since the request has no way to report a failure.
void Device::ResolveDepthIntoUnitTexture()
{
    TextureObject* texture = m_Units[0].texture;
    Surface* depth = m_DepthStencil.Get();
    if (texture == nullptr || depth == nullptr || depth->framebuffer == 0 || Lost())
        return;
    const TextureStorage& storage = texture->storage;
    if (storage.info == nullptr || storage.info->format != kD3DFmtINTZ || storage.target != GL_TEXTURE_2D ||
        storage.texture == depth->texture || !MakeCurrent())
        return;
    // A depth surface that is a texture's level takes the exact GL format from its texture; a
    // plain one has its Direct3D format translated.
    GLenum sourceFormat = 0;
    if (depth->container != nullptr)
        sourceFormat = depth->container->storage.info->internalFormat;
    else if (!GLFormatOf(depth->format, sourceFormat))
        return;
    // Only the area both have in common is copied, so a 1024x1024 depth buffer and a 512x512
    // texture give the first 512x512 pixels.
    const GLsizei width = GLsizei(std::min(depth->width, storage.width)), height = GLsizei(std::min(depth->height, storage.height));
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // With equal formats a single blit both resolves the samples and copies the stencil, and
    // nothing leaves the GPU.
    if (sourceFormat == storage.info->internalFormat)
    {
        // Made on first use, as many programs never ask for a resolve. The destructor deletes it,
        // and deleting name 0 does nothing.
        if (m_ResolveFramebuffer == 0)
            glGenFramebuffers(1, &m_ResolveFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, depth->framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ResolveFramebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, storage.texture, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        // Not kept attached: a released texture's storage would stay.
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    }
    else
    {
        // GL blits depth only between identical formats: other formats
        // resolve into a single-sampled buffer of their own and go through
        // memory.
        GLuint single = 0, singleFramebuffer = 0;
        GLuint readFramebuffer = depth->framebuffer;
        // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved
        // into a renderbuffer of the same format. A single-sampled source is read directly.
        if (depth->samples > 1)
        {
            glGenRenderbuffers(1, &single);
            glBindRenderbuffer(GL_RENDERBUFFER, single);
            glRenderbufferStorage(GL_RENDERBUFFER, sourceFormat, width, height);
            glGenFramebuffers(1, &singleFramebuffer);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, depth->framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, singleFramebuffer);
            glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, depth->hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, single);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            readFramebuffer = singleFramebuffer;
        }
        std::vector<GLuint> values(size_t(width) * size_t(height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // GL scales depth to the full 32-bit range, so 1.0 reads as 0xFFFFFFFF. Masked below to
        // 0xFFFFFF00, it is just what GL_UNSIGNED_INT_24_8 expects: depth 0xFFFFFF above a stencil
        // byte of 0.
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, values.data());
        // The top 24 bits are the depth; the stencil comes out 0.
        for (GLuint& value : values)
            value &= 0xFFFFFF00u;
        // The upload binds the texture on unit number kTextureUnits, so the binding on unit 0 that
        // draws use is not disturbed.
        glActiveTexture(GL_TEXTURE0 + kTextureUnits);
        glBindTexture(GL_TEXTURE_2D, storage.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, values.data());
        glActiveTexture(GL_TEXTURE0);
        // For a single-sampled source both names are still 0, and GL ignores deleting 0.
        glDeleteFramebuffers(1, &singleFramebuffer);
        glDeleteRenderbuffers(1, &single);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The framebuffer bindings, scissor test and write masks no longer match what the device
    // thinks is set.
    m_TargetsDirty = m_RenderStatesDirty = true;
}

// Recognises a single point of size 0 drawn with an INTZ texture on unit 0, so the draw calls can
// skip it. ApplyRenderStates raises small point sizes to one pixel, so without this test such a
// point would leave a visible pixel in the target.
bool Device::DrawsNothing(D3DPRIMITIVETYPE type, UINT primitiveCount) const
{
    const TextureObject* texture = m_Units[0].texture;
    return type == D3DPT_POINTLIST && primitiveCount == 1 && m_RenderStates[D3DRS_POINTSIZE] == 0 && texture != nullptr &&
           texture->storage.info != nullptr && texture->storage.info->format == kD3DFmtINTZ;
}

// Binding happens later: this only records the surface, and BindTargets attaches it at the next
// draw or clear. Target 0 cannot be removed, while targets 1 to 3 accept null.
HRESULT STDMETHODCALLTYPE Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    auto* target = static_cast<Surface*>(surface);
    if (index >= kRenderTargets || (target != nullptr && target->kind != Surface::kColor) || (index == 0 && target == nullptr))
        return D3DERR_INVALIDCALL;
    m_TargetsDirty = true;
    // Targets 1-3 keep the viewport; they take part in draws and clears.
    if (index > 0)
    {
        m_ExtraTargets[index - 1] = Internal<Surface>(target);
        return D3D_OK;
    }
    // A render-target texture drawn into with automatic mipmaps has its
    // levels made again once it stops being the target, as it is sampled
    // next.
    Surface* previous = m_RenderTarget.Get();
    // Runs while the old target is still held, because the assignment below may give up the last
    // reference to it. Only drawing into level 0 calls for new lower levels.
    if (previous != nullptr && previous != target && previous->container != nullptr && previous->textureLevel == 0 && MakeCurrent())
        previous->container->storage.GenerateAutoMips();
    m_RenderTarget = Internal<Surface>(target);
    m_TargetsDirty = true;
    // Setting a target resets the viewport and scissor to its size.
    m_Viewport = {0, 0, target->width, target->height, 0.0f, 1.0f};
    m_Scissor = {0, 0, LONG(target->width), LONG(target->height)};
    // The viewport and scissor rectangle reach GL through ApplyRenderStates, so the new ones need
    // this flag.
    m_RenderStatesDirty = true;
    return D3D_OK;
}

// The returned surface carries a new reference that the caller has to release. An empty slot gives
// D3DERR_NOTFOUND with the output set to null.
HRESULT STDMETHODCALLTYPE Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (surface == nullptr || index >= kRenderTargets)
        return D3DERR_INVALIDCALL;
    *surface = index == 0 ? m_RenderTarget.Get() : m_ExtraTargets[index - 1].Get();
    if (*surface == nullptr)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    auto* depth = static_cast<Surface*>(surface);
    if (depth != nullptr && depth->kind != Surface::kDepth)
        return D3DERR_INVALIDCALL;
    m_DepthStencil = Internal<Surface>(depth);
    // Render states are dirty too, because the depth and stencil tests are switched on only when
    // the current surface supports them.
    m_TargetsDirty = m_RenderStatesDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = m_DepthStencil.Get();
    if (*surface == nullptr)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

// The flag exists to catch unpaired calls; draws do not look at it. Reset clears it, so a scene
// interrupted by a loss does not block the next BeginScene.
HRESULT STDMETHODCALLTYPE Device::BeginScene()
{
    if (m_InScene)
        return D3DERR_INVALIDCALL;
    m_InScene = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::EndScene()
{
    if (!m_InScene)
        return D3DERR_INVALIDCALL;
    m_InScene = false;
    // Gets the finished scene's commands moving on the GPU without waiting for them.
    if (MakeCurrent())
        glFlush();
    return D3D_OK;
}

// Attaches the current targets to the device's one draw framebuffer. It returns early when nothing
// is dirty, without binding again, so any code that binds another draw framebuffer must set
// m_TargetsDirty.
void Device::BindTargets()
{
    if (!m_TargetsDirty)
        return;
    m_TargetsDirty = false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_DrawFramebuffer);
    Surface* color = m_RenderTarget.Get();
    // A surface that is part of a texture is attached by texture level, others by renderbuffer.
    // With no surface, renderbuffer 0 detaches what an earlier target left there.
    if (color != nullptr && color->texture != 0)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->textureTarget, color->texture, color->textureLevel);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color != nullptr ? color->renderbuffer : 0);
    Surface* depth = m_DepthStencil.Get();
    if (depth != nullptr && depth->texture != 0)
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth->textureTarget, depth->texture, depth->textureLevel);
        // Depth and stencil are attached separately so that a format without stencil can leave
        // that point empty; name 0 also removes the stencil of the previous surface.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, depth->textureTarget, depth->hasStencil ? depth->texture : 0,
                               depth->textureLevel);
    }
    else
    {
        const GLuint depthName = depth != nullptr ? depth->renderbuffer : 0;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthName);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth != nullptr && depth->hasStencil ? depthName : 0);
    }
    GLenum drawBuffers[kRenderTargets] = {};
    // A target with no GL storage gets GL_NONE, so the shader's output for it is dropped while the
    // other targets keep their numbers.
    drawBuffers[0] = color != nullptr && (color->renderbuffer != 0 || color->texture != 0) ? GL_COLOR_ATTACHMENT0 : GL_NONE;
    for (DWORD i = 1; i < kRenderTargets; ++i)
    {
        Surface* extra = m_ExtraTargets[i - 1].Get();
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(i);
        if (extra != nullptr && extra->texture != 0)
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, extra->textureTarget, extra->texture, extra->textureLevel);
        else
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, extra != nullptr ? extra->renderbuffer : 0);
        drawBuffers[i] = extra != nullptr && (extra->renderbuffer != 0 || extra->texture != 0) ? attachment : GL_NONE;
    }
    glDrawBuffers(GLsizei(kRenderTargets), drawBuffers);
}

// Clears colour, depth and stencil inside the viewport, cut down by the scissor rectangle when
// that test is on. GL clears ignore the viewport but obey the scissor, so each area is set as a
// scissor box. A lost device reports success and does nothing.
HRESULT STDMETHODCALLTYPE Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    // Either both a count and rectangles are given or neither; neither means the whole area.
    if ((count != 0) != (rects != nullptr))
        return D3DERR_INVALIDCALL;
    if (Lost())
        return D3D_OK;
    Surface* depth = m_DepthStencil.Get();
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depth == nullptr)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !depth->hasStencil)
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent())
        return D3DERR_INVALIDCALL;
    BindTargets();
    // GL clears obey the write masks and Direct3D's do not, so all masks are opened first. A draw
    // with depth writes off would otherwise make the next depth clear do nothing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glEnable(GL_SCISSOR_TEST);
    // Clears cover the viewport, and within it the scissor rectangle when on.
    RECT area = {LONG(m_Viewport.X), LONG(m_Viewport.Y), LONG(m_Viewport.X + m_Viewport.Width), LONG(m_Viewport.Y + m_Viewport.Height)};
    if (m_RenderStates[D3DRS_SCISSORTESTENABLE])
        area = {std::max(area.left, m_Scissor.left), std::max(area.top, m_Scissor.top), std::min(area.right, m_Scissor.right),
                std::min(area.bottom, m_Scissor.bottom)};
    const D3DRECT whole = {area.left, area.top, area.right, area.bottom};
    // D3DCOLOR is packed as ARGB while GL takes RGBA: 0xFFFF8000 becomes 1.0, 0.502, 0.0, 1.0.
    const float rgba[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, float(color & 0xFF) / 255.0f,
                           float(color >> 24) / 255.0f};
    for (DWORD i = 0; i < (count == 0 ? 1 : count); ++i)
    {
        const D3DRECT& r = count == 0 ? whole : rects[i];
        // Each rectangle is cut to the clear area: with a 640 wide viewport at 0, one from 600 to
        // 700 clears 600 to 640. What ends up empty is skipped, as its width or height could be
        // negative, which glScissor rejects.
        const LONG left = std::max(r.x1, area.left), top = std::max(r.y1, area.top);
        const LONG right = std::min(r.x2, area.right), bottom = std::min(r.y2, area.bottom);
        if (left >= right || top >= bottom)
            continue;
        glScissor(left, top, right - left, bottom - top);
        if ((flags & D3DCLEAR_TARGET) && m_RenderTarget && (m_RenderTarget->renderbuffer != 0 || m_RenderTarget->texture != 0))
            glClearBufferfv(GL_COLOR, 0, rgba);
        for (DWORD t = 1; t < kRenderTargets && (flags & D3DCLEAR_TARGET); ++t)
            if (m_ExtraTargets[t - 1] && (m_ExtraTargets[t - 1]->renderbuffer != 0 || m_ExtraTargets[t - 1]->texture != 0))
                glClearBufferfv(GL_COLOR, GLint(t), rgba);
        const bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0, clearStencil = (flags & D3DCLEAR_STENCIL) != 0;
        const float depthValue = std::min(std::max(z, 0.0f), 1.0f);
        // Both together go in one call, since they usually share one buffer. The stencil value is
        // cut to 8 bits, the depth is held within 0 to 1.
        if (clearDepth && clearStencil)
            glClearBufferfi(GL_DEPTH_STENCIL, 0, depthValue, GLint(stencil & 0xFF));
        else if (clearDepth)
            glClearBufferfv(GL_DEPTH, 0, &depthValue);
        else if (clearStencil)
        {
            const GLint value = GLint(stencil & 0xFF);
            glClearBufferiv(GL_STENCIL, 0, &value);
        }
    }
    // Masks and scissor box were overwritten above; the next draw puts the caller's states back.
    m_RenderStatesDirty = true;
    return D3D_OK;
}

// Keeps the world, view and projection matrices, which PrepareDraw multiplies when needed. Any
// other transform is accepted without being stored, and GetTransform answers identity for it.
HRESULT STDMETHODCALLTYPE Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (matrix == nullptr)
        return D3DERR_INVALIDCALL;
    switch (state)
    {
    case D3DTS_WORLD: m_World = *matrix; break;
    case D3DTS_VIEW: m_View = *matrix; break;
    case D3DTS_PROJECTION: m_Projection = *matrix; break;
    default: return D3D_OK;
    }
    m_TransformDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (matrix == nullptr)
        return D3DERR_INVALIDCALL;
    switch (state)
    {
    case D3DTS_WORLD: *matrix = m_World; break;
    case D3DTS_VIEW: *matrix = m_View; break;
    case D3DTS_PROJECTION: *matrix = m_Projection; break;
    default: *matrix = kIdentity; break;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    // An empty viewport is refused. PrepareDraw divides by its width and height, so neither may
    // become 0.
    if (viewport == nullptr || viewport->Width == 0 || viewport->Height == 0)
        return D3DERR_INVALIDCALL;
    m_Viewport = *viewport;
    m_RenderStatesDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr)
        return D3DERR_INVALIDCALL;
    *viewport = m_Viewport;
    return D3D_OK;
}

// Records the value and marks what depends on it; GL itself is touched at the next draw. Setting a
// state many times between draws therefore costs one update.
HRESULT STDMETHODCALLTYPE Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (DWORD(state) >= kD3D9RenderStateCount)
        return D3DERR_INVALIDCALL;
    // Logged before any filtering, so the record also holds repeated values and depth resolve
    // requests.
    if (renderStateLog != nullptr)
        renderStateLog->emplace_back(DWORD(state), value);
    // A request, not a size: the point size stays what it was.
    if (state == D3DRS_POINTSIZE && value == kD3DResolveDepthRESZ)
    {
        ResolveDepthIntoUnitTexture();
        return D3D_OK;
    }
    if (m_RenderStates[state] != value)
    {
        m_RenderStates[state] = value;
        m_RenderStatesDirty = true;
        // States that shape the shader text need the program looked up again. Alpha reference and
        // texture factor are not in the list: they are uniforms, and PrepareDraw uploads them
        // again after any render state change.
        switch (state)
        {
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHAFUNC:
        case D3DRS_LIGHTING:
        case D3DRS_SPECULARENABLE:
        case D3DRS_COLORVERTEX:
        case D3DRS_LOCALVIEWER:
        case D3DRS_NORMALIZENORMALS:
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE:
        case D3DRS_EMISSIVEMATERIALSOURCE: m_ProgramDirty = true; break;
        case D3DRS_AMBIENT: m_LightingDirty = true; break;
        default: break;
        }
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (value == nullptr || DWORD(state) >= kD3D9RenderStateCount)
        return D3DERR_INVALIDCALL;
    *value = m_RenderStates[state];
    return D3D_OK;
}

// Direct3D has eight stages and this device runs two. Settings for stages 2 to 7, and types other
// than the seven kept ones, succeed without effect.
HRESULT STDMETHODCALLTYPE Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= 8)
        return D3DERR_INVALIDCALL;
    const bool kept = (type >= D3DTSS_COLOROP && type <= D3DTSS_ALPHAARG2) || type == D3DTSS_TEXCOORDINDEX;
    if (stage < 2 && kept && m_StageStates[stage][type] != value)
    {
        m_StageStates[stage][type] = value;
        m_ProgramDirty = true;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetScissorRect(const RECT* rect)
{
    if (rect == nullptr)
        return D3DERR_INVALIDCALL;
    m_Scissor = *rect;
    m_RenderStatesDirty = true;
    return D3D_OK;
}

// Sends the whole recorded state to GL, not just what changed, because Clear, StretchRect and the
// depth resolve alter GL state without tracking what they changed. PrepareDraw calls it while
// m_RenderStatesDirty is set.
void Device::ApplyRenderStates()
{
    const auto& rs = m_RenderStates;
    const bool depth = m_DepthStencil.Get() != nullptr;
    glViewport(GLint(m_Viewport.X), GLint(m_Viewport.Y), GLsizei(m_Viewport.Width), GLsizei(m_Viewport.Height));
    glDepthRange(m_Viewport.MinZ, m_Viewport.MaxZ);
    if (depth && rs[D3DRS_ZENABLE])
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // Sizes below a pixel, NaN included, draw one-pixel points.
    const float pointSize = AsFloat(rs[D3DRS_POINTSIZE]);
    glPointSize(pointSize >= 1.0f ? pointSize : 1.0f);
    // Clockwise is front in Direct3D; with the rows flipped it is GL's
    // counter-clockwise.
    if (rs[D3DRS_CULLMODE] == D3DCULL_NONE)
        glDisable(GL_CULL_FACE);
    else
    {
        // With GL_CCW as front, Direct3D's clockwise faces are GL's front faces. D3DCULL_CW
        // therefore drops GL_FRONT, and the default D3DCULL_CCW drops GL_BACK.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                     : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                             : GL_FILL);
    if (rs[D3DRS_ALPHABLENDENABLE])
    {
        glEnable(GL_BLEND);
        // Without separate alpha blending the colour factors and operation apply to alpha too,
        // whatever the alpha states hold.
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
        {
            glBlendFuncSeparate(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]), BlendFactor(rs[D3DRS_SRCBLENDALPHA]),
                                BlendFactor(rs[D3DRS_DESTBLENDALPHA]));
            glBlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(rs[D3DRS_BLENDOPALPHA]));
        }
        else
        {
            glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
            glBlendEquation(BlendOp(rs[D3DRS_BLENDOP]));
        }
    }
    else
        glDisable(GL_BLEND);
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask((mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0, (mask & D3DCOLORWRITEENABLE_BLUE) != 0,
                (mask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    // Needs a surface that really has stencil bits. Reference and masks are cut to the 8 bits of a
    // stencil buffer, so the default mask 0xFFFFFFFF becomes 0xFF.
    if (rs[D3DRS_STENCILENABLE] && depth && m_DepthStencil->hasStencil)
    {
        glEnable(GL_STENCIL_TEST);
        const GLint ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
        const GLuint readMask = rs[D3DRS_STENCILMASK] & 0xFF;
        glStencilFuncSeparate(GL_FRONT, CompareFunction(rs[D3DRS_STENCILFUNC]), ref, readMask);
        glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                            StencilOp(rs[D3DRS_STENCILPASS]));
        // In one-sided mode both faces take the ordinary states. In two-sided mode GL's back
        // faces, Direct3D's counter-clockwise ones, take the CCW states; reference and masks are
        // shared.
        const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        glStencilFuncSeparate(GL_BACK, CompareFunction(rs[twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref, readMask);
        glStencilOpSeparate(GL_BACK, StencilOp(rs[twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                            StencilOp(rs[twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                            StencilOp(rs[twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK] & 0xFF);
    }
    else
        glDisable(GL_STENCIL_TEST);
    if (rs[D3DRS_SCISSORTESTENABLE])
    {
        glEnable(GL_SCISSOR_TEST);
        // A rectangle whose right or bottom comes before its left or top becomes an empty box, as
        // glScissor raises an error for negative sizes and would keep the old box.
        glScissor(m_Scissor.left, m_Scissor.top, std::max<LONG>(m_Scissor.right - m_Scissor.left, 0),
                  std::max<LONG>(m_Scissor.bottom - m_Scissor.top, 0));
    }
    else
        glDisable(GL_SCISSOR_TEST);
    // Both states hold float bits. A depth bias of 0.00001 becomes about 168 GL units, as one unit
    // is 1 / 16777215 of the range in a 24-bit buffer.
    const float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f)
    {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Direct3D's bias is in depth units; GL's in steps of a 24-bit buffer.
        glPolygonOffset(slope, bias * 16777215.0f);
    }
    else
        glDisable(GL_POLYGON_OFFSET_FILL);
}

// Collects everything that decides the shader text, so states that differ only in uniform values
// share one program.
FixedFunctionKey Device::CurrentFixedFunctionKey()
{
    FixedFunctionKey key;
    for (int stage = 0; stage < 2; ++stage)
    {
        key.stageOps[stage][0] = m_StageStates[stage][D3DTSS_COLOROP];
        key.stageOps[stage][1] = m_StageStates[stage][D3DTSS_ALPHAOP];
        key.stageArgs[stage][0] = m_StageStates[stage][D3DTSS_COLORARG1];
        key.stageArgs[stage][1] = m_StageStates[stage][D3DTSS_COLORARG2];
        key.stageArgs[stage][2] = m_StageStates[stage][D3DTSS_ALPHAARG1];
        key.stageArgs[stage][3] = m_StageStates[stage][D3DTSS_ALPHAARG2];
        // The low bits pick the set; the generation modes in the high bits
        // are never asked for by the device above, so the set is read as is.
        key.texCoordSets[stage] = m_StageStates[stage][D3DTSS_TEXCOORDINDEX] & 0x7;
    }
    // FragmentSource stops at a disabled stage 0, so stage 1's operations cannot matter. Zeroing
    // them keeps them from telling apart keys that give the same shader.
    if (key.stageOps[0][0] == D3DTOP_DISABLE)
        memset(key.stageOps[1], 0, sizeof(key.stageOps[1]));
    // The key holds the kind of texture, not which one, because GLSL needs a different sampler
    // type for 2D, cube and volume textures. 0 stands for no texture.
    for (int stage = 0; stage < 2; ++stage)
        if (key.stageOps[stage][0] != D3DTOP_DISABLE && m_Units[stage].texture != nullptr)
            key.stageTextures[stage] = m_Units[stage].texture->storage.target;
    key.alphaFunc = m_RenderStates[D3DRS_ALPHATESTENABLE] ? m_RenderStates[D3DRS_ALPHAFUNC] : 0;
    key.specularAdd = m_RenderStates[D3DRS_SPECULARENABLE] ? 1 : 0;
    FillLightingKey(key.lighting);
    return key;
}

// Finds or builds the program for the current states. PrepareDraw keeps the returned pointer into
// m_Programs, so entries must not be moved or erased while the device draws. A failed build is not
// stored, and the next draw tries again.
const FixedFunctionProgram* Device::FixedFunction()
{
    const FixedFunctionKey key = CurrentFixedFunctionKey();
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return &found->second;
    FixedFunctionProgram program;
    const GLuint vertex = Compile(GL_VERTEX_SHADER, VertexSource(key));
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentSource(key));
    if (vertex != 0 && fragment != 0)
    {
        program.program = glCreateProgram();
        glAttachShader(program.program, vertex);
        glAttachShader(program.program, fragment);
        glLinkProgram(program.program);
        GLint linked = 0;
        glGetProgramiv(program.program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            glDeleteProgram(program.program);
            program.program = 0;
        }
    }
    // A linked program no longer needs its shaders; GL ignores a name of 0 from a failed compile.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (program.program == 0)
        return nullptr;
    // glUniform1i writes to the program in use, so it is bound to point each sampler at the unit
    // with its stage's number. That makes m_UsedProgram out of date, so it is cleared and
    // PrepareDraw binds and fills the program itself.
    glUseProgram(program.program);
    for (int stage = 0; stage < 2; ++stage)
    {
        const std::string name = "ff_s" + std::to_string(stage);
        const GLint location = glGetUniformLocation(program.program, name.c_str());
        if (location >= 0)
            glUniform1i(location, stage);
    }
    m_UsedProgram = nullptr;
    program.transform = glGetUniformLocation(program.program, "u_Transform");
    program.pixelOffset = glGetUniformLocation(program.program, "u_PixelOffset");
    program.textureFactor = glGetUniformLocation(program.program, "u_TextureFactor");
    program.alphaRef = glGetUniformLocation(program.program, "u_AlphaRef");
    FindLightingUniforms(program);
    return &m_Programs.emplace(key, program).first->second;
}

// Brings GL up to date before a draw, in an order that matters: targets, render states, program,
// uniforms, vertex layout. Each step is skipped unless its dirty flag is set. False means nothing
// may be drawn, and the draw calls turn it into D3DERR_INVALIDCALL.
bool Device::PrepareDraw(INT, UINT& instances)
{
    if (Lost() || !m_Declaration || !MakeCurrent())
        return false;
    instances = 1;
    // For instancing, the frequency of stream 0 holds a flag in its top bits and the instance
    // count below: INDEXEDDATA | 10 draws 10 instances. A count of 0 is raised to 1.
    if (m_Streams[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA)
        instances = std::max<UINT>(m_Streams[0].frequency & 0x3FFFFFFF, 1);
    BindTargets();
    if (m_RenderStatesDirty)
    {
        ApplyRenderStates();
        m_RenderStatesDirty = false;
        m_TransformDirty = true; // the pixel offset follows the viewport
    }
    const bool shaders = UsesShaders();
    if (shaders && !PrepareShaderDraw())
        return false;
    // With GL_PROGRAM_POINT_SIZE on, GL takes the size from the shader and ignores glPointSize. It
    // is on only while the vertex shader writes a size, so other draws get the render state's
    // size.
    const bool programPointSize = m_VertexShader && m_VertexShader->writesPointSize;
    if (programPointSize != m_ProgramPointSize)
    {
        if (programPointSize)
            glEnable(GL_PROGRAM_POINT_SIZE);
        else
            glDisable(GL_PROGRAM_POINT_SIZE);
        m_ProgramPointSize = programPointSize;
    }
    // A changed state leads to a new lookup, and a missing program to another attempt. The lookup
    // often returns the same program as before, and then the bind below is skipped.
    if (!shaders && (m_ProgramDirty || m_Program == nullptr))
    {
        m_Program = FixedFunction();
        m_ProgramDirty = false;
        if (m_Program == nullptr)
            return false;
    }
    // Uniform values belong to a program, so one that was not in use may hold old matrices and
    // needs them uploaded again.
    if (!shaders && m_UsedProgram != m_Program)
    {
        glUseProgram(m_Program->program);
        m_UsedProgram = m_Program;
        m_TransformDirty = true;
    }
    if (!shaders)
        BindTextures();
    // Shader draws leave these flags set, so the first fixed-function draw after them uploads what
    // changed in the meantime.
    if (!shaders && (m_TransformDirty || m_LightingDirty))
    {
        D3DMATRIX worldView, all;
        Multiply(m_World, m_View, worldView);
        Multiply(worldView, m_Projection, all);
        ApplyLightingUniforms(*m_Program, worldView);
        m_LightingDirty = false;
        // Row vectors times Direct3D's matrix: GL's column-major read of the
        // same floats is that matrix transposed, which is what a column
        // vector needs.
        glUniformMatrix4fv(m_Program->transform, 1, GL_FALSE, &all.m[0][0]);
        // Clip space is 2 wide across the viewport, so 1 / width is half a pixel: for 640 pixels,
        // 0.0015625 against a pixel of 0.003125. Direct3D 9 and GL place pixel centres half a
        // pixel apart.
        glUniform2f(m_Program->pixelOffset, 1.0f / float(m_Viewport.Width), 1.0f / float(m_Viewport.Height));
        const DWORD factor = m_RenderStates[D3DRS_TEXTUREFACTOR];
        glUniform4f(m_Program->textureFactor, float((factor >> 16) & 0xFF) / 255.0f, float((factor >> 8) & 0xFF) / 255.0f,
                    float(factor & 0xFF) / 255.0f, float(factor >> 24) / 255.0f);
        // Left on the 0 to 255 scale, because the fragment shader scales alpha up to match before
        // it compares.
        glUniform1f(m_Program->alphaRef, float(m_RenderStates[D3DRS_ALPHAREF] & 0xFF));
        m_TransformDirty = false;
    }
    if (m_LayoutDirty)
    {
        uint32_t enabled = 0;
        for (const D3DVERTEXELEMENT9& element : m_Declaration->elements)
        {
            // Stream 0xFF marks the end of a declaration.
            if (element.Stream == 0xFF)
                break;
            const int location = AttributeLocation(element.Usage, element.UsageIndex);
            GLint size;
            GLenum type;
            GLboolean normalized;
            // An element with no attribute location, or with a type GL is not fed here, is left
            // out, and its attribute stays switched off.
            if (location < 0 || element.Stream >= kStreams || !AttributeFormat(element.Type, size, type, normalized))
                continue;
            const Stream& stream = m_Streams[element.Stream];
            // The layout stays dirty on this way out, so the next draw goes through all elements
            // again once a buffer is set.
            if (!stream.buffer)
                return false;
            // glVertexAttribPointer remembers the buffer bound at the time of the call, so it is
            // bound anew for each element, which may come from different streams.
            glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->buffer);
            glVertexAttribPointer(GLuint(location), size, type, normalized, GLsizei(stream.stride),
                                  reinterpret_cast<const void*>(uintptr_t(stream.offset + element.Offset)));
            // Divisor 0 advances the attribute per vertex. Instance data moves on after the given
            // number of instances: INSTANCEDATA | 1 reads a new value for each one.
            glVertexAttribDivisor(GLuint(location),
                                  (stream.frequency & D3DSTREAMSOURCE_INSTANCEDATA) ? std::max<UINT>(stream.frequency & 0x3FFFFFFF, 1) : 0);
            enabled |= 1u << location;
        }
        // Locations the new declaration does not use are switched off, or GL would go on reading
        // them from the previous layout's buffers.
        for (GLuint location = 0; location < kAttributeCount; ++location)
        {
            if (enabled & (1u << location))
                glEnableVertexAttribArray(location);
            else
                glDisableVertexAttribArray(location);
        }
        // Vertices without a colour are white, without a specular colour
        // black, without a normal lit as if it were zero.
        if (!(enabled & (1u << kColorLocation)))
            glVertexAttrib4f(kColorLocation, 1.0f, 1.0f, 1.0f, 1.0f);
        if (!(enabled & (1u << kSpecularLocation)))
            glVertexAttrib4f(kSpecularLocation, 0.0f, 0.0f, 0.0f, 0.0f);
        if (!(enabled & (1u << kNormalLocation)))
            glVertexAttrib4f(kNormalLocation, 0.0f, 0.0f, 0.0f, 0.0f);
        m_LayoutDirty = false;
    }
    return true;
}

// A draw of nothing, or on a lost device, succeeds without effect; the caller learns of the loss
// from Present or TestCooperativeLevel.
HRESULT STDMETHODCALLTYPE Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    UINT instances = 1;
    if (primitiveCount == 0 || Lost() || DrawsNothing(type, primitiveCount))
        return D3D_OK;
    if (!PrepareDraw(0, instances))
        return D3DERR_INVALIDCALL;
    GLsizei count = 0;
    const GLenum mode = Topology(type, primitiveCount, count);
    glDrawArraysInstanced(mode, GLint(startVertex), count, GLsizei(instances));
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                                       UINT primitiveCount)
{
    UINT instances = 1;
    if (primitiveCount == 0 || Lost() || DrawsNothing(type, primitiveCount))
        return D3D_OK;
    // The index buffer is tested first, so a draw without one fails before any GL state is
    // touched.
    if (!m_Indices || !PrepareDraw(baseVertex, instances))
        return D3DERR_INVALIDCALL;
    // The element buffer binding is part of the vertex array, which stays bound, so it is set
    // again only when the buffer changes.
    if (m_BoundIndexBuffer != m_Indices->buffer)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Indices->buffer);
        m_BoundIndexBuffer = m_Indices->buffer;
    }
    GLsizei count = 0;
    const GLenum mode = Topology(type, primitiveCount, count);
    const bool wide = m_Indices->format == D3DFMT_INDEX32;
    // GL takes the start as a byte offset: index 6 lies at byte 12 with 16-bit indices and at byte
    // 24 with 32-bit ones. Widening to uintptr_t before the multiplication avoids a 32-bit
    // overflow in 64-bit builds.
    glDrawElementsInstancedBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(uintptr_t(startIndex) * (wide ? 4 : 2)), GLsizei(instances),
                                      baseVertex);
    return D3D_OK;
}

// Copies the caller's vertices into a temporary buffer, sets it as stream 0 and goes on through
// DrawPrimitive. Two triangles as a list with a stride of 20 copy 6 * 20 = 120 bytes. On a lost
// device the copy is skipped, but stream 0 is still unset.
HRESULT STDMETHODCALLTYPE Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    if (vertices == nullptr || stride == 0)
        return D3DERR_INVALIDCALL;
    GLsizei count = 0;
    Topology(type, primitiveCount, count);
    HRESULT result = D3D_OK;
    if (count > 0 && !Lost() && !DrawsNothing(type, primitiveCount) && MakeCurrent())
    {
        // The caller's vertices in a buffer of their own on stream 0.
        auto* buffer = new VertexBuffer(this, D3DPOOL_SYSTEMMEM, UINT(count) * stride, D3DUSAGE_DYNAMIC);
        glBindBuffer(GL_ARRAY_BUFFER, buffer->buffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count) * stride, vertices);
        SetStreamSource(0, buffer, 0, stride);
        // The stream now holds its own internal reference, which keeps the buffer alive for the
        // draw; unsetting the stream below lets it go.
        buffer->Release();
        result = DrawPrimitive(type, 0, primitiveCount);
    }
    // Stream 0 is unset afterwards, as after any such draw.
    SetStreamSource(0, nullptr, 0, 0);
    return result;
}

HRESULT STDMETHODCALLTYPE Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (elements == nullptr || declaration == nullptr)
        return D3DERR_INVALIDCALL;
    *declaration = new VertexDeclaration(elements);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    auto* chosen = static_cast<VertexDeclaration*>(declaration);
    // Setting the same declaration again costs nothing. A different one forces the attributes to
    // be set up again even if its elements happen to be equal, since only the pointers are
    // compared.
    if (chosen != m_Declaration.Get())
    {
        m_Declaration = Internal<VertexDeclaration>(chosen);
        m_LayoutDirty = true;
        // Which colours the vertices carry picks the material sources.
        bool colors[2] = {false, false};
        if (chosen != nullptr)
            for (const D3DVERTEXELEMENT9& element : chosen->elements)
            {
                const int location = element.Stream == 0xFF ? -1 : AttributeLocation(element.Usage, element.UsageIndex);
                colors[0] = colors[0] || location == kColorLocation;
                colors[1] = colors[1] || location == kSpecularLocation;
            }
        // Declarations that differ in other ways keep the current program, so a switch between
        // layouts with the same colours does not need a new lookup.
        if (colors[0] != m_DeclaredColors[0] || colors[1] != m_DeclaredColors[1])
        {
            m_DeclaredColors[0] = colors[0];
            m_DeclaredColors[1] = colors[1];
            m_ProgramDirty = true;
        }
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetStreamSource(UINT index, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (index >= kStreams)
        return D3DERR_INVALIDCALL;
    Stream& stream = m_Streams[index];
    auto* chosen = static_cast<VertexBuffer*>(buffer);
    // New contents in the same buffer need no new layout; a different buffer, offset or stride
    // does, because the attribute pointers hold all three.
    if (stream.buffer.Get() != chosen || stream.offset != offset || stream.stride != stride)
    {
        stream.buffer = Internal<VertexBuffer>(chosen);
        stream.offset = offset;
        stream.stride = stride;
        m_LayoutDirty = true;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetStreamSourceFreq(UINT index, UINT setting)
{
    // A stream is either the indexed geometry or per-instance data, so both flags together are
    // refused.
    if (index >= kStreams || ((setting & D3DSTREAMSOURCE_INDEXEDDATA) && (setting & D3DSTREAMSOURCE_INSTANCEDATA)))
        return D3DERR_INVALIDCALL;
    if (m_Streams[index].frequency != setting)
    {
        m_Streams[index].frequency = setting;
        m_LayoutDirty = true;
    }
    return D3D_OK;
}

// Only records the buffer. DrawIndexedPrimitive binds it when a draw needs it, so this call works
// without a current context.
HRESULT STDMETHODCALLTYPE Device::SetIndices(IDirect3DIndexBuffer9* indices)
{
    m_Indices = Internal<IndexBuffer>(static_cast<IndexBuffer*>(indices));
    return D3D_OK;
}

// An unsupported type is refused before the output pointer is looked at, so a caller can probe for
// support with a null pointer and without a current context.
HRESULT STDMETHODCALLTYPE Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    switch (type)
    {
    case D3DQUERYTYPE_EVENT:
    case D3DQUERYTYPE_OCCLUSION:
    case D3DQUERYTYPE_TIMESTAMP:
    case D3DQUERYTYPE_TIMESTAMPDISJOINT:
    case D3DQUERYTYPE_TIMESTAMPFREQ: break;
    default: return D3DERR_NOTAVAILABLE;
    }
    // A null output asks only whether the type exists.
    if (query == nullptr)
        return D3D_OK;
    if (!MakeCurrent())
        return D3DERR_INVALIDCALL;
    *query = new Query(this, type);
    return D3D_OK;
}
} // namespace d3d9layer

// Lets another thread take over the device: the old thread calls this first, then the new one
// calls D3D9LayerAcquireThread. The cast is unchecked here and in the functions below, so the
// pointer must come from this layer.
void D3D9LayerReleaseThread(IDirect3DDevice9* device) noexcept
{
    if (device != nullptr)
        static_cast<d3d9layer::Device*>(device)->ReleaseThread();
}

// False for a null device, or when the context cannot be made current, for instance because
// another thread has not let go of it.
bool D3D9LayerAcquireThread(IDirect3DDevice9* device) noexcept
{
    return device != nullptr && static_cast<d3d9layer::Device*>(device)->MakeCurrent();
}

void D3D9TestLoseDevice(IDirect3DDevice9* device, int lostChecks) noexcept
{
    if (device != nullptr)
        static_cast<d3d9layer::Device*>(device)->TestLose(lostChecks);
}

// The device stores the pointer and appends to the vector on later SetRenderState calls, so the
// vector has to outlive the recording. Passing null ends it.
void D3D9TestRecordRenderStates(IDirect3DDevice9* device, std::vector<std::pair<DWORD, DWORD>>* log) noexcept
{
    if (device != nullptr)
        static_cast<d3d9layer::Device*>(device)->renderStateLog = log;
}

void D3D9TestFailResets(IDirect3DDevice9* device, int count) noexcept
{
    if (device != nullptr)
        static_cast<d3d9layer::Device*>(device)->TestFailResets(count);
}
