/*
 * Connects the script properties of WindZone to the native getters and setters. Each call first
 * turns the managed wrapper into its zone; a getter then returns the stored field, and a setter
 * goes through one shared template that compares before it writes. The macro list near the end
 * pairs every script name with its function and is expanded into the exported table, so a new
 * property needs both a function pair and two entries there.
 */
#include "Runtime/Terrain/Wind/WindZoneBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Terrain/Wind/WindZone.h"

// A named namespace: the batched build joins this file with the others.
namespace windzonebindings
{
WindZone* Zone(MonoObject* self) { return Scripting::GetNativeOrRaise<WindZone>(self); }

// The accessors are template arguments, so one body serves all six properties. T has to be spelt
// out at each use because the types of Get and Set depend on it.
template<class T, T (WindZone::*Get)() const, void (WindZone::*Set)(T)>
void SetIfDifferent(MonoObject* self, T value)
{
    WindZone* zone = Zone(self);
    // Comparison is by value: NaN differs from everything and is stored each time, while -0.0
    // equals 0.0 and leaves the old sign in place.
    if ((zone->*Get)() != value)
        (zone->*Set)(value);
}

int GetMode(MonoObject* self) { return Zone(self)->GetMode(); }
void SetMode(MonoObject* self, int value) { SetIfDifferent<int, &WindZone::GetMode, &WindZone::SetMode>(self, value); }
float GetRadius(MonoObject* self) { return Zone(self)->GetRadius(); }
// A radius of 0 is accepted and makes a spherical zone reach no box.
void SetRadius(MonoObject* self, float value) { SetIfDifferent<float, &WindZone::GetRadius, &WindZone::SetRadius>(self, value); }
float GetWindMain(MonoObject* self) { return Zone(self)->GetWindMain(); }
void SetWindMain(MonoObject* self, float value) { SetIfDifferent<float, &WindZone::GetWindMain, &WindZone::SetWindMain>(self, value); }
float GetWindTurbulence(MonoObject* self) { return Zone(self)->GetWindTurbulence(); }
void SetWindTurbulence(MonoObject* self, float value)
{
    SetIfDifferent<float, &WindZone::GetWindTurbulence, &WindZone::SetWindTurbulence>(self, value);
}
float GetWindPulseMagnitude(MonoObject* self) { return Zone(self)->GetWindPulseMagnitude(); }
// A magnitude of 0 holds the force's pulse factor at 1.
void SetWindPulseMagnitude(MonoObject* self, float value)
{
    SetIfDifferent<float, &WindZone::GetWindPulseMagnitude, &WindZone::SetWindPulseMagnitude>(self, value);
}
float GetWindPulseFrequency(MonoObject* self) { return Zone(self)->GetWindPulseFrequency(); }
// A frequency of 0 takes time out of the phase, leaving a pulse that varies only with position.
void SetWindPulseFrequency(MonoObject* self, float value)
{
    SetIfDifferent<float, &WindZone::GetWindPulseFrequency, &WindZone::SetWindPulseFrequency>(self, value);
}
} // namespace windzonebindings

// clang-format off
#define VELKA_WIND_ZONE_BINDINGS_LIST(X)                                                           \
    X("VelkaEngine.WindZone::get_mode", windzonebindings::GetMode)                                 \
    X("VelkaEngine.WindZone::set_mode", windzonebindings::SetMode)                                 \
    X("VelkaEngine.WindZone::get_radius", windzonebindings::GetRadius)                             \
    X("VelkaEngine.WindZone::set_radius", windzonebindings::SetRadius)                             \
    X("VelkaEngine.WindZone::get_windMain", windzonebindings::GetWindMain)                         \
    X("VelkaEngine.WindZone::set_windMain", windzonebindings::SetWindMain)                         \
    X("VelkaEngine.WindZone::get_windTurbulence", windzonebindings::GetWindTurbulence)             \
    X("VelkaEngine.WindZone::set_windTurbulence", windzonebindings::SetWindTurbulence)             \
    X("VelkaEngine.WindZone::get_windPulseMagnitude", windzonebindings::GetWindPulseMagnitude)     \
    X("VelkaEngine.WindZone::set_windPulseMagnitude", windzonebindings::SetWindPulseMagnitude)     \
    X("VelkaEngine.WindZone::get_windPulseFrequency", windzonebindings::GetWindPulseFrequency)     \
    X("VelkaEngine.WindZone::set_windPulseFrequency", windzonebindings::SetWindPulseFrequency)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kWindZoneBindings, VELKA_WIND_ZONE_BINDINGS_LIST)
#undef VELKA_WIND_ZONE_BINDINGS_LIST
