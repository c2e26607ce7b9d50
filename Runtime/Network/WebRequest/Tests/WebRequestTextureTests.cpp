// The texture handler over a real transfer: a PNG becomes a published
// texture once the request is done, bytes that are no image leave none and
// the request still succeeds.
#include <gtest/gtest.h>

#include <png.h>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Network/WebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Fixtures/ImageFileWriter.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/HttpTestServer.h"

namespace
{
class WebRequestTexture : public WebRequestModuleTest
{
protected:
    void SetUp() override
    {
        // The capabilities are a process-wide global, so the whole struct is copied before two
        // fields change and put back in TearDown. Device, object model and job queue are all in
        // place before a request can run.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
        WebRequestModuleTest::SetUp();
        CreateJobQueue(2);
        ASSERT_TRUE(m_Server.Start());
    }
    void TearDown() override
    {
        // Taken down from the outside in: the server and the request module stop while the job
        // queue, the object model and the device still exist.
        m_Server.Stop();
        WebRequestModuleTest::TearDown();
        DestroyJobQueue();
        ResetObjectModel();
        Texture::CleanupClass();
        // The global must let go of m_Device here, because the fixture and its members are
        // destroyed right after TearDown.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    HttpTestServer m_Server;
};

TEST_F(WebRequestTexture, APngBecomesATextureAndOtherBytesNone)
{
    PNGFixture png;
    png.width = 4;
    png.height = 2;
    png.colorType = PNG_COLOR_TYPE_RGB;
    // Eight pixels for 4 by 2, three bytes each. Red ends at 7 * 30 = 210 and so fits a byte.
    for (int i = 0; i < 8; ++i)
        png.rows.insert(png.rows.end(), {uint8_t(i * 30), 7, 9});
    const std::vector<uint8_t> file = WritePNGFixture(png);
    m_Server.Route("/image.png", HttpTestServer::Respond(200, "OK", std::string(file.begin(), file.end())));
    m_Server.Route("/garbage", HttpTestServer::Respond(200, "OK", "these bytes are no image"));
    for (bool image : {true, false})
    {
        VelkaWebRequest* request = VelkaWebRequest::Create();
        request->SetUrl(m_Server.Url(image ? "/image.png" : "/garbage"));
        DownloadHandlerTexture* handler = DownloadHandlerTexture::Create(true);
        request->SetDownloadHandler(handler);
        ASSERT_TRUE(Run(*request));
        // Bytes that do not decode are no transfer failure: both rows end done without an error
        // state, and only the null texture tells them apart.
        EXPECT_EQ(request->GetState(), kWebStateDone) << image;
        EXPECT_TRUE(handler->IsDone());
        Texture2D* texture = handler->GetTexture();
        EXPECT_EQ(texture != nullptr, image);
        if (texture != nullptr)
        {
            EXPECT_EQ(texture->GetDataWidth(), 4);
            EXPECT_EQ(texture->GetDataHeight(), 2);
            EXPECT_NE(texture->GetInstanceID(), 0);
        }
        request->Release();
        // The test's own reference from Create kept the handler readable until here, after the
        // request had gone.
        handler->Release();
    }
    PumpWebRequests(); // the handler's texture reference goes on this thread
}
} // namespace
