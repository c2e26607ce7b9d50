using System.Runtime.CompilerServices;

namespace VelkaEngine.Experimental.Director
{
    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        Manual = 3,
    }

    // Plays one graph of playables on its game object.
    public class DirectorPlayer : Behaviour
    {
        public void Play(object playable, object customData)
        {
            PlayInternal(playable, customData);
        }

        public void Play(object playable)
        {
            PlayInternal(playable, null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void PlayInternal(object playable, object customData);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTime(double time);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern double GetTime();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTimeUpdateMode(DirectorUpdateMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern DirectorUpdateMode GetTimeUpdateMode();
    }
}
