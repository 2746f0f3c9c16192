/*
 * Turns a glTF stream, either JSON text or the binary container, into the model held by a
 * ModelBase. Load has ReadContainer split the stream into parsed JSON and an optional binary
 * block, checks the version, then hands one Context through the steps of LoadDocument. That
 * Context is the state the steps share: document, target, flags and error text. An empty error
 * text means the stream is declined silently, while a filled one is printed unless the load is
 * quiet. Meshes are marked modified last, once every step that works on them is done.
 */
#include "loaders/GLTFModelLoader.h"

#include "core/Print.h"
#include "core/Stream.h"
#include "platform/LargePages.h"
#include "scene/Mesh.h"
#include "scene/ModelBase.h"

#include <cctype>
#include <cstring>

namespace Vornek::Core
{
    using namespace GltfJson;

    namespace
    {
        constexpr uint32_t GlbMagic = 0x46546C67;  // "glTF"
        constexpr uint32_t JsonChunk = 0x4E4F534A; // "JSON"
        constexpr uint32_t BinChunk = 0x004E4942;  // "BIN\0"
        // A GLB opens with magic, version and total length, four bytes each; every chunk then
        // opens with its length and its type.
        constexpr uint64_t GlbHeader = 12;
        constexpr uint64_t ChunkHeader = 8;

        // Copies the four bytes because the offset need not be aligned for a uint32_t. The caller
        // must make sure that at + 4 lies within the string.
        uint32_t Word(const std::string& bytes, uint64_t at)
        {
            uint32_t value;
            std::memcpy(&value, bytes.data() + at, 4);
            return value;
        }

        // The rest of the stream from its position.
        std::string Rest(Stream& stream)
        {
            const uint64_t position = stream.GetPosition();
            const uint64_t size = stream.GetSize();
            std::string bytes(size_t(size > position ? size - position : 0), '\0');
            if (!bytes.empty())
                stream.Read(bytes.data(), bytes.size());
            return bytes;
        }

        const char* const SupportedRequiredExtensions[] = {"KHR_texture_transform", "MSFT_texture_dds",
                                                           "KHR_materials_pbrSpecularGlossiness",
                                                           "KHR_draco_mesh_compression"};
    }

    GLTFModelLoader::GLTFModelLoader()
    {
        extensions = {u"gltf", u"glb"};
    }

    bool GLTFModelLoader::ReadContainer(Stream& stream, nlohmann::json& root, std::shared_ptr<const std::string>& binary,
                                        std::string& error)
    {
        const uint64_t start = stream.GetPosition();
        const uint64_t size = stream.GetSize();
        // The magic takes four bytes, so anything that short is declined before reading.
        if (size <= start || size - start <= 4)
            return false;
        const uint32_t magic = uint32_t(stream.ReadInt());
        std::string text;
        if (magic == GlbMagic)
        {
            if (size - start <= GlbHeader + ChunkHeader)
                return false;
            // Chunks are read straight into their own blocks; the header's total length is not trusted beyond the
            // bytes there are.
            std::string header(GlbHeader + ChunkHeader, '\0');
            stream.Seek(start);
            stream.Read(header.data(), header.size());
            // The smaller of the stated and the real size wins: a header claiming 1000 bytes with
            // 600 left gives 600.
            const uint64_t total = std::min<uint64_t>(Word(header, 8), size - start);
            const uint64_t length = Word(header, GlbHeader);
            // The inner min keeps the unsigned subtraction from wrapping. A stated total of 12
            // leaves 12 - 12 = 0 bytes for JSON, so any length is refused.
            if (Word(header, GlbHeader + 4) != JsonChunk || length < 1 ||
                length > total - std::min(total, GlbHeader + ChunkHeader))
                return false;
            text.resize(size_t(length));
            stream.Read(text.data(), length);
            // The binary chunk, when there is one, follows the JSON chunk (which is padded to four bytes).
            const uint64_t next = GlbHeader + ChunkHeader + length;
            if (total >= next + ChunkHeader)
            {
                std::string chunk(ChunkHeader, '\0');
                stream.Read(chunk.data(), chunk.size());
                if (Word(chunk, 4) == BinChunk)
                {
                    // With a JSON length of 100, next is 120; in a total of 228 a chunk claiming
                    // 200 bytes is cut to 228 - 120 - 8 = 100.
                    const size_t length = size_t(std::min<uint64_t>(Word(chunk, 0), total - next - ChunkHeader));
                    auto bytes = std::make_shared<std::string>();
                    // Reserve comes first so that the page preference is stated before resize
                    // writes to the memory; resizing within the reserved capacity does not move
                    // the block.
                    bytes->reserve(length);
                    Platform::PreferLargePages(bytes->data(), length);
                    bytes->resize(length);
                    stream.Read(bytes->data(), bytes->size());
                    binary = std::move(bytes);
                }
            }
        }
        else
        {
            // Only a text whose first character after white space is "{" is read whole.
            stream.Seek(start);
            // Starts as a space so that the loop reads at least one byte; a text of nothing but
            // white space ends the loop unchanged in kind and is declined.
            int first = ' ';
            while (std::isspace(first) && !stream.Eof())
                first = stream.ReadByte();
            if (first != '{')
                return false;
            stream.Seek(start);
            text = Rest(stream);
        }
        try
        {
            root = nlohmann::json::parse(text);
        }
        catch (const nlohmann::json::exception& failure)
        {
            error = std::string("Error: ") + failure.what();
            return false;
        }
        // Text input has already shown its "{", so this turns away GLB chunks whose JSON is an
        // array or a bare value.
        return root.is_object();
    }

