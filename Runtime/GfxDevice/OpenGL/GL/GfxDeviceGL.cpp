/*
 * Implements the legacy OpenGL device: it brings up the master context, turns engine state
 * descriptions into GL calls and shadows what was last sent. Create methods store each distinct
 * description once and hand back a pointer, and the matching Set methods compare that pointer or
 * the single values with the shadow copies before calling GL. ResetGLState sets those copies to
 * values no real state has, so the next Set call sends its state again. Any code that changes GL
 * state directly must therefore update or invalidate the matching copy, as Clear does. GL calls
 * need a current context, so creation activates one first and destruction releases it last.
 */
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"

namespace
{
// Indexed directly by the factor stored in a blend state, so the order of entries matters: 5 gives
// GL_SRC_ALPHA and 10 gives GL_ONE_MINUS_SRC_ALPHA. The bound of 11 in BlendFactorGL has to change
// together with the table's length.
const GLenum kGLBlendFactors[] = {GL_ZERO,
                                  GL_ONE,
                                  GL_DST_COLOR,
                                  GL_SRC_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_SRC_ALPHA_SATURATE,
                                  GL_ONE_MINUS_SRC_ALPHA};
// Values 0 and 1 both map to GL_NEVER, so real comparisons start at 2: 4 gives GL_LEQUAL. For
// depth, SetDepthState handles kFuncDisabled by switching the test off and does not send the
// mapped function.
const GLenum kGLCompareFunctions[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kGLStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// Values beyond the table fall back to a fixed constant here and in the two helpers below, so a
// bad state value can't read past the array.
GLenum BlendFactorGL(uint8_t factor) { return factor < 11 ? kGLBlendFactors[factor] : GL_ONE; }
GLenum CompareFunctionGL(uint8_t function) { return function < 9 ? kGLCompareFunctions[function] : GL_ALWAYS; }
GLenum StencilOpGL(uint8_t op) { return op < 8 ? kGLStencilOps[op] : GL_KEEP; }
// Value 0 and everything above 4 become plain addition.
GLenum BlendOpGL(uint8_t op)
{
    switch (op)
    {
    case 1: return GL_FUNC_SUBTRACT;
    case 2: return GL_FUNC_REVERSE_SUBTRACT;
    case 3: return GL_MIN;
    case 4: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}
// Subtract and min/max are tested by separate capabilities; addition needs none. SetBlendState
// asks for both the colour and the alpha operation before sending either.
bool BlendOpSupportedGL(GLenum op)
{
    if (op == GL_FUNC_SUBTRACT || op == GL_FUNC_REVERSE_SUBTRACT)
        return gGraphicsCaps.hasBlendSub;
    if (op == GL_MIN || op == GL_MAX)
        return gGraphicsCaps.hasBlendMinMax;
    return true;
}

// The hook is optional and is skipped when unset. The constructor sends 0 as its last step and the
// destructor sends 1 as its first, so both events fall within the lifetime of the GL context.
void NotifyPluginsGL(int32_t event)
{
    if (auto notify = PeekGfxDeviceHooks().pluginDeviceEvent)
        notify(nullptr, 0, event);
}
} // namespace

// Orders keys by their first 12 raw bytes, so both pointers must reach at least that many. Two
// keys are equivalent only if every byte matches, padding included; the order itself has no
// numeric meaning.
bool GLStateKeyLess(const void* a, const void* b) { return std::memcmp(a, b, 12) < 0; }

// The steps depend on each other: the window class name precedes context creation, the entry
// points load only once a context is current, and the capabilities are filled before the
// constructor runs, because its state reset reads limits such as maxTexCoords. Returns null if no
// master context can be had.
GfxDevice* CreateGfxDeviceGL()
{
    // 1.
    SetMasterWindowClassName(u"WindowGLClassName");
    // 2.
    if (CreateMasterGraphicsContext(kGfxLevelLegacy) == 0)
        return nullptr;
    // 3.
    GraphicsContext* master = GetMasterGraphicsContext();
    if (master == nullptr)
    {
        // Undoes step 2, so a failed creation leaves no half-made master context behind.
        DestroyMasterGraphicsContext();
        return nullptr;
    }
    // 4.
    SetCurrentGraphicsContext(master);
    // GL entry points can only be resolved with a context current on this thread, so this has to
    // come before the dispatch is loaded.
    ActivateGraphicsContext(master, true, 0);
    // 5. The result is only logged: on EGL the loader reports the missing GLX display after filling its pointers.
    LoadGLLegacyDispatch();
    // 6.
    DetectGLCaps(gGraphicsCaps);
    // 7.
    SetupGLDebugOutput();
    // 8.
    return VELKA_NEW_ALIGNED(GfxDeviceGL, kMemGfxDevice, 16)();
}

VertexDeclaration* VertexDeclarationCacheGL::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    VertexDeclarationGL* declaration = VELKA_NEW(VertexDeclarationGL, kMemGfxDevice)();
    declaration->layout = layout;
    // The returned type is only a handle to the GL declaration. DestroyVertexDeclaration casts it
    // back and frees it under the same kMemGfxDevice label, so only pointers made here may be
    // passed there.
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

void VertexDeclarationCacheGL::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VertexDeclarationGL* gl = reinterpret_cast<VertexDeclarationGL*>(declaration);
    VELKA_DELETE(gl, kMemGfxDevice);
}

// InvalidateState runs before the global biases and current state pointers are assigned. That
// works because ResetGLState sets m_CullMode to -1, which makes ApplyFrontFace stop before it
// looks at m_CurrentRaster or resends a raster state.
GfxDeviceGL::GfxDeviceGL()
{
    // 2-4.
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_ViewProjection.SetIdentity();
    m_WorldViewReadback.SetIdentity();
    // 5.
    InvalidateState();
    // 6.
    m_Renderer = GfxDeviceRenderer(0);
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_DefaultDepthFormat = static_cast<DepthBufferFormat>(2);
    m_MaxBufferedFrames = -1;
    m_IsThreadable = true;
    // 7.
    m_CurrentBlend = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    // 8.
    std::memset(static_cast<RenderSurfaceBase*>(&m_BackColor), 0, sizeof(RenderSurfaceBase));
    std::memset(static_cast<RenderSurfaceBase*>(&m_BackDepth), 0, sizeof(RenderSurfaceBase));
    // The memset above clears just the RenderSurfaceBase part, so the fields that must not be zero
    // are filled in afterwards.
    m_BackColor.samples = m_BackDepth.samples = 1;
    m_BackColor.colorSurface = true;
    // IsDepthFormatTarget tests this flag before it casts a target to RenderSurfaceGL, so the back
    // buffer is treated as a colour target without its format being read.
    m_BackColor.backBuffer = m_BackDepth.backBuffer = true;
    m_BackBufferColor = &m_BackColor;
    m_BackBufferDepth = &m_BackDepth;
    m_Targets[0] = &m_BackColor;
    m_DepthTarget = &m_BackDepth;
    // 9.
    NotifyPluginsGL(0);
}

GfxDeviceGL::~GfxDeviceGL()
{
    // 2.
    NotifyPluginsGL(1);
    // 3.
    if (m_RenderFramebuffer != 0 && gGL.glDeleteFramebuffersEXT)
        gGL.glDeleteFramebuffersEXT(1, &m_RenderFramebuffer);
    if (m_ResolveFramebuffer != 0 && gGL.glDeleteFramebuffersEXT)
        gGL.glDeleteFramebuffersEXT(1, &m_ResolveFramebuffer);
    // 4. This device's buffers go through its own delete, while the context lives.
    DestroyDynamicVBO();
    CleanupSharedBuffers();
    m_VertexDeclarations.Clear();
    // 5.
    DestroyMasterGraphicsContext();
    // The current context pointer is cleared after the master is destroyed, so later calls such as
    // ReactivateCurrentContext find null and not a dead context.
    SetCurrentGraphicsContext(nullptr);
}

// State objects.

const DeviceBlendState* GfxDeviceGL::CreateBlendState(const GfxBlendState& state)
{
    auto found = m_BlendStates.find(state);
    if (found == m_BlendStates.end())
    {
        DeviceBlendStateGL stored;
        stored.sourceState = state;
        found = m_BlendStates.emplace(state, stored).first;
    }
    return &found->second;
}

const DeviceDepthState* GfxDeviceGL::CreateDepthState(const GfxDepthState& state)
{
    auto found = m_DepthStates.find(state);
    if (found == m_DepthStates.end())
    {
        DeviceDepthStateGL stored;
        stored.sourceState = state;
        // The comparison is translated once, when the state is first created, and SetDepthState
        // then uses the stored GL value.
        stored.glFunc = CompareFunctionGL(state.depthFunc);
        found = m_DepthStates.emplace(state, stored).first;
    }
    return &found->second;
}

const DeviceStencilState* GfxDeviceGL::CreateStencilState(const GfxStencilState& state)
{
    auto found = m_StencilStates.find(state);
    if (found == m_StencilStates.end())
    {
        // Front and back faces are translated separately, because SetStencilState sends each face
        // with its own function and operations.
        DeviceStencilStateGL s;
        s.sourceState = state;
        s.frontFunc = CompareFunctionGL(state.stencilFuncFront);
        s.frontFail = StencilOpGL(state.stencilFailOpFront);
        s.frontDepthFail = StencilOpGL(state.stencilZFailOpFront);
        s.frontPass = StencilOpGL(state.stencilPassOpFront);
        s.backFunc = CompareFunctionGL(state.stencilFuncBack);
        s.backFail = StencilOpGL(state.stencilFailOpBack);
        s.backDepthFail = StencilOpGL(state.stencilZFailOpBack);
        s.backPass = StencilOpGL(state.stencilPassOpBack);
        found = m_StencilStates.emplace(state, s).first;
    }
    return &found->second;
}

const DeviceRasterState* GfxDeviceGL::CreateRasterState(const GfxRasterState& state)
{
    auto found = m_RasterStates.find(state);
    if (found == m_RasterStates.end())
    {
        DeviceRasterStateGL stored;
        stored.sourceState = state;
        found = m_RasterStates.emplace(state, stored).first;
    }
    return &found->second;
}

// A null target or the back buffer counts as not being a depth format, so RenderTargetHasColor is
// true for both. Otherwise render texture formats 1 and 3 give true.
bool GfxDeviceGL::IsDepthFormatTarget() const
{
    const RenderSurfaceBase* target = m_Targets[0];
    if (target == nullptr || target->backBuffer)
        return false;
    const int format = static_cast<const RenderSurfaceGL*>(target)->renderTextureFormat;
    return format == 1 || format == 3;
}

bool GfxDeviceGL::RenderTargetHasColor() const { return !IsDepthFormatTarget(); }

void GfxDeviceGL::SetBlendState(const DeviceBlendState* state)
{
    if (state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    if (state == nullptr)
        return;
    const GfxBlendState& s = state->sourceState;
    // With a depth-format target the mask is forced to 0, whatever the state asks for, so no
    // colour is written.
    const int mask = RenderTargetHasColor() ? static_cast<int>(s.renderTargetWriteMask & 15) : 0;
    if (mask != m_ColorMask)
    {
        // Bit 8 is red, 4 green, 2 blue and 1 alpha. A mask of 14 (8 + 4 + 2) writes the colour
        // channels and leaves alpha untouched.
        gGL.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
        m_ColorMask = mask;
    }
    const int src = static_cast<int>(BlendFactorGL(s.srcBlend));
    const int dst = static_cast<int>(BlendFactorGL(s.dstBlend));
    const int srcAlpha = static_cast<int>(BlendFactorGL(s.srcBlendAlpha));
    const int dstAlpha = static_cast<int>(BlendFactorGL(s.dstBlendAlpha));
    // Source times one plus destination times zero is just the source, so blending can be turned
    // off. The cached factors stay as they are, since glDisable doesn't change the blend function
    // held by GL.
    const bool off = src == GL_ONE && dst == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO;
    if (off)
    {
        if (m_BlendEnabled != 0)
        {
            gGL.glDisable(GL_BLEND);
            m_BlendEnabled = 0;
        }
        return;
    }
    const bool separate = gGraphicsCaps.hasSeparateAlphaBlend;
    if (src != m_BlendSrc || dst != m_BlendDst || srcAlpha != m_BlendSrcAlpha || dstAlpha != m_BlendDstAlpha)
    {
        // Without separate alpha support the colour factors apply to alpha as well. All four
        // requested values are still cached, so asking for the same combination again sends
        // nothing.
        if (separate && gGL.glBlendFuncSeparateEXT)
            gGL.glBlendFuncSeparateEXT(src, dst, srcAlpha, dstAlpha);
        else
            gGL.glBlendFunc(src, dst);
        m_BlendSrc = src;
        m_BlendDst = dst;
        m_BlendSrcAlpha = srcAlpha;
        m_BlendDstAlpha = dstAlpha;
    }
    const GLenum op = BlendOpGL(s.blendOp);
    const GLenum opAlpha = BlendOpGL(s.blendOpAlpha);
    if (static_cast<int>(op) != m_BlendOp || static_cast<int>(opAlpha) != m_BlendOpAlpha)
    {
        // If either operation is unsupported, GL keeps its previous equation and the cache is left
        // alone, so it still describes what GL holds.
        if (BlendOpSupportedGL(op) && BlendOpSupportedGL(opAlpha))
        {
            if (separate && gGL.glBlendEquationSeparateEXT)
                gGL.glBlendEquationSeparateEXT(op, opAlpha);
            else if (gGL.glBlendEquation)
                gGL.glBlendEquation(op);
            m_BlendOp = static_cast<int>(op);
            m_BlendOpAlpha = static_cast<int>(opAlpha);
        }
    }
    if (m_BlendEnabled != 1)
    {
        gGL.glEnable(GL_BLEND);
        m_BlendEnabled = 1;
    }
}

void GfxDeviceGL::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    if (state == nullptr)
        return;
    const DeviceDepthStateGL* s = static_cast<const DeviceDepthStateGL*>(state);
    const int function = s->sourceState.depthFunc;
    // m_DepthFunc holds the engine's value, not the GL one, so that the disabled case can be
    // cached like any other.
    if (function != m_DepthFunc)
    {
        if (function == kFuncDisabled)
            gGL.glDisable(GL_DEPTH_TEST);
        else
        {
            gGL.glDepthFunc(s->glFunc);
            gGL.glEnable(GL_DEPTH_TEST);
        }
        m_DepthFunc = function;
    }
    const int write = s->sourceState.depthWrite ? 1 : 0;
    if (write != m_DepthWrite)
    {
        gGL.glDepthMask(write ? GL_TRUE : GL_FALSE);
        m_DepthWrite = write;
    }
}

void GfxDeviceGL::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is not part of the state object, so the same state with a new reference
    // must be sent again. Past this check the stencil values go out as a whole, without being
    // compared one by one.
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = state;
    if (state == nullptr)
        return;
    const DeviceStencilStateGL* s = static_cast<const DeviceStencilStateGL*>(state);
    if (s->sourceState.stencilEnable)
        gGL.glEnable(GL_STENCIL_TEST);
    else
        gGL.glDisable(GL_STENCIL_TEST);
    // OpenGL 2.0 entry points: a driver without them keeps its single-sided stencil state.
    if (gGL.glStencilFuncSeparate && gGL.glStencilOpSeparate)
    {
        gGL.glStencilFuncSeparate(GL_FRONT, s->frontFunc, stencilRef, s->sourceState.readMask);
        gGL.glStencilOpSeparate(GL_FRONT, s->frontFail, s->frontDepthFail, s->frontPass);
        gGL.glStencilFuncSeparate(GL_BACK, s->backFunc, stencilRef, s->sourceState.readMask);
        gGL.glStencilOpSeparate(GL_BACK, s->backFail, s->backDepthFail, s->backPass);
    }
    gGL.glStencilMask(s->sourceState.writeMask);
    m_StencilRef = stencilRef;
}

