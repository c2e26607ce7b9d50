/* A stand-in for the runtime library that exports every name the stock
   runtime has, except those the build renames away (-Dname=absent_name),
   so a test can see exactly which names the loader reports missing. Nothing
   here is ever called: loading stops at the missing names. */
#define VELKA_FAKE_0(name) \
    void name(void) {}
#define VELKA_FAKE_1(name)
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) VELKA_FAKE_##standIn(name)
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
#define VELKA_MONO_SUPPORT(ret, name, params) \
    void name(void) {}
#include "Runtime/Mono/MonoSupportList.h"
#undef VELKA_MONO_SUPPORT
