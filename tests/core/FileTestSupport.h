#pragma once

// Fixture of the file-function tests: a fresh core state, the current folder set to a private temporary folder, and
// every special folder (the web cache and the command capture folder among them) inside it.

#include "core/CoreState.h"
#include "core/Paths.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Vornek::Testing
{
    class FileSystemTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Core::ReplaceCoreState(nullptr);
            Platform::SetSpecialFolderRoot(temp.Path("special"));
            char* previous = getcwd(nullptr, 0);
            startFolder = previous ? previous : "/";
            std::free(previous);
            ASSERT_TRUE(ChangeDir(Here()));
        }

        void TearDown() override
        {
            [[maybe_unused]] const int ignored = chdir(startFolder.c_str());
            Platform::SetSpecialFolderRoot({});
            Core::ReplaceCoreState(nullptr);
        }

        // The temporary folder, or a path inside it.
        WString Here(const std::string& relative = {}) const { return WString(temp.Path(relative)); }

        TempFolder temp;

    private:
        std::string startFolder;
    };
}
