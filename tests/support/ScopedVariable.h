#pragma once

// Sets (or unsets) an environment variable for as long as it lives, then puts back what was there.

#include <cstdlib>
#include <optional>
#include <string>

namespace Vornek::Testing
{
    class ScopedVariable
    {
    public:
        // An empty value unsets the variable.
        ScopedVariable(const char* name, const std::optional<std::string>& value) : name(name)
        {
            if (const char* old = std::getenv(name))
                previous = old;
            Set(value);
        }
        ~ScopedVariable() { Set(previous); }
        ScopedVariable(const ScopedVariable&) = delete;
        ScopedVariable& operator=(const ScopedVariable&) = delete;

        void Unset() const { Set(std::nullopt); }

    private:
        void Set(const std::optional<std::string>& value) const
        {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }

        const char* name;
        std::optional<std::string> previous;
    };
}
