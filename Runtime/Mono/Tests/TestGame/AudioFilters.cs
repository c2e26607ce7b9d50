using System;
using VelkaEngine;

// Script filters of the audio module's tests: each block's samples doubled,
// or an exception for every block.
namespace Callbacks
{
    public class AudioDoubler : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 2.0f;
        }
    }

    public class AudioThrower : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 0.0f;
            throw new InvalidOperationException("filter failed over " + data.Length + " samples");
        }
    }
}
