/*
 * Reads a tree of chunks from a stream and lets the model asset build itself from it. ReadChunk
 * records only where each chunk's data lies and steps over it, so the stream is handed to the
 * asset together with the tree.
 */
#include "loaders/MDLModelLoader.h"

#include "core/Stream.h"
#include "loaders/Chunk.h"
#include "scene/ModelBase.h"

namespace Vornek::Core
{
    namespace
    {
        // Three 32-bit integers: id, number of children and size of the data.
        constexpr uint64_t ChunkHeader = 12;
    }

    MDLModelLoader::MDLModelLoader()
    {
        extensions = {u"mdl"};
    }

    bool MDLModelLoader::ReadChunk(Stream& stream, uint64_t end, int depth, Chunk& chunk)
    {
        const uint64_t position = stream.GetPosition();
        if (depth > MaxDepth || position > end || end - position < ChunkHeader)
            return false;
        chunk.id = stream.ReadInt();
        const int32_t children = stream.ReadInt();
        const int32_t size = stream.ReadInt();
        const uint64_t data = stream.GetPosition();
        // The subtraction cannot wrap, because the header was checked to fit before `end`.
        if (children < 0 || size < 0 || uint64_t(size) > end - data)
            return false;
        chunk.dataposition = data;
        chunk.datasize = uint64_t(size);
        // Children follow directly after their parent's data.
        stream.Seek(data + uint64_t(size));
        // Every child needs at least its header in what is left.
        if (uint64_t(children) > (end - stream.GetPosition()) / ChunkHeader)
            return false;
        // The check above keeps this allocation in proportion to the file: with 48 bytes left, at
        // most 48 / 12 = 4 children are accepted.
        chunk.children.resize(size_t(children));
        for (Chunk& child : chunk.children)
            if (!ReadChunk(stream, end, depth + 1, child))
                return false;
        return true;
    }

    bool MDLModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags)
    {
        const auto base = std::dynamic_pointer_cast<ModelBase>(asset);
        if (!base || !stream)
            return false;
        const uint64_t start = stream->GetPosition();
        const uint64_t end = stream->GetSize();
        if (end < start || end - start < 6 || stream->ReadInt() != 1)
            return false;
        stream->Seek(start);
        Chunk root;
        if (!ReadChunk(*stream, end, 0, root))
            return false;
        // Cleared first, so that a model left from an earlier load cannot pass for success below.
        base->model.reset();
        base->LoadChunk(root, stream, nullptr, flags, nullptr);
        return base->model != nullptr;
    }
}
