// The Direct3D 11 device on lavapipe: GPU skinning of 50 meshes of 5,000
// vertices (position, normal and tangent, two bones a vertex) as one batch
// through the device's SkinOnGPU, against the same stream-output draws made
// directly on the Direct3D 11 layer with the same programs, input layout,
// buffers and bone views; each pass uploads every mesh's bones and ends
// with the GPU done.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
constexpr int kMeshes = 50;
constexpr int kVertices = 5000;
constexpr int kBones = 32;
constexpr uint32_t kMask = 131; // position, normal, tangent
// Ten floats of four bytes: three for position, three for normal and four for tangent.
constexpr int kStride = 40;

// Both benchmarks share these objects, which are held by plain pointers and not released here.
struct Session
{
    GfxDeviceD3D11* device = nullptr;
    VertexBuffer* sources[kMeshes] = {};
    VertexBuffer* weights[kMeshes] = {};
    VertexBuffer* destinations[kMeshes] = {};
    GPUSkinningInfo* infos[kMeshes] = {};
    std::vector<Matrix4x4f> bones;
    ID3D11Query* done = nullptr;

    // The first skinning info stands for all the mesh arrays, which are filled together in one
    // loop; the query is made last and stays null if that fails.
    bool Ok() const { return device != nullptr && infos[0] != nullptr && done != nullptr; }
    void WaitForGpu()
    {
        ID3D11DeviceContext* context = GetD3D11Context();
        // An event query has no Begin; End marks the point in the command stream that the GPU must
        // reach.
        context->End(done);
        BOOL finished = FALSE;
        // Flags of 0 let GetData flush pending commands, so the query is sure to be submitted; the
        // CPU spins until the answer is S_OK.
        while (context->GetData(done, &finished, sizeof(finished), 0) != S_OK)
        {
        }
    }
};

Session& GetSession()
{
    static std::unique_ptr<Session> s_Session = [] {
        auto session = std::make_unique<Session>();
        InstallD3D11DeviceModules();
        const int lavapipe = FindLavapipeTestAdapterIndex();
        if (lavapipe < 0)
            return session;
        // Static, so the argument text and the array outlive this function in case the command
        // line code keeps the pointers.
        static std::string s_Index = std::to_string(lavapipe);
        static const char* s_Arguments[3] = {"player", "-gpu", s_Index.c_str()};
        SetupCommandLineFlags(3, s_Arguments);
        GfxDeviceD3D11* device = CreateGfxDeviceD3D11Object();
        if (device == nullptr)
            return session;
        session->device = device;
        std::vector<float> vertices;
        std::vector<float> influences;
        for (int i = 0; i < kVertices; ++i)
        {
            const float f = float(i) * 0.001f;
            // Position, normal and tangent in that order. Vertex 1000 has f = 1, so its position
            // is (1, 0, 0.5).
            for (float v : {f, 1.0f - f, 0.5f * f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f})
                vertices.push_back(v);
            // The two bones always differ, because 6i + 3 is odd and so never a multiple of 32.
            // Vertex 10 uses bones 10 and 9.
            const int32_t a = i % kBones, b = (i * 7 + 3) % kBones;
            const float w = float(i % 10) * 0.1f;
            influences.push_back(w);
            influences.push_back(1.0f - w);
            // The integer's bits are stored unchanged in a float slot, not converted. Two weights
            // and two indices make the 16-byte stride used for this stream below.
            influences.push_back(*reinterpret_cast<const float*>(&a));
            influences.push_back(*reinterpret_cast<const float*>(&b));
        }
        for (int m = 0; m < kMeshes; ++m)
        {
            session->sources[m] = device->CreateVertexBuffer();
            device->UpdateVertexBuffer(session->sources[m], kGfxBufferModeStatic, 0, int(vertices.size() * 4), vertices.data(), 0);
            session->weights[m] = device->CreateVertexBuffer();
            device->UpdateVertexBuffer(session->weights[m], kGfxBufferModeStatic, 0, int(influences.size() * 4), influences.data(), 0);
            session->destinations[m] = device->CreateVertexBuffer();
            // No initial data: the buffer is only reserved, 200,000 bytes for a mesh, and skinning
            // fills it.
            device->UpdateVertexBuffer(session->destinations[m], kGfxBufferModeStreamOut, 0, kVertices * kStride, nullptr, 0);
            session->infos[m] = device->CreateGPUSkinningInfo();
        }
        session->bones.resize(kBones);
        for (int b = 0; b < kBones; ++b)
        {
            Matrix4x4f& bone = session->bones[size_t(b)];
            bone = Matrix4x4f::identity;
            // Bone b turns by b radians about z and moves b units along x, so bone 0 is the
            // identity and the others all differ.
            bone.Get(0, 0) = bone.Get(1, 1) = std::cos(float(b));
            bone.Get(0, 1) = -std::sin(float(b));
            bone.Get(1, 0) = std::sin(float(b));
            bone.Get(0, 3) = float(b);
        }
        const D3D11_QUERY_DESC query = {D3D11_QUERY_EVENT, 0};
        GetD3D11Device()->CreateQuery(&query, &session->done);
        return session;
    }();
    return *s_Session;
}

