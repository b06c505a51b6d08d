// Frame times of a real application window, read from the X server as a user would see them: the window's
// picture is fetched every few milliseconds, and a frame counts as complete once the picture no longer changes.
// Run it on the same (virtual) display as the application. Not a test: it asserts nothing.
//
//   k307_window_watch first-frame NAME      waits for a top-level window named NAME to be created, then prints
//                                           the milliseconds from its creation until it was mapped and until its
//                                           picture showed what it shows once settled, and its window id
//   k307_window_watch resize ID WIDTH HEIGHT  moves the window to the top left corner and asks for a new size,
//                                           then prints the size it got and the milliseconds until its picture
//                                           was settled
//   k307_window_watch settle ID             the milliseconds until the window's picture is settled
//
// "Settled" is a picture that stays the same for two seconds; the time printed is that of the first fetch that
// showed it (but for at most one pixel in a thousand), so it is exact to within one fetch (a few milliseconds at
// the editor's sizes).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
}

// The window may be unmapped or gone between two requests: such errors are expected and ignored.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

struct Picture
{
    bool valid = false;
    int width = 0, height = 0, bytesPerPixel = 0;
    std::vector<unsigned char> pixels; // rows without padding

    bool operator== (const Picture& other) const
    {
        return valid == other.valid && width == other.width && height == other.height && pixels == other.pixels;
    }

    /** Pixels that differ from another picture of the same size (all of them for another size). */
    long differingPixels (const Picture& other) const
    {
        if (width != other.width || height != other.height || bytesPerPixel != other.bytesPerPixel)
            return (long) width * height;
        long count = 0;
        for (size_t i = 0; i < pixels.size(); i += (size_t) bytesPerPixel)
            count += std::memcmp (&pixels[i], &other.pixels[i], (size_t) bytesPerPixel) != 0 ? 1 : 0;
        return count;
    }
};

Picture fetch (Display* display, Window window)
{
    Picture p;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return p;
    auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                             AllPlanes, ZPixmap);
    if (image == nullptr)
        return p;
    p.valid = true;
    p.width = image->width;
    p.height = image->height;
    p.bytesPerPixel = std::max (1, image->bits_per_pixel / 8);
    const auto rowBytes = (size_t) p.width * (size_t) p.bytesPerPixel;
    p.pixels.resize (rowBytes * (size_t) p.height);
    for (int y = 0; y < p.height; ++y)
        std::memcpy (&p.pixels[rowBytes * (size_t) y], image->data + (size_t) y * (size_t) image->bytes_per_line, rowBytes);
    XDestroyImage (image);
    return p;
}

/** Fetches the picture until it stays the same for stableMs. Gives the time of the first fetch that showed the
    settled picture but for at most one pixel in a thousand (a read-out or a lamp that a timer redraws a little
    later does not hold back a frame that shows everything else), and the settled picture. */
double settle (Display* display, Window window, Picture& settled, double stableMs = 2000.0, double timeoutMs = 60000.0)
{
    const auto start = nowMs();
    std::vector<std::pair<double, Picture>> seen;
    double lastChange = start;
    while (nowMs() - start < timeoutMs)
    {
        const auto at = nowMs();
        auto p = fetch (display, window);
        if (seen.empty() || ! (p == seen.back().second))
        {
            seen.emplace_back (at, std::move (p));
            lastChange = at;
        }
        else if (p.valid && at - lastChange >= stableMs)
        {
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    settled = seen.back().second;
    for (const auto& [at, picture] : seen)
        if (picture.valid && picture.differingPixels (settled) * 1000 <= (long) settled.width * settled.height)
            return at;
    return lastChange;
}

std::string nameOf (Display* display, Window window)
{
    // The name as toolkits set it: _NET_WM_NAME, or WM_NAME in any encoding (JUCE writes it as UTF-8).
    for (const auto* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string result;
        if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 1024, False,
                                AnyPropertyType, &type, &format, &count, &remaining, &data)
                == Success
            && data != nullptr)
        {
            if (format == 8)
                result.assign (reinterpret_cast<const char*> (data), count);
            XFree (data);
        }
        if (! result.empty())
            return result;
    }
    return {};
}

int firstFrame (Display* display, const std::string& wanted)
{
    const auto root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, False);
    std::printf ("ready\n");
    std::fflush (stdout);

    // The toolkit may create a window and replace it by another before it maps one: the window that counts is
    // the first one of that name that becomes visible.
    std::map<Window, double> created;
    Window window = 0;
    double createdAt = 0.0, mappedAt = 0.0, firstCreatedAt = 0.0;
    const auto giveUp = nowMs() + 120000.0;
    while (window == 0 && nowMs() < giveUp)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root)
                created[event.xcreatewindow.window] = nowMs();
        }
        for (const auto& [id, at] : created)
        {
            if (nameOf (display, id) != wanted)
                continue;
            if (firstCreatedAt == 0.0 || at < firstCreatedAt)
                firstCreatedAt = at;
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, id, &attributes) != 0 && attributes.map_state == IsViewable)
            {
                window = id;
                createdAt = at;
                mappedAt = nowMs();
                break;
            }
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (window == 0)
    {
        std::fprintf (stderr, "no window named \"%s\" appeared\n", wanted.c_str());
        return 1;
    }

    Picture settled;
    const auto completeAt = settle (display, window, settled);
    std::printf ("window 0x%lx %d x %d: mapped %.0f ms after it was created, first complete frame after %.0f ms"
                 " (%.0f ms after the first window of that name was created)\n",
                 (unsigned long) window, settled.width, settled.height, mappedAt - createdAt, completeAt - createdAt,
                 completeAt - firstCreatedAt);
    return 0;
}

int resize (Display* display, Window window, int width, int height)
{
    Picture before;
    settle (display, window, before, 300.0);
    const auto start = nowMs();
    // At the top left corner, so that the whole window stays on the screen (only what is on it can be read).
    XMoveResizeWindow (display, window, 0, 0, (unsigned) width, (unsigned) height);
    XFlush (display);
    Picture settled;
    const auto completeAt = settle (display, window, settled);
    std::printf ("asked for %d x %d, got %d x %d: complete frame after %.0f ms\n", width, height, settled.width,
                 settled.height, completeAt - start);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler (ignoreErrors);

    const std::string mode = argc > 1 ? argv[1] : "";
    int result = 2;
    if (mode == "first-frame" && argc == 3)
    {
        result = firstFrame (display, argv[2]);
    }
    else if (mode == "resize" && argc == 5)
    {
        result = resize (display, (Window) std::strtoul (argv[2], nullptr, 0), std::atoi (argv[3]), std::atoi (argv[4]));
    }
    else if (mode == "settle" && argc == 3)
    {
        const auto start = nowMs();
        Picture settled;
        const auto at = settle (display, (Window) std::strtoul (argv[2], nullptr, 0), settled);
        std::printf ("%d x %d settled after %.0f ms\n", settled.width, settled.height, at - start);
        result = 0;
    }
    else
    {
        std::fprintf (stderr, "usage: k307_window_watch first-frame NAME | resize ID WIDTH HEIGHT | settle ID\n");
    }
    XCloseDisplay (display);
    return result;
}