// Unlike the other setters this has no early exit for an unchanged pointer. The result also
// depends on the forced cull mode and the global biases, and SetForceCullMode passes the current
// state in again to have it re-evaluated.
void GfxDeviceGL::SetRasterState(const DeviceRasterState* state)
{
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    const GfxRasterState& s = state->sourceState;
    const int cull = m_ForcedCullMode != kCullUnknown ? static_cast<int>(m_ForcedCullMode) : static_cast<int>(s.cullMode);
    if (cull != m_CullMode)
    {
        if (cull == kCullOff)
            gGL.glDisable(GL_CULL_FACE);
        else
        {
            gGL.glCullFace(cull == kCullFront ? GL_FRONT : GL_BACK);
            gGL.glEnable(GL_CULL_FACE);
        }
        m_CullMode = cull;
    }
    // Global and per-state biases add up: a global slope bias of 1.0 and a state's 0.5 send a
    // factor of 1.5. The offset is switched off only when both sums are zero.
    const float factor = m_GlobalSlopeDepthBias + s.slopeScaledDepthBias;
    const float units = static_cast<float>(s.depthBias) + m_GlobalDepthBias;
    if (factor != m_PolygonFactor || units != m_PolygonUnits)
    {
        gGL.glPolygonOffset(factor, units);
        if (factor != 0.0f || units != 0.0f)
            gGL.glEnable(GL_POLYGON_OFFSET_FILL);
        else
            gGL.glDisable(GL_POLYGON_OFFSET_FILL);
        m_PolygonFactor = factor;
        m_PolygonUnits = units;
    }
}

