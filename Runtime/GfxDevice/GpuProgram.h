#pragma once
// A compiled program of one shader stage, made and deleted by the device
// (kMemGfxDevice). Its kinds and parameters join with the GPU program
// sources; the device base class only deletes it.
class GpuProgram
{
public:
    virtual ~GpuProgram() {}
};
