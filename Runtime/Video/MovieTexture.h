#pragma once
// MovieTexture (class 152): a video texture playing the Ogg Theora/Vorbis
// bytes it stores (m_MovieData), with the movie's sound going into the clip
// m_AudioClip names. The stored layout after the texture's: m_Loop (then
// aligned), m_AudioClip, m_MovieData (then aligned), m_ColorSpace.
// A movie read from a download (SetMovieSource) plays what has arrived and
// reads on as more comes; it is ready to play once the remaining time of the
// download is below 1.1 times the movie's duration.
// Threading: main thread only.
// Errors: a movie whose headers do not parse has no active stream; Play then
// does nothing and the texture keeps its last content.
#include <cstdint>
#include <vector>

#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MoviePlayback.h"

class AudioClip;

class MovieTexture : public BaseVideoTexture
{
    REGISTER_DERIVED_CLASS(MovieTexture, BaseVideoTexture)
    DECLARE_OBJECT_SERIALIZE()
public:
    MovieTexture(MemLabelId label, ObjectCreationMode mode);
    ~MovieTexture() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    void Play() override;
    void Pause() override;
    void Stop() override;
    void Update() override;
    bool IsPlaying() const override;

    void SetLoop(bool loop) { m_MoviePlayback.SetLoop(loop); }
    bool GetLoop() const { return m_MoviePlayback.GetLoop(); }
    float GetDuration() const { return m_MoviePlayback.GetDuration(); }
    bool IsReadyToPlay();
    AudioClip* GetMovieAudioClip() const;
    void SetMovieAudioClip(PPtr<AudioClip> clip) { m_AudioClip = clip; }

    void LoadMovieData();
    // Plays the movie a download brings (one reference held), with a new
    // clip for its sound; null leaves the texture without a source and clip.
    void SetMovieSource(WWW* download);
    WWW* GetMovieSource() const { return m_Stream.Get(); }
    void SetMovieData(const uint8_t* data, size_t size) { m_MovieData.assign(data, data + size); }
    const std::vector<uint8_t>& GetMovieData() const { return m_MovieData; }
    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }

private:
    // The playback holds the clip by pointer: it is looked up again before
    // each use, so a clip destroyed first is never reached.
    void SyncAudioClip();

    std::vector<uint8_t> m_MovieData;
    MoviePlayback m_MoviePlayback;
    PPtr<AudioClip> m_AudioClip;
    WWWRef m_Stream;
};

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    bool loop = m_MoviePlayback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    transfer.Align();
    if (!transfer.IsWriting())
        m_MoviePlayback.SetLoop(StoredBoolValue(loop));
    transfer.Transfer(m_AudioClip, "m_AudioClip", TransferMetaFlags(16));
    transfer.Transfer(m_MovieData, "m_MovieData", kHideInEditorMask);
    transfer.Align();
    int colorSpace = int(m_ColorSpace);
    transfer.Transfer(colorSpace, "m_ColorSpace", kHideInEditorMask);
    if (transfer.IsReading())
        m_ColorSpace = TextureColorSpace(colorSpace);
}

void RegisterClass_MovieTexture();
