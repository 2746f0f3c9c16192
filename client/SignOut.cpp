/*
 * Ends the signed-in state and readies the form for the next sign-in, cancelling an install
 * download before the session goes.
 */
#include "client/SignOut.h"

#include "client/ClientState.h"
#include "client/ClientWindow.h"
#include "client/InstallPanel.h"
#include "client/LoginPanel.h"
#include "client/Sessions.h"
#include "gui/TextField.h"

namespace Vornek::Client
{
    void SignOut()
    {
        if (installPanel)
            installPanel->CancelDownload();
        SignOutRecords();
        ShowSignedInLayout(false);
        // Without a login form there is nothing to refill, and the sign-out itself is already
        // done.
        if (!loginPanel || !loginPanel->usernameField)
            return;
        // Read after SignOutRecords, so this relies on "login" surviving that call.
        const nlohmann::json record = CopyUserRecord();
        const auto login = record.find("login");
        if (login != record.end() && login->is_string())
            loginPanel->usernameField->SetText(WString(login->get<std::string>()));
        loginPanel->usernameField->SelectText(0, 0);
        loginPanel->passwordField->SetText(WString());
        loginPanel->passwordField->Activate();
    }
}
