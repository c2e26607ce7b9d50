/*
 * Runs a test against a device that keeps a log and each vertex layout requested of it. SetUp
 * saves the current device and caps before installing the fixture's own; TearDown puts both back,
 * which must happen before the fixture and its device member are destroyed.
 */
#pragma once
// The recording device with the layouts it is asked to declare, installed as
// the current device for one test.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

class LayoutRecordingDevice : public RecordingGfxDevice
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        m_Requested.push_back(layout);
        return RecordingGfxDevice::GetVertexDeclaration(layout);
    }
    std::vector<VertexChannelsLayout> m_Requested;
};

class MeshDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDevice(m_SavedDevice);
        gGraphicsCaps = m_SavedCaps;
    }
    // Clears the whole log, so lines with another prefix are lost as well; a second call sees only
    // what came after the first.
    std::vector<std::string> Take(const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        m_Device.ClearLog();
        return out;
    }

    LayoutRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
};
