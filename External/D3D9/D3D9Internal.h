#pragma once
// The Direct3D 9 layer's objects, shared by its sources.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/D3D9/D3D9ShaderTranslator.h"
#include "External/WGL/WGL.h"

namespace d3d9layer
{
class Device;

std::atomic<int>& LiveObjects();

// What the adapter's GL context said, read once per process.
struct AdapterInfo
{
    bool valid = false;
    char renderer[256] = {};
    char vendor[256] = {};
    int mesaMajor = 0, mesaMinor = 0, mesaPatch = 0;
    int maxTextureSize = 0;
    int maxSamples = 0;
    int maxDrawBuffers = 0;
    float maxAnisotropy = 1.0f;
    // Dedicated video memory the driver reports (GL_NVX_gpu_memory_info), 0
    // when it offers no such query.
    uint64_t videoMemoryKB = 0;
};
const AdapterInfo& GetAdapterInfo();
void FillCaps(D3DCAPS9& caps);
bool IsRenderTargetFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// GL storage of a colour or depth format; false when the layer has none.
bool GLFormatOf(D3DFORMAT format, GLenum& internalFormat);
// What glReadPixels reads into a system-memory surface of the format: the
// float formats as they are (true), anything else as A8R8G8B8 bytes.
bool ReadbackFormat(D3DFORMAT format, GLenum& glFormat, GLenum& glType);
UINT ReadbackBytes(D3DFORMAT format);

// Reference counts of the layer's objects. The caller's references are the
// COM ones; the device's own (bindings, the swap chain's buffers) are
// internal, so that Reset can tell what the caller still holds.
template<typename Interface>
class Object : public Interface
{
public:
    Object() { ++LiveObjects(); }
    virtual ~Object() { --LiveObjects(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_External; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_External;
        if (left == 0 && m_Internal == 0)
            Destroy();
        return left;
    }
    void AddInternal() { ++m_Internal; }
    void ReleaseInternal()
    {
        if (--m_Internal == 0 && m_External == 0)
            Destroy();
    }
    ULONG ExternalReferences() const { return m_External; }

protected:
    virtual void Destroy() { delete this; }

    std::atomic<ULONG> m_External{1};

private:
    std::atomic<ULONG> m_Internal{0};
};

// A device's reference to one of its objects.
template<typename T>
class Internal
{
public:
    Internal() = default;
    explicit Internal(T* object) : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Object->AddInternal();
    }
    Internal(const Internal& other) : Internal(other.m_Object) {}
    Internal& operator=(const Internal& other)
    {
        Internal copy(other);
        std::swap(m_Object, copy.m_Object);
        return *this;
    }
    ~Internal() { Reset(); }
    void Reset()
    {
        if (m_Object != nullptr)
            m_Object->ReleaseInternal();
        m_Object = nullptr;
    }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};

// Resources of a device: they unlist themselves when they go.
template<typename Interface>
class Resource : public Object<Interface>
{
public:
    // A resource the caller made keeps the device alive; the device's own
    // (the swap chains' buffers) do not.
    Resource(Device* device, D3DPOOL pool, bool holdsDevice = true);
    ~Resource() override;
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    D3DPOOL Pool() const { return m_Pool; }
    Device* Owner() const { return m_Device; }

protected:
    Device* m_Device;
    D3DPOOL m_Pool;
    bool m_HoldsDevice;
};

class TextureObject;

class Surface final : public Resource<IDirect3DSurface9>
{
public:
    enum Kind
    {
        kColor,
        kDepth,
        kSystem,
    };
    Surface(Device* device, Kind kind, D3DPOOL pool, UINT width, UINT height, D3DFORMAT format, UINT samples, bool holdsDevice = true);
    ~Surface() override;
    bool Create();
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect() override;

