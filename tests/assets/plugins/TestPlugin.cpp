// Small plug-ins for the engine's plug-in tests, one library per variant (chosen by a compile definition):
//   TEST_MODEL         model and texture loader, not thread-safe, GTF2 and GMF2 answers
//   TEST_THREADSAFE    texture loader that declares itself thread-safe
//   TEST_LONG_INFO     a description longer than the engine's first buffer
//   TEST_NO_FREE       package exports without FreePackage
//   TEST_NEGATIVE_INFO GetPluginInfo answers a negative length
//   TEST_BAD_INFO      information that is not JSON
//   TEST_PACKAGE       a package format: "TPAK" files of name=content lines
//   TEST_FILE_INFO     the description is the file VORNEK_PLUGIN_INFO names, read at each call (for the fuzz target)
// Every variant counts its contexts, so the tests can check that each CreateContext is matched by FreeContext.

#include "assets/PluginSDK/GMFFile.h"
#include "assets/PluginSDK/GMFTexture.h"
#include "assets/PluginSDK/MemWriter.h"
#include "assets/PluginSDK/PluginInterface.h"
#include "assets/PluginSDK/Utilities.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // These counters belong to the loaded library, not to a context, and are atomic because the
    // engine may call from several threads. created and mostRunning can be reset between tests;
    // live and running follow what is open at the moment.
    std::atomic<int> created{0};
    std::atomic<int> live{0};
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};

    struct Context
    {
        // Blocks stay here until the context is deleted, so a pointer from Keep holds exactly as
        // long as its context. Growing this list moves the shared pointers, not the bytes they
        // point to.
        std::vector<std::shared_ptr<std::vector<uint8_t>>> blocks;

        // Takes over the bytes and hands out their address. sizeout is written without a null
        // check, so callers that don't need the size still pass a variable.
        void* Keep(std::vector<uint8_t> bytes, uint64_t* sizeout)
        {
            blocks.push_back(std::make_shared<std::vector<uint8_t>>(std::move(bytes)));
            *sizeout = blocks.back()->size();
            return blocks.back()->data();
        }
    };

    // Counts how many calls run at once.
    struct Running
    {
        Running()
        {
            // Raises the peak without a lock. When another thread changes mostRunning first, the
            // failed exchange reloads seen, and the loop ends once the peak is at least now. With
            // two calls inside, now is 2 and seen 1, so 2 is stored.
            const int now = ++running;
            int seen = mostRunning.load();
            while (now > seen && !mostRunning.compare_exchange_weak(seen, now))
            {
            }
            // Keeps the call open long enough for a concurrent one to overlap it. Without the
            // pause short calls could finish before the next begins, and the peak would stay at 1
            // even when nothing serializes them.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ~Running() { --running; }
    };

    // Unused in the variant with a negative length, where GetPluginInfo returns before asking for
    // any text.
    [[maybe_unused]] std::string Info()
    {
#if defined(TEST_MODEL)
        // Extensions come in both spellings on purpose: objects, one of them with a
        // comma-separated list, and bare strings. A description is also given twice, under two
        // keys with different titles, so a test can tell which one was taken.
        return R"({"plugin": {"title": "ignored"},
                   "quillonPlugin": {"title": "Test model loader", "author": "Tests", "description": "models",
                     "filter": "Test files|*.fbx", "threadSafe": false,
                     "loadModelExtensions": [{"extension": "fbx,3ds"}, "obj"],
                     "saveModelExtensions": ["tmdl", "tsav"],
                     "saveTextureExtensions": [{"extension": "png", "mipmaps": false, "formats": [37]}]}})";
#elif defined(TEST_THREADSAFE)
        return R"({"plugin": {"title": "Thread-safe loader", "threadSafe": true}})";