void GfxDeviceGL::ApplyFrontFace()
{
    // The two flags cancel out: both clear or both set selects GL_CW, exactly one set selects
    // GL_CCW.
    gGL.glFrontFace(m_NegativeScale == m_UserBackfaceMode ? GL_CW : GL_CCW);
    if (m_CullMode != -1 && m_CullMode != 0 && m_CurrentRaster != nullptr)
    {
        const DeviceRasterState* raster = m_CurrentRaster;
        // Passing null overwrites m_CurrentRaster, which is why the pointer is saved first.
        // Setting m_CullMode to -1 then makes the second call send the cull face again.
        SetRasterState(nullptr);
        m_CullMode = -1;
        SetRasterState(raster);
    }
}

void GfxDeviceGL::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackfaceMode == enable)
        return;
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGL::SetNegativeScaleCulling(bool enable)
{
    if (m_NegativeScale == enable)
        return;
    m_NegativeScale = enable;
    ApplyFrontFace();
}

void GfxDeviceGL::SetForceCullMode(CullMode mode)
{
    if (mode == m_ForcedCullMode)
        return;
    m_ForcedCullMode = mode;
    SetRasterState(m_CurrentRaster);
}

void GfxDeviceGL::SetWireframe(bool wire)
{
    // Polygon offset has a separate switch for each polygon mode, and SetRasterState handles just
    // the fill one. The line switch lets the same factor and units act on wireframe too.
    if (wire)
    {
        gGL.glEnable(GL_POLYGON_OFFSET_LINE);
        gGL.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        gGL.glDisable(GL_POLYGON_OFFSET_LINE);
        gGL.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    m_Wireframe = wire;
}

void GfxDeviceGL::SetSRGBWrite(bool enable)
{
    // The request is recorded even if it can't be honoured now. GetSRGBWrite reports the request,
    // not what was sent, so it can be true while the check on m_LinearTarget below keeps the GL
    // switch off.
    m_SRGBRequest = enable;
    if (!gGraphicsCaps.hasSRGBReadWrite)
        return;
    const bool send = enable && !(gGraphicsCaps.glCameraFlag0 && m_LinearTarget == 1);
    if (static_cast<int>(send) != m_SRGBSent)
    {
        if (send)
            gGL.glEnable(GL_FRAMEBUFFER_SRGB_EXT);
        else
            gGL.glDisable(GL_FRAMEBUFFER_SRGB_EXT);
        m_SRGBSent = send ? 1 : 0;
    }
}

bool GfxDeviceGL::GetSRGBWrite() { return gGraphicsCaps.hasSRGBReadWrite && m_SRGBRequest; }

void GfxDeviceGL::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (!RenderTargetHasColor())
        clearFlags &= ~kGfxClearColor;
    GLbitfield bits = 0;
    if (clearFlags & kGfxClearColor)
    {
        // glClear obeys the colour write mask, so all channels are opened first. Dropping
        // m_CurrentBlend makes the next SetBlendState restore its own mask even if it is given the
        // same state as before.
        if (m_ColorMask != 15)
        {
            gGL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_ColorMask = 15;
            m_CurrentBlend = nullptr;
        }
        gGL.glClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        // The depth mask also limits glClear, so depth writes are turned on, and m_CurrentDepth is
        // forgotten so that the next SetDepthState puts the right mask back.
        gGL.glDepthMask(GL_TRUE);
        m_DepthWrite = 1;
        m_CurrentDepth = nullptr;
        gGL.glClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        gGL.glClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    gGL.glClear(bits);
}

// Matrices.

void GfxDeviceGL::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // Builds view times world in GL's modelview matrix. It relies on GL_MODELVIEW being the
    // selected matrix, which SetViewMatrix and SetProjectionMatrix both leave behind.
    gGL.glLoadMatrixf(m_View.GetPtr());
    gGL.glMultMatrixf(matrix.GetPtr());
}