void BM_DeviceGpuSkinning(benchmark::State& state)
{
    Session& s = GetSession();
    if (!s.Ok())
    {
        state.SkipWithError("no Direct3D 11 device on lavapipe");
        return;
    }
    GfxDeviceD3D11& device = *s.device;
    auto pass = [&] {
        for (int m = 0; m < kMeshes; ++m)
        {
            // The bones are uploaded before the skinning call that uses them. The last argument of
            // that call is true only for mesh 49, the final one of the batch.
            device.UpdateSkinSourceData(s.infos[m], s.bones.data(), kBones);
            device.SkinOnGPU(VertexStreamSource{s.sources[m], kStride}, s.weights[m], s.infos[m], s.destinations[m], kVertices, 2, kMask,
                             m == kMeshes - 1);
        }
        s.WaitForGpu();
    };
    // The first pass makes the pipeline; it is not timed.
    pass();
    for (auto _ : state)
        pass();
    // An item is one skinned vertex, 250,000 a pass, in both benchmarks.
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}
BENCHMARK(BM_DeviceGpuSkinning)->Unit(benchmark::kMillisecond);

void BM_LayerStreamOutSkinning(benchmark::State& state)
{
    Session& s = GetSession();
    if (!s.Ok())
    {
        state.SkipWithError("no Direct3D 11 device on lavapipe");
        return;
    }
    // The device's own programs, layout and bone views, given to the layer by hand.
    const D3D11SkinningShaderSet* set = s.device->GetD3D11SkinningShaderSet(kMask, 2);
    // A set without a vertex program cannot be drawn with, so both cases end the run before any
    // binding is made.
    if (set == nullptr || set->vertex == nullptr)
    {
        state.SkipWithError("no skinning programs");
        return;
    }
    ID3D11DeviceContext* context = GetD3D11Context();
    // Borrowed pointers, looked up once before timing; no references are added, so the session's
    // objects must stay alive throughout.
    ID3D11Buffer* sources[kMeshes];
    ID3D11Buffer* weights[kMeshes];
    ID3D11Buffer* destinations[kMeshes];
    ID3D11Buffer* boneBuffers[kMeshes];
    ID3D11ShaderResourceView* boneViews[kMeshes];
    for (int m = 0; m < kMeshes; ++m)
    {
        sources[m] = static_cast<VertexBufferD3D11*>(s.sources[m])->d3d.buffer;
        weights[m] = static_cast<VertexBufferD3D11*>(s.weights[m])->d3d.buffer;
        destinations[m] = static_cast<VertexBufferD3D11*>(s.destinations[m])->d3d.buffer;
        const D3D11GPUSkinningInfo* info = reinterpret_cast<const D3D11GPUSkinningInfo*>(s.infos[m]);
        boneBuffers[m] = info->boneBuffer;
        boneViews[m] = info->boneView;
    }
    ID3D11DepthStencilState* depth = nullptr;
    // DepthEnable stays zero. With depth testing off and no pixel shader bound, Direct3D 11 skips
    // rasterization and the draws only write stream output.
    D3D11_DEPTH_STENCIL_DESC depthDesc = {};
    depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depthDesc.DepthFunc = D3D11_COMPARISON_LESS;
    GetD3D11Device()->CreateDepthStencilState(&depthDesc, &depth);
    auto pass = [&] {
        context->VSSetShader(set->vertex, nullptr, 0);
        context->GSSetShader(set->streamOut, nullptr, 0);
        context->PSSetShader(nullptr, nullptr, 0);
        context->IASetInputLayout(set->layout);
        // As points, each input vertex is a primitive of its own, so none is repeated or dropped
        // by primitive assembly.
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
        context->OMSetDepthStencilState(depth, 0);
        for (int m = 0; m < kMeshes; ++m)
        {
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            if (SUCCEEDED(context->Map(boneBuffers[m], 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
            {
                float* out = static_cast<float*>(mapped.pData);
                // Three rows of four floats for each bone, 1,536 bytes for all 32. The fourth row
                // is left out, since it is 0, 0, 0, 1 in every bone here.
                for (const Matrix4x4f& bone : s.bones)
                    for (int row = 0; row < 3; ++row)
                        for (int column = 0; column < 4; ++column)
                            *out++ = bone.Get(row, column);
                context->Unmap(boneBuffers[m], 0);
            }
            // An offset of zero rewrites the destination from its start in every pass, rather than
            // appending after the previous output.
            const UINT zero = 0;
            context->SOSetTargets(1, &destinations[m], &zero);
            context->VSSetShaderResources(0, 1, &boneViews[m]);
            ID3D11Buffer* buffers[2] = {sources[m], weights[m]};
            const UINT strides[2] = {kStride, 16};
            const UINT offsets[2] = {0, 0};
            context->IASetVertexBuffers(0, 2, buffers, strides, offsets);
            context->Draw(kVertices, 0);
        }
        // The last destination is unbound, since a buffer cannot be a stream output target and an
        // input at once.
        context->SOSetTargets(0, nullptr, nullptr);
        s.WaitForGpu();
    };
    // An untimed pass comes first here too, so that first-use costs stay out of both results.
    pass();
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
    // Released only after the last pass, because each pass binds it again.
    depth->Release();
}
BENCHMARK(BM_LayerStreamOutSkinning)->Unit(benchmark::kMillisecond);
} // namespace
