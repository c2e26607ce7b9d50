// DXGI layer: the X11 side of a present. The picture goes into an XImage
// of the window's visual (in shared memory when the server has MIT-SHM and
// the segment can be made), then to the window; the call returns after the
// server has taken it, so the image can be written again at once.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "External/DXGI/DXGIInternal.h"
#include "External/Win32/X11Backend.h"

namespace dxgilayer
{
namespace
{
// Counts the zero bits below a channel mask, so 0x00ff0000 gives 16 and 0xff gives 0. An empty
// mask also gives 0; without that test the loop would never end.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// XShmAttach reports a refused segment asynchronously; catch it around the sync.
bool g_ShmFailed = false;
// Xlib error handlers are process-wide and this one swallows any error, so it is installed only
// around the attach and its sync.
int CatchShmError(Display*, XErrorEvent*)
{
    g_ShmFailed = true;
    return 0;
}

// Keeps one image and reuses it from Put to Put until the size changes. The display is borrowed
// and never closed here; the GC, the image and the segment are owned.
class XlibPresenter final : public X11Presenter
{
public:
    XlibPresenter(Display* display, ::Window window) : m_Display(display), m_Window(window)
    {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(m_Display, m_Window, &attributes);
        m_Visual = attributes.visual;
        m_Depth = attributes.depth;
        m_Gc = XCreateGC(m_Display, m_Window, 0, nullptr);
        int major = 0, minor = 0;
        Bool pixmaps = False;
        m_ShmAvailable = XShmQueryVersion(m_Display, &major, &minor, &pixmaps) == True;
    }
    ~XlibPresenter() override
    {
        // The image goes first, because detaching a shared segment still needs the display.
        DropImage();
        XFreeGC(m_Display, m_Gc);
    }

    // Source rows are rowPitch bytes apart with 4 bytes per pixel; bgra tells whether blue or red
    // comes first. Nothing is drawn when no image can be made, and m_Image then stays null, so the
    // next call tries again.
    void Put(const uint8_t* pixels, int width, int height, int rowPitch, bool bgra) override
    {
        if (m_Image == nullptr || m_Image->width != width || m_Image->height != height)
        {
            DropImage();
            if (!MakeImage(width, height))
                return;
        }
        const int redShift = ShiftOf(m_Visual->red_mask);
        const int greenShift = ShiftOf(m_Visual->green_mask);
        const int blueShift = ShiftOf(m_Visual->blue_mask);
        for (int y = 0; y < height; ++y)
        {
            // Source and image strides can differ, so each row is located by its own. Widening
            // before multiplying keeps large offsets from overflowing int.
            const uint8_t* row = pixels + size_t(y) * size_t(rowPitch);
            uint32_t* out = reinterpret_cast<uint32_t*>(m_Image->data + size_t(y) * size_t(m_Image->bytes_per_line));
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = row + size_t(x) * 4;
                uint32_t r = bgra ? p[2] : p[0];
                uint32_t g = p[1];
                uint32_t b = bgra ? p[0] : p[2];
                // With masks ff0000, ff00 and ff, the bgra bytes 10 20 30 become 0x00302010. The
                // fourth source byte is not used.
                out[x] = (r << redShift) | (g << greenShift) | (b << blueShift);
            }
        }
        // No completion event is requested (the final False); the XSync below waits for the server
        // to have read the segment instead.
        if (m_Shared)
            XShmPutImage(m_Display, m_Window, m_Gc, m_Image, 0, 0, 0, 0, unsigned(width), unsigned(height), False);
        else
            XPutImage(m_Display, m_Window, m_Gc, m_Image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        XSync(m_Display, False);
    }

