// The record text: one "group.Field=value" line per field with a text form,
// every group of the record's group list. See recordtext.h.
#include "kxengine/params/recordtext.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <locale>
#include <sstream>
#include <type_traits>
#include <vector>

namespace kxengine {
namespace recordtext {

namespace {

// The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the global
// locale is. 17 significant digits are enough to read back the same double, so 0.1 becomes
// 0.10000000000000001.
std::string number(double v)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << v;
    return out.str();
}

// Accepts a text only if all of it is one number, apart from surrounding white space: as an int,
// "12" parses but "12x" and "1.5" do not. On failure value is untouched.
template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T parsed{};
    in >> parsed;
    // Skipping white space at the end of the input can itself set the fail bit, so the test asks
    // for eof() and not for success.
    if (in.fail() || !(in >> std::ws).eof()) {
        return false;
    }
    value = parsed;
    return true;
}

// An empty text gives no parts, so an empty list survives writing and reading. Otherwise empty
// parts are kept: "1,,2" gives three, and the middle one then fails to parse as a number.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the count is huge, and substr cuts it to the rest of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// Text of a value; false for a type without a text form.
bool toText(bool v, std::string& out) { return out = v ? "1" : "0", true; }
bool toText(int v, std::string& out) { return out = std::to_string(v), true; }
bool toText(double v, std::string& out) { return out = number(v), true; }
bool toText(const std::string& v, std::string& out)
{
    // A text with a line end has no line of its own.
    if (v.find('\n') != std::string::npos) {
        return false;
    }
    out = v;
    return true;
}
template <typename Sequence>
bool sequenceText(const Sequence& v, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
        out += (i ? "," : "") + number(static_cast<double>(v[i]));
    }
    return true;
}
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool toText(const std::vector<T>& v, std::string& out)
{
    return sequenceText(v, out);
}
template <typename T, std::size_t N, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool toText(const std::array<T, N>& v, std::string& out)
{
    return sequenceText(v, out);
}
// Taken when no overload above matches as well, such as for a vector of a non-arithmetic type. An
// enum or float field would also land here, since an exact template match beats a conversion.
template <typename T>
bool toText(const T&, std::string&)
{
    return false;
}

bool fromText(const std::string& text, bool& v)
{
    if (text != "0" && text != "1") {
        return false;
    }
    v = text == "1";
    return true;
}
bool fromText(const std::string& text, int& v) { return parseNumber(text, v); }
bool fromText(const std::string& text, double& v) { return parseNumber(text, v); }
bool fromText(const std::string& text, std::string& v) { return v = text, true; }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool fromText(const std::string& text, std::vector<T>& v)
{
    // Collected apart so that one bad element leaves v as it was.
    std::vector<T> values;
    for (const std::string& part : splitList(text)) {
        T value{};
        if (!parseNumber(part, value)) {
            return false;
        }
        values.push_back(value);
    }
    v = values;
    return true;
}
template <typename T, std::size_t N, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
bool fromText(const std::string& text, std::array<T, N>& v)
{
    std::vector<T> values;
    // Uses the vector overload, then insists on exactly N numbers: for N = 3, "1,2" is refused.
    if (!fromText(text, values) || values.size() != N) {
        return false;
    }
    std::copy(values.begin(), values.end(), v.begin());
    return true;
}
// The key of such a field is still found, so a line naming it is reported as a bad value, not as
// an unknown field.
template <typename T>
bool fromText(const std::string&, T&)
{
    return false;
}

// Every group of the record under its member name, every field of its list.
template <typename Record, typename Visitor>
void visitRecord(Record& s, Visitor& visit)
{
// Relies on prefix and group from the block that the group macro opens. Record is deduced as const
// when writing, so Writer sees const fields and Reader can assign to them.
#define KX_RECORDTEXT_FIELD(type, name, init, policy) visit(prefix + #name, group.name);
#define KX_RECORDTEXT_GROUP(Type, member, FIELDS, reset, equality) \
    {                                                              \
        auto& group = s.member;                                    \
        const std::string prefix = #member ".";                    \
        FIELDS(KX_RECORDTEXT_FIELD)                                \
    }
    KX_PROCESSING_GROUPS(KX_RECORDTEXT_GROUP)
#undef KX_RECORDTEXT_GROUP
#undef KX_RECORDTEXT_FIELD
}

struct Writer {
    std::string text;
    template <typename T>
    void operator()(const std::string& key, const T& value)
    {
        std::string valueText;
        if (toText(value, valueText)) {
            text += key + "=" + valueText + "\n";
        }
    }
};

// Holds references, so key and valueText must outlive the visit. known without parsed means that
// the field exists but refused the text.
struct Reader {
    const std::string& key;
    const std::string& valueText;
    bool known = false;
    bool parsed = false;
    template <typename T>
    void operator()(const std::string& fieldKey, T& value)
    {
        if (!known && fieldKey == key) {
            known = true;
            parsed = fromText(valueText, value);
        }
    }
};

} // namespace

std::string recordText(const ProcessingSettings& settings)
{
    Writer writer{"# Lumivex processing record\n"};
    visitRecord(settings, writer);
    return writer.text;
}

bool readRecordText(const std::string& text, ProcessingSettings& settings, std::string* error)
{
    // Filled apart from settings, which is assigned only after the last line has passed. A
    // repeated key is applied again, so its last value stays.
    ProcessingSettings record;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The file is read in binary mode, so a CRLF line end leaves its '\r' here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so a text value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            if (error) {
                *error = "no '=' in: " + line;
            }
            return false;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        Reader reader{key, value};
        visitRecord(record, reader);
        if (!reader.known || !reader.parsed) {
            if (error) {
                *error = (reader.known ? "bad value in: " : "unknown field in: ") + line;
            }
            return false;
        }
    }
    settings = record;
    return true;
}

bool writeRecordFile(const std::string& path, const ProcessingSettings& settings)
{
    std::ofstream out(path, std::ios::binary);
    // If the file did not open, the stream has already failed, nothing is written and the result
    // is false.
    out << recordText(settings);
    return static_cast<bool>(out);
}

bool readRecordFile(const std::string& path, ProcessingSettings& settings, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot open " + path;
        }
        return false;
    }
    std::ostringstream all;
    // An empty file yields an empty text, which reads as a record of defaults.
    all << in.rdbuf();
    return readRecordText(all.str(), settings, error);
}

} // namespace recordtext
} // namespace kxengine
