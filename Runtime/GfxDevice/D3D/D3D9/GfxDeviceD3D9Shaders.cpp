// The Direct3D 9 device's programs: binding per type, the built-in
// matrices before each draw, property blocks, and the flush of the
// constant caches.
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
// A null program or one of another class fails the cast and gives null, so callers need only one
// test. IsVertex() then decides which static_cast is valid.
const D3D9VertexProgram* AsVertex(const GpuProgram* program)
{
    const auto* d3d9 = dynamic_cast<const D3D9Program*>(program);
    return d3d9 != nullptr && d3d9->IsVertex() ? static_cast<const D3D9VertexProgram*>(d3d9) : nullptr;
}
// Takes any D3D9Program that is not a vertex one as a pixel program, so for one D3D9Program
// AsVertex and AsPixel never both succeed.
const D3D9PixelProgram* AsPixel(const GpuProgram* program)
{
    const auto* d3d9 = dynamic_cast<const D3D9Program*>(program);
    return d3d9 != nullptr && !d3d9->IsVertex() ? static_cast<const D3D9PixelProgram*>(d3d9) : nullptr;
}

// Callback that BeforeDrawCall hands to the vertex cache's Flush. `user` is the device passed
// along with it, and `first` and `count` are in registers of four floats, not in single floats.
void UploadVertex(void* user, int first, const float* values, int count)
{
    static_cast<IDirect3DDevice9*>(user)->SetVertexShaderConstantF(UINT(first), values, UINT(count));
}
void UploadPixel(void* user, int first, const float* values, int count)
{
    static_cast<IDirect3DDevice9*>(user)->SetPixelShaderConstantF(UINT(first), values, UINT(count));
}
} // namespace

// Drops what the device object believes is set on Direct3D, without calling Direct3D itself.
// Afterwards the next non-null shader differs from the remembered null and is sent again.
void GfxDeviceD3D9::InvalidateShaderState()
{
    m_VertexConstants.Invalidate();
    m_PixelConstants.Invalidate();
    m_BoundVertexShader = nullptr;
    m_BoundPixelShader = nullptr;
    // -1 marks a sampler whose texture is not known, so that the next SetTextures on it sends the
    // texture and its sampler states.
    for (auto& stage : m_SamplerTextures)
        for (int64_t& cached : stage)
            cached = -1;
}

void GfxDeviceD3D9::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         const uint8_t* const paramBuffers[kShaderTypeCount])
{
    // With a lost device `native` is null. The shader calls are then skipped and the remembered
    // shaders stay as they were, so a later call still sees the difference and sends the shader.
    IDirect3DDevice9* native = m_DeviceLost ? nullptr : GetD3DDevice();
    const D3D9VertexProgram* vertex = AsVertex(programs[kShaderVertex]);
    IDirect3DVertexShader9* vertexShader = vertex != nullptr ? vertex->GetShader() : nullptr;
    if (vertexShader != m_BoundVertexShader && native != nullptr)
    {
        native->SetVertexShader(vertexShader);
        m_BoundVertexShader = vertexShader;
    }
    // Index 0 is the vertex table and index 1 the pixel table. A stage without a shader gets null,
    // which makes WriteBuiltinMatrices pass over it.
    m_BuiltinTables[0] = vertexShader != nullptr ? params[kShaderVertex] : nullptr;
    const D3D9PixelProgram* pixel = AsPixel(programs[kShaderFragment]);
    IDirect3DPixelShader9* pixelShader = pixel != nullptr ? pixel->GetShader() : nullptr;
    if (pixelShader != m_BoundPixelShader && native != nullptr)
    {
        native->SetPixelShader(pixelShader);
        m_BoundPixelShader = pixelShader;
    }
    m_BuiltinTables[1] = pixelShader != nullptr ? params[kShaderFragment] : nullptr;

    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        m_Programs[type] = programs[type];
        // Parameters are kept only beside a program, so SetShaderProperties never finds parameters
        // for an empty stage.
        m_ProgramParams[type] = programs[type] != nullptr ? params[type] : nullptr;
        auto* program = dynamic_cast<D3D9Program*>(programs[type]);
        if (program == nullptr || params[type] == nullptr || paramBuffers[type] == nullptr)
            continue;
        D3D9ProgramApplyContext context;
        context.native = native;
        // Vertex programs write to the vertex constant cache and the other Direct3D 9 programs to
        // the pixel one. The shaders were set above, before any values are applied.
        context.cache = &GetConstantCache(program->IsVertex());
        context.device = this;
        program->Apply(context, *params[type], paramBuffers[type]);
    }
}

