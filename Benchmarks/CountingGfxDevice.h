#pragma once
// The device the drawing benchmarks run their frames on: a recording device
// of an OpenGL core renderer that only counts its calls, whose GPU programs
// apply nothing, so a figure is the engine's own work.
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

class CountingGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

class CountingGfxDevice : public RecordingGfxDevice
{
public:
    CountingGfxDevice()
    {
        SetRenderer(GfxDeviceRenderer(17));
        SetOpenGLLevel(13);
        SetCountingOnly(true);
    }
    GpuProgram* CreateGpuProgram(const VelkaStr&, CreateGpuProgramOutput&) override
    {
        return VELKA_NEW(CountingGpuProgram, kMemGfxDevice)();
    }
};
