// Putting canvases' batches on the screen: overlay canvases straight through
// the device after the cameras, world-space and screen-space-camera ones as
// one-frame renderers for the cameras.
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/CanvasManager.h"

namespace canvasdrawing
{
constexpr float kOverlayZTest = 8.0f;
constexpr float kCameraZTest = 4.0f;

// Writes into the default pass context's shared property sheet, so the value outlives the call.
// The four CanvasManager entry points below each set their own before drawing or submitting,
// rather than rely on what the last one left.
void SetGUIZTestMode(float mode)
{
    Corvex::FastPropertyName name;
    name.index = Corvex::PropertyNameToIndex("velka_GUIZTestMode");
    GetDefaultPassContext().properties.SetFloat(name, mode);
}

// Both sizes stay 0 when no screen-size hook is installed.
void ScreenPixels(int& width, int& height)
{
    width = 0;
    height = 0;
    if (GetCameraHooks().getScreenSize != nullptr)
        GetCameraHooks().getScreenSize(&width, &height);
}

// Uses the root canvas's transform, not this canvas's own, so a nested canvas gets the same matrix
// as its root. Without a transform the result is identity.
Matrix4x4f RootLocalToWorld(const Canvas& canvas)
{
    const Transform* transform = canvas.GetRootCanvas().GetGameObject().QueryComponentTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}
} // namespace canvasdrawing

