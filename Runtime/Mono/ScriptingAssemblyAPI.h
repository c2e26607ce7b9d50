#pragma once
// The scripting_ functions for assemblies, images, class vtables and the
// runtime's security switches: what the script-assembly manager asks of the
// runtime while it loads assemblies and builds its class tables.
//
// Threading: main thread (loading happens while no script runs); the
// inflated-class test also on a loading thread that is attached.
// Ownership: images and assemblies belong to the runtime; an image opened
// here is closed by the caller once an assembly holds it.
// Errors: null in, null or false out; nothing is logged.
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

// A copy of the bytes is opened (not for reflection only) under name.
// *status is the runtime's status, 0 for success.
MonoImage* scripting_image_open_from_data(const char* data, uint32_t size, const char* name, int* status);
// Loads the assembly of an opened image under name (not for reflection only).
MonoAssembly* scripting_assembly_load_from_image(MonoImage* image, const char* name, int* status);
void scripting_image_close(MonoImage* image);
MonoImage* scripting_assembly_get_image(MonoAssembly* assembly);
MonoAssembly* scripting_image_get_assembly(MonoImage* image);
// The assembly's name without extension ("VelkaEngine").
const char* scripting_image_get_name(MonoImage* image);
// The loaded assembly of that display name ("Game.Extra", "Name, Version=…"),
// or null when the name does not parse or nothing of that name is loaded.
MonoAssembly* scripting_assembly_loaded_by_display_name(const char* displayName);

MonoClass* scripting_class_from_name_case(MonoImage* image, const char* nameSpace, const char* name);
bool scripting_class_is_inflated(MonoClass* klass);
MonoClass* scripting_get_enum_class();
// The runtime's offset of a class's user-data word (-1 when it has none).
int scripting_class_get_userdata_offset();

// The class's vtable in the current domain; null for a null class.
MonoVTable* scripting_class_vtable(MonoClass* klass);
// A new object of the vtable's class; no constructor runs.
MonoObject* scripting_object_new_alloc_specific(MonoVTable* vtable);

// Core-CLR platform callback, security and verifier off, socket security off.
void scripting_configure_security(MonoCoreClrPlatformCallback platformCallback);