GpuProgram* GfxDeviceD3D9::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output)
{
    return GfxDevice::CreateGpuProgram(source, output);
}

// Answers from the remembered shader pointers and not from m_Programs: a program whose shader is
// null, or was not sent for want of a device, does not count as active.
bool GfxDeviceD3D9::IsShaderActive(ShaderType stage) const
{
    if (stage == kShaderVertex)
        return m_BoundVertexShader != nullptr;
    if (stage == kShaderFragment)
        return m_BoundPixelShader != nullptr;
    return false;
}

void GfxDeviceD3D9::DestroySubProgram(Corvex::SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    const GpuProgram* program = subProgram->GetGpuProgram();
    // A later shader may take the released one's address.
    if (const D3D9VertexProgram* vertex = AsVertex(program); vertex != nullptr && vertex->GetShader() == m_BoundVertexShader)
        m_BoundVertexShader = nullptr;
    if (const D3D9PixelProgram* pixel = AsPixel(program); pixel != nullptr && pixel->GetShader() == m_BoundPixelShader)
        m_BoundPixelShader = nullptr;
    // The free comes last because the comparisons above still read the shader pointer out of the
    // program.
    FreeSubProgram(subProgram);
}

void GfxDeviceD3D9::DestroyGpuProgram(GpuProgram* program)
{
    // A program can sit in several stages, so all are searched. The built-in table is cleared
    // along with the stage, or the next draw would still read matrix locations from the destroyed
    // program's parameters.
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        if (m_Programs[type] == program)
        {
            if (type == kShaderVertex || type == kShaderFragment)
                m_BuiltinTables[type == kShaderVertex ? 0 : 1] = nullptr;
            m_Programs[type] = nullptr;
            m_ProgramParams[type] = nullptr;
        }
    }
    GfxDevice::DestroyGpuProgram(program);
}

// Looks up each property of the block by name in the parameters of every bound stage. Textures go
// to SetTextures, float values into the constant caches, and integers and booleans straight to the
// device.
void GfxDeviceD3D9::SetShaderProperties(const MaterialPropertyBlock& properties)
{
    IDirect3DDevice9* native = m_DeviceLost ? nullptr : GetD3DDevice();
    const float* values = properties.GetBufferBegin();
    const size_t valueCount = size_t(properties.GetBufferEnd() - values);
    for (const MaterialPropertyBlock::Property* e = properties.GetPropertiesBegin(); e != properties.GetPropertiesEnd(); ++e)
    {
        const size_t floats = size_t(e->rows) * e->cols;
        // Skips a property that would read past the value buffer. The offset is tested first so
        // that the subtraction cannot wrap: with 20 values, offset 16 and a 4x4 matrix, 16 floats
        // are wanted but 4 are left.
        if (e->offset > valueCount || floats > valueCount - e->offset)
            continue;
        const float* value = values + e->offset;
        for (int type = kShaderVertex; type <= kShaderDomain; ++type)
        {
            GpuProgramParameters* params = const_cast<GpuProgramParameters*>(m_Programs[type] != nullptr ? m_ProgramParams[type] : nullptr);
            if (params == nullptr)
                continue;
            const ShaderType stage = static_cast<ShaderType>(type);
            if (e->texDim != 0)
            {
                for (const TextureParameter& t : params->GetTextures())
                {
                    if (t.name != e->name.index)
                        continue;
                    TextureID id;
                    static_assert(sizeof(id) == sizeof(float), "a texture takes one value slot");
                    // The texture ID is stored as raw bits in a float slot, so it is copied
                    // bytewise. Converting the float's value would give another number.
                    std::memcpy(&id, value, sizeof(id));
                    const GfxTextureParam param = {t.unit, t.sampler, id};
                    SetTextures(stage, 1, &param);
                    break;
                }
                continue;
            }
            const ValueParameter* found = nullptr;
            // The search runs on after a match, so with duplicate names the last one is used. The
            // texture search above stops at the first.
            for (const ValueParameter& v : params->GetValues())
                if (v.name == e->name.index)
                    found = &v;
            if (found == nullptr)
                continue;
            const bool vertex = type == kShaderVertex;
            D3D9ConstantCache& cache = GetConstantCache(vertex);
            if (e->rows == 4 && e->cols == 4)
            {
                Matrix4x4f rows;
                TransposeMatrix4x4(value, &rows);
                // The transposed matrix has one row in each register, and only the rows the shader
                // declares are written: a rowCount of 3 sends the first 12 floats and leaves the
                // fourth register alone.
                cache.Write(found->index, rows.m_Data, std::min<int>(found->rowCount, 4));
                continue;
            }
            if (e->rows != 1)
                continue;
            // A single float such as 2.5 becomes (2.5, 0, 0, 0), since a register is always
            // written whole.
            float vector[4] = {0, 0, 0, 0};
            if (e->cols == 4)
                std::memcpy(vector, value, sizeof(vector));
            else
                vector[0] = value[0];
            if (found->type == 1)
            {
                // Integer constants bypass the cache, so they take effect at once and are dropped
                // when there is no device. The cast cuts toward zero: 2.9 becomes 2.
                const int ints[4] = {int(vector[0]), int(vector[1]), int(vector[2]), int(vector[3])};
                if (native != nullptr)
                    vertex ? native->SetVertexShaderConstantI(UINT(found->index), ints, 1)
                           : native->SetPixelShaderConstantI(UINT(found->index), ints, 1);
            }
            else if (found->type != 0)
            {
                const BOOL flag = vector[0] != 0.0f;
                if (native != nullptr)
                    vertex ? native->SetVertexShaderConstantB(UINT(found->index), &flag, 1)
                           : native->SetPixelShaderConstantB(UINT(found->index), &flag, 1);
            }
            else
                cache.Write(found->index, vector, 1);
        }
    }
}

