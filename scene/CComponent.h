/*
 * Declares the component that connects the engine's component events to a record of C callbacks
 * and the user data passed to them.
 */
#pragma once

#include "scene/CComponentApi.h"
#include "scene/Component.h"

namespace Vornek
{
    // A component whose behaviour comes from C callbacks and one opaque user-data pointer (never released here).
    class CComponent : public Component
    {
    public:
        // Leaves every callback null, so input is ignored and Copy returns null.
        CComponent() = default;
        CComponent(const CComponentCallbacks& callbacks, void* userdata);
        ~CComponent() override = default;

        void ReceiveInput(std::shared_ptr<Component> source, const WString& input, std::vector<std::any> args) override;
        void Start() override;
        void Update() override;
        void Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed) override;
        std::shared_ptr<Component> Copy() override;

        void* GetUserData() const { return userdata; }
        const CComponentCallbacks& GetCallbacks() const { return callbacks; }

    private:
        // The braces set all the pointers to null, which the checks before each call rely on.
        CComponentCallbacks callbacks{};
        void* userdata = nullptr;
    };
}
