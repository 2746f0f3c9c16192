#pragma once

#include <cstddef>
#include <string>

namespace Vornek::Platform
{
    // A new version of a file, written to a temporary file in the same folder and renamed over the old one only
    // when complete, so a crash, a full disk or a failed write never leaves half a file. A symbolic link is kept and
    // its target replaced; a device or pipe is written in place. The new file keeps the old one's permissions.
    class FileReplacement
    {
    public:
        explicit FileReplacement(const std::string& path);
        FileReplacement(const FileReplacement&) = delete;
        FileReplacement& operator=(const FileReplacement&) = delete;
        // Discards a version that was not committed.
        ~FileReplacement();

        // False when the temporary file could not be made (a missing folder, for instance).
        bool IsOpen() const { return descriptor >= 0; }
        // Writes all the bytes or fails; after a failure every later call fails too.
        bool Write(const void* data, std::size_t size);
        // Flushes the data to the disk and puts the new version in place; false when anything failed, and then the
        // old file is untouched.
        bool Commit();
        // Sets the permission bits the new version gets (instead of the old file's). They apply at once, so a
        // private file set before writing never shows its content to others, not even in the temporary file.
        void SetMode(int mode);

    private:
        void Discard();

        std::string target;
        std::string temporary; // empty when writing in place
        int descriptor = -1;
        int chosenMode = -1;
        bool failed = false;
    };
}
