#pragma once
// The VR device that the VR module installs with SetIVRDevice; every caller
// tests GetIVRDevice for null first. The graphics device forwards these
// calls so that they run on the thread that owns the real device.
class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    virtual int RenderThreadEvent(int eventId) = 0;
    virtual int SubmitFrame(int frameIndex) = 0;
    virtual bool Query(int query) = 0;
    // True when the VR device does its own anti-aliasing, so the back buffer
    // gets none (ChooseAntiAliasingForVideoMemory answers 0).
    virtual bool DisablesAntiAliasing() { return false; }
};
