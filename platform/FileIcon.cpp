/*
 * Finds and loads the icon a desktop shows for a file. The file's content type gives a list of
 * icon names; these are looked up in a theme, the themes it inherits and the fallback theme, and
 * the PNG or SVG found is decoded into straight RGBA rows. These steps are separate calls, with
 * the caller handing the names, the theme and the icon's path from one to the next. The base
 * folders and the theme's name come from the environment and the desktop's settings, unless
 * overrides kept under one mutex replace them.
 */
#include "platform/FileIcon.h"

#include "platform/SvgImage.h"

#include <cairo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace Vornek::Platform
{
    namespace
    {
        // The icon a file of no better-known kind shows.
        const char* const genericFileIcon = "application-x-generic";
        const char* const fallbackTheme = "hicolor";
        // Icon files larger than this on a side are not read.
        const int largestIcon = 4096;

        // Guards the two overrides below. An empty one means that none is set, and readers copy
        // the value out while they hold the lock.
        std::mutex searchMutex;
        std::vector<std::string> searchFolders;
        std::string searchTheme;

        bool IsFile(const std::string& path)
        {
            // stat follows symbolic links, so a link to an icon file counts as a file. A folder or
            // a path that cannot be read does not.
            struct stat status{};
            return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        }

        std::vector<std::string> SplitList(const std::string& text)
        {
            std::vector<std::string> parts;
            std::stringstream stream(text);
            std::string part;
            // Empty pieces are dropped: "/a::/b" gives "/a" and "/b". Kept, an empty piece would
            // turn into the folder "/icons" in BaseFolders.
            while (std::getline(stream, part, ':'))
                if (!part.empty())
                    parts.push_back(part);
            return parts;
        }

        // The base folders of the icon theme rules: the user's, then each data folder's "icons", then the plain
        // pixmaps folder.
        std::vector<std::string> BaseFolders()
        {
            {
                // The inner block ends the lock before the environment is read; the returned copy
                // is made while it is still held.
                const std::lock_guard lock(searchMutex);
                if (!searchFolders.empty())
                    return searchFolders;
            }
            std::vector<std::string> folders;
            const char* home = std::getenv("HOME");
            const char* dataHome = std::getenv("XDG_DATA_HOME");
            // XDG_DATA_HOME takes the place of ~/.local/share only; ~/.icons is added below in
            // either case. The order matters, since earlier folders win in the lookups.
            if (dataHome && *dataHome)
                folders.push_back(std::string(dataHome) + "/icons");
            else if (home && *home)
                folders.push_back(std::string(home) + "/.local/share/icons");
            if (home && *home)
                folders.push_back(std::string(home) + "/.icons");
            const char* dataDirs = std::getenv("XDG_DATA_DIRS");
            const char* dataFolders = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
            for (const std::string& folder : SplitList(dataFolders))
                folders.push_back(folder + "/icons");
            folders.push_back("/usr/share/pixmaps");
            return folders;
        }

        // One folder of a theme as its index describes it. Matches tells whether it is meant for a
        // wanted size, and Distance how far off it is, which ranks the folders that do not match.
        struct IconDirectory
        {
            std::string name;
            int size = 0;
            int minSize = 0;
            int maxSize = 0;
            int threshold = 2;
            // "Fixed", "Scalable" or "Threshold".
            std::string type = "Threshold";

            bool Matches(int wanted) const
            {
                if (type == "Fixed")
                    return wanted == size;
                if (type == "Scalable")
                    return minSize <= wanted && wanted <= maxSize;
                // Reached for "Threshold" and for a type that is not known. Size 48 with threshold
                // 2 takes 46 to 50.
                return size - threshold <= wanted && wanted <= size + threshold;
            }

            int Distance(int wanted) const
            {
                if (type == "Fixed")
                    return std::abs(size - wanted);
                // The distance is counted from the nearer end of the accepted range: a scalable
                // folder for 16 to 64 is 0 away from 32 and 8 away from 72.
                const int low = type == "Scalable" ? minSize : size - threshold;
                const int high = type == "Scalable" ? maxSize : size + threshold;
                return wanted < low ? low - wanted : wanted > high ? wanted - high : 0;
            }
        };

        struct Theme
        {
            std::vector<IconDirectory> directories;
            std::vector<std::string> parents;
        };

        // Lets a unique_ptr free the key file on each way out of ReadTheme.
        struct KeyFileFree
        {
            void operator()(GKeyFile* file) const { g_key_file_free(file); }
        };

        int IntegerKey(GKeyFile* file, const char* group, const char* key, int otherwise)
        {
            // The error is what tells a stored 0 from a missing or malformed number, since the
            // call returns 0 for both.
            GError* error = nullptr;
            const int value = g_key_file_get_integer(file, group, key, &error);
            if (error)
            {
                g_error_free(error);
                return otherwise;
            }
            return value;
        }

        // A folder below the theme's own: relative, without a step up.
        bool IsInnerFolder(const std::string& folder)
        {
            if (folder.empty() || folder.front() == '/')
                return false;
            // Only a whole step of ".." is refused: "apps/../.." fails, while "apps..old" passes.
            std::stringstream steps(folder);
            std::string step;
            while (std::getline(steps, step, '/'))
                if (step == "..")
                    return false;
            return true;
        }

        // A theme's name: one folder of a base folder.
        bool IsThemeName(const std::string& name)
        {
            // FindThemedIcon applies the same test to icon names, so that a name joined to a path
            // stays a single entry of its folder.
            return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
        }

        std::vector<std::string> ListKey(GKeyFile* file, const char* group, const char* key,
                                         bool (*accepted)(const std::string&))
        {
            std::vector<std::string> items;
            // A missing key gives an empty list, so a theme without "Inherits" simply has no
            // parents.
            gchar* value = g_key_file_get_string(file, group, key, nullptr);
            if (!value)
                return items;
            std::stringstream stream(value);
            g_free(value);
            std::string item;
            while (std::getline(stream, item, ','))
            {
                // For an item of blanks alone the search gives npos and the whole item goes; on
                // the next line npos + 1 wraps to 0, which is harmless on empty text. Both tests
                // used as `accepted` then refuse the empty item.
                item.erase(0, item.find_first_not_of(" \t"));
                item.erase(item.find_last_not_of(" \t") + 1);
                // Never a way out of the theme's folders.
                if (accepted(item))
                    items.push_back(item);
            }
            return items;
        }

        // The theme's description from the first base folder that has one; false when none has.
        bool ReadTheme(const std::string& name, const std::vector<std::string>& bases, Theme& theme)
        {
            for (const std::string& base : bases)
            {
                const std::string index = base + "/" + name + "/index.theme";
                if (!IsFile(index))
                    continue;
                std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
                // The first index found decides: when it cannot be parsed, later base folders are
                // not tried. The icons themselves are still gathered from all base folders in
                // LookUpIcon.
                if (!g_key_file_load_from_file(file.get(), index.c_str(), G_KEY_FILE_NONE, nullptr))
                    return false;
                const char* group = "Icon Theme";
                theme.parents = ListKey(file.get(), group, "Inherits", &IsThemeName);
                for (const std::string& folder : ListKey(file.get(), group, "Directories", &IsInnerFolder))
                {
                    IconDirectory directory;
                    directory.name = folder;
                    const char* section = folder.c_str();
                    // Size counts units before scaling, so a folder of size 16 at scale 2 holds
                    // 32-pixel images and would mislead the match by size.
                    if (IntegerKey(file.get(), section, "Scale", 1) != 1)
                        continue;
                    // A missing size reads as 0, which drops the folder below. Without limits of
                    // its own, a scalable folder matches exactly its size.
                    directory.size = IntegerKey(file.get(), section, "Size", 0);
                    directory.minSize = IntegerKey(file.get(), section, "MinSize", directory.size);
                    directory.maxSize = IntegerKey(file.get(), section, "MaxSize", directory.size);
                    directory.threshold = IntegerKey(file.get(), section, "Threshold", 2);
                    if (gchar* type = g_key_file_get_string(file.get(), section, "Type", nullptr))
                    {
                        directory.type = type;
                        g_free(type);
                    }
                    if (directory.size > 0)
                        theme.directories.push_back(directory);
                }
                // True even when no usable folder was listed, so that the theme's parents are
                // still followed.
                return true;
            }
            return false;
        }

        // Tried in this order, so a PNG wins over an SVG of the same name in the same folder.
        const char* const extensions[] = {".png", ".svg"};

        // The file of the icon in the theme: one in a folder made for the size, else the nearest in size.
        std::string LookUpIcon(const std::string& icon, int size, const std::string& themeName, const Theme& theme,
                               const std::vector<std::string>& bases)
        {
            std::string closest;
            int nearest = INT_MAX;
            for (const IconDirectory& directory : theme.directories)
                for (const std::string& base : bases)
                    for (const char* extension : extensions)
                    {
                        const std::string file = base + "/" + themeName + "/" + directory.name + "/" + icon + extension;
                        if (!IsFile(file))
                            continue;
                        // A match ends the search at once, so among several matching folders the
                        // one listed first in the index wins, whatever base folder it lies in.
                        if (directory.Matches(size))
                            return file;
                        // Strictly less, so the earlier folder keeps a tie: for a wanted 32, fixed
                        // folders of 24 and 40 are both 8 away.
                        if (directory.Distance(size) < nearest)
                        {
                            nearest = directory.Distance(size);
                            closest = file;
                        }
                    }
            return closest;
        }

        // The theme, the themes it inherits (depth first, each once), then the fallback theme.
        void AddThemeChain(const std::string& name, const std::vector<std::string>& bases,
                           std::vector<std::pair<std::string, Theme>>& chain, std::set<std::string>& seen)
        {
            // The name is noted before its parents are followed, which ends the recursion when
            // themes inherit each other in a circle.
            if (!seen.insert(name).second)
                return;
            Theme theme;
            if (!ReadTheme(name, bases, theme))
                return;
            // The chain gets a copy. The loop below runs over the local theme, which stays put
            // when the recursion makes the vector grow and move its elements.
            chain.emplace_back(name, theme);
            for (const std::string& parent : theme.parents)
                AddThemeChain(parent, bases, chain, seen);
        }

        bool EndsWith(const std::string& text, const std::string& end)
        {
            // The length is compared first because the subtraction would wrap around for a text
            // shorter than the ending.
            return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
        }

        bool LoadSvg(const std::string& file, int size, int& width, int& height, std::vector<uint8_t>& rgba)
        {
            std::ifstream stream(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            const auto image = SvgImage::Parse(bytes.data(), bytes.size());
            if (!image || image->Width() <= 0 || image->Height() <= 0)
                return false;
            // The longer side becomes `size` and the shape is kept: a 24 by 16 image at size 48 is
            // scaled by 2 to 48 by 32. The lower limit of 1 matters for thin images: 100 by 1 at
            // size 16 would round to a height of 0.
            const double scale = double(size) / std::max(image->Width(), image->Height());
            width = std::max(1, int(std::lround(image->Width() * scale)));
            height = std::max(1, int(std::lround(image->Height() * scale)));
            rgba.assign(size_t(width) * size_t(height) * 4, 0);
            return image->Render(float(scale), width, height, rgba.data());
        }

        bool LoadPng(const std::string& file, int& width, int& height, std::vector<uint8_t>& rgba)
        {
            cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
            // Cairo reports a failure through a surface in an error state, not through null, so
            // the status is tested and the surface is released in both cases.
            const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> release(surface,
                                                                                              &cairo_surface_destroy);
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
                return false;
            const cairo_format_t format = cairo_image_surface_get_format(surface);
            width = cairo_image_surface_get_width(surface);
            height = cairo_image_surface_get_height(surface);
            // The loop below reads 32-bit pixels with 8-bit channels, which other formats do not
            // have. The size limit keeps the result within 4096 * 4096 * 4 bytes, or 64 MiB.
            if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || width < 1 || height < 1 ||
                width > largestIcon || height > largestIcon)
                return false;
            // Cairo asks for a flush before its pixels are read directly.
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            rgba.resize(size_t(width) * size_t(height) * 4);
            for (int y = 0; y < height; ++y)
            {
                // Rows start a stride apart, which may be more than width * 4 bytes.
                const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
                for (int x = 0; x < width; ++x)
                {
                    // Native-endian 0xAARRGGBB, colour premultiplied by alpha.
                    const uint32_t pixel = row[x];
                    // In RGB24 the top byte is unused, so it must not be taken for alpha.
                    const unsigned alpha = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
                    uint8_t* out = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                    // Undoes the premultiplication, rounded to nearest: channel 64 at alpha 128
                    // gives (64 * 255 + 64) / 128 = 128. Alpha 0 is handled apart to avoid
                    // dividing by zero, and the cap holds a channel larger than its alpha at 255.
                    const auto straight = [alpha](uint32_t channel) {
                        return uint8_t(alpha == 0 ? 0 : std::min(255u, (channel * 255 + alpha / 2) / alpha));
                    };
                    out[0] = straight((pixel >> 16) & 0xff);
                    out[1] = straight((pixel >> 8) & 0xff);
                    out[2] = straight(pixel & 0xff);
                    out[3] = uint8_t(alpha);
                }
            }
            return true;
        }
    }

    std::vector<std::string> FileIconNames(const std::string& path)
    {
        std::vector<std::string> names;
        GFile* file = g_file_new_for_path(path.c_str());
        GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                            nullptr, nullptr);
        g_object_unref(file);
        // A file that cannot be queried gives an empty list, without even the generic name.
        if (!info)
            return names;
        const char* type = g_file_info_get_content_type(info);
        GIcon* icon = g_content_type_get_icon(type ? type : "application/octet-stream");
        // `type` points into `info`, so the info is released only once the icon has been made from
        // it.
        g_object_unref(info);
        if (G_IS_THEMED_ICON(icon))
            for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
                names.emplace_back(*name);
        // The names belong to the icon and were copied into strings above, so it can go now.
        g_object_unref(icon);
        // Added last, so it serves only when the more specific names are not found within a theme.
        if (std::find(names.begin(), names.end(), genericFileIcon) == names.end())
            names.emplace_back(genericFileIcon);
        return names;
    }

    std::string CurrentIconTheme()
    {
        {
            const std::lock_guard lock(searchMutex);
            if (!searchTheme.empty())
                return searchTheme;
        }
        // The desktop's setting, read only when its schema is installed (asking for a missing one ends the
        // program).
        std::string theme = fallbackTheme;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
        // Asking for a missing key would end the program just as a missing schema would.
        if (schema && g_settings_schema_has_key(schema, "icon-theme"))
        {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            gchar* value = g_settings_get_string(settings, "icon-theme");
            // The value becomes part of a path, so one that is not a plain folder name leaves the
            // fallback theme in place.
            if (value && IsThemeName(value))
                theme = value;
            g_free(value);
            g_object_unref(settings);
        }
        if (schema)
            g_settings_schema_unref(schema);
        return theme;
    }

    std::string FindThemedIcon(const std::vector<std::string>& names, int size, const std::string& theme)
    {
        const std::vector<std::string> bases = BaseFolders();
        std::vector<std::pair<std::string, Theme>> chain;
        std::set<std::string> seen;
        if (IsThemeName(theme))
            AddThemeChain(theme, bases, chain, seen);
        // `seen` makes this do nothing when the fallback theme was already inherited; it then
        // keeps its earlier place in the chain.
        AddThemeChain(fallbackTheme, bases, chain, seen);
        // Themes come before names: a general name found in the chosen theme beats a specific one
        // found only in a parent or the fallback theme.
        for (const auto& [themeName, description] : chain)
            for (const std::string& name : names)
                if (IsThemeName(name))
                    if (std::string file = LookUpIcon(name, size, themeName, description, bases); !file.empty())
                        return file;
        // Icons outside any theme lie in the base folders themselves.
        for (const std::string& name : names)
            for (const std::string& base : bases)
                for (const char* extension : extensions)
                    if (IsThemeName(name) && IsFile(base + "/" + name + extension))
                        return base + "/" + name + extension;
        return "";
    }

    bool LoadIconImage(const std::string& file, int size, int& width, int& height, std::vector<uint8_t>& rgba)
    {
        // The size shapes only an SVG. A PNG comes back in its own dimensions, so the caller must
        // go by `width` and `height`.
        if (size < 1 || size > largestIcon)
            return false;
        return EndsWith(file, ".svg") ? LoadSvg(file, size, width, height, rgba) : LoadPng(file, width, height, rgba);
    }

    void SetIconThemeSearch(const std::vector<std::string>& folders, const std::string& theme)
    {
        // Both overrides change under one lock. Passing an empty list or an empty name brings back
        // the usual source for that one alone.
        const std::lock_guard lock(searchMutex);
        searchFolders = folders;
        searchTheme = theme;
    }
}
