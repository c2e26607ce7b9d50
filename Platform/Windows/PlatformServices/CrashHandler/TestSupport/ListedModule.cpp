// Built as "mswsock.dll": a module whose crashes the handler leaves alone.
extern "C" __attribute__((visibility("default"))) void VelkaCrashTestFault() { *reinterpret_cast<volatile int*>(0x40) = 1; }
