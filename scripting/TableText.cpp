/*
 * Writes a table as tab-indented JSON text. write_table_text starts a TextWriter, whose write
 * method picks a form by kind and recurses through objects, arrays and members. All levels append
 * to one output string and share one indent, which each level lengthens before its children and
 * shortens afterwards. The nesting guard makes a cyclic or overly deep table throw instead of
 * recursing without end. Strings are escaped so that the output is valid UTF-8 even when the
 * stored bytes are not.
 */
#include "scripting/TableText.h"

#include "scripting/TableNesting.h"
#include "scripting/table.h"

#include <charconv>
#include <cmath>

namespace orvantis
{
    namespace
    {
        // Length of the valid UTF-8 sequence that starts at text[i] (a byte of 0x80 or above), or 0.
        std::size_t utf8_sequence_length(const std::string& text, std::size_t i)
        {
            // Positions past the end read as 0, which is no continuation byte, so a sequence cut
            // off by the end of the text is rejected without a bounds check at each use.
            const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0; };
            const auto continuation = [&](std::size_t at) { return (byte(at) & 0xC0) == 0x80; };
            const unsigned char lead = byte(i);
            const unsigned char second = byte(i + 1);
            // C0 and C1 are left out because they could only start overlong forms of ASCII
            // characters.
            if (lead >= 0xC2 && lead <= 0xDF)
                return continuation(i + 1) ? 2 : 0;
            if (lead >= 0xE0 && lead <= 0xEF)
            {
                // After E0 a second byte below A0 would be an overlong form, and after ED one
                // above 9F would encode a surrogate. For E2 82 AC the plain continuation test
                // applies and the length is 3.
                const bool secondFits = lead == 0xE0 ? second >= 0xA0 && second <= 0xBF
                                      : lead == 0xED ? second >= 0x80 && second <= 0x9F
                                                     : continuation(i + 1);
                return secondFits && continuation(i + 2) ? 3 : 0;
            }
            if (lead >= 0xF0 && lead <= 0xF4)
            {
                // After F0 a second byte below 90 would be overlong, and after F4 one above 8F
                // would pass U+10FFFF.
                const bool secondFits = lead == 0xF0 ? second >= 0x90 && second <= 0xBF
                                      : lead == 0xF4 ? second >= 0x80 && second <= 0x8F
                                                     : continuation(i + 1);
                return secondFits && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
            }
            return 0;
        }

        void append_escape(std::string& out, unsigned char c)
        {
            static constexpr char hex[] = "0123456789abcdef";
            switch (c)
            {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
                break;
            }
        }

        template <typename Number>
        void append_number(std::string& out, Number value)
        {
            // Large enough for any 64-bit integer (20 characters) and for the shortest form of any
            // double (24), so the conversion cannot run out of room. std::to_chars also ignores
            // the locale, which keeps the decimal point a dot.
            char buffer[32];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
            out.append(buffer, end);
        }

        class TextWriter
        {
        public:
            TextWriter(std::string& out, const std::string& indent) : out(out), indent(indent) {}

            // Pass true when the value starts its own line and false when it follows a key on the
            // same line.
            void write(const table& value, bool indented)
            {
                if (indented)
                    out += indent;
                switch (value.kind)
                {
                case TABLE_OBJECT:
                    write_object(value);
                    break;
                case TABLE_STRING:
                    append_json_string(out, value.text);
                    break;
                case TABLE_INTEGER:
                    append_number(out, value.integer);
                    break;
                case TABLE_FLOAT:
                    write_float(value.number);
                    break;
                case TABLE_BOOLEAN:
                    out += value.boolean ? "true" : "false";
                    break;
                default:
                    out += "null";
                    break;
                }
            }

        private:
            std::string& out;
            std::string indent;
            TableNesting nesting;

            // Shortest text that reads back as the same double; JSON has no infinity or NaN.
            void write_float(double number)
            {
                if (std::isfinite(number))
                    append_number(out, number);
                else
                    out += "null";
            }

            void write_object(const table& value)
            {
                if (!value.children)
                {
                    out += "{}\n";
                    return;
                }
                // The child map identifies the object, not the table holding it, because copies of
                // a table share one map and a loop would show up only there.
                nesting.enter(value.children.get());
                if (value.is_array())
                    write_array(*value.children, value.size());
                else
                    write_members(*value.children);
                nesting.leave();
            }

            // Every element of the run 0..count-1, childless objects and nulls included, so positions survive.
            void write_array(const table::map_type& map, std::size_t count)
            {
                out += "[\n";
                indent += '\t';
                // Stepping the iterator relies on keys 0 to count-1 being neighbours in map order,
                // so one lookup serves the whole run.
                auto element = map.find(tablekey(0));
                for (std::size_t i = 0; i < count; ++i, ++element)
                {
                    write(element->second, true);
                    if (i + 1 < count)
                        out += ',';
                    out += '\n';
                }
                indent.pop_back();
                out += indent;
                out += ']';
            }

            void write_members(const table::map_type& map)
            {
                bool first = true;
                for (const auto& [key, child] : map)
                {
                    // Null members are dropped, while nulls in an array are written because
                    // leaving them out would shift later elements.
                    if (child.is_null())
                        continue;
                    // The opening brace waits for the first member that is not null, so an object
                    // holding only nulls comes out as {} like an empty one.
                    out += first ? "{\n" : ",\n";
                    first = false;
                    write_member(key, child);
                }
                if (first)
                {
                    out += "{}\n";
                    return;
                }
                out += '\n';
                out += indent;
                out += '}';
            }

            void write_member(const tablekey& key, const table& child)
            {
                out += indent;
                out += '\t';
                if (key.is_name())
                    append_json_string(out, key.name);
                else
                {
                    // JSON allows only strings as member names, so the integer key 3 is written as
                    // "3".
                    out += '"';
                    append_number(out, key.index);
                    out += '"';
                }
                out += ':';
                if (!child.is_object())
                {
                    out += ' ';
                    write(child, false);
                    return;
                }
                out += '\n';
                // An object child starts on its own line, level with its key, so the indent grows
                // by one tab while it is written. With an empty indent, a member a holding 1 gives
                // a brace, a new line, a tab, "a": 1, a new line and the closing brace.
                indent += '\t';
                write(child, true);
                indent.pop_back();
            }
        };
    }

    void append_json_string(std::string& out, const std::string& text)
    {
        out += '"';
        std::size_t plain = 0; // start of the run of bytes that pass unchanged
        for (std::size_t i = 0; i < text.size();)
        {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80)
            {
                ++i;
                continue;
            }
            const std::size_t length = c >= 0x80 ? utf8_sequence_length(text, i) : 0;
            if (length)
            {
                i += length;
                continue;
            }
            // Flushes the unchanged bytes before this one. For a, newline, b the run "a" is
            // copied, \n is written, and a new run starts at index 2.
            out.append(text, plain, i - plain);
            // Only the one bad byte is replaced and scanning resumes right after it, so a
            // truncated E2 82 gives two replacement characters.
            if (c >= 0x80)
                out += "\\ufffd";
            else
                append_escape(out, c);
            plain = ++i;
        }
        // Copies the last run, which is the entire text when nothing needed escaping.
        out.append(text, plain, text.size() - plain);
        out += '"';
    }

    std::string write_table_text(const table& value, const std::string& indent)
    {
        std::string out;
        TextWriter(out, indent).write(value, true);
        return out;
    }
}
