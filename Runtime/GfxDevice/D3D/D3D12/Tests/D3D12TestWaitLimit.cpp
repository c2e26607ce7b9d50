// The device tests and the player tests' player run lavapipe under the
// sanitizers on busy cores, where a frame can take longer than the 3000 ms
// after which a real device counts as lost. Their fences wait up to ten
// minutes instead; the test's own time-out still ends a wait that never
// completes.
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"

namespace
{
const bool s_WaitLimitRaised = [] {
    D3D12Fence::SetWaitLimit(10u * 60u * 1000u);
    return true;
}();
}
