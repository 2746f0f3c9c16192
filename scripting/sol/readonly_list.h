#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sol
{
    // A view that scripts may index, measure and iterate but never write: assigning an element raises the
    // binding's read-only error. It refers to a vector that lives inside `owner` (kept alive by the view), or to a
    // vector of its own.
    template <class Element>
    class readonly_list
    {
    public:
        readonly_list(std::shared_ptr<const void> owner, const std::vector<Element>& items)
            : owner(std::move(owner)), items(&items)
        {
        }
        explicit readonly_list(std::vector<Element> own)
            : owner(std::make_shared<const std::vector<Element>>(std::move(own))),
              items(static_cast<const std::vector<Element>*>(owner.get()))
        {
        }

        std::size_t size() const noexcept { return items->size(); }
        const Element& operator[](std::size_t at) const { return (*items)[at]; }

    private:
        std::shared_ptr<const void> owner;
        const std::vector<Element>* items;
    };
}
