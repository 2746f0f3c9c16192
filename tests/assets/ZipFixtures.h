#pragma once

// Zip archives made at test time: by Python's zipfile for the store, deflate, bzip2 and LZMA methods, and by libzip
// for encrypted entries (Python cannot encrypt).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ZipFixtures
{
    enum class Method
    {
        Store,
        Deflate,
        Bzip2,
        Lzma,
    };

    struct Member
    {
        std::string name;
        std::string data;
        Method method = Method::Deflate;
    };

    // Writes the archive with Python's zipfile; false when Python fails.
    bool WriteWithPython(const std::filesystem::path& path, const std::vector<Member>& members);
    // Writes an archive of deflated entries with libzip, each encrypted under its password (none when empty).
    bool WriteEncrypted(const std::filesystem::path& path,
        const std::vector<std::pair<Member, std::string>>& membersAndPasswords);

    // A folder of its own under the system's temporary folder, removed with the object.
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        const std::filesystem::path& Path() const { return path; }
        std::filesystem::path operator/(const std::string& name) const { return path / name; }

    private:
        std::filesystem::path path;
    };

    std::string ReadWholeFile(const std::filesystem::path& path);
    void WriteWholeFile(const std::filesystem::path& path, const std::string& data);
}
