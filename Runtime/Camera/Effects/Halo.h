#pragma once
// Halo (class 122): a glow of its own colour and size at its transform,
// kept as one halo-manager record while the component is enabled and
// active. HaloLayer (class 125) is stored and nothing more: halos draw
// whether or not a camera carries one.
// Threading: main thread only. Errors: none; without a halo manager the
// component keeps no record.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Scene/Behaviour.h"

class Halo : public Behaviour
{
    REGISTER_DERIVED_CLASS(Halo, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Halo(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int GetHandle() const { return m_Handle; }

protected:
    ~Halo() override = default;

private:
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    void WriteRecord();

    ColorRGBA32 m_Color = ColorRGBA32(128, 128, 128, 255);
    float m_Size = 5.0f;
    int m_Handle = 0;
};

class HaloLayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(HaloLayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    HaloLayer(MemLabelId label, ObjectCreationMode mode);

    void AddToManager() override {}
    void RemoveFromManager() override {}

protected:
    ~HaloLayer() override = default;
};

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void RegisterClass_Halo();
void RegisterClass_HaloLayer();
