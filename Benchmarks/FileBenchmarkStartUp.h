#pragma once
// The start of a file benchmark in the player's order: the main thread, the
// memory manager, the registered start-up callbacks (object registry,
// converter table...), the file system, then the object model with the
// fixture writer's abstract classes 18 and 130 and the benchmark's own
// stored class T (a FixtureClass of class ID kClassID under 130, named by
// its GetTypeString).
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

template<class T, int kClassID>
void StartFileBenchmarkObjectModel()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    GetMemoryManager().ThreadInitialize(0);
    RunInitCallbacks();
    CreateFileSystem();
    StartObjectModel({&RegisterObjectClass, [] {
                          RegisterInitializeClassCallback(
                              18, [] { RegisterAbstractFixtureClass(18); }, nullptr, nullptr, nullptr);
                          RegisterInitializeClassCallback(
                              130, [] { RegisterAbstractFixtureClass(130); }, nullptr, nullptr, nullptr);
                          RegisterInitializeClassCallback(
                              kClassID,
                              [] {
                                  Object::RegisterClass(ClassIDType(kClassID), ClassIDType(130), T::GetTypeString(), int(sizeof(T)),
                                                        &T::Produce, false, false);
                              },
                              nullptr, nullptr, nullptr);
                      }});
}
