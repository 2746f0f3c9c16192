// Widget records: what a saved interface holds, the scale round trip and records that do not fit the tree.

#include "InterfaceFixture.h"

#include "core/FileQueries.h"
#include "tests/support/TempFolder.h"

#include <nlohmann/json.hpp>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using WidgetFile = InterfaceFixture;
}

TEST_F(WidgetFile, ARecordHoldsGeometryTextItemsAndChildren)
{
    auto panel = CreatePanel(10, 20, 200, 100, ui->root, PANEL_BORDER);
    nlohmann::json bare;
    ASSERT_TRUE(panel->Save(bare, 0));
    std::vector<std::string> keys;
    for (const auto& [key, value] : bare.items())
        keys.push_back(key);
    // The JSON library keeps object keys sorted, so the list can be compared as it stands. Text,
    // items and kids are missing because the panel has none: empty parts are left out of the
    // record.
    EXPECT_EQ(keys, (std::vector<std::string>{"alignment", "edgedistance", "position", "scale", "size", "style"}));
    EXPECT_EQ(bare["style"], 1);
    EXPECT_EQ(bare["position"], nlohmann::json({10, 20}));

    auto label = CreateLabel("AB", 1, 2, 30, 10, panel);
    label->AddItem("x", false);
    label->AddItem("", true);
    label->items[1].state = -1;
    nlohmann::json record;
    ASSERT_TRUE(panel->Save(record, 0));
    ASSERT_EQ(record["kids"].size(), 1u);
    const auto& kid = record["kids"][0];
    // Text is saved as a list of character codes, 65 and 66 for "AB". An item with an empty text
    // leaves the key out, as the second one below does.
    EXPECT_EQ(kid["text"], nlohmann::json({65, 66}));
    EXPECT_EQ(kid["items"], nlohmann::json::parse(R"([{"state":0,"text":[120]},{"state":-1}])"));
}

TEST_F(WidgetFile, ChangingTheScaleReloadsEveryWidgetAtTheNewSize)
{
    auto left = CreatePanel(10, 20, 100, 30, ui->root);
    auto stretched = CreatePanel(15, 60, 200, 40, ui->root);
    // The order is left, right, top, bottom: this panel holds on to both sides and so stretches,
    // while the next one holds on to right and bottom only.
    stretched->SetLayout(1, 1, 1, 0);
    auto right = CreatePanel(200, 120, 50, 25, ui->root);
    right->SetLayout(0, 1, 0, 1);
    struct Case
    {
        float scale;
        iVec4 left, stretched, right;
    };
    // The root keeps the window's client size (320 x 200): stretched widgets take the rest of its width, widgets
    // anchored right and bottom keep their scaled distances to those edges.
    const Case cases[] = {
        {1.25f, {13, 25, 125, 38}, {19, 75, 320 - 19 - 131, 50}, {320 - 63 - 88, 200 - 31 - 69, 63, 31}},
        {1.5f, {15, 30, 150, 45}, {23, 90, 320 - 23 - 158, 60}, {320 - 75 - 105, 200 - 38 - 83, 75, 38}},
        {2.0f, {20, 40, 200, 60}, {30, 120, 320 - 30 - 210, 80}, {320 - 100 - 140, 200 - 50 - 110, 100, 50}},
        {1.0f, {10, 20, 100, 30}, {15, 60, 200, 40}, {200, 120, 50, 25}},
    };
    // At 1.25 the stretched panel starts at 15 x 1.25 = 18.75, rounded to 19. Its right distance
    // of 320 - 15 - 200 = 105 becomes 131.25, rounded to 131, which leaves a width of 170. Halves
    // round up: 12.5 becomes 13.
    for (const auto& c : cases)
    {
        // Goes back to scale 1 before the shapes are set again, so that rounding from one case
        // does not carry over into the next.
        ui->SetScale(1.0f);
        left->SetShape(10, 20, 100, 30);
        stretched->SetShape(15, 60, 200, 40);
        right->SetShape(200, 120, 50, 25);
        ui->SetScale(c.scale);
        EXPECT_EQ(Rect(*left), c.left) << c.scale;
        EXPECT_EQ(Rect(*stretched), c.stretched) << c.scale;
        EXPECT_EQ(Rect(*right), c.right) << c.scale;
    }
}

TEST_F(WidgetFile, RecordsThatDoNotFitTheTreeAreReported)
{
    auto panel = CreatePanel(10, 20, 100, 30, ui->root);
    nlohmann::json record;
    ASSERT_TRUE(panel->Save(record, 0));
    record["kids"] = nlohmann::json::array({nlohmann::json::object()});
    EXPECT_FALSE(panel->Load(record)) << "one saved child more than the panel has";
    record.erase("kids");
    record["scale"] = 0;
    // A size that is not made of numbers is passed over and the load still succeeds, whereas a
    // child without a counterpart makes it fail.
    record["size"] = {"wide", 3};
    EXPECT_TRUE(panel->Load(record));
    EXPECT_EQ(Rect(*panel), iVec4(10, 20, 100, 30)) << "unusable sizes leave the geometry alone";
    record["size"] = {50, 40};
    EXPECT_TRUE(panel->Load(record));
    EXPECT_EQ(Rect(*panel), iVec4(10, 20, 50, 40)) << "a zero scale loads with factor 1";

    // Two top-level widgets against a saved interface of one.
    auto floating = std::make_shared<ProbeWidget>();
    // Initialised with the interface instead of a parent, the probe becomes a second top-level
    // widget beside the root and gets a record of its own.
    ASSERT_TRUE(floating->Initialize(WString(), 0, 0, 10, 10, ui, 0));
    nlohmann::json saved;
    ASSERT_TRUE(ui->Save(saved, 0));
    ASSERT_EQ(saved["interface"]["widgets"].size(), 2u);
    saved["interface"]["widgets"].erase(1);
    EXPECT_FALSE(ui->Load(saved));
    // A record that is not an object has no interface entry to read, so it is refused too.
    EXPECT_FALSE(ui->Load(nlohmann::json::array()));
}

TEST_F(WidgetFile, AnInterfaceSavesToAFileWithTabIndents)
{
    Testing::TempFolder folder;
    CreateLabel("Hi", 1, 2, 30, 10, ui->root);
    ASSERT_TRUE(ui->Save(WString(folder.Path("ui.json")), 0));
    const std::string text = folder.Read("ui.json");
    // Looks at the raw text, because parsing would accept any kind of indent.
    EXPECT_NE(text.find("\n\t\"interface\""), std::string::npos);
    const auto parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed["interface"]["scale"], 1.0);
    EXPECT_TRUE(ui->Load(parsed));
    // Save does not create missing folders; it reports the failure by returning false.
    EXPECT_FALSE(ui->Save(WString(folder.Path("missing/folder/ui.json")), 0));
}
