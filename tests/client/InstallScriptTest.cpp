/*
 * Checks how the client turns file names from a release list into shell scripts that install and
 * remove a program. Names are tested for staying inside their folder and mapped from their
 * platform folder to their place on disk, and quoting is tried against a real shell. The script
 * builders are then filled step by step and their text compared, so even a changed blank line can
 * fail a test. RemoveScript also depends on what is on the disk, so its test creates real files
 * first.
 */
#include "client/InstallNames.h"
#include "client/InstallScript.h"
#include "client/RemoveScript.h"
#include "core/MessageBoxes.h"
#include "platform/ChildProcess.h"
#include "platform/MessageBox.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    // The word goes into the command text as it is, so the caller must quote it first. printf '%s'
    // adds no newline that could blur a comparison.
    std::string ShellEcho(const std::string& word)
    {
        Platform::ChildOptions options;
        options.captureOutput = true;
        options.noInput = true;
        return Platform::RunChild({"/bin/sh", "-c", "printf '%s' " + word}, options).output;
    }

    // Message boxes answered at once and remembered, for the length of a test.
    class RecordedBoxes
    {
    public:
        // The handler captures this, so the object must stay where it is until the destructor has
        // put back the handler that was set before it.
        RecordedBoxes()
        {
            previous = Platform::SetMessageBoxHandler([this](const Platform::MessageBoxRequest& request) {
                shown.push_back(request.title + ": " + request.text);
                return Platform::MessageBoxAnswer::Ok;
            });
        }
        ~RecordedBoxes() { Platform::SetMessageBoxHandler(previous); }
        std::vector<std::string> shown;

    private:
        Platform::MessageBoxHandler previous;
    };
}

TEST(InstallNames, OnlyPlainNamesThatStayInsideTheirFolderAreSafe)
{
    // A bad name is refused, not repaired: even "a/..", which leads no higher than the folder
    // itself, has to fail. Dollar signs, spaces and parentheses are allowed, so an accepted name
    // still needs quoting in a shell.
    const std::pair<const char*, bool> cases[] = {
        {"Editor", true},
        {"Tools/Packer", true},
        {"Templates/My Game (2)/a-b_c+d#e$f.txt", true},
        {"", false},
        {"/etc/passwd", false},
        {"../outside", false},
        {"a/../../outside", false},
        {"a/..", false},
        {"./a", false},
        {"a//b", false},
        {"a/", false},
        {"a'b", false},
        {"a\"b", false},
        {"a;rm -rf x", false},
        {"a`b`", false},
        {"a\\b", false},
        {"a\nb", false},
        {"a&b", false},
        {"caf\xC3\xA9", false},
        {"a*", false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(IsSafeRelativeName(name), safe) << name;
    // The length 3 carries the zero byte into the string. Read as a C string, as in the table, the
    // name would end after "a" and be accepted.
    EXPECT_FALSE(IsSafeRelativeName(std::string("a\0b", 3)));
}

TEST(InstallNames, OnlyTheSharedAndTheLinuxPlatformFoldersAreInstalled)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"common/Readme.txt", "Readme.txt"},
        {"linux/Tools/Packer", "Tools/Packer"},
        {"win32/Editor.exe", std::nullopt},
        {"mac/Editor.app", std::nullopt},
        {"Readme.txt", std::nullopt},
        {"Common/Readme.txt", std::nullopt},
    };
    for (const auto& [name, installName] : cases)
        EXPECT_EQ(InstallNameOf(name), installName) << name;
    EXPECT_TRUE(IsArchiveName("Templates/Blank.zip"));
    EXPECT_FALSE(IsArchiveName("Templates/Blank.ZIP"));
    EXPECT_FALSE(IsArchiveName("a.zip/readme"));
    EXPECT_FALSE(IsArchiveName("zip"));
}

TEST(InstallNames, QuotedWordsReachTheShellUnchanged)
{
    const char* const words[] = {"plain", "two words", "it's", "'", "''", "$(touch pwned)", "`id`", "a\"b\\c",
                                 "semi;colon && x || y", "*", "line\nbreak", "%PATH% $HOME ${x}", ""};
    // A word that was split or expanded would differ here: unquoted, "two words" would print as
    // "twowords", because printf repeats its format for each argument.
    for (const char* word : words)
        EXPECT_EQ(ShellEcho(ShellQuoted(word)), word) << word;
}

