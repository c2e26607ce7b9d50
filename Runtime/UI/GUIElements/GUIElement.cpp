#include "Runtime/UI/GUIElements/GUIElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

IMPLEMENT_REGISTER_CLASS(GUIElement)
IMPLEMENT_OBJECT_SERIALIZE(GUIElement)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(GUILayer, &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

namespace
{
// The elements a layer draws in registry order with their z, and the drawing
// order as indices into them. The order depends on the z values alone, so a
// frame whose z values equal the last one's keeps its order unsorted.
struct GUILayerDrawList
{
    std::vector<GUIElement*> elements;
    std::vector<float> zs;
    std::vector<float> sortedZs; // the zs the order was made for
    std::vector<uint32_t> order;
    std::vector<GUITexture*> run;
};

struct GUIElementChange
{
    bool add;
    int instanceID;
};

// The registry's set nodes come from a pool of its own, made on the first
// node, when the node size is known: elements that come and go every frame
// then reuse nodes instead of taking the heap each time.
struct GUIRegistryNodePool
{
    MemoryPool* pool = nullptr;
    ~GUIRegistryNodePool()
    {
        if (pool != nullptr)
            VELKA_DELETE(pool, kMemPoolAlloc);
    }
};

template<class T>
struct GUIRegistryNodeAllocator
{
    using value_type = T;
    explicit GUIRegistryNodeAllocator(GUIRegistryNodePool* nodes) : pool(nodes) {}
    template<class U>
    GUIRegistryNodeAllocator(const GUIRegistryNodeAllocator<U>& other) : pool(other.pool)
    {
    }
    T* allocate(size_t n)
    {
        constexpr int kNodesPerBubble = 256;
        const int size = int(sizeof(T) * n);
        if (pool->pool == nullptr)
            pool->pool = VELKA_NEW(MemoryPool, kMemPoolAlloc)(false, "GUI elements", size, size * kNodesPerBubble);
        // Only single nodes are expected; anything else takes the heap.
        void* p = size == pool->pool->GetBlockSize() ? pool->pool->Allocate() : VELKA_MALLOC(kMemPoolAlloc, size_t(size));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n)
    {
        if (pool->pool != nullptr && int(sizeof(T) * n) == pool->pool->GetBlockSize())
            pool->pool->Deallocate(p);
        else
            VELKA_FREE(kMemPoolAlloc, p);
    }
    template<class U>
    bool operator==(const GUIRegistryNodeAllocator<U>& other) const
    {
        return pool == other.pool;
    }

    GUIRegistryNodePool* pool;
};

// IDs rather than pointers: an element destroyed between renders is simply
// not found, and changes cost one append until the next render.
struct GUIElementRegistry
{
    GUIRegistryNodePool nodes; // before the set, so it outlives the set's nodes
    std::set<int, std::less<int>, GUIRegistryNodeAllocator<int>> elements{GUIRegistryNodeAllocator<int>(&nodes)};
    std::vector<GUIElementChange> pending;
    // The registered elements in ID order, resolved once after each change:
    // any change or any element's destruction makes them stale.
    std::vector<GUIElement*> resolved;
    bool resolvedValid = false;
    // Kept between renders so its room, and its order while no z changed, are reused.
    GUILayerDrawList drawList;
};

GUIElementRegistry* s_Registry = nullptr;

// The matrices of the layer being drawn (null outside a layer's drawing).
struct GUILayerMatrices
{
    std::optional<GfxMatrixStateSaver> saved;
    Rectf rect;
    Matrix4x4f pixel;
    GUILayerPassKey passKey;
    const ChannelAssigns* passChannels = nullptr;
};
GUILayerMatrices* s_LayerMatrices = nullptr;

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0; }

bool IsIdentity(const Matrix4x4f& m)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return SameMatrix(m, identity);
}

GUIElementRegistry& Registry()
{
    // Elements may be enabled by tests that never initialise the layer class.
    if (s_Registry == nullptr)
        s_Registry = new GUIElementRegistry();
    return *s_Registry;
}

GUIElement* ResolveElement(int instanceID)
{
    Object* object = PPtr<Object>(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(GUIElement)))
        return nullptr;
    return static_cast<GUIElement*>(object);
}