    Kind kind;
    UINT width, height, samples;
    D3DFORMAT format;
    // Colour: a renderbuffer and a framebuffer with it alone (for blits);
    // the "NULL" format has neither. Depth: a renderbuffer.
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    bool hasStencil = false;
    std::vector<uint8_t> memory; // system memory surfaces
    bool locked = false;
    // A level of a render-target or depth texture instead of a
    // renderbuffer; the surface holds a binding reference on the texture.
    GLenum textureTarget = 0;
    GLuint texture = 0;
    GLint textureLevel = 0;
    TextureObject* container = nullptr;
};

class VertexBuffer final : public Resource<IDirect3DVertexBuffer9>
{
public:
    VertexBuffer(Device* device, D3DPOOL pool, UINT size, DWORD usage);
    ~VertexBuffer() override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    GLuint buffer = 0;
    UINT size;
    DWORD usage;
    bool locked = false;
};

class IndexBuffer final : public Resource<IDirect3DIndexBuffer9>
{
public:
    IndexBuffer(Device* device, D3DPOOL pool, UINT size, DWORD usage, D3DFORMAT format);
    ~IndexBuffer() override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    GLuint buffer = 0;
    UINT size;
    DWORD usage;
    D3DFORMAT format;
    bool locked = false;
};

class VertexDeclaration final : public Object<IDirect3DVertexDeclaration9>
{
public:
    explicit VertexDeclaration(const D3DVERTEXELEMENT9* elements);
    HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
    std::vector<D3DVERTEXELEMENT9> elements; // with the end element
    uint32_t locationMask = 0;               // attribute locations it feeds
};

class Query final : public Object<IDirect3DQuery9>
{
public:
    Query(Device* device, D3DQUERYTYPE type);
    ~Query() override;
    D3DQUERYTYPE STDMETHODCALLTYPE GetType() override { return m_Type; }
    DWORD STDMETHODCALLTYPE GetDataSize() override;
    HRESULT STDMETHODCALLTYPE Issue(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetData(void* data, DWORD size, DWORD flags) override;

private:
    Device* m_Device;
    D3DQUERYTYPE m_Type;
    GLuint m_Query = 0;
    GLsync m_Sync = nullptr;
    bool m_Issued = false;
};

class SwapChain final : public Object<IDirect3DSwapChain9>
{
public:
    SwapChain(Device* device, const D3DPRESENT_PARAMETERS& parameters);
    ~SwapChain() override;
    // Makes the back buffer; false when its storage cannot be made.
    bool Create();
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window, const void* dirty, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT index, DWORD type, IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;
    const std::atomic<ULONG>* CallerReferences() const { return &m_External; }

    Device* device;
    D3DPRESENT_PARAMETERS parameters;
    Internal<Surface> backBuffer;
    Internal<Surface> resolve; // single-sampled copy of a multisampled back buffer
    Internal<Surface> autoDepth;
    HDC dc = nullptr; // the window's; the device's own for the implicit chain
};

// The lighting half of a fixed-function program's states; all zero with
// lighting off.
struct LightingKey
{
    uint32_t enabled = 0;
    uint32_t lightTypes[8] = {}; // the enabled lights in index order, 0 past the last
    uint32_t sources[4] = {};    // diffuse, ambient, specular, emissive: D3DMCS_*
    uint32_t specular = 0;
    uint32_t localViewer = 0;
    uint32_t normalize = 0;
};

// GL storage of a texture format: how its bytes upload, what the shader
// reads for the channels it lacks.
struct TextureFormatInfo
{
    D3DFORMAT format;
    GLenum internalFormat, glFormat, glType;
    UINT bytes; // per pixel, or per 4x4 block when compressed
    bool compressed;
    GLint swizzle[4];
};
const TextureFormatInfo* FindTextureFormat(D3DFORMAT format);
// Depth textures whose reads compare with the stored depth (shadow maps);
// "INTZ" and "DF16" read the depth itself.
inline bool IsComparedDepthFormat(D3DFORMAT format) { return format == D3DFMT_D16; }

// A texture's GL object and its levels' memory (faces one after another).
struct TextureStorage
{
    GLenum target = 0;
    GLuint texture = 0;
    const TextureFormatInfo* info = nullptr;
    DWORD usage = 0;
    UINT width = 0, height = 0, depth = 1, levels = 0, faces = 1;
    std::vector<std::vector<uint8_t>> memory;
    std::vector<bool> locked;

