#pragma once

// Sessions at the web service: a signed-in client starts one, checks now and then that no other computer took
// it over, and ends it when the user signs out.

#include "core/Event.h"
#include "core/String.h"

#include <memory>

namespace Vornek::Client
{
    // Makes a new session identifier and asks the service to start the session; whether it answered "success".
    bool StartSession(const String& token);
    // Starts a session check when none runs, a token is stored and 3000 ms passed since the last one. Shaped as an
    // event listener; always false.
    bool CheckSession(const Event& event, std::shared_ptr<Object> extra);
    // The session check's worker entry: its data and result are a CheckSessionIDInfo.
    std::shared_ptr<Object> CheckSessionThread(std::shared_ptr<Object> data);
    // Collects a finished session check; true when it found the session taken over by another computer (the
    // session identifier is then already empty).
    bool CollectSessionCheck();
    // Ends the current session at the service; false without a request when no token or session exists.
    bool EndSession();
    // The records' part of signing out: ends the session, forgets the token and writes the user record.
    void SignOutRecords();
}
