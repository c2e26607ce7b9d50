#pragma once
// Legacy screen-space GUI: GUIElement (class 133), the abstract base of the
// components that draw themselves over a camera's image, and GUILayer
// (class 92), the behaviour on a camera's game object that draws the
// enabled elements its camera sees, lowest local z first, and answers which
// element lies under a screen point. One registry holds the instance IDs of
// every enabled element; enabling and disabling only queue a change, which
// the next GUI-layer render applies in order.
// Threading: main thread only; the registry has no lock.
// Errors: an ID that resolves to nothing is skipped; a layer without a
// camera hits nothing.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"

class Camera;
class GfxDevice;
struct ChannelAssigns;

class GUIElement : public Behaviour
{
    REGISTER_DERIVED_CLASS(GUIElement, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);

    // Draws for a camera whose pixel rect is given.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rect in pixels, relative to the camera rect's origin.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Left and bottom edges inside, right and top edges outside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

protected:
    ~GUIElement() override = default;
};

class GUILayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(GUILayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Draws the registered elements for the camera on this object.
    void RenderGUILayer();
    // The element under a screen position, or null.
    GUIElement* HitTest(const Vector2f& screenPosition);

protected:
    ~GUILayer() override = default;

private:
    Camera* GetCamera() const;
};

// The camera rect the managed calls use: the camera's pixel rect, or the
// whole screen without a camera.
Rectf GUIElementCameraRect(Camera* camera);

// The registry, for tests: applies the queued changes, and the registered
// IDs in ascending order as the last application left them.
void ApplyGUIElementChanges();
std::vector<int> GetRegisteredGUIElementIDs();
// The bytes the registry's node pool holds (0 before its first node).
int GetGUIElementRegistryNodeBytes();

// While a GUI layer draws, its textures share one matrix save and one pixel
// matrix over (0, 0, camera width, camera height): the first texture saves
// the device matrices and loads it, a later one loads it again only when
// something between changed the matrices, and the layer restores once after
// its last element. False outside a layer's drawing: the caller saves and
// loads for itself.
bool UseGUILayerPixelMatrix(GfxDevice& device, const Rectf& cameraRect);

// While a GUI layer draws: the layer has saved the device matrices, which it
// restores after its last element, so an element may load its own without
// saving them. False outside a layer's drawing: the caller saves for itself.
bool KeepGUILayerMatricesSaved(GfxDevice& device);

// What a one-pass GUI texture draw applied: a texture with the same key
// right after it, with nothing between touching the device, would apply
// the same pass with equal values, so the layer lets it draw with the
// channels already bound. Forgotten on a matrix load and before any other
// kind of element.
struct GUILayerPassKey
{
    const void* shader = nullptr;
    int textureID = 0;
    int width = 0, height = 0, mipLimit = 0;
    bool operator==(const GUILayerPassKey&) const = default;
};
// The channels of the pass the layer last applied under this key, or null.
const ChannelAssigns* FindGUILayerPass(const GUILayerPassKey& key);
void KeepGUILayerPass(const GUILayerPassKey& key, const ChannelAssigns* channels);

// The camera's render-loop step: the enabled GUI layer on its object draws.
void RenderCameraGUILayer(Camera& camera);

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void RegisterClass_GUIElement();
void RegisterClass_GUILayer();