#elif defined(TEST_LONG_INFO)
        // The 2000 filler characters alone push the text past any smaller buffer, so GetPluginInfo
        // answers a length above the capacity it was given.
        return R"({"plugin": {"title": "Long", "description": ")" + std::string(2000, 'x') + R"("}})";
#elif defined(TEST_NO_FREE)
        return R"({"plugin": {"title": "No free"}})";
#elif defined(TEST_BAD_INFO)
        return "this is { not json";
#elif defined(TEST_PACKAGE)
        return R"({"plugin": {"title": "Test packages", "threadSafe": false}})";
#elif defined(TEST_FILE_INFO)
        // Read again at each call, so the fuzz target can change the description without loading
        // another library. A file that can't be opened gives an empty text and thus length 0.
        const char* path = std::getenv("VORNEK_PLUGIN_INFO");
        std::ifstream file(path ? path : "", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
#else
        return R"({"plugin": {"title": "Other"}})";
#endif
    }

    // A GTF2 record of a width × height RGBA level and a half-size level, pixels owned by the context.
    [[maybe_unused]] void* TextureRecord(Context& context, int width, int height, uint64_t* sizeout)
    {
        // The record is this header followed by two GMFMipmap entries. The pixels are not in it:
        // each entry holds the address of a separate block in the same context.
        PluginSDK::GMFTextureHeader header;
        header.width = width;
        header.height = height;
        header.format = 37;
        header.mipmaps = 2;
        header.type = 2;
        std::vector<uint8_t> record(sizeof header);
        std::memcpy(record.data(), &header, sizeof header);
        int w = width;
        int h = height;
        for (int level = 0; level < 2; ++level)
        {
            uint64_t ignored = 0;
            // Each level is filled with its own number, so a test can tell them apart. An edge of
            // 4 gives 64 bytes of 1, then 2 × 2 × 4 = 16 bytes of 2.
            std::vector<uint8_t> pixels(std::size_t(w) * h * 4, static_cast<uint8_t>(level + 1));
            PluginSDK::GMFMipmap entry;
            // Taken before the move on the next line, which leaves pixels without its content.
            entry.size = static_cast<int32_t>(pixels.size());
            entry.data = reinterpret_cast<uint64_t>(context.Keep(std::move(pixels), &ignored));
            const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
            record.insert(record.end(), bytes, bytes + sizeof entry);
            // The lower bound keeps a 1 × 1 texture's second level at 1 × 1 instead of empty.
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        // Kept last, with the caller's sizeout, so the size reported is the record's and not that
        // of a pixel block.
        return context.Keep(std::move(record), sizeout);
    }

    // A GMF2 block with one triangle mesh named after the input's first byte.
    [[maybe_unused]] void* ModelBlock(Context& context, const uint8_t* data, uint64_t* sizeout)
    {
        PluginSDK::GMFFile file;
        // Carries one input byte through to the loaded model, so a file starting with "A" yields
        // 65. The caller must have ruled out empty input.
        file.metadata = {{"first", int(data[0])}};
        auto* mesh = new PluginSDK::GMFMesh(&file);
        mesh->AddVertex(0, 0, 0, 0, 0, 1, 0, 0, 1);
        mesh->AddVertex(1, 0, 0, 0, 0, 1, 1, 0, 1);
        mesh->AddVertex(0, 1, 0, 0, 0, 1, 0, 1, 1);
        mesh->AddTriangle(0, 1, 2);
        auto* node = new PluginSDK::GMFNode(&file, 1);
        node->AddLod()->AddMesh(1);
        PluginSDK::MemWriter writer;
        file.Save(writer);
        const auto* bytes = static_cast<const uint8_t*>(writer.GetData());
        // Copied into the context because the writer and its buffer end with this function.
        return context.Keep(std::vector<uint8_t>(bytes, bytes + writer.GetSize()), sizeout);
    }

    // Lets a test make a loader fail by starting its input with "FAIL". The size is checked first
    // so that shorter input is not read past its end.
    [[maybe_unused]] bool Refused(const void* data, uint64_t size)
    {
        return size >= 4 && std::memcmp(data, "FAIL", 4) == 0;
    }

    // A TPAK archive in memory: member name (with "/") to content.
    struct Archive
    {
        // Sorted by name, which LoadDir relies on to skip repeated folder names.
        std::map<std::u16string, std::string> members;
        // Result of the latest LoadDir or ListFiles. GetLoadedFile hands out pointers into it, so
        // the next listing invalidates them.
        std::vector<std::u16string> listing;
    };
}

// Copies as much as fits, adds no terminator, and answers the full length either way. A caller
// with 1024 bytes for a text of 2050 gets the first 1024 and the answer 2050, from which it can
// tell that a larger buffer is needed.
PLUGIN_EXPORT int GetPluginInfo(char* buffer, int capacity)
{
#if defined(TEST_NEGATIVE_INFO)
    (void)buffer;
    (void)capacity;
    return -5;
#else
    const std::string text = Info();
    if (buffer && capacity > 0)
        std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), std::size_t(capacity)));
    return static_cast<int>(text.size());
