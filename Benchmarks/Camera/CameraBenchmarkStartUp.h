#pragma once
// One start of the object model and the scene per benchmark process, shared
// by every file of the camera benchmarks: each file lists the classes its
// world needs with a namespace-scope AddCameraBenchmarkClasses call, and the
// first world made starts the scene with all of them, once. A start of its
// own per file would delete the objects of the worlds made before it, which
// a random interleaving of the benchmarks then uses. The renderer scene is
// made with it. Main thread.
#include <algorithm>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

inline std::vector<ClassRegistration>& CameraBenchmarkClasses()
{
    static std::vector<ClassRegistration> classes{&RegisterSceneClasses};
    return classes;
}

// A registration listed by two files runs once.
inline bool AddCameraBenchmarkClasses(ClassRegistration registration)
{
    std::vector<ClassRegistration>& classes = CameraBenchmarkClasses();
    if (std::find(classes.begin(), classes.end(), registration) == classes.end())
        classes.push_back(registration);
    return true;
}

inline void StartCameraBenchmarkScene()
{
    static const bool started = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene(CameraBenchmarkClasses());
        CreateRendererScene();
        return true;
    }();
    (void)started;
}
