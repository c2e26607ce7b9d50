/*
 * Wraps the runtime's functions for images, assemblies, classes and vtables, testing pointers
 * before they reach the runtime. Loading goes in steps: bytes are opened as an image, an assembly
 * is loaded from that image, and the image is then closed. The two steps that can fail report
 * through an optional status. Entry points that are tested for null before use may be absent from
 * the runtime, and then a fallback value is returned.
 */
#include "Runtime/Mono/ScriptingAssemblyAPI.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoStandIns.h"

MonoImage* scripting_image_open_from_data(const char* data, uint32_t size, const char* name, int* status)
{
    int ignored = 0;
    // Binding to a local when the caller passes no status lets the code below write through result
    // unconditionally.
    int& result = status != nullptr ? *status : ignored;
    // The runtime writes the status only when it fails.
    result = 0;
    // Empty input returns null with the status still 0, so a caller must test the image as well as
    // the status.
    if (data == nullptr || size == 0)
        return nullptr;
    // The runtime copies the bytes (need-copy), so its parameter is not
    // written through.
    return monoapi::mono_image_open_from_data_with_name(const_cast<char*>(data), size, 1, &result, 0, name);
}

MonoAssembly* scripting_assembly_load_from_image(MonoImage* image, const char* name, int* status)
{
    int ignored = 0;
    int& result = status != nullptr ? *status : ignored;
    // Cleared before the null test, so a null image also gives null with status 0.
    result = 0;
    return image != nullptr ? monoapi::mono_assembly_load_from_full(image, name, &result, 0) : nullptr;
}

void scripting_image_close(MonoImage* image)
{
    if (image != nullptr)
        monoapi::mono_image_close(image);
}

MonoImage* scripting_assembly_get_image(MonoAssembly* assembly)
{
    return assembly != nullptr ? monoapi::mono_assembly_get_image(assembly) : nullptr;
}

MonoAssembly* scripting_image_get_assembly(MonoImage* image)
{
    return image != nullptr ? monoapi::mono_image_get_assembly(image) : nullptr;
}

const char* scripting_image_get_name(MonoImage* image) { return image != nullptr ? monoapi::mono_image_get_name(image) : nullptr; }

MonoAssembly* scripting_assembly_loaded_by_display_name(const char* displayName)
{
    if (displayName == nullptr || monoapi::mono_assembly_name_parse == nullptr)
        return nullptr;
    // The runtime fills a name structure in memory the caller provides; it lives on this stack
    // frame and is needed only until the lookup returns.
    alignas(16) unsigned char storage[kMonoAssemblyNameStorageSize];
    MonoAssemblyName* name = reinterpret_cast<MonoAssemblyName*>(storage);
    if (!monoapi::mono_assembly_name_parse(displayName, name))
        return nullptr;
    return monoapi::mono_assembly_loaded(name);
}

// The runtime's lookup ignores the case of both the namespace and the name.
MonoClass* scripting_class_from_name_case(MonoImage* image, const char* nameSpace, const char* name)
{
    return image != nullptr ? monoapi::mono_class_from_name_case(image, nameSpace, name) : nullptr;
}

bool scripting_class_is_inflated(MonoClass* klass) { return klass != nullptr && monoapi::mono_class_is_inflated(klass) != 0; }

MonoClass* scripting_get_enum_class() { return monoapi::mono_get_enum_class(); }

int scripting_class_get_userdata_offset()
{
    // 0 could be a real offset, so -1 marks a runtime without this entry point.
    return monoapi::mono_class_get_userdata_offset != nullptr ? monoapi::mono_class_get_userdata_offset() : -1;
}

MonoVTable* scripting_class_vtable(MonoClass* klass)
{
    // A vtable belongs to one domain, so it must be fetched again once another domain is current.
    return klass != nullptr ? monoapi::mono_class_vtable(monoapi::mono_domain_get(), klass) : nullptr;
}

MonoObject* scripting_object_new_alloc_specific(MonoVTable* vtable)
{
    return vtable != nullptr ? monoapi::mono_object_new_alloc_specific(vtable) : nullptr;
}

void scripting_configure_security(MonoCoreClrPlatformCallback platformCallback)
{
    monoapi::mono_security_set_core_clr_platform_callback(platformCallback);
    monoapi::mono_security_set_mode(0);
    monoapi::mono_verifier_set_mode(0);
    monoapi::mono_velka_socket_security_enabled_set(0);
}
