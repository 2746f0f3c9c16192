#pragma once

namespace Vornek::Platform
{
    // Whether a network interface other than the loopback one is up with an address; with `countLoopback` the
    // loopback interface counts too (for a service on this machine).
    bool HasNetworkConnection(bool countLoopback);
}
