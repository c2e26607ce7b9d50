#pragma once
// The player loop's slots: the entries of the callback table the shell
// exports (gPlayerLoopCallbacks), named once here in table order, so the
// shell's frame, the modules that write slots, plug-ins and tests agree on
// where each step runs. A slot's position is part of the table's binary
// form (plug-ins built against the table write slots by position), so a row
// never moves and a slot that nothing here fills keeps its row.
// Threading and ownership: constants only.
#include <cstddef>

// (name, position): the position is the row's place in the list, checked
// below. Who writes each slot and where the frame calls it:
//   NavMeshUpdate, NavMeshCarving: navigation, before and after the
//     scripts' Update (the crowd with the agents' write-back, then the
//     obstacles);
//   Physics*: the 3D physics module (the fixed step, the interpolation after
//     the fixed steps, the step at time scale zero, cloth before rendering,
//     the reset of interpolated poses on a frame's first fixed step);
//   Physics2D*: the 2D physics module (the pose step after the fixed steps,
//     the fixed step after the 3D one);
//   LegacyAnimation*: the legacy animation's update, written into both;
//     the frame calls only LegacyAnimationUpdate;
//   Canvas*: the canvas UI;
//   FrameStartFirst, FrameStartSecond: first thing in the frame, in that
//     order (native plug-ins);
//   TextMeshCacheTrim: the text module, early in the frame;
//   ParticleSystem*, LegacyParticlesUpdate: the particle systems;
//   Director*: the director's time advances and its seven phases;
//   WindZonesUpdate: the wind manager's tree wind, before the scripts' Update;
//   CloudServicesUpdate: the cloud services' handlers;
//   WebRequestsUpdate: the web requests' completions;
//   RealtimeGIUpdate: realtime GI; NScreenUpdate: the second-screen bridge;
//   Unused: never called;
//   VR*: the VR layer (VRFrameStart from its set-up, the others while a
//     device exists);
//   GUIRepaint, GUIInput: the immediate-mode GUI.
// clang-format off
#define VELKA_PLAYER_LOOP_SLOT_LIST(X)                                                                                 \
    X(NavMeshUpdate, 0)                                                                                                \
    X(NavMeshCarving, 1)                                                                                               \
    X(PhysicsFixedUpdate, 2)                                                                                           \
    X(PhysicsInterpolate, 3)                                                                                           \
    X(PhysicsTimeScaleZero, 4)                                                                                         \
    X(PhysicsCloth, 5)                                                                                                 \
    X(PhysicsResetInterpolatedPoses, 6)                                                                                \
    X(Physics2DPostStep, 7)                                                                                            \
    X(Physics2DFixedUpdate, 8)                                                                                         \
    X(LegacyAnimationUncalled, 9)                                                                                      \
    X(LegacyAnimationUpdate, 10)                                                                                       \
    X(CanvasWorldSpaceSubmit, 11)                                                                                      \
    X(CanvasCameraSubmit, 12)                                                                                          \
    X(CanvasOverlayRender, 13)                                                                                         \
    X(CanvasFit, 14)                                                                                                   \
    X(CanvasPlace, 15)                                                                                                 \
    X(CanvasUpdate, 16)                                                                                                \
    X(FrameStartSecond, 17)                                                                                            \
    X(FrameStartFirst, 18)                                                                                             \
    X(TextMeshCacheTrim, 19)                                                                                           \
    X(ParticleSystemBeginUpdate, 20)                                                                                   \
    X(ParticleSystemEndUpdate, 21)                                                                                     \
    X(LegacyParticlesUpdate, 22)                                                                                       \
    X(DirectorPhase2, 23)                                                                                              \
    X(DirectorPhase5, 24)                                                                                              \
    X(DirectorPhase0, 25)                                                                                              \
    X(DirectorPhase3, 26)                                                                                              \
    X(DirectorPhase4, 27)                                                                                              \
    X(DirectorPhase1, 28)                                                                                              \
    X(DirectorPhase6, 29)                                                                                              \
    X(DirectorUpdateTime, 30)                                                                                          \
    X(DirectorFixedTime, 31)                                                                                           \
    X(WindZonesUpdate, 32)                                                                                             \
    X(RealtimeGIUpdate, 33)                                                                                            \
    X(CloudServicesUpdate, 34)                                                                                         \
    X(NScreenUpdate, 35)                                                                                               \
    X(WebRequestsUpdate, 36)                                                                                           \
    X(Unused, 37)                                                                                                      \
    X(VRBeginFrame, 38)                                                                                                \
    X(VRFrameStart, 39)                                                                                                \
    X(VRUpdateTracking, 40)                                                                                            \
    X(VREndFrame, 41)                                                                                                  \
    X(GUIRepaint, 42)                                                                                                  \
    X(GUIInput, 43)
// clang-format on

enum class PlayerLoopSlot : int
{
#define VELKA_PLAYER_LOOP_SLOT_ENUMERATOR_(name, position) name = position,
    VELKA_PLAYER_LOOP_SLOT_LIST(VELKA_PLAYER_LOOP_SLOT_ENUMERATOR_)
#undef VELKA_PLAYER_LOOP_SLOT_ENUMERATOR_
};

inline constexpr const char* kPlayerLoopSlotNames[] = {
#define VELKA_PLAYER_LOOP_SLOT_NAME_(name, position) #name,
    VELKA_PLAYER_LOOP_SLOT_LIST(VELKA_PLAYER_LOOP_SLOT_NAME_)
#undef VELKA_PLAYER_LOOP_SLOT_NAME_
};

inline constexpr size_t kPlayerLoopSlotCount = sizeof(kPlayerLoopSlotNames) / sizeof(kPlayerLoopSlotNames[0]);

// Every row's position is its place in the list, so the names above index
// the table.
constexpr bool PlayerLoopSlotsAreInTableOrder()
{
    const int positions[] = {
#define VELKA_PLAYER_LOOP_SLOT_POSITION_(name, position) position,
        VELKA_PLAYER_LOOP_SLOT_LIST(VELKA_PLAYER_LOOP_SLOT_POSITION_)
#undef VELKA_PLAYER_LOOP_SLOT_POSITION_
    };
    for (size_t i = 0; i < kPlayerLoopSlotCount; ++i)
        if (positions[i] != int(i))
            return false;
    return true;
}
static_assert(PlayerLoopSlotsAreInTableOrder(), "a player-loop slot's position is its row in the list");

constexpr const char* PlayerLoopSlotName(PlayerLoopSlot slot) { return kPlayerLoopSlotNames[size_t(slot)]; }
