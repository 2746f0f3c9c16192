/*
 * Forwards component events to C callbacks, each called with the stored user data. Start, Update
 * and Collide act only while the component has an entity; when update or collide has no callback,
 * Decline is called instead. ReceiveInput first turns its type-erased arguments into tagged C
 * values through CArguments, which owns the converted strings until the callback returns. Copy
 * lets the C side supply the user data of the new component.
 */
#include "scene/CComponent.h"

#include "math/Vec2.h"
#include "math/Vec4.h"
#include "scene/Entity.h"

#include <string>

namespace Vornek
{
    namespace
    {
        // The C form of the type-erased arguments; strings are kept alive here for the duration of the call.
        class CArguments
        {
        public:
            explicit CArguments(const std::vector<std::any>& args)
            {
                // Each argument adds at most one text, so this keeps the vector from reallocating.
                // Short strings hold their characters inside the object, and moving them would
                // leave earlier c_str pointers dangling.
                texts.reserve(args.size());
                for (const std::any& arg : args)
                    values.push_back(Convert(arg));
            }
            const VornekValue* Data() const { return values.empty() ? nullptr : values.data(); }
            int32_t Count() const { return int32_t(values.size()); }

        private:
            template <typename T>
            static bool Is(const std::any& arg)
            {
                return std::any_cast<T>(&arg) != nullptr;
            }

            // Reads count consecutive floats starting at v and widens them to double. The count
            // must not exceed 4, the size of the array in VornekValue.
            VornekValue Vector(const float* v, int count)
            {
                VornekValue value{VORNEK_VALUE_VECTOR, count, {}};
                for (int n = 0; n < count; ++n)
                    value.value.vector[n] = v[n];
                return value;
            }

            // The pointer is taken from the stored string, not from the parameter, which is gone
            // once this returns.
            VornekValue Text(std::string text)
            {
                texts.push_back(std::move(text));
                VornekValue value{VORNEK_VALUE_STRING, 0, {}};
                value.value.string = texts.back().c_str();
                return value;
            }

            // any_cast matches the exact type and converts nothing, so each accepted type needs
            // its own branch; a shared pointer to a class derived from Entity is not recognised.
            // Objects go out as raw pointers without a new reference. An entity is cast to Object
            // first, so that C gets the same kind of pointer from both object branches.
            VornekValue Convert(const std::any& arg)
            {
                // An unrecognised argument stays in the list with this kind, so those after it
                // keep their positions.
                VornekValue value{VORNEK_VALUE_NONE, 0, {}};
                if (auto* i = std::any_cast<int>(&arg))
                    value = {VORNEK_VALUE_INTEGER, 0, {.integer = *i}};
                else if (auto* u = std::any_cast<unsigned>(&arg))
                    value = {VORNEK_VALUE_INTEGER, 0, {.integer = *u}};
                else if (auto* l = std::any_cast<int64_t>(&arg))
                    value = {VORNEK_VALUE_INTEGER, 0, {.integer = *l}};
                else if (auto* f = std::any_cast<float>(&arg))
                    value = {VORNEK_VALUE_NUMBER, 0, {.number = *f}};
                else if (auto* d = std::any_cast<double>(&arg))
                    value = {VORNEK_VALUE_NUMBER, 0, {.number = *d}};
                else if (auto* b = std::any_cast<bool>(&arg))
                    value = {VORNEK_VALUE_BOOLEAN, 0, {.integer = *b ? 1 : 0}};
                else if (auto* s = std::any_cast<std::string>(&arg))
                    value = Text(*s);
                else if (auto* w = std::any_cast<WString>(&arg))
                    value = Text(w->ToUtf8String());
                else if (auto* v2 = std::any_cast<Vec2>(&arg))
                    value = Vector(&v2->x, 2);
                else if (auto* v3 = std::any_cast<Vec3>(&arg))
                    value = Vector(&v3->x, 3);
                else if (auto* v4 = std::any_cast<Vec4>(&arg))
                    value = Vector(&v4->x, 4);
                else if (auto* o = std::any_cast<std::shared_ptr<Object>>(&arg))
                    value = {VORNEK_VALUE_OBJECT, 0, {.object = o->get()}};
                else if (auto* e = std::any_cast<std::shared_ptr<Entity>>(&arg))
                    value = {VORNEK_VALUE_OBJECT, 0, {.object = static_cast<Object*>(e->get())}};
                return value;
            }

            std::vector<VornekValue> values;
            std::vector<std::string> texts;
        };
    }

    CComponent::CComponent(const CComponentCallbacks& callbacks, void* userdata)
        : callbacks(callbacks), userdata(userdata)
    {
    }

    // A missing start callback is simply skipped, without the Decline that Update and Collide use.
    void CComponent::Start()
    {
        if (GetEntity() && callbacks.start)
            callbacks.start(userdata);
    }

    void CComponent::Update()
    {
        if (!GetEntity())
            return;
        if (callbacks.update)
            callbacks.update(userdata);
        else
            Decline();
    }

    void CComponent::Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed)
    {
        if (!GetEntity())
            return;
        // C receives the address of x and reads three floats from there, which relies on x, y and
        // z lying side by side. These pointers refer to the caller's vectors and must not be kept
        // after the call.
        if (callbacks.collide)
            callbacks.collide(userdata, other.get(), &position.x, &normal.x, speed);
        else
            Decline();
    }

    // Returns null when the callback is missing or refuses by returning null. The copy shares the
    // callbacks but has its own user data, and it is not attached to an entity here.
    std::shared_ptr<Component> CComponent::Copy()
    {
        if (!callbacks.copy)
            return nullptr;
        void* copied = callbacks.copy(userdata);
        if (!copied)
            return nullptr;
        return std::make_shared<CComponent>(callbacks, copied);
    }

    // Unlike the other events, input is passed on without asking for an entity, and the source is
    // not handed to C.
    void CComponent::ReceiveInput(std::shared_ptr<Component>, const WString& input, std::vector<std::any> args)
    {
        if (!callbacks.input)
            return;
        // A named local, because the values and their strings must live until the callback has
        // returned.
        const CArguments arguments(args);
        callbacks.input(userdata, reinterpret_cast<const uint16_t*>(input.c_str()), arguments.Data(),
                        arguments.Count());
    }
}