void GfxDeviceGL::SetViewMatrix(const Matrix4x4f& matrix)
{
    gGL.glMatrixMode(GL_MODELVIEW);
    gGL.glLoadMatrixf(matrix.GetPtr());
    m_View = matrix;
    MultiplyMatrices4x4(&m_Projection, &m_View, &m_ViewProjection);
    // GL now holds the view alone, so the world copy must be identity to match. A world matrix set
    // earlier is lost; set the view first, then the world.
    m_World.SetIdentity();
}

void GfxDeviceGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    gGL.glMatrixMode(GL_PROJECTION);
    gGL.glLoadMatrixf(matrix.GetPtr());
    // Goes back to modelview because SetWorldMatrix loads without selecting a matrix mode.
    gGL.glMatrixMode(GL_MODELVIEW);
    MultiplyMatrices4x4(&m_Projection, &m_View, &m_ViewProjection);
}

const Matrix4x4f& GfxDeviceGL::GetWorldViewMatrix() const
{
    // Reads the product back from GL, so it needs the context current. The returned reference is
    // to one shared member that the next call overwrites; copy it to keep it.
    gGL.glGetFloatv(GL_MODELVIEW_MATRIX, m_WorldViewReadback.GetPtr());
    return m_WorldViewReadback;
}

// Viewport and scissor.