    bool Create();
    UINT LevelWidth(UINT level) const { return std::max(width >> level, 1u); }
    UINT LevelHeight(UINT level) const { return std::max(height >> level, 1u); }
    UINT LevelDepth(UINT level) const { return std::max(depth >> level, 1u); }
    UINT RowPitch(UINT level) const;
    UINT Rows(UINT level) const; // rows of blocks when compressed
    void Upload(UINT face, UINT level);
    // With D3DUSAGE_AUTOGENMIPMAP: the levels below 0 made again from it.
    void GenerateAutoMips();
};

// What the device binds to its units: any of the three texture kinds.
class TextureObject
{
public:
    virtual ~TextureObject() {}
    virtual void AddBinding() = 0;
    virtual void ReleaseBinding() = 0;
    TextureStorage storage;
};

// A translated shader; its GL shader object is compiled once it is made,
// so that a stream GLSL refuses fails its creation.
template<typename Interface>
class Shader final : public Resource<Interface>
{
public:
    Shader(Device* device, std::vector<uint32_t> tokens, d3d9shader::TranslatedShader translated);
    ~Shader() override;
    HRESULT STDMETHODCALLTYPE GetFunction(void* data, UINT* size) override;
    std::vector<uint32_t> tokens;
    d3d9shader::TranslatedShader translated;
    GLuint shader = 0; // the pixel stage's, or the vertex stage's without extra outputs
    // A vertex stage writing its points' size; else the render state's.
    bool writesPointSize;
};
typedef Shader<IDirect3DVertexShader9> VertexShader;
typedef Shader<IDirect3DPixelShader9> PixelShader;

// The fixed-function program of one combination of states.
struct FixedFunctionKey
{
    uint32_t stageOps[2][2] = {}; // colour, alpha op per stage
    uint32_t stageArgs[2][4] = {};
    uint32_t stageTextures[2] = {}; // the unit's texture: 0 none, else GL_TEXTURE_2D, _CUBE_MAP or _3D
    uint32_t texCoordSets[2] = {};  // the coordinate set each stage reads
    uint32_t alphaFunc = 0;         // 0: no alpha test
    uint32_t specularAdd = 0;
    LightingKey lighting;
    bool operator<(const FixedFunctionKey& other) const;
};
struct LightingUniforms
{
    GLint worldView = -1, normalMatrix = -1, material = -1, power = -1, globalAmbient = -1;
    GLint position = -1, direction = -1, diffuse = -1, specular = -1, ambient = -1, attenuation = -1, spot = -1;
};
struct FixedFunctionProgram
{
    GLuint program = 0;
    GLint transform = -1;
    GLint pixelOffset = -1;
    GLint textureFactor = -1;
    GLint alphaRef = -1;
    LightingUniforms lighting;
};

// One (vertex, pixel) pair linked.
struct LinkedProgram
{
    GLuint program = 0;
    GLuint vertexShader = 0; // owned when the pair needed its own variant
    GLint constants[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
    GLint pixelOffset = -1;
    uint64_t uploaded[2] = {0, 0}; // constant serials last sent
    // A pixel shader alone: the fixed-function vertex stage's uniforms.
    bool fixedVertex = false;
    FixedFunctionProgram fixedFunction;
};

// out = a * b, Direct3D's row-vector order.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out);
std::string VertexSource(const FixedFunctionKey& key);
// The same stage feeding a pixel shader: its colours as COLOR0/COLOR1 and
// texture coordinates 0 and 1 as TEXCOORD0/1; what else the pixel shader
// reads is (0, 0, 0, 1).
std::string VertexSourceForPixelShader(const FixedFunctionKey& key, const d3d9shader::TranslatedShader& pixel);
void FindLightingUniforms(FixedFunctionProgram& program);
const D3DLIGHT9& DefaultLight();
struct LightRecord
{
    D3DLIGHT9 light;
    bool enabled = false;
};

class Device final : public Object<IDirect3DDevice9>
{
public:
    Device(IDirect3D9* direct3D, HWND window, DWORD flags);
    ~Device() override;
    HRESULT Initialize(D3DPRESENT_PARAMETERS& parameters);

    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain) override;
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, DWORD type, IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                                                HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality,
                                                 BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                                        DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                          const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                          IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* rect) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount, UINT startIndex,
                                                   UINT primitiveCount) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                      IDirect3DVertexDeclaration9** declaration) override;
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT stream, UINT setting) override;
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) override;
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override;
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                                  D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    // A texture going: its unit bindings went before (they hold it).
    // A shader going: its linked programs go with it.
    void ForgetShader(const void* shader);

    // Makes the context current on this thread when none is.
    bool MakeCurrent();
    void ReleaseThread();
    // Default-pool resources, by the counter of the caller's references.
    void Track(const void* resource, bool defaultPool, const std::atomic<ULONG>* callerReferences, bool add);
    // The caller's last reference drops the device's bindings, which would
    // otherwise keep the resources, and through them the device, alive.
    ULONG STDMETHODCALLTYPE Release() override;
    bool Lost() const { return m_LostState != kOperational; }

    // Test controls.
    void TestLose(int lostChecks);
    void TestFailResets(int count) { m_FailResets = count; }
    std::vector<std::pair<DWORD, DWORD>>* renderStateLog = nullptr;
    std::vector<std::pair<DWORD, const void*>>* textureLog = nullptr;

