#pragma once

#include "SceneTestSupport.h"

#include "core/Events.h"
#include "render/RenderMesh.h"
#include "scene/Mesh.h"

#include <string>
#include <vector>

namespace Vornek::Testing
{
    // Keeps the lines printed while it lives (and keeps them off the terminal).
    class PrintedLines
    {
    public:
        PrintedLines()
        {
            static const bool listening = [] {
                ListenEvent(EVENT_PRINT, nullptr, &Keep);
                return true;
            }();
            (void)listening;
            current = this;
        }
        ~PrintedLines() { current = nullptr; }
        PrintedLines(const PrintedLines&) = delete;
        PrintedLines& operator=(const PrintedLines&) = delete;

        std::vector<std::string> lines;

    private:
        static bool Keep(const Event& event, std::shared_ptr<Object>)
        {
            if (!current)
                return true;
            current->lines.push_back(event.text.ToUtf8String());
            return false;
        }
        static inline PrintedLines* current = nullptr;
    };

    // A triangle mesh over the positions with the given corners.
    inline std::shared_ptr<Mesh> MeshOf(MeshPrimitives type, const std::vector<Vec3>& positions,
                                        const std::vector<uint32_t>& indices = {})
    {
        std::vector<Vertex> vertices;
        for (const Vec3& position : positions)
        {
            Vertex vertex;
            vertex.position = position;
            vertices.push_back(vertex);
        }
        return CreateMesh(type, vertices, indices);
    }

    // What the last upload queued on the mesh's twin (after running the render commands).
    inline std::shared_ptr<Render::RenderMesh::Upload> UploadOf(const std::shared_ptr<Mesh>& mesh,
                                                                RecordingRenderThread& render)
    {
        Mesh::UploadModified();
        render.Run();
        return mesh->GetRenderMesh()->queued;
    }
}