#endif
}

PLUGIN_EXPORT void* CreateContext()
{
    ++created;
    ++live;
    return new Context;
}

// Also frees every block the context kept, so textures and models returned through it must have
// been copied or dropped by now.
PLUGIN_EXPORT void FreeContext(void* ctx)
{
    --live;
    delete static_cast<Context*>(ctx);
}

PLUGIN_EXPORT int TestContextsCreated()
{
    return created;
}

PLUGIN_EXPORT int TestContextsLive()
{
    return live;
}

// The peak of simultaneous LoadTexture calls since the last reset; 1 means they came one after
// another.
PLUGIN_EXPORT int TestMostRunning()
{
    return mostRunning;
}

// live and running are left alone because they count what is still open. Zeroing live while a
// context exists would take it to -1 when that context is freed.
PLUGIN_EXPORT void TestResetCounts()
{
    created = 0;
    mostRunning = 0;
}

#if defined(TEST_MODEL) || defined(TEST_THREADSAFE)
PLUGIN_EXPORT void* LoadTexture(void* ctx, const void* data, uint64_t size, const char16_t*, uint64_t* sizeout)
{
    // Lives to the end of the call, so refused input is counted as well.
    Running running;
    if (!data || size == 0 || Refused(data, size))
        return nullptr;
    // The first input byte is the edge length, so a test picks the size through the file: byte 4
    // gives a 4 × 4 texture.
    const int edge = static_cast<const uint8_t*>(data)[0];
    return TextureRecord(*static_cast<Context*>(ctx), edge, edge, sizeout);
}
#endif

#if defined(TEST_MODEL)
PLUGIN_EXPORT void* LoadModel(void* ctx, const void* data, uint64_t size, const char16_t*, uint64_t* sizeout)
{
    if (!data || size == 0 || Refused(data, size))
        return nullptr;
    return ModelBlock(*static_cast<Context*>(ctx), static_cast<const uint8_t*>(data), sizeout);
}
#endif

#if defined(TEST_MODEL)
// Saves the description and the data block's size; for ".tsav" it writes the file itself and returns nothing.
PLUGIN_EXPORT void* SaveModel(void* ctx, const void* description, uint64_t descriptionsize, const void*,
    uint64_t datasize, const char16_t* path, uint64_t* sizeout, int)
{
    const std::string text(static_cast<const char*>(description), descriptionsize);
    // c_str() stops at the first null, so a terminator does not reach the output but is reported
    // as a word. "{}" with a trailing null and 12 bytes of data gives "{}", "12" and "terminated"
    // on three lines. The description must hold at least one byte for back().
    const std::string content = text.c_str() + std::string("\n") + std::to_string(datasize) +
        (text.back() == '\0' ? "\nterminated" : "");
    const std::string file = PluginSDK::ToUtf8(path);
    if (file.size() > 5 && file.substr(file.size() - 5) == ".tsav")
    {
        // Here the file is already written and sizeout stays untouched; the null result carries no
        // block to save.
        std::ofstream(file, std::ios::binary) << "written by the plug-in";
        return nullptr;
    }
    return static_cast<Context*>(ctx)->Keep(std::vector<uint8_t>(content.begin(), content.end()), sizeout);
}

// Converts R8G8B8A8 (37) to B8G8R8A8 (44) and nothing else.
PLUGIN_EXPORT int ConvertPixmap(int width, int height, int srcformat, const void* src, uint64_t srcsize, int dstformat,
    void* dst, uint64_t dstsize)
{
    if (srcformat != 37 || dstformat != 44)
        return 0;
    // Widened before multiplying, so large dimensions don't overflow int.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    // Without a destination the call merely asks whether the conversion is supported, so the sizes
    // are not looked at.
    if (!dst)
        return 1;
    if (srcsize != bytes || dstsize != bytes)
        return 0;
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    // Swaps the first and third byte of each pixel and keeps the others: 1, 2, 3, 4 becomes 3, 2,
    // 1, 4.
    for (uint64_t i = 0; i < bytes; i += 4)
        out[i] = in[i + 2], out[i + 1] = in[i + 1], out[i + 2] = in[i], out[i + 3] = in[i + 3];
    return 1;
}
#endif

