#pragma once

// A tree view on a real interface, driven by window messages (so the window's key and button state is what the tree
// reads), with every event the tree and its nodes send written down as short lines ("select B", "drop A 0 C").

#include "InterfaceFixture.h"

#include "gui/KeyCode.h"
#include "gui/Slider.h"
#include "gui/TreeView.h"
#include "gui/TreeViewNode.h"
#include "platform/WindowMessage.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace Vornek::Tests
{
    class TreeViewFixture : public InterfaceFixture
    {
    protected:
        // Where the tree sits in the window.
        static constexpr int Left = 10, Top = 10;

        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(InterfaceFixture::SetUp());
            events = std::make_shared<WidgetEvents>();
            ListenEvent(EVENT_NONE, nullptr, &WidgetEvents::Record, events);
        }

        void TearDown() override
        {
            nodes.clear();
            tree.reset();
            InterfaceFixture::TearDown();
        }

        std::shared_ptr<TreeView> Make(int style = TREEVIEW_DEFAULT, int width = 200, int height = 150)
        {
            tree = CreateTreeView(Left, Top, width, height, ui->root, style);
            EXPECT_TRUE(tree);
            rh = tree->GetRowHeight();
            return tree;
        }

        // Adds a node below parent (the root when empty) and remembers it by its text.
        std::shared_ptr<TreeViewNode> Add(const std::string& text, std::shared_ptr<TreeViewNode> parent = nullptr)
        {
            const auto under = parent ? parent : tree->root;
            auto node = std::static_pointer_cast<TreeViewNode>(under->AddNode(WString(text)));
            nodes[text] = node;
            return node;
        }

        std::shared_ptr<TreeViewNode> N(const std::string& text) { return nodes.at(text); }

        // The texts of the shown rows, in row order.
        std::vector<std::string> Rows() const
        {
            std::vector<std::string> rows;
            for (const auto& weak : tree->visibleNodes)
            {
                const auto node = weak.lock();
                rows.push_back(node ? std::string(node->text.ToUtf8String()) : "-");
            }
            return rows;
        }

        // Paints the window area of the tree, as the window's paint message does.
        void Paint() { Send(EVENT_WINDOWPAINT, 0, 0, 0, 320, 200); }

        // The middle of a row in tree coordinates, for the current vertical scroll.
        int RowY(int row) const { return 2 + rh * row + rh / 2 - tree->scrollY; }

        void Message(Platform::WindowMessageKind kind, int button, int x, int y)
        {
            Platform::WindowMessage message;
            message.kind = kind;
            message.button = button;
            message.x = Left + x;
            message.y = Top + y;
            window->HandleMessage(message);
        }

        void Move(int x, int y)
        {
            Platform::WindowMessage message;
            message.kind = Platform::WindowMessageKind::MouseMove;
            message.x = Left + x;
            message.y = Top + y;
            window->HandleMessage(message);
        }

        // The pointer comes to the point (a first move into a widget is its entering, and the window drops a move to
        // where the pointer already is, so it comes from one pixel aside), then the button goes down.
        void Press(int x, int y, int button = MOUSE_LEFT)
        {
            Move(x + 1, y);
            Move(x, y);
            Message(Platform::WindowMessageKind::ButtonDown, button, x, y);
        }

        void Release(int x, int y, int button = MOUSE_LEFT)
        {
            Message(Platform::WindowMessageKind::ButtonUp, button, x, y);
        }

        void Click(int x, int y, int button = MOUSE_LEFT)
        {
            Press(x, y, button);
            Release(x, y, button);
        }

        void Key(int key, bool down)
        {
            Platform::WindowMessage message;
            message.kind = down ? Platform::WindowMessageKind::KeyDown : Platform::WindowMessageKind::KeyUp;
            message.key = key;
            window->HandleMessage(message);
        }

        void Tap(int key)
        {
            Key(key, true);
            Key(key, false);
        }

        // Positive notches turn towards the user (scrolling down).
        void Wheel(int notches, int x, int y)
        {
            Platform::WindowMessage message;
            message.kind = Platform::WindowMessageKind::Wheel;
            message.delta = -120 * notches;
            message.x = Left + x;
            message.y = Top + y;
            window->HandleMessage(message);
        }

        static std::string TextOf(const std::shared_ptr<Object>& object)
        {
            const auto widget = std::dynamic_pointer_cast<Widget>(object);
            return widget ? std::string(widget->text.ToUtf8String()) : "-";
        }

        // The tree's node events since the last call: "select B", "deselect A", "open A", "close A", "action B",
        // "menu B", and "drop <dragged> <index> <target>".
        std::vector<std::string> Took()
        {
            static const std::map<EventId, std::string> names = {
                {EVENT_WIDGETSELECT, "select"}, {EVENT_WIDGETDESELECT, "deselect"}, {EVENT_WIDGETOPEN, "open"},
                {EVENT_WIDGETCLOSE, "close"},   {EVENT_WIDGETACTION, "action"},     {EVENT_WIDGETMENU, "menu"},
            };
            std::vector<std::string> lines;
            for (const auto& e : events->events)
            {
                if (e.id == EVENT_WIDGETDROP)
                    lines.push_back("drop " + TextOf(e.source) + " " + std::to_string(e.data) + " " + TextOf(e.extra));
                else if (tree && e.source == tree && names.count(e.id))
                    lines.push_back(names.at(e.id) + " " + TextOf(e.extra));
            }
            events->events.clear();
            return lines;
        }

        // The last recorded tree event of an id.
        Event Last(EventId id) const
        {
            for (auto e = events->events.rbegin(); e != events->events.rend(); ++e)
            {
                if (e->id == id)
                    return *e;
            }
            return Event();
        }

        std::vector<std::string> Selected() const
        {
            std::vector<std::string> texts;
            for (const auto& node : tree->GetSelectedNodes())
                texts.push_back(TextOf(node));
            std::sort(texts.begin(), texts.end());
            return texts;
        }

        const WidgetBlock& RowBlock(const std::string& text, int k) const
        {
            return tree->blocks.at(size_t(nodes.at(text)->firstBlock + k));
        }

        std::shared_ptr<TreeView> tree;
        std::map<std::string, std::shared_ptr<TreeViewNode>> nodes;
        std::shared_ptr<WidgetEvents> events;
        int rh = 0;
    };
}
