#pragma once

// The client's two files in the product folder: the settings ("clientsettings.json") and the user record, which
// is readable by the user alone. The access token lives in the desktop's secret store, never in a file.

#include "core/WString.h"

namespace Vornek::Client
{
    // The user's application-data folder followed by "/Vornek"; empty (and so are the files below it) when the system
    // gives no such folder, so nothing is ever written below the root folder instead.
    WString ProductFolder();
    WString SettingsFile();
    WString UserRecordFile();

    // Reads the settings file; a missing file gives an empty record and a damaged one (not JSON, or JSON other
    // than an object) an empty record with a warning, and no product folder an empty record with an "Error:" line.
    // Then takes the site settings ("siteAddress", "oauthClientId") from it. Always true.
    bool LoadSettings();
    // Writes the settings, making the product folder when missing; false when it cannot be written or there is no
    // product folder.
    bool SaveSettings();

    // Reads the user record; a missing or damaged file gives an empty record. A record without a token takes the
    // one the desktop's secret store keeps for the client, if any. Never prints what it read.
    bool LoadUserRecord();
    // Writes the user record (mode 0600, replaced whole); false when it cannot be written. The token never goes into
    // the file: it goes to the desktop's secret store, and where there is none the running client alone keeps it,
    // so the sign-in lasts until the client ends. A record without a token clears the stored one.
    bool SaveUserRecord();
    // False while the client holds a token that no secret store took when the record was last saved.
    bool SignInRemembered();
}