private:
    enum LostState
    {
        kOperational,
        kLost,
        kNotReset,
    };
    static constexpr int kStreams = 4;
    struct Stream
    {
        Internal<VertexBuffer> buffer;
        UINT offset = 0;
        UINT stride = 0;
        UINT frequency = 1;
    };

    void DestroyState();
    void ResetDeviceState();
    void CheckContextLoss();
    bool ContextLost() const;
    void BindTargets();
    // The bound depth-stencil surface into the "INTZ" texture on unit 0,
    // multisampled ones resolved on the way.
    void ResolveDepthIntoUnitTexture();
    // The "RESZ" request's dummy point: one zero-size point while the
    // destination is on unit 0 draws nothing.
    bool DrawsNothing(D3DPRIMITIVETYPE type, UINT primitiveCount) const;
    bool PrepareDraw(INT baseVertex, UINT& instances);
    void ApplyRenderStates();
    const FixedFunctionProgram* FixedFunction();
    void FillLightingKey(LightingKey& key) const;
    void ApplyLightingUniforms(const FixedFunctionProgram& program, const D3DMATRIX& worldView);
    void SetDefaultStates();
    // Shader draws: the pair's program in use, its constants current.
    bool PrepareShaderDraw();
    // The linked programs and the units' sampler objects.
    void DestroyShaderPrograms();
    // Textures and sampler states of the units, to GL.
    void BindTextures();
    void ReleaseTextureBindings();

    IDirect3D9* m_Direct3D;
    HWND m_Window;
    DWORD m_Flags;
    HDC m_DC = nullptr;
    HGLRC m_Context = nullptr;
    LostState m_LostState = kOperational;
    int m_LostChecks = 0;
    int m_FailResets = 0;
    bool m_InScene = false;
    bool m_RobustContext = false;
    SwapChain* m_SwapChain = nullptr;
    std::map<const void*, const std::atomic<ULONG>*> m_DefaultPool;

    Internal<Surface> m_RenderTarget;
    Internal<Surface> m_ExtraTargets[3]; // render targets 1-3
    Internal<Surface> m_DepthStencil;
    GLuint m_DrawFramebuffer = 0;
    GLuint m_ResolveFramebuffer = 0; // the depth resolve's destination
    bool m_ProgramPointSize = true;  // GL_PROGRAM_POINT_SIZE on
    bool m_TargetsDirty = true;

    std::array<DWORD, kD3D9RenderStateCount> m_RenderStates{};
    bool m_RenderStatesDirty = true;
    DWORD m_StageStates[2][D3DTSS_TEXCOORDINDEX + 1] = {};
    D3DMATRIX m_World{}, m_View{}, m_Projection{};
    float m_Transform[16] = {};
    bool m_TransformDirty = true;
    D3DVIEWPORT9 m_Viewport{};
    RECT m_Scissor{};

    GLuint m_VertexArray = 0;
    Stream m_Streams[kStreams];
    Internal<IndexBuffer> m_Indices;
    Internal<VertexDeclaration> m_Declaration;
    bool m_LayoutDirty = true;
    GLuint m_BoundIndexBuffer = 0;
    std::map<DWORD, LightRecord> m_Lights;
    D3DMATERIAL9 m_Material{};
    bool m_LightingDirty = true;
    bool m_DeclaredColors[2] = {}; // the declaration feeds colour 0, colour 1
    std::map<FixedFunctionKey, FixedFunctionProgram> m_Programs;
    const FixedFunctionProgram* m_Program = nullptr;
    bool m_ProgramDirty = true;
    const FixedFunctionProgram* m_UsedProgram = nullptr;

    // Shaders and their constant registers (stage 0 vertex, 1 pixel).
    struct ShaderConstants
    {
        std::vector<float> floats;
        int ints[d3d9shader::kIntConstants][4] = {};
        int bools[d3d9shader::kBoolConstants] = {};
        uint64_t serial = 1;
    };
    Internal<VertexShader> m_VertexShader;
    Internal<PixelShader> m_PixelShader;
    ShaderConstants m_Constants[2];
    struct LinkedKey
    {
        const void* vertex;
        const void* pixel;
        uint32_t compare;         // pixel samplers read by depth comparison
        FixedFunctionKey fixed{}; // the vertex stage without a vertex shader
        bool operator<(const LinkedKey& o) const
        {
            if (std::tie(vertex, pixel, compare) != std::tie(o.vertex, o.pixel, o.compare))
                return std::tie(vertex, pixel, compare) < std::tie(o.vertex, o.pixel, o.compare);
            return fixed < o.fixed;
        }
    };
    FixedFunctionKey CurrentFixedFunctionKey();
    std::map<LinkedKey, LinkedProgram> m_Linked;
    bool UsesShaders() const { return m_VertexShader || m_PixelShader; }

