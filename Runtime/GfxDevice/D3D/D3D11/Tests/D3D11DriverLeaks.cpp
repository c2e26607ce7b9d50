// The software Vulkan driver keeps a few small blocks of its own until the
// process ends; the leak checker of sanitized runs counts them as the
// driver's, as the players do (their frames carry no frame pointers, so a
// report could not name a caller of ours anyway).
#if VELKA_SANITIZE
extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\n"; }
#endif
