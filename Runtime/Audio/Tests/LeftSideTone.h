#pragma once
// What a rendered tone measures on the left side of interleaved stereo
// frames [from, to): its RMS and the frequency its upward zero crossings
// give.
#include <cmath>
#include <cstddef>
#include <vector>

struct LeftSideTone
{
    double frequency = 0.0;
    double rms = 0.0;
};

inline LeftSideTone MeasureLeftSide(const std::vector<float>& stereo, size_t from, size_t to, int rate)
{
    LeftSideTone m;
    double sum = 0.0;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double v = stereo[i * 2];
        sum += v * v;
        if (i > from && stereo[(i - 1) * 2] < 0.0f && v >= 0.0)
        {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    m.rms = std::sqrt(sum / double(to - from));
    m.frequency = crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
    return m;
}