    bool UsesSharedMemory() const override { return m_Shared; }

private:
    // Tries shared memory first and falls back to heap pixels sent over the connection. Expects no
    // current image, so Put calls DropImage before it.
    bool MakeImage(int width, int height)
    {
        // 24- and 32-bit true-colour visuals take 32-bit pixels.
        if (m_Visual->c_class != TrueColor || (m_Depth != 24 && m_Depth != 32))
            return false;
        if (m_ShmAvailable && MakeSharedImage(width, height))
            return true;
        char* data = static_cast<char*>(std::calloc(size_t(width) * size_t(height), 4));
        if (data == nullptr)
            return false;
        // The image takes over the calloc block and XDestroyImage frees it; only when creation
        // fails must it be freed here.
        m_Image = XCreateImage(m_Display, m_Visual, unsigned(m_Depth), ZPixmap, 0, data, unsigned(width), unsigned(height), 32, 0);
        if (m_Image == nullptr)
        {
            std::free(data);
            return false;
        }
        m_Shared = false;
        return true;
    }

    bool MakeSharedImage(int width, int height)
    {
        m_Image = XShmCreateImage(m_Display, m_Visual, unsigned(m_Depth), ZPixmap, nullptr, &m_Segment, unsigned(width), unsigned(height));
        if (m_Image == nullptr)
            return false;
        // The size uses the stride Xlib chose for the image, so the image has to exist before the
        // segment does. A failure here leaves m_ShmAvailable set, so the next new image tries
        // shared memory again.
        m_Segment.shmid = shmget(IPC_PRIVATE, size_t(m_Image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
        if (m_Segment.shmid < 0)
        {
            XDestroyImage(m_Image);
            m_Image = nullptr;
            return false;
        }
        m_Segment.shmaddr = m_Image->data = static_cast<char*>(shmat(m_Segment.shmid, nullptr, 0));
        m_Segment.readOnly = False;
        g_ShmFailed = false;
        XErrorHandler previous = XSetErrorHandler(CatchShmError);
        Status attached = XShmAttach(m_Display, &m_Segment);
        // Forces a refusal to arrive while CatchShmError is still installed; restored earlier, the
        // previous handler would receive it.
        XSync(m_Display, False);
        XSetErrorHandler(previous);
        // Marked for removal now: it goes when both sides have detached.
        shmctl(m_Segment.shmid, IPC_RMID, nullptr);
        if (!attached || g_ShmFailed || m_Segment.shmaddr == reinterpret_cast<char*>(-1))
        {
            if (m_Segment.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(m_Segment.shmaddr);
            m_Image->data = nullptr;
            XDestroyImage(m_Image);
            m_Image = nullptr;
            // A refused attach ends shared memory for this presenter; later images go straight to
            // the heap.
            m_ShmAvailable = false;
            return false;
        }
        m_Shared = true;
        return true;
    }

    void DropImage()
    {
        if (m_Image == nullptr)
            return;
        if (m_Shared)
        {
            // The server lets go of the segment, confirmed by the sync, before this side unmaps
            // it. As it is already marked for removal, the last detach frees it.
            XShmDetach(m_Display, &m_Segment);
            XSync(m_Display, False);
            shmdt(m_Segment.shmaddr);
            m_Image->data = nullptr;
        }
        XDestroyImage(m_Image); // frees the pixels of an unshared image
        m_Image = nullptr;
        m_Shared = false;
    }

    Display* m_Display;
    ::Window m_Window;
    Visual* m_Visual = nullptr;
    int m_Depth = 0;
    GC m_Gc = nullptr;
    bool m_ShmAvailable = false;
    bool m_Shared = false;
    XImage* m_Image = nullptr;
    // Xlib's shared image keeps a pointer to this struct, so it must stay in place as long as the
    // image does.
    XShmSegmentInfo m_Segment = {};
};
} // namespace

// Returns null without a display or when the window has no X window, so callers must check.
std::unique_ptr<X11Presenter> X11Presenter::Create(HWND window)
{
    Display* display = static_cast<Display*>(Win32X11Display());
    ::Window xWindow = display != nullptr ? Win32X11WindowOf(window) : 0;
    if (xWindow == 0)
        return nullptr;
    return std::make_unique<XlibPresenter>(display, xWindow);
}
} // namespace dxgilayer
