#pragma once

namespace Vornek::Client
{
    // Signs the user out: ends the session, forgets the token (in the file too), puts the login name back into the
    // emptied form and shows the signed-out layout with the password field active.
    void SignOut();
}
