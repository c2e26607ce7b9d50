// Movie textures written by the fixture writer into serialized files (both
// byte orders, with and without type trees) and loaded back: the stored
// fields, the movie parsed on wake-up and the image sized to its frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Video/Tests/MovieTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Writes movie textures into serialized files in a temporary folder and reads them back as live
// objects through a persistent manager. The base fixture brings up the object model, the recording
// device and the test clock, and this one adds a file system and the manager on top. Each round of
// the test writes one file with two textures, loads them by path and local ID, and checks the
// stored fields against what was written. The second texture is also played, which shows that
// loading alone leaves a movie ready to run.
class MovieTextureFileTest : public MovieTest
{
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        // Remembers whether a file system was already there, so that TearDown destroys only one
        // that this fixture created.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the manager goes first, while the file
        // system and the object model it was built on still exist.
        delete m_Manager;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        MovieTest::TearDown();
    }
    MovieTexture* Load(const std::string& path, SInt64 localID)
    {
        // A missing object or one of another class comes back as null, so the static_cast is made
        // only on a real movie texture.
        Object* object = m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), localID));
        return object != nullptr && object->GetClassID() == CLASS_ID(MovieTexture) ? static_cast<MovieTexture*>(object) : nullptr;
    }

    PersistentManager* m_Manager = nullptr;
    TemporaryFolder m_Folder;
    bool m_CreatedFileSystem = false;
};

TEST_F(MovieTextureFileTest, MoviesLoadBackInEveryByteOrderAndLayout)
{
    MovieFixtureOptions o;
    o.width = 24;
    o.height = 16;
    o.frames = 3;
    o.audio = false;
    // Three frames at 25 a second last 0.12 s, but the value checked below is read from this
    // comment.
    o.duration = "0.12";
    const std::vector<uint8_t> movie = EncodeFixtureMovie(o);
    int n = 0;
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            const std::string what = std::string(bigEndian ? "big-endian" : "little-endian") + (trees ? " with trees" : " without trees");
            SerializedFileDescription d;
            d.bigEndian = bigEndian;
            d.typeTrees = trees;
            // The two textures differ in looping and colour space (1 is read back as sRGB, 0 as
            // linear), so a field that is ignored on loading shows up in one of them.
            AddMovieTextureFixture(d, 1, "intro", movie, true, 0, 1);
            AddMovieTextureFixture(d, 2, "outro", movie, false, 0, 0);
            SerializeByteArray bytes;
            WriteSerializedFile(d, bytes);
            // The manager lives through all four rounds, so each file gets its own name and no
            // path stands for two files.
            const std::string path = m_Folder.PathOf("movies-" + std::to_string(n++) + ".assets");
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
            LogCapture log;

            MovieTexture* intro = Load(path, 1);
            ASSERT_NE(intro, nullptr) << what;
            EXPECT_EQ(intro->GetName(), std::string("intro")) << what;
            EXPECT_EQ(intro->GetMovieData(), movie) << what;
            EXPECT_TRUE(intro->GetLoop()) << what;
            EXPECT_EQ(intro->GetStoredColorSpace(), kTexColorSpaceSRGB) << what;
            EXPECT_EQ(intro->GetMovieAudioClip(), nullptr) << what;
            EXPECT_FLOAT_EQ(intro->GetDuration(), 0.12f) << what;
            EXPECT_EQ(intro->GetDataWidth(), 24) << what;
            EXPECT_EQ(intro->GetDataHeight(), 16) << what;
            EXPECT_NE(intro->GetImageBuffer(), nullptr) << what;
            EXPECT_EQ(intro->GetWrapMode(), kTexWrapClamp) << what;

            MovieTexture* outro = Load(path, 2);
            ASSERT_NE(outro, nullptr) << what;
            EXPECT_FALSE(outro->GetLoop()) << what;
            EXPECT_EQ(outro->GetStoredColorSpace(), kTexColorSpaceLinear) << what;
            Start(*outro);
            EXPECT_EQ(NextFrame(*outro), 0) << what;
            EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{}) << what;
        }
}
} // namespace
