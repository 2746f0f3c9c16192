#pragma once

#include "client/UIElement.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace Vornek
{
    class Label;
    class Pixmap;
}

namespace Vornek::Hub
{
    // The 240-pixel column at the left of the signed-in window: the user's photo, name and kind of account, the
    // navigation entries that switch the content area's pages, and the client's build.
    class SidePanel : public UIElement
    {
    public:
        bool ProcessEvent(const Event& event) override;
        // Makes the column at 0, 0 of `parent`, `width` wide and `height` high (the place given is not used); hidden.
        virtual void Build(int x, int y, int width, int height, std::shared_ptr<Widget> parent);
        // Shows a profile of the community site ("name", "photoUrl", "profileUrl", "primaryGroup"."id"); members of
        // another kind are skipped one by one. A null profile clears the photo and keeps the rest.
        virtual void SetUser(const nlohmann::json& profile);

        // The entries' captions, top to bottom; entry i shows child i of the content area.
        static const std::vector<WString>& Captions();
        // The account kind shown for a primary group.
        static WString AccountKind(int groupId);
        // The largest square in the middle of a picture; the picture itself when it is square.
        static std::shared_ptr<Pixmap> CenteredSquare(std::shared_ptr<Pixmap> picture);

        int selectedIndex = 0;
        std::shared_ptr<Panel> panel;
        std::shared_ptr<Panel> photo;
        std::shared_ptr<Label> nameLabel;
        std::shared_ptr<Label> accountLabel;
        std::vector<std::shared_ptr<Panel>> items;
        std::vector<std::shared_ptr<Panel>> indicators;
        WString profileUrl;
        // Whether the updates page has an update to offer; its bar then stays lit while another page is shown.
        std::function<bool()> updateAvailable;

    private:
        void SelectEntry(int index);
        static std::shared_ptr<Pixmap> LoadPhoto(const WString& address);
    };
}
