/*
 * Writes a widget tree to JSON and applies saved geometry to a tree that already exists. Save
 * records each widget and then its kids in list order. Load creates no widgets: it pairs the saved
 * kids with the present ones by index, and it converts distances and sizes by the ratio of the
 * present interface scale to the saved one.
 */
#include "gui/Widget.h"

#include "core/JsonText.h"
#include "core/Print.h"
#include "gui/Interface.h"
#include "math/ScalarMath.h"

#include <nlohmann/json.hpp>

namespace Vornek
{
    namespace
    {
        // Text is stored as its UTF-16 code units, so "Aé" becomes [65, 233] and a character
        // outside the basic plane takes two entries.
        nlohmann::json Units(const WString& text)
        {
            nlohmann::json units = nlohmann::json::array();
            for (const char16_t unit : text)
                units.push_back(unsigned(unit));
            return units;
        }

        // A longer array passes too, since only the first count entries are checked. Load relies
        // on this before it reads the entries as numbers.
        bool NumberArray(const nlohmann::json& record, const char* key, std::size_t count)
        {
            const auto found = record.find(key);
            if (found == record.end() || !found->is_array() || found->size() < count)
                return false;
            for (std::size_t i = 0; i < count; ++i)
            {
                if (!(*found)[i].is_number())
                    return false;
            }
            return true;
        }

        // One axis of a loaded rectangle: near edge and extent from the saved distances and size.
        void LoadAxis(int nearanchor, int faranchor, int neardistance, int fardistance, float savedextent, float f,
                      int client, int& at, int& extent)
        {
            if (faranchor == 1 && nearanchor == 1)
            {
                // Anchored on both sides, the extent follows from the container and the saved one
                // is ignored. Distances 10 and 20 with f 2 in a client of 400 give at 20 and
                // extent 340.
                at = Round(float(neardistance) * f);
                extent = client - at - Round(float(fardistance) * f);
            }
            else if (faranchor == 1)
            {
                // Anchored on the far side only, the extent is kept and the position counts back
                // from the far edge: extent 50, distance 20, f 2 and client 400 give extent 100 at
                // 260.
                extent = Round(savedextent * f);
                at = client - extent - Round(float(fardistance) * f);
            }
            else
            {
                at = Round(float(neardistance) * f);
                extent = Round(savedextent * f);
            }
        }
    }

    bool Widget::Save(nlohmann::json& record, int flags)
    {
        const auto ui = GetInterface();
        record["position"] = {position.x, position.y};
        record["size"] = {size.x, size.y};
        record["scale"] = double(ui ? ui->GetScale() : 1.0f);
        record["style"] = style;
        record["alignment"] = alignment;
        record["edgedistance"] = edgedistance;
        if (!text.empty())
            record["text"] = Units(text);
        if (!items.empty())
        {
            record["items"] = nlohmann::json::array();
            for (const auto& item : items)
            {
                nlohmann::json entry = {{"state", item.state}};
                if (!item.text.empty())
                    entry["text"] = Units(item.text);
                record["items"].push_back(std::move(entry));
            }
        }
        if (kids.empty())
            return true;
        record["kids"] = nlohmann::json::array();
        const auto children = kids;
        for (const auto& kid : children)
        {
            nlohmann::json child;
            // The first kid that fails ends the save, leaving the record partly filled.
            if (!kid->Save(child, flags))
                return false;
            record["kids"].push_back(std::move(child));
        }
        return true;
    }

    bool Widget::Load(const nlohmann::json& record)
    {
        if (!record.is_object())
            return false;
        const auto owner = GetParent();
        // The distances mean something only against a parent's client area, so a widget without a
        // parent skips its own geometry and goes on to the kids.
        if (owner && NumberArray(record, "edgedistance", 4) && NumberArray(record, "size", 2))
        {
            const iVec2 client = owner->ClientSize();
            const auto ui = GetInterface();
            float f = 1.0f;
            const auto saved = record.find("scale");
            // A saved scale that is not a positive number gives no usable ratio: the sizes are taken as they are.
            if (saved != record.end() && saved->is_number() && saved->get<double>() > 0.0)
                f = (ui ? ui->GetScale() : 1.0f) / float(saved->get<double>());
            const auto& distances = record["edgedistance"];
            for (int i = 0; i < 4; ++i)
                edgedistance[i] = int(Core::JsonInteger(distances[i], INT32_MIN, INT32_MAX).value_or(0));
            const auto& extent = record["size"];
            int x = 0, y = 0, width = 0, height = 0;
            LoadAxis(alignment[0], alignment[1], edgedistance[0], edgedistance[1], extent[0].get<float>(), f, client.x,
                     x, width);
            LoadAxis(alignment[2], alignment[3], edgedistance[2], edgedistance[3], extent[1].get<float>(), f, client.y,
                     y, height);
            // ApplyShape is called directly because SetShape returns early on an unchanged
            // rectangle, which would leave the unscaled distances read above in place. It also has
            // to come before the kids load, since they measure against this widget's client area.
            ApplyShape(x, y, width, height);
        }
        const auto children = record.find("kids");
        if (children == record.end() || !children->is_array())
            return true;
        if (children->size() != kids.size())
        {
            Print("Error: kids list does not match");
            return false;
        }
        const auto current = kids;
        for (std::size_t i = 0; i < current.size(); ++i)
            current[i]->Load((*children)[i]);
        return true;
    }
}
