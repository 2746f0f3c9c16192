/*
 * Builds the zip files that tests read back and the temporary folder that holds them.
 * WriteWithPython turns the members into a short script, runs it with python3 and deletes it;
 * WriteEncrypted hands them to libzip, which writes the file on closing. ReadWholeFile and
 * WriteWholeFile pass raw bytes, so a test can alter an archive between building and opening it.
 */
#include "ZipFixtures.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace ZipFixtures
{
    namespace
    {
        // Writing the bytes as hex keeps quotes, line breaks and zero bytes from breaking the
        // script. "a'" becomes bytes.fromhex('6127').
        std::string PythonBytes(const std::string& data)
        {
            std::ostringstream text;
            text << "bytes.fromhex('";
            static const char digits[] = "0123456789abcdef";
            // As plain char, a byte above 127 could be negative and index outside the digits.
            for (const unsigned char c : data)
                text << digits[c >> 4] << digits[c & 15];
            text << "')";
            return text.str();
        }

        const char* PythonMethod(Method method)
        {
            switch (method)
            {
            case Method::Store:
                return "zipfile.ZIP_STORED";
            case Method::Bzip2:
                return "zipfile.ZIP_BZIP2";
            case Method::Lzma:
                return "zipfile.ZIP_LZMA";
            default:
                return "zipfile.ZIP_DEFLATED";
            }
        }
    }

    bool WriteWithPython(const std::filesystem::path& path, const std::vector<Member>& members)
    {
        const std::filesystem::path script = path.string() + ".py";
        {
            // The inner block closes the stream, so the script is complete on disk before Python
            // reads it.
            std::ofstream out(script);
            out << "import sys, zipfile\n";
            out << "with zipfile.ZipFile(sys.argv[1], 'w') as archive:\n";
            // Keeps the with block valid when there are no members.
            out << "    pass\n";
            for (const Member& member : members)
            {
                out << "    info = zipfile.ZipInfo(" << PythonBytes(member.name) << ".decode('utf-8'), "
                    << "(2020, 5, 17, 12, 30, 0))\n";
                out << "    info.compress_type = " << PythonMethod(member.method) << "\n";
                out << "    archive.writestr(info, " << PythonBytes(member.data) << ")\n";
            }
        }
        const std::string command = "python3 '" + script.string() + "' '" + path.string() + "'";
        const int status = std::system(command.c_str());
        std::filesystem::remove(script);
        return status == 0;
    }

    bool WriteEncrypted(const std::filesystem::path& path,
        const std::vector<std::pair<Member, std::string>>& membersAndPasswords)
    {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!archive)
            return false;
        for (const auto& [member, password] : membersAndPasswords)
        {
            // The last argument, 0, leaves the bytes with the caller. libzip reads them only in
            // zip_close, so the loop binds by reference to members that live until then.
            zip_source_t* source = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
            const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                return zip_discard(archive), false;
            if (!password.empty())
                zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                    password.c_str());
        }
        return zip_close(archive) == 0;
    }

    TempFolder::TempFolder()
    {
        // mkdtemp replaces the six X in place and creates the folder; path stays empty if that
        // fails.
        std::string pattern = (std::filesystem::temp_directory_path() / "vornek-assets-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }

    TempFolder::~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, as a destructor needs.
        std::filesystem::remove_all(path, ignored);
    }

    std::string ReadWholeFile(const std::filesystem::path& path)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void WriteWholeFile(const std::filesystem::path& path, const std::string& data)
    {
        // The temporary stream closes at the end of the statement, so the data is written out
        // before the function returns.
        std::ofstream(path, std::ios::binary) << data;
    }
}