// Writes the per-object matrices into the constant caches of the stages that use them. Nothing
// reaches the device until BeforeDrawCall flushes.
void GfxDeviceD3D9::WriteBuiltinMatrices()
{
    const Matrix4x4f& world = GetWorldMatrix();
    Matrix4x4f worldView;
    MultiplyMatrices4x4(&GetViewMatrix(), &world, &worldView);
    for (int slot = 0; slot < kShaderPerObjectMatCount; ++slot)
    {
        bool used = false;
        // A negative location means the program does not use this matrix. Testing both tables
        // first saves the multiplications and inversions no bound shader would read.
        for (const GpuProgramParameters* table : m_BuiltinTables)
            used = used || (table != nullptr && table->GetBuiltinMatrices().entries[slot].location >= 0);
        if (!used)
            continue;
        Matrix4x4f m, rows;
        switch (slot)
        {
        case kShaderInstanceMatMVP:
            // Projection times view times world, reusing the product made before the loop. `rows`
            // then holds the transpose, so that each register gets one row.
            MultiplyMatrices4x4(&GetDeviceProjectionMatrix(), &worldView, &m);
            TransposeMatrix4x4(m.m_Data, &rows);
            break;
        case kShaderInstanceMatMV: TransposeMatrix4x4(worldView.m_Data, &rows); break;
        case kShaderInstanceMatM: TransposeMatrix4x4(world.m_Data, &rows); break;
        case kShaderInstanceMatInvM:
            Matrix4x4f::Invert_General3D(world, m);
            TransposeMatrix4x4(m.m_Data, &rows);
            break;
        // The shader wants the transpose of world-view, and the upload transposes once more. The
        // two cancel out, so the matrix is copied as it is.
        case kShaderInstanceMatTransMV: rows = worldView; break;
        // The inverse is stored without a transpose for the same reason: read as rows, the
        // registers give the transpose of the inverse.
        default: Matrix4x4f::Invert_Full(worldView, rows); break;
        }
        for (int stage = 0; stage < 2; ++stage)
        {
            const GpuProgramParameters* table = m_BuiltinTables[stage];
            if (table == nullptr)
                continue;
            const BuiltinMatrixParamSlots::Entry& entry = table->GetBuiltinMatrices().entries[slot];
            if (entry.location >= 0)
                GetConstantCache(stage == 0).Write(entry.location, rows.m_Data, std::min<int>(entry.rowCount, 4));
        }
    }
}

// Must run before each draw. The matrices go into the caches first, because a flush before them
// would leave the draw with the previous object's matrices.
void GfxDeviceD3D9::BeforeDrawCall()
{
    WriteBuiltinMatrices();
    IDirect3DDevice9* native = m_DeviceLost ? nullptr : GetD3DDevice();
    // Without a usable device the caches have been written but are not flushed.
    if (native == nullptr)
        return;
    m_VertexConstants.Flush(&UploadVertex, native);
    m_PixelConstants.Flush(&UploadPixel, native);
}
