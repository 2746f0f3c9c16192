/*
 * Lets scripts call DownloadFile with an optional Lua progress function. That function travels as
 * the download's extra object, and CallScript unpacks it at each notification. A script error is
 * stored there, stops the transfer and is thrown once DownloadFile has returned.
 */
#include "core/Downloads.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <stdexcept>

namespace Vornek::Core
{
    namespace
    {
        // Carries a script's progress function through the download's plain callback.
        struct ScriptProgress : Object
        {
            sol::protected_function function;
            std::string failure; // the script's error, raised again once the download has stopped
        };

        // The script's function gets the fraction done; returning false cancels, and so does an error.
        bool CallScript(float fraction, std::shared_ptr<Object> extra)
        {
            // The cast relies on DownloadWithScript, which pairs CallScript with a ScriptProgress
            // object.
            auto& progress = static_cast<ScriptProgress&>(*extra);
            // The protected call hands back a Lua error as a result, so nothing is thrown through
            // the running transfer.
            const sol::protected_function_result result = progress.function(fraction);
            if (!result.valid())
            {
                progress.failure = result.error_message();
                return false;
            }
            // Only a real boolean false cancels: a function that returns nothing, nil or a number
            // lets the download continue.
            return result.return_count() == 0 || result.get<sol::object>().get_type() != sol::type::boolean ||
                   result.get<bool>();
        }

        bool DownloadWithScript(const WString& url, const WString& path, sol::protected_function function)
        {
            auto progress = std::make_shared<ScriptProgress>();
            progress->function = std::move(function);
            // This function keeps its own reference to the object, so the stored error can still
            // be read after the download ends.
            const bool done = DownloadFile(url, path, CallScript, progress);
            if (!progress->failure.empty())
                throw std::runtime_error(progress->failure);
            return done;
        }
    }

    void BindDownloads(sol::state* lua)
    {
        lua->set_function("DownloadFile",
                          sol::overload([](const WString& url, const WString& path) { return DownloadFile(url, path); },
                                        [](const WString& url, const WString& path, sol::protected_function progress) {
                                            return DownloadWithScript(url, path, std::move(progress));
                                        }));
    }
}
