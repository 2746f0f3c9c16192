#pragma once

#include "core/Event.h"
#include "gui/Widget.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class Button;
    class TextField;

    enum PathEditStyle : int
    {
        PATHEDIT_DEFAULT = 0,
        PATHEDIT_SAVE = 2, // the requester asks for a file to save
        PATHEDIT_CLEAR = 4, // a button that empties the path
        PATHEDIT_STAR = 8, // a "*" button, reported with data 1
    };

    // One file path: a read-only field that shows it, a browse button that opens the desktop's file requester and
    // optionally a clear and a "*" button. The path is the widget's text. Every change of the path is reported as
    // EVENT_WIDGETACTION (data 0, the new path as text), a press of "*" with data 1 and the unchanged path.
    class PathEdit : public Widget
    {
    public:
        PathEdit();
        ~PathEdit() override;

        void SetFontScale(float scale) override;
        void SetColor(float r, float g, float b, float a = 1.0f, int index = 0, int transition = 0) override;
        void SetText(const WString& text) override;

        // Groups "name:ext1,ext2" separated by ";", as the file requester takes them.
        virtual void SetFileFilter(const WString& filter);

        bool ProcessEvent(const Event& event);

        // Publishes "PathEditClass", "CreatePathEdit" and the PATHEDIT_ styles.
        static void BindClass(sol::state* lua);

        WString filter = WString("All Files:*");
        std::shared_ptr<TextField> textField;
        std::shared_ptr<Button> browseButton;
        std::shared_ptr<Button> clearButton;
        std::shared_ptr<Button> starButton;

        using Widget::SetColor;

    private:
        void Browse();
        void Announce(int data);
    };

    std::shared_ptr<PathEdit> CreatePathEdit(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style = PATHEDIT_DEFAULT);
}
