#pragma once

#include "scene/MeshArrays.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Vornek
{
    // A mesh's read-only member for one of its arrays. It follows the mesh: it reads the shared block while the mesh
    // reads one and the mesh's own vector otherwise, so it reads like a const vector however the mesh keeps its data.
    // Not copyable: a copy would outlive the mesh it reads.
    template <typename T, std::vector<T> MeshArrays::*Field>
    class MeshArrayView
    {
    public:
        using value_type = T;
        using size_type = std::size_t;
        using const_reference = const T&;
        using const_iterator = typename std::vector<T>::const_iterator;
        using iterator = const_iterator;

        MeshArrayView(const std::vector<T>& own, const std::shared_ptr<const MeshArrays>& shared)
            : ownarray(&own), sharedblock(&shared)
        {
        }
        MeshArrayView(const MeshArrayView&) = delete;
        MeshArrayView& operator=(const MeshArrayView&) = delete;

        const std::vector<T>& get() const { return *sharedblock ? (**sharedblock).*Field : *ownarray; }
        operator const std::vector<T>&() const { return get(); }

        size_type size() const { return get().size(); }
        bool empty() const { return get().empty(); }
        const T* data() const { return get().data(); }
        const T& operator[](size_type index) const { return get()[index]; }
        const T& front() const { return get().front(); }
        const T& back() const { return get().back(); }
        const_iterator begin() const { return get().begin(); }
        const_iterator end() const { return get().end(); }

        friend bool operator==(const MeshArrayView& view, const std::vector<T>& other) { return view.get() == other; }
        friend bool operator==(const MeshArrayView& a, const MeshArrayView& b) { return a.get() == b.get(); }

    private:
        const std::vector<T>* ownarray;
        const std::shared_ptr<const MeshArrays>* sharedblock;
    };
}