// Climbs from this canvas to the nearest one that overrides sorting, itself included, or else to
// the topmost parent. That canvas supplies the sorting layer, order and bounds in SubmitBatch.
Canvas& Canvas::GetSortingRoot()
{
    Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

Matrix4x4f Canvas::GetOverlayMatrix() const
{
    int width = 0;
    int height = 0;
    canvasdrawing::ScreenPixels(width, height);
    Matrix4x4f ortho;
    // Maps one unit to one pixel with the origin at the bottom left: on an 800-pixel-wide screen,
    // x = 0 lands at -1 and x = 800 at 1.
    ortho.SetOrtho(0, float(width), 0, float(height), -1000, 1000);
    const Matrix4x4f root = canvasdrawing::RootLocalToWorld(*this);
    Matrix4x4f result;
    MultiplyMatrices4x4(&ortho, &root, &result);
    return result;
}

void Canvas::DrawBatchImmediate(const CanvasBatch& batch, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer)
{
    Velka::Material* material = PPtr<Velka::Material>(batch.material);
    if (material == nullptr || m_BatchData == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    const int passes = material->GetPassCount();
    // Passes are the outer loop, so every sub-batch is drawn with one pass before the next begins,
    // and pass state is set once per pass instead of once per sub-batch.
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* channels = material->SetPassSlow(pass, context, 0, true);
        if (channels == nullptr || vertexBuffer == nullptr || indexBuffer == nullptr)
            continue;
        for (int i = 0; i < batch.subBatchCount; ++i)
        {
            const CanvasSubBatch& subBatch = m_BatchData->subBatches[size_t(batch.firstSubBatch + i)];
            // The devices draw 16-bit index buffers only; such sub-batches are never made for them.
            if (subBatch.largeIndices)
                continue;
            device.SetShaderProperties(*subBatch.properties);
            const VertexStreamSource stream{vertexBuffer, m_BatchData->vertexStride};
            device.DrawBuffers(indexBuffer, &stream, 1, &subBatch.range, 1, m_BatchData->vertexDeclaration, *channels);
        }
    }
}

void Canvas::DrawOverlay()
{
    const CanvasBatchData* data = GetBatchData();
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    size_t nested = 0;
    for (const CanvasBatch& batch : data->batches)
    {
        // A nested-canvas batch holds a place in the draw order. The first such batch draws
        // m_NestedCanvases[0], the second [1], so that list must keep the order of these batches.
        // A marker beyond the end of the list draws nothing.
        if (batch.nestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->DrawOverlay();
            continue;
        }
        // The projection already contains the root's local-to-world transform, so world and view
        // must be identity or the vertices would be transformed twice.
        device.SetProjectionMatrix(GetOverlayMatrix());
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        DrawBatchImmediate(batch, data->vertexBuffer, data->indexBuffer);
    }
}

// The counter is passed by reference through nested canvases, so priorities keep rising in draw
// order across the whole tree. With one batch, a nested canvas of two and one more batch, they get
// 1, 2 and 3, 4. Unless force is set, a given camera that is not added to its manager stops the
// submission; a null camera passes.
void Canvas::SubmitBatches(Camera* camera, uint16_t& counter, bool force)
{
    const CanvasBatchData* data = GetBatchData();
    if (data == nullptr)
        return;
    if (!force && camera != nullptr && !camera->IsAddedToManager())
        return;
    const int layer = GetGameObject().GetLayer();
    const Matrix4x4f matrix = canvasdrawing::RootLocalToWorld(*this);
    size_t nested = 0;
    for (const CanvasBatch& batch : data->batches)
    {
        if (batch.nestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->SubmitBatches(camera, counter, force);
            continue;
        }
        ++counter;
        SubmitBatch(batch, matrix, layer, camera, counter);
    }
}

void Canvas::SubmitBatch(const CanvasBatch& batch, const Matrix4x4f& matrix, int layer, Camera* camera, uint16_t priority)
{
    Canvas& root = GetSortingRoot();
    const MinMaxAABB& bounds = root.GetCanvasBounds();
    // Bounds still at their infinite start values enclose nothing. Going on would compute infinity
    // minus infinity for the centre, giving a NaN box.
    if (bounds.m_Min == Vector3f::infinityVec || bounds.m_Max == -Vector3f::infinityVec)
        return;
    // Centre and half size: from 0 to 100 on an axis gives centre 50 and extent 50.
    const AABB box((bounds.m_Max + bounds.m_Min) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    CanvasBatchIntermediateRenderer* renderer = AddCanvasIntermediateRenderer(
        m_BatchData->vertexBuffer, m_BatchData->vertexDeclaration, m_BatchData->vertexStride, m_BatchData->indexBuffer, matrix, priority,
        box, PPtr<Velka::Material>(batch.material), layer, kShadowCastingOff, false, camera);
    if (renderer == nullptr)
        return;
    // Packs layer and order into one unsigned key, layer in the high half. Adding 0x8000 moves
    // signed 16-bit values to 0..65535 so that negatives sort first: layer 0 with order -1 gives
    // 0x80007FFF, just below 0x80008000 for order 0.
    const uint32_t sorting =
        (uint32_t(int32_t(root.GetCachedSortingLayerValue()) + 0x8000) << 16) + uint32_t(int32_t(root.GetOwnSortingOrder()) + 0x8000);
    renderer->SetGlobalLayeringData(sorting);
    for (int i = 0; i < batch.subBatchCount; ++i)
    {
        const CanvasSubBatch& subBatch = m_BatchData->subBatches[size_t(batch.firstSubBatch + i)];
        if (!subBatch.largeIndices)
            renderer->AddSubBatch(subBatch.range, subBatch.properties);
    }
}

void CanvasManager::RenderOverlays()
{
    if (!IsGfxDeviceCreated())
        return;
    int width = 0;
    int height = 0;
    canvasdrawing::ScreenPixels(width, height);
    GetGfxDevice().SetViewport(RoundRectToInt(Rectf(0, 0, float(width), float(height))));
    canvasdrawing::SetGUIZTestMode(canvasdrawing::kOverlayZTest);
    // Iterates over a copy, so a change to m_Canvases during drawing cannot invalidate the loop.
    // The copy holds plain pointers and does not keep the canvases alive.
    const std::vector<Canvas*> canvases = m_Canvases;
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == kRenderModeScreenSpaceOverlay)
            canvas->DrawOverlay();
}

// Passes no camera, so the renderers are not tied to a particular one. The counter restarts at 0
// here, which makes priorities comparable only within one call.
void CanvasManager::SubmitWorldSpaceCanvases()
{
    canvasdrawing::SetGUIZTestMode(canvasdrawing::kCameraZTest);
    uint16_t counter = 0;
    const std::vector<Canvas*> canvases = m_Canvases;
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == kRenderModeWorldSpace)
            canvas->SubmitBatches(nullptr, counter, false);
}

// Each canvas goes to its own camera, and because force is false, one whose camera is not added to
// the manager is skipped with its nested canvases.
void CanvasManager::SubmitCameraCanvases()
{
    canvasdrawing::SetGUIZTestMode(canvasdrawing::kCameraZTest);
    uint16_t counter = 0;
    const std::vector<Canvas*> canvases = m_Canvases;
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == kRenderModeScreenSpaceCamera)
            canvas->SubmitBatches(canvas->GetCamera(), counter, false);
}

// Submits for one explicit camera, with force set so that it works even when the camera is not in
// the manager. World-space canvases and those bound to this camera share one counter, so their
// priorities follow their order in m_Canvases.
void CanvasManager::SubmitCanvasesForCamera(Camera& camera)
{
    canvasdrawing::SetGUIZTestMode(canvasdrawing::kCameraZTest);
    uint16_t counter = 0;
    const std::vector<Canvas*> canvases = m_Canvases;
    for (Canvas* canvas : canvases)
    {
        const int mode = canvas->GetRenderMode();
        if (mode == kRenderModeWorldSpace || (mode == kRenderModeScreenSpaceCamera && canvas->GetCamera() == &camera))
            canvas->SubmitBatches(&camera, counter, true);
    }
}
