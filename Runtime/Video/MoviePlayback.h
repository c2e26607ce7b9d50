#pragma once
// MoviePlayback: the decoder behind a movie texture. It reads Ogg data fed
// 4096 bytes at a time, finds one Theora and one Vorbis stream, decodes video
// frames into the texture's image buffer (YUV to ARGB through integer tables)
// and audio into 16384-byte blocks of 16-bit PCM that it queues into the
// movie's audio clip. Time follows the audio clock while the clip's channel
// plays, else a wall clock that advances at most 0.1 s between queries.
// Threading: main thread only; the clip's queue takes its own lock.
// Ownership: the Ogg bytes belong to the caller and must outlive the
// playback's use of them; the texture and the clip are not owned. A download
// it reads from is held by one reference and read only under its lock.
// Errors: broken headers are reported and leave no stream active, as does
// data holding no stream that can be read (an error naming the texture, once
// for the same bytes); damaged frames are skipped and the image keeps its
// last content.
#include <cstdint>

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Files/Download/WWW.h"

class BaseVideoTexture;

class MoviePlayback final : public AudioClipMovie
{
public:
    static constexpr int kReadChunk = 4096;
    static constexpr int kAudioBufferSize = 16384;
    // Bytes of queued audio the audio clock assumes still to be played out.
    static constexpr int kAudioPlayOutBytes = 65536;

    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    bool LoadMovieData(const uint8_t* data, int size);
    // Holds the download and parses what has arrived once it is at least
    // kDownloadHeaderBytes; false until then. Later updates read on as more arrives.
    static constexpr int kDownloadHeaderBytes = 16384;
    bool LoadMovieData(WWW* download);
    WWW* GetDownload() const { return m_Stream.Get(); }
    // A new frame was converted into the texture's image buffer.
    bool Update();
    // The per-frame step: decode, then loop or stop at the end of the data.
    bool TryUpdate();
    double GetMovieTime(bool useAudio);

    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetAudioChannel(const SoundChannel& channel) override;
    const SoundChannel& GetAudioChannel() const { return m_Channel; }

    bool IsPlaying() const { return m_Playing; }
    bool IsLoaded() const { return m_Loaded; }
    bool IsTheoraActive() const { return m_TheoraActive; }
    bool IsVorbisActive() const { return m_VorbisActive; }
    bool IsAnyStreamActive() const { return m_TheoraActive || m_VorbisActive; }
    bool IsEndOfData() const { return m_EndOfData; }
    float GetDuration() const override { return m_Duration; }
    void SetDuration(float duration) { m_Duration = duration; }

    int GetMovieWidth() const;
    int GetMovieHeight() const;
    int GetMovieAudioChannelCount() const override;
    int GetMovieAudioRate() const override;
    int GetMovieBitrate() const;

    void SetMovieTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    BaseVideoTexture* GetMovieTexture() const { return m_Texture; }
    void SetMovieAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    AudioClip* GetMovieAudioClip() const { return m_AudioClip; }

    // The clocks GetMovieTime reads: the time manager's real time, its
    // current frame time and its capture frame rate (0 each without a time
    // manager). Tests put a clock of their own here; null restores these.
    struct Clock
    {
        double (*realtime)() = nullptr;
        double (*frameTime)() = nullptr;
        int (*captureFramerate)() = nullptr;
    };
    static void SetClockForTests(const Clock* clock);

    // The YUV tables and the conversion of one decoded frame in the given
    // theora_pixelformat (4:2:0, 4:2:2 or 4:4:4) into a bottom-up image of
    // w x h pixels (with one spare row in front of it); false, with the
    // image untouched, for another layout or planes smaller than it says.
    static void InitYUVTables();
    static bool ConvertYUVFrame(const yuv_buffer& frame, int pixelFormat, int w, int h, int x0, int y0, uint32_t* image);
    // The chroma planes' subsampling (a shift of 1 halves) for a layout; false for the reserved one.
    static bool ChromaShifts(int pixelFormat, int& shiftX, int& shiftY);

private:
    int ReadData();
    bool ParseHeaders();
    void Cleanup();
    void QueuePage();
    void TakeDownloadBytes();
    bool AudioPlaying() const;
    void DecodeAudio(bool audioPlaying);
    // Logs that the data holds no stream that plays, naming the texture.
    void ReportUnplayableData();

    ogg_sync_state m_OggSync;
    ogg_page m_OggPage;
    ogg_stream_state m_TheoraStream;
    theora_info m_TheoraInfo;
    theora_comment m_TheoraComment;
    theora_state m_TheoraState;
    ogg_stream_state m_VorbisStream;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisState;
    vorbis_block m_VorbisBlock;
    int m_TheoraHeaders = 0;
    int m_VorbisHeaders = 0;

    bool m_Started = false;
    bool m_VideoFrameReady = false;
    double m_VideoFrameTime = 0.0;
    int m_AudioFill = 0;
    bool m_AudioReady = false;
    int16_t* m_AudioBuffer = nullptr;
    int64_t m_AudioGranule = -1;
    double m_AudioDecodeOffset = 0.0;
    bool m_EndOfData = false;

    const uint8_t* m_Data = nullptr;
    int m_DataSize = 0;
    int m_ReadPosition = 0;
    // The data last reported as unplayable.
    const uint8_t* m_ReportedData = nullptr;
    int m_ReportedSize = -1;
    double m_StartTime = 0.0;
    double m_LastTime = 0.0;

    bool m_Playing = false;
    bool m_Loop = false;
    bool m_Loaded = false;
    bool m_VorbisActive = false;
    bool m_VorbisFound = false;
    bool m_TheoraActive = false;
    bool m_TheoraFound = false;
    float m_Duration = -1.0f;

    BaseVideoTexture* m_Texture = nullptr;
    AudioClip* m_AudioClip = nullptr;
    SoundChannel m_Channel;
    WWWRef m_Stream;
};
