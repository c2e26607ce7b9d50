#pragma once
// The environment every test process starts in (see TestEnvironment.cpp):
// no sound back end, no display, HOME and the XDG folders in a folder of the
// run's own. Set before main; read-only afterwards.

// The value of ALSOFT_DRIVERS for the tests. OpenAL Soft skips names it does
// not know, and a list that does not end with a comma names every back end
// it may try: this one names none. Its loopback device needs none.
inline constexpr const char* kNoSoundBackEnds = "none";

// True once the process's environment is the tests' (set by this process or
// inherited from the test process that started it).
bool IsTestEnvironmentSetUp();
