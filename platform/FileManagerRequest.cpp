/*
 * Packs the addresses into one string array and makes a single D-Bus call, whose reply carries no
 * data and serves only as the sign of success.
 */
#include "platform/FileManagerRequest.h"

#include "platform/SessionBus.h"

namespace Vornek::Platform
{
    bool ShowItemProperties(const std::vector<std::string>& uris, int timeoutMilliseconds)
    {
        SessionBus bus{std::chrono::milliseconds(timeoutMilliseconds)};
        if (!bus.Connected())
            return false;
        // g_variant_new consumes the builder, so nothing clears it here; a return added in between
        // would have to.
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
        for (const std::string& uri : uris)
            g_variant_builder_add(&items, "s", uri.c_str());
        // The second argument is a start-up notification id; the client has none to hand on.
        const BusReply reply = bus.Call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                        "org.freedesktop.FileManager1", "ShowItemProperties",
                                        g_variant_new("(ass)", &items, ""), "()");
        return reply != nullptr;
    }
}