public:
    // Units 0-15 for pixel samplers, 16-19 for vertex samplers.
    static constexpr int kTextureUnits = 20;
    static constexpr DWORD kRenderTargets = 4;

private:
    struct Unit
    {
        TextureObject* texture = nullptr; // a binding reference
        DWORD states[14] = {};
        GLuint sampler = 0;
        bool samplerDirty = true;
        bool textureDirty = true;
    };
    Unit m_Units[kTextureUnits];

    friend class SwapChain;
    friend class Query;
};

template<typename Interface>
Resource<Interface>::Resource(Device* device, D3DPOOL pool, bool holdsDevice) : m_Device(device), m_Pool(pool), m_HoldsDevice(holdsDevice)
{
    m_Device->Track(this, pool == D3DPOOL_DEFAULT, &this->m_External, true);
    if (m_HoldsDevice)
        m_Device->AddInternal();
}
template<typename Interface>
Resource<Interface>::~Resource()
{
    m_Device->Track(this, m_Pool == D3DPOOL_DEFAULT, nullptr, false);
    if (m_HoldsDevice)
        m_Device->ReleaseInternal();
}
template<typename Interface>
HRESULT STDMETHODCALLTYPE Resource<Interface>::GetDevice(IDirect3DDevice9** device)
{
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    m_Device->AddRef();
    *device = m_Device;
    return D3D_OK;
}
} // namespace d3d9layer