float LocalZ(const GUIElement& element)
{
    const Transform* t = element.GetGameObject().QueryComponentTransform();
    return t != nullptr ? t->GetLocalPosition().z : 0.0f;
}

// Equal z values keep their registry order; NaN goes after everything, so
// the comparison stays a strict weak order.
void SortDrawList(GUILayerDrawList& list)
{
    const size_t n = list.zs.size();
    if (n == list.sortedZs.size() && list.order.size() == n && std::memcmp(list.zs.data(), list.sortedZs.data(), n * sizeof(float)) == 0)
        return;
    list.order.resize(n);
    for (size_t i = 0; i < n; ++i)
        list.order[i] = uint32_t(i);
    const float* zs = list.zs.data();
    std::sort(list.order.begin(), list.order.end(), [zs](uint32_t a, uint32_t b) {
        const bool nanA = std::isnan(zs[a]), nanB = std::isnan(zs[b]);
        if (nanA != nanB)
            return nanB;
        if (!nanA && zs[a] != zs[b])
            return zs[a] < zs[b];
        return a < b;
    });
    list.sortedZs = list.zs;
}

void ScreenSize(int& width, int& height)
{
    width = height = 0;
    if (const auto get = GetCameraHooks().getScreenSize)
        get(&width, &height);
}
} // namespace

// ---------------------------------------------------------------- GUIElement

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

// Every deletion passes here while the ID is still set: an element
// destroyed while registered leaves the registry at the next render, and no
// resolved pointer outlives it.
void GUIElement::MainThreadCleanup()
{
    if (s_Registry != nullptr)
    {
        s_Registry->resolvedValid = false;
        if (IsAddedToManager())
            s_Registry->pending.push_back({false, GetInstanceID()});
    }
    Super::MainThreadCleanup();
}

void GUIElement::AddToManager() { Registry().pending.push_back({true, GetInstanceID()}); }

// After the layer's class cleanup there is no registry left to leave.
void GUIElement::RemoveFromManager()
{
    if (s_Registry != nullptr)
        s_Registry->pending.push_back({false, GetInstanceID()});
}

void ApplyGUIElementChanges()
{
    GUIElementRegistry& registry = Registry();
    if (!registry.pending.empty())
        registry.resolvedValid = false;
    for (const GUIElementChange& change : registry.pending)
    {
        if (change.add)
            registry.elements.insert(change.instanceID);
        else
            registry.elements.erase(change.instanceID);
    }
    registry.pending.clear();
}

int GetGUIElementRegistryNodeBytes()
{
    const GUIElementRegistry& registry = Registry();
    return registry.nodes.pool != nullptr ? registry.nodes.pool->GetAllocatedBytes() : 0;
}

std::vector<int> GetRegisteredGUIElementIDs()
{
    const GUIElementRegistry& registry = Registry();
    return std::vector<int>(registry.elements.begin(), registry.elements.end());
}

Rectf GUIElementCameraRect(Camera* camera)
{
    if (camera != nullptr)
        return camera->GetCameraRect();
    int w, h;
    ScreenSize(w, h);
    return Rectf(0.0f, 0.0f, float(w), float(h));
}

bool UseGUILayerPixelMatrix(GfxDevice& device, const Rectf& cameraRect)
{
    GUILayerMatrices* state = s_LayerMatrices;
    if (state == nullptr)
        return false;
    if (state->saved.has_value() && state->rect == cameraRect && SameMatrix(device.GetProjectionMatrix(), state->pixel) &&
        IsIdentity(device.GetViewMatrix()))
        return true;
    if (!state->saved.has_value())
        state->saved.emplace(device);
    state->passChannels = nullptr;
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
    state->rect = cameraRect;
    state->pixel = device.GetProjectionMatrix();
    return true;
}

bool KeepGUILayerMatricesSaved(GfxDevice& device)
{
    GUILayerMatrices* state = s_LayerMatrices;
    if (state == nullptr)
        return false;
    if (!state->saved.has_value())
        state->saved.emplace(device);
    return true;
}

const ChannelAssigns* FindGUILayerPass(const GUILayerPassKey& key)
{
    const GUILayerMatrices* state = s_LayerMatrices;
    return state != nullptr && state->passChannels != nullptr && state->passKey == key ? state->passChannels : nullptr;
}

