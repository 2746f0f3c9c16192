#include <cstdlib>

namespace
{
    // OpenAL reads its settings once, at its first use: the tests mix through its silent or offline outputs only,
    // never a sound card, and ignore the user's own settings file.
    const bool configured = []
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
        return true;
    }();
}