TEST(InstallScriptText, MakesFoldersOnceInByteOrderThenMovesAndUnpacksInListOrder)
{
    InstallScript script("/home/me/My Engine's", "/data/Vornek/Temp/Update/Files");
    // Five names give three subfolders: Tools comes up twice but is made once, and Editor lies in
    // the install folder itself. Tools is added first and still comes out last.
    for (const char* name : {"Tools/Packer", "Editor", "Templates/Blank.zip", "Docs/Manual.zip", "Tools/b c.txt"})
        script.AddFolderOf(name);
    script.AddMove("Tools/Packer");
    script.AddMove("Editor");
    // The flag keeps the times stored in the archive. Without it unzip gets -DD, which leaves the
    // files with the time of unpacking.
    script.AddUnpack("Templates/Blank.zip", true);
    script.AddUnpack("Docs/Manual.zip", false);
    script.AddMove("Tools/b c.txt");
    // The folders have to exist before the first mv or unzip, because set -e ends the script at a
    // failing command. The variable is in double quotes and the name in single ones, so the shell
    // joins them into one word without expanding the name.
    EXPECT_EQ(script.Text(false),
              "#!/bin/sh\n"
              "set -e\n"
              "# Directory where program will be installed\n"
              "INSTALLPATH='/home/me/My Engine'\\''s'\n"
              "\n"
              "# Directory where temporary files are stored\n"
              "TEMPPATH='/data/Vornek/Temp/Update/Files'\n"
              "\n"
              "# Create directory structure\n"
              "mkdir -p \"$INSTALLPATH\"\n"
              "mkdir -p \"$INSTALLPATH\"/'Docs'\n"
              "mkdir -p \"$INSTALLPATH\"/'Templates'\n"
              "mkdir -p \"$INSTALLPATH\"/'Tools'\n"
              "\n"
              "# Move and extract files\n"
              "mv -f \"$TEMPPATH\"/'Tools/Packer' \"$INSTALLPATH\"/'Tools/Packer'\n"
              "mv -f \"$TEMPPATH\"/'Editor' \"$INSTALLPATH\"/'Editor'\n"
              "unzip -o -q \"$TEMPPATH\"/'Templates/Blank.zip' -d \"$INSTALLPATH\"/'Templates'\n"
              "unzip -o -q -DD \"$TEMPPATH\"/'Docs/Manual.zip' -d \"$INSTALLPATH\"/'Docs'\n"
              "mv -f \"$TEMPPATH\"/'Tools/b c.txt' \"$INSTALLPATH\"/'Tools/b c.txt'\n");
}

TEST(InstallScriptText, NothingToFetchLeavesTheHeaderAndManualModeWaitsForTheUser)
{
    InstallScript script("/opt/vornek", "/tmp/files");
    // read fails at the end of input, and under set -e that would make a finished script report
    // failure; the || : turns it into success.
    EXPECT_EQ(script.Text(true),
              "#!/bin/sh\n"
              "set -e\n"
              "# Directory where program will be installed\n"
              "INSTALLPATH='/opt/vornek'\n"
              "\n"
              "# Directory where temporary files are stored\n"
              "TEMPPATH='/tmp/files'\n"
              "\n"
              "# Create directory structure\n"
              "\n"
              "# Move and extract files\n"
              "\n"
              "# Wait for user\n"
              "printf 'Press Enter to continue . . . '; read -r answer || :\n");

    // A last step comes after every other and before the wait.
    script.EndWith("mv -f '/tmp/record.json' '/var/record.json'");
    const std::string text = script.Text(true);
    EXPECT_NE(text.find("# Move and extract files\n"
                        "\n"
                        "# Record what was done\n"
                        "mv -f '/tmp/record.json' '/var/record.json'\n"
                        "\n"
                        "# Wait for user\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(script.Text(false).find("# Wait for user"), std::string::npos);
}

TEST(RemoveScriptText, DeletesExistingShortcutsAndRecordedFilesThenTheirEmptyFoldersDeepestFirst)
{
    Testing::TempFolder temp;
    temp.Write("install/Editor", "e");
    temp.Write("install/Tools/Deep/Packer", "p");
    temp.Write("install/Templates/Blank/Project.json", "{}");
    temp.Write("desktop/Vornek.desktop", "[Desktop Entry]");
    RecordedBoxes boxes;

    RemoveScript script(WString(temp.Path("install")));
    script.AddShortcut(WString(temp.Path("desktop/Vornek.desktop")));
    script.AddShortcut(WString(temp.Path("menu/Vornek.desktop")));
    // The leading slash of "/Editor" is dropped. The climbing name, the missing Tools/Gone.txt and
    // Templates, which is a folder, are passed over without a message, while the names with & and
    // an apostrophe are left out with one.
    for (const char* entry : {"/Editor", "Templates/Blank/Project.json", "Tools/Deep/Packer", "Tools/Gone.txt",
                              "../../etc/passwd", "Tools/a..b", "Tools/R&D.txt", "Tools/x'y", "Templates"})
        script.AddRecordEntry(entry);

    // rmdir refuses a folder that still holds something, and || : keeps that from ending the
    // script. Templates/Blank has to go before Templates, which can't be empty until then. The
    // install folder itself gets no rmdir.
    EXPECT_EQ(script.Text(false),
              "#!/bin/sh\n"
              "set -e\n"
              "# Directory where program is installed\n"
              "INSTALLPATH='" + temp.Path("install") + "'\n"
              "\n"
              "# Delete shortcuts\n"
              "rm -f '" + temp.Path("desktop/Vornek.desktop") + "'\n"
              "\n"
              "# Delete installed files\n"
              "rm -f \"$INSTALLPATH\"/'Editor'\n"
              "rm -f \"$INSTALLPATH\"/'Templates/Blank/Project.json'\n"
              "rm -f \"$INSTALLPATH\"/'Tools/Deep/Packer'\n"
              "\n"
              "# Remove the folders the installation left empty\n"
              "rmdir \"$INSTALLPATH\"/'Templates/Blank' 2>/dev/null || :\n"
              "rmdir \"$INSTALLPATH\"/'Tools/Deep' 2>/dev/null || :\n"
              "rmdir \"$INSTALLPATH\"/'Templates' 2>/dev/null || :\n"
              "rmdir \"$INSTALLPATH\"/'Tools' 2>/dev/null || :\n");
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{
                               "Error: Illegal character \"&\" detected in uninstall file(Tools/R&D.txt)",
                               "Error: Illegal character \"'\" detected in uninstall file(Tools/x'y)"}));
}
