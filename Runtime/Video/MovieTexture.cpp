/*
 * Joins a movie playback, an image buffer and a sound clip into one texture. Loading parses the
 * stream headers, sizes the image buffer from them and hands the clip its format; after that the
 * per-frame update lets the playback decode into the buffer and uploads it when a new frame came.
 * Pausing, stopping, updating and uploading do nothing while no stream is active. The playback
 * keeps a raw clip pointer beside the texture's own reference, so the two have to be kept in step.
 */
#include "Runtime/Video/MovieTexture.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(MovieTexture)
IMPLEMENT_OBJECT_SERIALIZE(MovieTexture)

MovieTexture::MovieTexture(MemLabelId label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    m_MoviePlayback.SetMovieTexture(this);
}

// The body runs before the members are destroyed, so the playback's own destructor finds a clip
// pointer just refreshed, null if the clip went first.
MovieTexture::~MovieTexture() { SyncAudioClip(); }

void MovieTexture::SyncAudioClip()
{
    // Refreshes only a binding already made: once the lookup gives null, the pointer stays null
    // until a clip is bound anew.
    if (m_MoviePlayback.GetMovieAudioClip() != nullptr)
        m_MoviePlayback.SetMovieAudioClip(m_AudioClip);
}

AudioClip* MovieTexture::GetMovieAudioClip() const { return m_AudioClip; }

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioClip* clip = m_AudioClip)
    {
        clip->InitWithMovie(&m_MoviePlayback);
        m_MoviePlayback.SetMovieAudioClip(clip);
    }
    LoadMovieData();
}

void MovieTexture::LoadMovieData()
{
    SyncAudioClip();
    if (m_Stream)
        m_MoviePlayback.LoadMovieData(m_Stream.Get());
    else
        m_MoviePlayback.LoadMovieData(m_MovieData.empty() ? nullptr : m_MovieData.data(), int(m_MovieData.size()));
    if (!m_MoviePlayback.IsAnyStreamActive())
        return;
    InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    // The clip was bound before the headers were read: it takes the sound's
    // channels and rate now that they are known.
    if (AudioClip* clip = m_MoviePlayback.GetMovieAudioClip())
        clip->InitWithMovie(&m_MoviePlayback);
}

void MovieTexture::Play()
{
    SyncAudioClip();
    // A download that had brought fewer than kDownloadHeaderBytes at the last load gets another
    // try here.
    if (!m_MoviePlayback.IsAnyStreamActive())
    {
        LoadMovieData();
        if (!m_MoviePlayback.IsAnyStreamActive())
            return;
    }
    m_MoviePlayback.Play();
    m_IsPlaying = true;
}

void MovieTexture::Pause()
{
    SyncAudioClip();
    if (!m_MoviePlayback.IsAnyStreamActive())
        return;
    m_MoviePlayback.Pause();
    m_IsPlaying = false;
}

void MovieTexture::Stop()
{
    SyncAudioClip();
    if (!m_MoviePlayback.IsAnyStreamActive())
        return;
    m_MoviePlayback.Stop();
    m_IsPlaying = false;
}

void MovieTexture::Update()
{
    SyncAudioClip();
    if (m_MoviePlayback.IsAnyStreamActive() && m_MoviePlayback.TryUpdate())
        UploadTextureData();
}

bool MovieTexture::IsPlaying() const { return m_MoviePlayback.IsAnyStreamActive() && m_MoviePlayback.IsPlaying(); }

bool MovieTexture::IsReadyToPlay()
{
    if (!m_MoviePlayback.IsAnyStreamActive())
        LoadMovieData();
    if (!m_MoviePlayback.IsAnyStreamActive())
        return false;
    WWW* stream = m_MoviePlayback.GetDownload();
    if (stream == nullptr)
        return true;
    // With 500000 bytes in at progress 0.25 the whole is 2000000 bytes; at 800000 bits (100000
    // bytes) a second that lasts 20 s, so the movie is ready below 22 s remaining. Until an
    // estimate succeeds the duration is not positive, and no remaining time of zero or more passes
    // the test.
    if (m_MoviePlayback.GetDuration() <= 0.0f)
    {
        // Estimated once, from the size the progress implies and the streams' bitrate.
        WWWLock lock(stream);
        const float progress = stream->GetProgress();
        const int bitrate = m_MoviePlayback.GetMovieBitrate();
        if (progress > 0.0f && bitrate > 0)
            m_MoviePlayback.SetDuration(float(double(uint64_t(double(stream->PeekSize()) / double(progress))) / (double(bitrate) * 0.125)));
    }
    return float(stream->GetTimeRemaining()) < 1.1f * m_MoviePlayback.GetDuration();
}

void MovieTexture::SetMovieSource(WWW* download)
{
    m_Stream = WWWRef(download);
    if (download == nullptr)
    {
        m_AudioClip = PPtr<AudioClip>();
        m_MoviePlayback.SetMovieAudioClip(nullptr);
        return;
    }
    auto* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    // SyncAudioClip copies this reference over the playback's pointer, so both must name the new
    // clip.
    m_AudioClip = clip;
    clip->Reset();
    clip->InitStream(nullptr, &m_MoviePlayback, false, false, 0);
    m_MoviePlayback.SetMovieAudioClip(clip);
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    if (m_MoviePlayback.IsAnyStreamActive())
        GetGfxDevice().DeleteTexture(m_TexID);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!m_MoviePlayback.IsAnyStreamActive())
        return;
    const int w = m_MoviePlayback.GetMovieWidth();
    const int h = m_MoviePlayback.GetMovieHeight();
    // A buffer that already fits keeps its last frame, and only the device texture is made again.
    if (m_ImageBuffer != nullptr && m_Width == w && m_Height == h)
    {
        if (m_UseImageBuffer)
        {
            CreateDeviceTexture(m_ImageBuffer);
            m_DidUpdateThisFrame = true;
        }
        ApplyVideoTextureSettings();
    }
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(w, h);
    }
    UploadTextureData();
}
