/* A native library that only the fallback loader finds: it lies in the
   runtime library folder, outside every search path of the dynamic loader. */
int velka_fallback_answer(int value) { return value * 2 + 1; }