    bool GLTFModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags)
    {
        const auto base = std::dynamic_pointer_cast<ModelBase>(asset);
        if (!base || !stream)
            return false;
        Context context;
        context.base = base;
        context.flags = flags;
        context.document.path = stream->path;
        // Measured before ReadContainer moves the position; the min gives 0 instead of a wrapped
        // value when the position is past the end.
        context.streambytes = stream->GetSize() - std::min(stream->GetPosition(), stream->GetSize());
        const bool quiet = (flags & LOAD_QUIET) != 0;
        nlohmann::json& root = context.document.json;
        if (!ReadContainer(*stream, root, context.document.binary, context.error))
        {
            if (!quiet && !context.error.empty())
                Print(context.error);
            return false;
        }
        if (Text(Member(root, "asset"), "version") != "2.0")
            return false;
        // An unsupported required extension only causes a warning, and the load goes on.
        const nlohmann::json& required = Member(root, "extensionsRequired");
        for (size_t n = 0; required.is_array() && n < required.size(); ++n)
            if (!quiet && required[n].is_string() &&
                std::none_of(std::begin(SupportedRequiredExtensions), std::end(SupportedRequiredExtensions),
                             [&](const char* name) { return required[n] == name; }))
                Print("Warning: glTF extension " + required[n].get<std::string>() +
                      " is required by the file but not supported by the loader");
        bool loaded = false;
        // An exception from any step ends up as an ordinary error line and a failed load.
        try
        {
            loaded = LoadDocument(context);
        }
        catch (const std::exception& failure)
        {
            context.error = std::string("Error: ") + failure.what();
        }
        if (!loaded)
        {
            if (!quiet && !context.error.empty())
                Print(context.error);
            // Steps may have set the model before a later one failed, so the caller is not left
            // with a half-built one.
            base->model.reset();
            return false;
        }
        for (const WString& message : context.document.messages)
            if (!quiet)
                Print(message);
        return true;
    }

    // The order matters: the document is read before anything uses it, and the skeleton is built
    // from the finished tree. The first failing step ends the load, and so does a run that leaves
    // no model.
    bool GLTFModelLoader::LoadDocument(Context& context)
    {
        if (!context.document.Read(context.document.json, context.error))
            return false;
        LoadMaterials(context);
        if (!BuildMeshes(context) || !BuildTree(context))
            return false;
        ListEmbeddedTextures(context);
        if (!BuildSkeleton(context))
            return false;
        CommitMeshes(context);
        return context.base->model != nullptr;
    }

    // A primitive can hold two meshes; those that are both flagged as used and present are marked,
    // after the skeleton step, so that its work on them is covered too.
    void GLTFModelLoader::CommitMeshes(Context& context)
    {
        for (GltfMesh& mesh : context.document.meshes)
            for (GltfPrimitive& primitive : mesh.primitives)
                for (int e = 0; e < 2; ++e)
                    if (primitive.used[e] && primitive.meshes[e])
                        primitive.meshes[e]->MarkModified();
    }
}
