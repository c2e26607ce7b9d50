#pragma once
// Stopwatch over the monotonic clock, in float milliseconds. Any thread.

class b2Timer
{
public:
    b2Timer();
    void Reset();
    float GetMilliseconds() const;

private:
    double m_start;
};