#if defined(TEST_NO_FREE) || defined(TEST_PACKAGE)
PLUGIN_EXPORT void* LoadPackage(const char16_t* path)
{
    std::ifstream in(PluginSDK::ToUtf8(path), std::ios::binary);
    std::string line;
    // The first line must match exactly; a carriage return at its end is enough to refuse the
    // file.
    if (!std::getline(in, line) || line != "TPAK")
        return nullptr;
    auto* archive = new Archive;
    while (std::getline(in, line))
    {
        // Splits at the first equals sign, so "a/b.txt=x=y" stores "x=y" under "a/b.txt". Lines
        // without one are skipped, and a repeated name keeps the last content.
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            archive->members[PluginSDK::ToWString(line.substr(0, equals))] = line.substr(equals + 1);
    }
    return archive;
}

// The size must equal the member's exactly; a larger or smaller buffer gets 0 and no bytes. The
// path is lowered before the lookup, so archives have to name their members in lower case.
PLUGIN_EXPORT int ReadStream(void* package, const char16_t* path, void* data, uint64_t size)
{
    const auto& members = static_cast<Archive*>(package)->members;
    const auto found = members.find(PluginSDK::Lower(std::u16string(path)));
    if (found == members.end() || found->second.size() != size)
        return 0;
    std::memcpy(data, found->second.data(), size);
    return 1;
}
#endif

#if defined(TEST_PACKAGE)
PLUGIN_EXPORT int PackageValid(const char16_t* path)
{
    return PluginSDK::Lower(PluginSDK::ExtractExt(std::u16string(path))) == u"bad" ? 0 : 1;
}

PLUGIN_EXPORT void FreePackage(void* package)
{
    delete static_cast<Archive*>(package);
}

// Answers 1 for a member, 2 for a folder and 0 for neither. Folders exist through member names
// alone: with "maps/start.txt", "maps" gives 2 but "map" gives 0, because the character after it
// is not a slash.
PLUGIN_EXPORT int FileType(void* package, const char16_t* path)
{
    const std::u16string name = PluginSDK::Lower(std::u16string(path));
    for (const auto& [member, content] : static_cast<Archive*>(package)->members)
    {
        if (member == name)
            return 1;
        if (member.size() > name.size() && member.compare(0, name.size(), name) == 0 && member[name.size()] == u'/')
            return 2;
    }
    return 0;
}

// A missing member and an empty one both give 0; FileType tells them apart.
PLUGIN_EXPORT int FileSize(void* package, const char16_t* path)
{
    const auto& members = static_cast<Archive*>(package)->members;
    const auto found = members.find(PluginSDK::Lower(std::u16string(path)));
    return found == members.end() ? 0 : static_cast<int>(found->second.size());
}

PLUGIN_EXPORT int LoadDir(void* package, const char16_t* path, int)
{
    auto* archive = static_cast<Archive*>(package);
    const std::u16string folder = PluginSDK::Lower(std::u16string(path));
    archive->listing.clear();
    for (const auto& [member, content] : archive->members)
    {
        if (!folder.empty() && (member.size() <= folder.size() || member.compare(0, folder.size(), folder) != 0 ||
            member[folder.size()] != u'/'))
            continue;
        const std::u16string rest = folder.empty() ? member : member.substr(folder.size() + 1);
        const std::u16string part = rest.substr(0, rest.find(u'/'));
        // Comparing with the last entry is enough because names sharing a folder prefix lie
        // together in the sorted map. For folder "a", the members "a/b/1", "a/b/2" and "a/c" list
        // "b" and "c".
        if (archive->listing.empty() || archive->listing.back() != part)
            archive->listing.push_back(part);
    }
    return static_cast<int>(archive->listing.size());
}

// Unlike LoadDir this lists full member names from all folders, into the same listing.
PLUGIN_EXPORT int ListFiles(void* package)
{
    auto* archive = static_cast<Archive*>(package);
    archive->listing.clear();
    for (const auto& [member, content] : archive->members)
        archive->listing.push_back(member);
    return static_cast<int>(archive->listing.size());
}

PLUGIN_EXPORT const char16_t* GetLoadedFile(void* package, int index)
{
    // An index outside the latest listing makes at() throw; a negative one turns into a huge
    // unsigned value and throws too.
    return static_cast<Archive*>(package)->listing.at(static_cast<std::size_t>(index)).c_str();
}
#endif
