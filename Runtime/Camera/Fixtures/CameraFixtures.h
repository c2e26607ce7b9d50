#pragma once
// Cameras for serialized files, for tests, fuzz seeds and benchmarks: a
// filler that sets every stored Camera field from a seed, and the older
// stored form (the orthographic flag under "is ortho graphic", a
// version-1 culling mask) that loading still has to accept.
// Main thread, like the object model.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// Every stored field from seed; seed 0 keeps the defaults of Reset.
void FillFixtureCamera(Camera& camera, int seed);

// A filled camera added to the description under localID.
void AddFixtureCamera(SerializedFileDescription& description, SInt64 localID, int seed);

// The older stored form of a camera, field for field as the current one
// except for the flag's name and the mask's version.
struct OldStoredCamera
{
    bool orthographic = true;
    uint32_t cullingMask = 32;
    float nearClip = 0.5f;
    float farClip = 200.0f;
    float fieldOfView = 45.0f;

    static constexpr const char* GetTypeString() { return "Camera"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A version-1 "BitField": 16 layers.
struct OldStoredBitField
{
    uint32_t& bits;
    static constexpr const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
    }
};

template<class TransferFunction>
void OldStoredCamera::Transfer(TransferFunction& transfer)
{
    uint8_t enabled = 1;
    transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
    unsigned int clearFlags = 2;
    transfer.Transfer(clearFlags, "m_ClearFlags", TransferMetaFlags(0x800));
    transfer.Transfer(nearClip, "near clip plane");
    transfer.Transfer(farClip, "far clip plane");
    transfer.Transfer(fieldOfView, "field of view", TransferMetaFlags(0x800));
    transfer.Transfer(orthographic, "is ortho graphic");
    transfer.Align();
    OldStoredBitField mask{cullingMask};
    transfer.Transfer(mask, "m_CullingMask");
}
