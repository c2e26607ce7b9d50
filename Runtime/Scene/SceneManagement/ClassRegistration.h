#pragma once
// Registering the engine's classes at start-up: the core classes in their
// fixed order (a class whose subsystem this player does not include has no
// entry function and is skipped), then every module's register-classes callback.
// Threading: main thread, during engine initialisation, before
// Object::InitializeAllClasses.
// Errors: none; each class registers its base first when that is missing,
// so the order decides only among unrelated classes.

struct CoreClassRegistration
{
    int classID;
    const char* name;
    void (*registration)(); // null: the class's subsystem is not in this player
};

// The core classes in registration order.
const CoreClassRegistration* GetCoreClassRegistrations(int& count);

// Classes whose code lives above scene management (wind zones, wind assets):
// the library or the player that links it stores the registration function
// before RegisterAllClasses, as module registration functions are stored;
// null takes it back. An ID outside the core list changes nothing.
void SetCoreClassRegistrationFunction(int classID, void (*registration)());

void RegisterAllClasses();
// The occlusion module's registration (its scene settings class, its set-up
// and clean-up); RegisterAllClasses puts it in the module table when the
// slot is still empty.
void RegisterModule_Umbra();