void KeepGUILayerPass(const GUILayerPassKey& key, const ChannelAssigns* channels)
{
    if (GUILayerMatrices* state = s_LayerMatrices)
    {
        state->passKey = key;
        state->passChannels = channels;
    }
}

// ---------------------------------------------------------------- GUILayer

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void GUILayer::InitializeClass() { Registry(); }

void GUILayer::CleanupClass()
{
    delete s_Registry;
    s_Registry = nullptr;
}

Camera* GUILayer::GetCamera() const
{
    Velka::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Camera>() : nullptr;
}

void GUILayer::RenderGUILayer()
{
    ApplyGUIElementChanges();
    GUIElementRegistry& registry = Registry();
    if (registry.elements.empty())
        return;
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    if (!registry.resolvedValid)
    {
        registry.resolved.clear();
        for (int id : registry.elements)
            if (GUIElement* element = ResolveElement(id))
                registry.resolved.push_back(element);
        registry.resolvedValid = true;
    }
    // Taken out while drawing, so a render reached from an element's own
    // drawing gets a list of its own. Each z is read once, not per comparison.
    GUILayerDrawList list = std::move(registry.drawList);
    list.elements.clear();
    list.zs.clear();
    list.elements.reserve(registry.resolved.size());
    list.zs.reserve(registry.resolved.size());
    // An element whose game object went ahead of it in a deletion draws nothing.
    for (GUIElement* element : registry.resolved)
        if (const Velka::GameObject* go = element->GetGameObjectPtr(); go != nullptr && (mask & go->GetLayerMask()))
        {
            list.elements.push_back(element);
            list.zs.push_back(LocalZ(*element));
        }
    SortDrawList(list);

    const Rectf cameraRect = camera->GetCameraRect();
    GfxDevice& device = GetGfxDevice();
    const bool sRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    {
        // A render reached from an element's own drawing keeps matrices of its own.
        GUILayerMatrices matrices;
        GUILayerMatrices* outer = std::exchange(s_LayerMatrices, &matrices);
        // Consecutive textures draw as one run, which batches what it can;
        // any other element draws by itself between runs.
        list.run.clear();
        for (uint32_t index : list.order)
        {
            GUIElement* element = list.elements[index];
            if (element->GetClassID() == CLASS_ID(GUITexture))
            {
                list.run.push_back(static_cast<GUITexture*>(element));
                continue;
            }
            if (!list.run.empty())
                GUITexture::RenderLayerRun(list.run.data(), list.run.size(), cameraRect);
            list.run.clear();
            matrices.passChannels = nullptr;
            element->RenderGUIElement(cameraRect);
        }
        if (!list.run.empty())
            GUITexture::RenderLayerRun(list.run.data(), list.run.size(), cameraRect);
        s_LayerMatrices = outer;
    }
    device.SetSRGBWrite(sRGB);
    if (s_Registry != nullptr)
        s_Registry->drawList = std::move(list);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, 0.0f));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    int w, h;
    ScreenSize(w, h);
    const Vector2f point(viewport.x * float(w), viewport.y * float(h));
    const Rectf cameraRect = camera->GetCameraRect();
    constexpr uint32_t kIgnoreRaycastLayer = 2;
    const uint32_t mask = camera->GetCullingMask() & ~(1u << kIgnoreRaycastLayer);

    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    // Ascending IDs with a strict comparison: the lower ID wins a tie.
    for (int id : Registry().elements)
    {
        GUIElement* element = ResolveElement(id);
        // An element whose game object went ahead of it in a deletion is hit by nothing.
        const Velka::GameObject* go = element != nullptr ? element->GetGameObjectPtr() : nullptr;
        if (go == nullptr || !(mask & go->GetLayerMask()) || !element->HitTest(point, cameraRect))
            continue;
        const float z = LocalZ(*element);
        if (z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void RenderCameraGUILayer(Camera& camera)
{
    Velka::GameObject* go = camera.GetGameObjectPtr();
    if (go == nullptr)
        return;
    GUILayer* layer = go->QueryComponent<GUILayer>();
    if (layer != nullptr && layer->IsAddedToManager())
        layer->RenderGUILayer();
}
