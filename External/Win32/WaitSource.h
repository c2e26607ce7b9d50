#pragma once
// Win32 layer: one more descriptor a blocked GetMessageW waits on beside
// the wake-up descriptor and the X connection (the device layer's
// arrivals and removals). When it is readable, `ready` runs on the waiting
// thread, outside the queue's lock, and may send messages.
// Threading: set from the message loop's thread. A null `ready` clears it.
void Win32SetDeviceWaitSource(int descriptor, void (*ready)()) noexcept;
