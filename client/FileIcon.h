#pragma once

// A file's picture as the desktop shows it, as a pixmap: from the desktop's icon theme by the file's kind.

#include "core/Object.h"
#include "core/WString.h"

#include <memory>

namespace Vornek
{
    class Pixmap;
    class Thread;
}

namespace Vornek::Client
{
    // What a worker needs to find a file's picture.
    class FileIconRequest : public Object
    {
    public:
        ~FileIconRequest() override = default;

        // The file or folder whose picture is wanted.
        WString path;
        // The wanted edge length in pixels.
        int size = 0;
    };

    // A thread's entry: the picture of the request's file as an RGBA pixmap no larger than `size` on either side
    // (a smaller picture keeps its size), or empty when the file cannot be read, the theme has no picture for its
    // kind or the size is below 1.
    std::shared_ptr<Object> FileIconThread(std::shared_ptr<Object> request);
    // The same on the calling thread.
    std::shared_ptr<Pixmap> LoadFileIcon(const WString& path, int size);
    // The same on a new, started worker thread; the thread's result is the pixmap.
    std::shared_ptr<Thread> LoadFileIconAsync(const WString& path, int size);
}
