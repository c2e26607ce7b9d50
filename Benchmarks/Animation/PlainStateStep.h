#pragma once
// The plain references' time step of one animation state, as the component
// steps it: its own delta since its last update scaled by its speed, the
// time advanced and the wrapped time given by wrap(time, wrapped + step)
// when the step is not zero. Returns the unscaled delta (the fades run on it).
template<class Wrap>
float StepPlainState(double now, double& last, float speed, double& time, float& wrapped, Wrap&& wrap)
{
    const float delta = float(now - last);
    last = now;
    const float dt = speed * delta;
    if (dt != 0.0f)
    {
        time += double(dt);
        wrapped = wrap(time, wrapped + dt);
    }
    return delta;
}
