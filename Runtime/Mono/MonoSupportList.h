// Entry points that only our stand-ins and the runtime set-up use, in binding
// order (no include guard). VELKA_MONO_SUPPORT(return type, name, parameters).
// They are not required: a stand-in whose support is missing is unavailable,
// and the set-up skips what it cannot do.
// Left to its own layout: clang-format reads the parameter lists in the macro arguments as
// products and would write `MonoDomain * domain`.
// clang-format off
VELKA_MONO_SUPPORT(void, mono_free, (void* pointer))
VELKA_MONO_SUPPORT(int, mono_runtime_set_main_args, (int argc, char** argv))
VELKA_MONO_SUPPORT(MonoAssemblyName*, mono_assembly_name_new, (const char* text))
VELKA_MONO_SUPPORT(uint32_t, mono_method_get_token, (MonoMethod* method))
VELKA_MONO_SUPPORT(const MonoTableInfo*, mono_image_get_table_info, (MonoImage* image, int tableID))
VELKA_MONO_SUPPORT(uint32_t, mono_metadata_decode_row_col, (const MonoTableInfo* table, int row, unsigned column))
VELKA_MONO_SUPPORT(MonoMethod*, mono_get_method, (MonoImage* image, uint32_t token, MonoClass* klass))
VELKA_MONO_SUPPORT(void, mono_set_crash_chaining, (int chain))
VELKA_MONO_SUPPORT(void, mono_install_unhandled_exception_hook, (MonoUnhandledExceptionFunc function, void* userData))
VELKA_MONO_SUPPORT(MonoString*, mono_object_to_string, (MonoObject* object, MonoObject** exception))
VELKA_MONO_SUPPORT(MonoString*, mono_string_new_utf16, (MonoDomain* domain, const char16_t* text, int32_t length))
VELKA_MONO_SUPPORT(int, mono_gc_walk_heap, (int flags, MonoGCReferences callback, void* userData))
VELKA_MONO_SUPPORT(MonoProfilerHandle, mono_profiler_create, (MonoProfiler* profiler))
VELKA_MONO_SUPPORT(void, mono_profiler_set_gc_event_callback, (MonoProfilerHandle handle, MonoProfilerGCEventCallback callback))
VELKA_MONO_SUPPORT(void*, mono_vtable_get_static_field_data, (MonoVTable* vtable))
VELKA_MONO_SUPPORT(MonoString*, mono_string_new_size, (MonoDomain* domain, int32_t length))
// Registering an internal call without the GC-safe transition, and leaving
// the unsafe mode inside such a call for a slow path that may wait.
VELKA_MONO_SUPPORT(void, mono_dangerous_add_raw_internal_call, (const char* name, const void* function))
VELKA_MONO_SUPPORT(void*, mono_threads_enter_gc_safe_region_unbalanced, (void** stackData))
VELKA_MONO_SUPPORT(void, mono_threads_exit_gc_safe_region_unbalanced, (void* cookie, void** stackData))
// clang-format on
