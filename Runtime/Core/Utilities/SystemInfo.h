#pragma once
// Facts about the machine the player runs on. Any thread may call; answers
// are computed once and cached.

namespace systeminfo
{
    // Physical processor cores (not hardware threads); 1 when the machine
    // cannot be queried.
    int GetPhysicalCoreCount();
}