void GfxDeviceGL::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    gGL.glViewport(rect.x, rect.y, rect.width, rect.height);
}

RectT<int>* GfxDeviceGL::GetViewport(RectT<int>* out) const
{
    *out = m_Viewport;
    return out;
}

void GfxDeviceGL::SetScissorRect(const RectT<int>& rect)
{
    if (m_ScissorEnabled != 1)
    {
        gGL.glEnable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 1;
    }
    m_Scissor = rect;
    gGL.glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::DisableScissor()
{
    // The unknown value -1 also passes this test, so the first call after a reset does reach GL.
    // m_Scissor keeps the last rectangle.
    if (m_ScissorEnabled != 0)
    {
        gGL.glDisable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 0;
    }
}

RectT<int>* GfxDeviceGL::GetScissorRect(RectT<int>* out) const
{
    *out = m_Scissor;
    return out;
}

// Whole-state reset.

void GfxDeviceGL::InvalidateState()
{
    // ApplyFrontFace has to follow ResetGLState, which marks the cull mode unknown; only the
    // winding order is then sent, and culling waits for the next raster state.
    GfxDevice::InvalidateState();
    ResetGLState();
    ApplyFrontFace();
}

void GfxDeviceGL::ResetGLState()
{
    // a.
    const GraphicsContext current = GetCurrentWGLContext();
    m_Context.hdc = current.hdc;
    m_Context.hglrc = current.hglrc;
    // b.
    m_PolygonFactor = m_PolygonUnits = -1000.0f;
    // Since -1 is neither 0 nor 1, both the enable and the disable paths see a difference and call
    // GL the next time.
    m_DepthFunc = m_DepthWrite = m_BlendEnabled = -1;
    m_BlendSrc = m_BlendDst = m_BlendSrcAlpha = m_BlendDstAlpha = -1;
    m_BlendOp = m_BlendOpAlpha = -1;
    m_CullMode = m_ScissorEnabled = -1;
    m_BoundProgram = -1;
    m_ColorMask = -1;
    m_SRGBSent = m_LinearTarget = -1;
    m_StencilRef = -1;
    m_CurrentDepth = nullptr;
    m_ActiveProgram = nullptr;
    m_ActiveParams = nullptr;
    m_BuiltinMatrices = &m_NoBuiltinMatrices;
    // c.
    for (int unit = 0; unit < kGLTextureUnitCount; ++unit)
        m_UnitKnown[unit] = false;
    // d.
    for (int component = 0; component < kGLVertexComponentCount; ++component)
        m_Arrays[component] = ArrayCache();
    // Every array, so none is left pointing at memory the caches no longer know.
    gGL.glDisableClientState(GL_VERTEX_ARRAY);
    gGL.glDisableClientState(GL_COLOR_ARRAY);
    gGL.glDisableClientState(GL_NORMAL_ARRAY);
    if (gGL.glClientActiveTextureARB)
        for (int set = 0; set < gGraphicsCaps.legacyGL.maxTexCoords && set < 8; ++set)
        {
            // The texture coordinate switch belongs to the selected client unit, so each set has
            // to be selected before it is disabled.
            gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB + set);
            gGL.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    if (gGL.glDisableVertexAttribArrayARB)
        for (int attribute = 0; attribute < gGraphicsCaps.legacyGL.maxVertexAttribs && attribute < 16; ++attribute)
            gGL.glDisableVertexAttribArrayARB(attribute);
    // e.
    if (gGL.glUseProgramObjectARB)
        gGL.glUseProgramObjectARB(0);
    gGL.glLoadIdentity();
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_ViewProjection.SetIdentity();
    // f.
    if (gGL.glActiveTextureARB)
        gGL.glActiveTextureARB(GL_TEXTURE0_ARB);
    m_ActiveUnit = -1;
    // g.
    if (gGL.glBindBufferARB)
    {
        gGL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        gGL.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    // The cached buffer bindings are dropped right after GL's own are cleared, so the two can't
    // disagree.
    InvalidateBufferBindings();
    // h.
    if (gGraphicsCaps.legacyGL.hasSeamlessCubeMap)
        gGL.glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // The world matrix is part of modelview and may contain scale; this makes GL bring transformed
    // normals back to unit length for fixed-function lighting.
    gGL.glEnable(GL_NORMALIZE);
}

void GfxDeviceGL::ResetBindings()
{
    // The empty initialisers fill the arrays with null for each shader type, so this call asks for
    // no program, parameters or buffers at any stage.
    GpuProgram* const programs[kShaderTypeCount] = {};
    const GpuProgramParameters* const params[kShaderTypeCount] = {};
    const uint8_t* const buffers[kShaderTypeCount] = {};
    SetShadersThreadable(programs, params, buffers);
    if (gGL.glBindBufferARB)
    {
        gGL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        gGL.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    InvalidateBufferBindings();
}

// Contexts and frames.

void GfxDeviceGL::SetActiveContext(uintptr_t) { ReactivateCurrentContext(); }

void GfxDeviceGL::ReactivateCurrentContext()
{
    // Does nothing when no context is current.
    if (GraphicsContext* current = GetCurrentGraphicsContext())
        ActivateGraphicsContext(current, false, 0);
}

void GfxDeviceGL::PresentFrame() { PresentGraphicsContext(GetCurrentGraphicsContext()); }

// Blocks the calling thread until GL has completed all earlier commands.
void GfxDeviceGL::FinishGpuWork() { gGL.glFinish(); }

void GfxDeviceGL::SetShadersMainThread(Corvex::SubProgram* const*, const Corvex::PropertySheet*, Corvex::ShaderPassContext&)
{
    // The constructor marks this device as threadable, so this entry point only logs an error and
    // binds nothing.
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}
