// libFuzzer target: downloads as the client makes them (a mod archive fetched into the downloads folder on the
// download's own thread), against any reply. A download that succeeds leaves exactly the reply's body; nothing may
// crash, race, overrun or leak.

#include "ClientFuzz.h"

#include "client/DownloadInfo.h"
#include "client/ModPaths.h"
#include "core/Paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

void Vornek::Fuzzing::PrepareTarget()
{
    PrepareClient();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    WithReply(input, [&] {
        const WString path = Client::ModArchivePath(7);
        std::filesystem::create_directories(std::filesystem::path(Core::NativePath(path)).parent_path());
        const auto download = Client::StartDownload(WString(Peer().Origin() + "/files/7.zip"), path);
        download->thread->Wait();
        if (!download->GetSuccess())
            return;
        std::ifstream file(Core::NativePath(path), std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (saved != (input.size == 0 ? std::string() : input.Text().substr(1)))
            std::abort();
    });
}
