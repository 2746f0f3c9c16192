// Path editors on a real interface: their buttons by style, the "*" and clear buttons, the file requester's
// answers, and the script binding.

#include "InterfaceFixture.h"

#include "gui/Button.h"
#include "gui/KeyCode.h"
#include "gui/PathEdit.h"
#include "gui/TextField.h"
#include "platform/Requesters.h"
#include "LuaScript.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // Answers file requesters with a fixed reply and keeps the requests; the handler in place before is back when
    // the test ends.
    class PathEditWidget : public InterfaceFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(InterfaceFixture::SetUp());
            // The lambda captures this, so it must not outlive the fixture, which is why TearDown
            // puts the earlier handler back. It returns reply as it stands when a requester is
            // asked for, so a test has to fill reply before it clicks the browse button.
            previousHandler = Platform::SetRequesterHandler([this](const Platform::RequesterRequest& request) {
                requests.push_back(request);
                return reply;
            });
        }

        void TearDown() override
        {
            Platform::SetRequesterHandler(previousHandler);
            InterfaceFixture::TearDown();
        }

        Platform::RequesterHandler previousHandler;
        Platform::RequesterAnswer reply;
        std::vector<Platform::RequesterRequest> requests;
    };

    // Calls the button's mouse methods directly, so no event has to pass through a window. The
    // point (2, 2) lies inside the 20 by 20 buttons of these tests, and the release comes at the
    // same point as the press.
    void Click(Button& button)
    {
        button.MouseEnter(2, 2);
        button.MouseDown(MOUSE_LEFT, 2, 2);
        button.MouseUp(MOUSE_LEFT, 2, 2);
    }
}

TEST_F(PathEditWidget, TheStyleAddsButtonsAtTheRight)
{
    // An empty rectangle marks a button the style does not make; it is not compared, because the
    // checks below run only for buttons that exist. Each button takes 20 pixels from the text
    // field: 200 wide with three buttons leaves 140, with two 160, with one 180. PATHEDIT_SAVE
    // adds no button, so the last case is as wide as the one with the star alone.
    const struct
    {
        int style;
        iVec4 field;
        iVec4 browse;
        iVec4 clear;
        iVec4 star;
    } cases[] = {
        {PATHEDIT_DEFAULT, {0, 0, 180, 20}, {180, 0, 20, 20}, {}, {}},
        {PATHEDIT_CLEAR | PATHEDIT_STAR, {0, 0, 140, 20}, {140, 0, 20, 20}, {160, 0, 20, 20}, {180, 0, 20, 20}},
        {PATHEDIT_STAR, {0, 0, 160, 20}, {160, 0, 20, 20}, {}, {180, 0, 20, 20}},
        {PATHEDIT_CLEAR | PATHEDIT_SAVE, {0, 0, 160, 20}, {160, 0, 20, 20}, {180, 0, 20, 20}, {}},
    };
    for (const auto& c : cases)
    {
        const auto editor = CreatePathEdit(0, 0, 200, 20, ui->root, c.style);
        EXPECT_EQ(Rect(*editor->textField), c.field) << c.style;
        EXPECT_EQ(editor->textField->style, TEXTFIELD_READONLY);
        EXPECT_EQ(Rect(*editor->browseButton), c.browse) << c.style;
        // Both sides become bool, since the masked style gives the flag's own bit and not 1. A
        // mismatch ends the test here, before the rectangles are compared.
        ASSERT_EQ(bool(editor->clearButton), bool(c.style & PATHEDIT_CLEAR)) << c.style;
        ASSERT_EQ(bool(editor->starButton), bool(c.style & PATHEDIT_STAR)) << c.style;
        if (editor->clearButton)
        {
            EXPECT_EQ(Rect(*editor->clearButton), c.clear) << c.style;
        }
        if (editor->starButton)
        {
            EXPECT_EQ(Rect(*editor->starButton), c.star) << c.style;
            EXPECT_EQ(editor->starButton->GetText(), "*");
        }
        // Taken off the root so that the editors of the cases do not pile up at the same place.
        editor->SetParent(nullptr);
    }
}

TEST_F(PathEditWidget, WithoutTheFolderIconTheBrowseButtonShowsDots)
{
    const auto editor = CreatePathEdit(0, 0, 200, 20, ui->root);
    // A plain button serves as the reference, so the test needs no fixed colour of its own.
    const auto plain = CreateButton(WString("x"), 0, 30, 20, 20, ui->root);
    EXPECT_EQ(editor->browseButton->GetText(), "...");
    EXPECT_EQ(editor->browseButton->GetColor(WIDGETCOLOR_FOREGROUND), plain->GetColor(WIDGETCOLOR_FOREGROUND));
}

