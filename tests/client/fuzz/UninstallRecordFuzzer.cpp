// libFuzzer target: the uninstall record as the client merges it and turns it into the remove script, over an
// install folder holding some of the files a record may name. Any record gives a script or nothing; every line
// that removes something names a path inside the install folder, quoted so the shell reads it as one word, and
// nothing may crash, overrun or leak.

#include "ClientFuzz.h"

#include "client/InstallFolders.h"
#include "client/RemoveScript.h"
#include "client/UninstallRecord.h"
#include "core/JsonFiles.h"
#include "core/Paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
    // The word a shell reads from single-quoted pieces and \' escapes; false for anything else.
    bool Unquote(const std::string& text, std::string& word)
    {
        word.clear();
        for (size_t at = 0; at < text.size();)
        {
            if (text.compare(at, 2, "\\'") == 0)
            {
                word += '\'';
                at += 2;
                continue;
            }
            if (text[at] != '\'')
                return false;
            const size_t end = text.find('\'', at + 1);
            if (end == std::string::npos)
                return false;
            word += text.substr(at + 1, end - at - 1);
            at = end + 1;
        }
        return true;
    }

    // A removal's argument: the install folder's variable, then one quoted relative path that stays inside.
    bool InsideTheInstall(const std::string& argument)
    {
        const std::string base = "\"$INSTALLPATH\"";
        if (argument == base)
            return true;
        std::string relative;
        if (argument.rfind(base + "/", 0) != 0 || !Unquote(argument.substr(base.size() + 1), relative))
            return false;
        if (relative.empty() || relative[0] == '/')
            return false;
        std::stringstream parts(relative);
        for (std::string part; std::getline(parts, part, '/');)
            if (part == "..")
                return false;
        return true;
    }

    void CheckScript(const std::string& script)
    {
        std::stringstream lines(script);
        for (std::string line; std::getline(lines, line);)
        {
            const std::string rmdirEnd = " 2>/dev/null || :";
            if (line.rfind("rm -f ", 0) == 0 && !InsideTheInstall(line.substr(6)))
                std::abort();
            if (line.rfind("rmdir ", 0) == 0 &&
                (line.size() < 6 + rmdirEnd.size() || line.compare(line.size() - rmdirEnd.size(), rmdirEnd.size(), rmdirEnd) != 0 ||
                 !InsideTheInstall(line.substr(6, line.size() - 6 - rmdirEnd.size()))))
                std::abort();
        }
    }
}

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const std::string install = UserFolders() + "/Install";
    std::filesystem::create_directories(install + "/bin");
    std::ofstream(install + "/bin/vornek-editor") << "editor";
    std::ofstream(install + "/it's here.txt") << "quoted";
    Client::settings = {{"editorInstallPath", install}};
    const std::string record = Core::NativePath(Client::UninstallRecordFile());
    std::filesystem::create_directories(std::filesystem::path(record).parent_path());
    std::ofstream(record, std::ios::binary) << input.Text();

    const nlohmann::json merged = Client::MergedUninstallRecord({"bin/vornek-editor"});
    const nlohmann::json read = LoadJson(Client::UninstallRecordFile());
    Client::RemoveScript script(Client::InstallFolder());
    const auto files = read.is_object() ? read.find("files") : read.end();
    if (read.is_object() && files != read.end() && files->is_array())
        for (const nlohmann::json& entry : *files)
            if (entry.is_string())
                script.AddRecordEntry(entry.get<std::string>());
    CheckScript(script.Text(true));
    if (!merged.is_object())
        std::abort();
    ResetClient();
}
