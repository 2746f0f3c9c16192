/*
 * Walks the address entries from getifaddrs and stops at the first IPv4 or IPv6 one whose
 * interface is both up and running; a failed query counts as no connection.
 */
#include "platform/NetworkState.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace Vornek::Platform
{
    bool HasNetworkConnection(bool countLoopback)
    {
        ifaddrs* interfaces = nullptr;
        if (getifaddrs(&interfaces) != 0)
            return false;
        bool connected = false;
        for (const ifaddrs* entry = interfaces; entry && !connected; entry = entry->ifa_next)
        {
            // An entry may carry no address at all, so the null test has to come before the family
            // is read.
            if (!entry->ifa_addr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
                continue;
            const bool up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
            const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            connected = up && (countLoopback || !loopback);
        }
        freeifaddrs(interfaces);
        return connected;
    }
}