TEST_F(PathEditWidget, StarAndClearReportThePath)
{
    const auto editor = CreatePathEdit(0, 0, 200, 20, ui->root, PATHEDIT_CLEAR | PATHEDIT_STAR);
    editor->SetText(WString("/data/a.png"));
    EXPECT_EQ(editor->textField->GetText(), "/data/a.png");
    // Listening starts after SetText, so the count below covers the three clicks and nothing from
    // the setup.
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, editor);
    Click(*editor->starButton);
    Click(*editor->clearButton);
    // The second clear finds the path already empty and must still emit.
    Click(*editor->clearButton);
    ASSERT_EQ(actions->events.size(), 3u);
    // The star sends 1 with the path left as it was; clear sends 0 with an empty text.
    EXPECT_EQ(actions->events[0].data, 1);
    EXPECT_EQ(actions->events[0].text, "/data/a.png");
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(actions->events[size_t(i)].data, 0) << "clearing an empty path still reports it";
        EXPECT_EQ(actions->events[size_t(i)].text, "");
    }
    EXPECT_EQ(editor->GetText(), "");
    EXPECT_EQ(editor->textField->GetText(), "");
    // Neither button may open the file requester.
    EXPECT_TRUE(requests.empty());
}

TEST_F(PathEditWidget, TheRequesterAnswerBecomesThePathWhenItIsNew)
{
    const struct
    {
        const char* what;
        int style;
        bool chosen;
        const char* answer;
        // The path expected in the editor afterwards, which starts as /data/a.png in each case. An
        // action is due only when the answer differs from that: /data/b.png emits, while choosing
        // /data/a.png again or cancelling does not.
        const char* path;
        bool emits;
        Platform::RequesterKind kind;
        const char* title;
    } cases[] = {
        {"new file", PATHEDIT_DEFAULT, true, "/data/b.png", "/data/b.png", true, Platform::RequesterKind::OpenFile,
         "Open File"},
        {"same file", PATHEDIT_DEFAULT, true, "/data/a.png", "/data/a.png", false, Platform::RequesterKind::OpenFile,
         "Open File"},
        {"cancelled", PATHEDIT_SAVE, false, "", "/data/a.png", false, Platform::RequesterKind::SaveFile,
         "Save File"},
        {"saved", PATHEDIT_SAVE, true, "/data/c.png", "/data/c.png", true, Platform::RequesterKind::SaveFile,
         "Save File"},
    };
    for (const auto& c : cases)
    {
        const auto editor = CreatePathEdit(0, 0, 200, 20, ui->root, c.style);
        editor->SetText(WString("/data/a.png"));
        editor->SetFileFilter(WString("Images:png,jpg"));
        // A fresh answer, so that nothing set for the case before carries over.
        reply = Platform::RequesterAnswer();
        reply.chosen = c.chosen;
        reply.path = c.answer;
        // The list belongs to the fixture and would otherwise still hold the request of the case
        // before.
        requests.clear();
        const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, editor);
        Click(*editor->browseButton);
        ASSERT_EQ(requests.size(), 1u) << c.what;
        EXPECT_EQ(requests[0].kind, c.kind) << c.what;
        EXPECT_EQ(requests[0].title, c.title) << c.what;
        // The requester is offered the last part of the current path: /data/a.png gives a.png.
        EXPECT_EQ(requests[0].name, "a.png") << c.what;
        // "Images:png,jpg" makes one filter, named by the part before the colon; the comma does
        // not split it in two.
        ASSERT_EQ(requests[0].filters.size(), 1u) << c.what;
        EXPECT_EQ(requests[0].filters[0].name, "Images") << c.what;
        EXPECT_EQ(editor->GetText(), c.path) << c.what;
        EXPECT_EQ(editor->textField->GetText(), c.path) << c.what;
        ASSERT_EQ(actions->events.size(), c.emits ? 1u : 0u) << c.what;
        if (c.emits)
        {
            EXPECT_EQ(actions->events[0].data, 0);
            EXPECT_EQ(actions->events[0].text, c.path);
        }
        editor->SetParent(nullptr);
    }
}

TEST_F(PathEditWidget, ScriptsMakePathEditors)
{
    // A failed assert in the script comes back as error text, so an empty string means the script
    // ran to its end.
    const std::string error = RunWidgetScript(ui->root, R"(
        local p = CreatePathEdit(0, 0, 200, 20, parent, PATHEDIT_CLEAR)
        p:SetFileFilter("Scripts:lua")
        p:SetText("/a/b.lua")
        assert(p:GetText() == "/a/b.lua")
    )");
    EXPECT_EQ(error, "");
}
