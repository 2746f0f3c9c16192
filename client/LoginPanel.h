#pragma once

#include "client/UIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Button;
    class Icon;
    class Label;
    class TextField;
    class Thread;
    class Timer;
}

namespace Vornek::Hub
{
    // The sign-in form at the left of the window, with the full-window progress picture and the spinner shown
    // while a sign-in runs on its worker.
    class LoginPanel : public UIElement
    {
    public:
        bool ProcessEvent(const Event& event) override;
        // Starts a sign-in with the fields' texts and the stored token.
        virtual void StartSignIn();
        // Makes the form in `parent` and the progress panel and spinner in the root; the form is 300 pixels wide
        // and as high as the parent's client area (the place and size given are not used).
        virtual void Build(int x, int y, int width, int height, std::shared_ptr<Widget> parent);

        uint64_t lastFrameTime = 0;
        std::shared_ptr<Panel> form;
        std::shared_ptr<Panel> progressPanel;
        std::shared_ptr<TextField> usernameField;
        std::shared_ptr<TextField> passwordField;
        std::shared_ptr<Button> loginButton;
        std::shared_ptr<Label> lostPasswordLink;
        std::shared_ptr<Label> createAccountLink;
        std::shared_ptr<Panel> spinner;
        std::shared_ptr<Thread> thread;
        std::shared_ptr<Timer> pollTimer;
        // The spinner's 100 ms timer; runs while a sign-in does.
        std::shared_ptr<Timer> animationTimer;
        int frameIndex = 0;
        // Empty until a sign-in first shows the frame.
        std::vector<std::shared_ptr<Icon>> spinnerFrames;

    private:
        void CenterSpinner();
        bool AdvanceSpinner();
        const std::shared_ptr<Icon>& SpinnerFrame(int index);
        void UpdateLoginButton();
        void CollectSignIn();
    };
}
