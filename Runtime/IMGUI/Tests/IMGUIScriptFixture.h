#pragma once
// The IMGUI script tests' fixture: the test game on the real runtime with the
// IMGUI module's calls registered and the module set up, the input event
// queue empty at both ends. Each test runs in a process of its own: the
// drawing tests of this program reset the object model, which the script
// game, loaded once a process, cannot survive.
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"

class IMGUIScriptFixture : public ScriptComponentFixture
{
protected:
    void SetUp() override
    {
        if (!IsInNewTestProcess())
            return;
        ScriptComponentFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterIMGUIInternalCalls();
        SetupIMGUIModule();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        ScriptComponentFixture::TearDown();
        CleanupIMGUIModule();
        GetInputEventQueue().Clear();
    }
};
