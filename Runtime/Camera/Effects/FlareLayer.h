#pragma once
// FlareLayer (class 124): marks the camera on its game object as one that
// shows lens flares, by registering that camera with the flare manager
// while the layer is enabled and active.
// Threading: main thread only. Errors: none; a game object without a
// camera registers (and later looks up) a null camera.
#include "Runtime/Scene/Behaviour.h"

class Camera;

class FlareLayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(FlareLayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

protected:
    ~FlareLayer() override = default;

private:
    Camera* GetCamera() const;
};

// In the header: nothing of its own to store, so no file instantiates it for
// the others.
template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void RegisterClass_FlareLayer();
