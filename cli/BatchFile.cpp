/*
 * Turns TOML text from a file or a stream into a list of imports, or into one message that says
 * why it cannot. Both readers gather the bytes under a size bound and hand them to ParseBatchText,
 * which checks the nesting, parses, and lets Entries build each import from the defaults plus its
 * own keys. The helpers below it report a fault by throwing Malformed, which ParseBatchText
 * catches, so callers get it as a string. The message gains its line number first and the name of
 * its source last.
 */
#include "cli/BatchFile.h"

#include "cli/BatchNesting.h"

#include "cli/FieldOptions.h"
#include "engine/fields/ImportJob.h"
#include "util/QuotedText.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

namespace pellux::cli {

namespace {

// The keys a table may hold, for messages: "file1, file2, ...".
[[nodiscard]] std::string KeyList() {
    // Built from FieldOptions, the same table TakeFields searches, so the message cannot drift
    // from the keys that are accepted.
    std::string list;
    for (const FieldOption& field : FieldOptions) {
        list += (list.empty() ? "" : ", ") + std::string(field.Name);
    }
    return list;
}

// A reason the batch file makes no batch, thrown from deep inside the
// reading and turned into the usage error's text at the top.
struct Malformed {
    std::string Message;
};

[[noreturn]] void Refuse(const toml::source_region& where, const std::string& what) {
    throw Malformed{"line " + std::to_string(where.begin.line) + ": " + what};
}

[[nodiscard]] std::string KeyText(const toml::key& key) {
    return QuotedText(key.str());
}

[[nodiscard]] std::string_view TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            return "a date or time";
        case toml::node_type::string:
        case toml::node_type::none:
            break;
    }
    return "not a string";
}

// Sets the fields `table` gives into `fields`: each key must be a field's
// and hold a string. `where` names the table in messages.
void TakeFields(const toml::table& table, std::string_view where, const std::filesystem::path& folder,
                ImportFields& fields) {
    // Only keys present in the table are touched, so whatever `fields` held before stays for the
    // rest; Entries relies on this to let defaults show through.
    for (const auto& [key, node] : table) {
        const std::string_view name = key.str();
        const auto* field = std::find_if(FieldOptions.begin(), FieldOptions.end(),
                                         [&](const FieldOption& f) { return f.Name == name; });
        if (field == FieldOptions.end()) {
            Refuse(key.source(),
                   "unknown key " + KeyText(key) + " in " + std::string(where) + " (the keys are " + KeyList() + ")");
        }
        // value_exact converts nothing: size1 = "255" is taken, while size1 = 255 is refused as an
        // integer.
        const std::optional<std::string> text = node.value_exact<std::string>();
        if (!text) {
            Refuse(node.source(), "the key " + KeyText(key) +
                                      " must hold the field's text as a string in quotes, not " +
                                      std::string(TypeName(node)));
        }
        std::string value = *text;
        // A string may hold any character through its escapes, and the
        // system would take a path only up to a NUL: another file.
        if (field->IsPath && std::any_of(value.begin(), value.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            Refuse(node.source(), "the key " + KeyText(key) + " holds " + QuotedText(value) +
                                      ", a path with a control character in it");
        }
        // An empty text stays empty; joined to the folder it would name the folder itself.
        if (field->IsPath && !value.empty()) {
            const std::filesystem::path path = PathFromFieldText(value);
            // With the folder "jobs", "a.bin" becomes "jobs/a.bin", while an absolute path is kept
            // as written. An empty folder leaves relative paths to the current folder.
            if (path.is_relative() && !folder.empty()) {
                // u8string keeps the field text in UTF-8 whatever the platform's own path
                // encoding; its char8_t elements have to be copied one by one into a std::string.
                const std::u8string joined = (folder / path).u8string();
                value.assign(joined.begin(), joined.end());
            }
        }
        fields.*(field->Member) = std::move(value);
    }
}

// Walks the top level first and builds the imports afterwards, so [defaults] applies to each
// import wherever it stands in the file. The pointer `imports` refers into `root`, which must
// outlive this call; the returned entries hold their own strings.
[[nodiscard]] std::vector<BatchEntry> Entries(const toml::table& root, const std::filesystem::path& folder) {
    ImportFields defaults = DefaultFields();
    const toml::array* imports = nullptr;
    for (const auto& [key, node] : root) {
        if (key.str() == "defaults") {
            const toml::table* table = node.as_table();
            if (table == nullptr) {
                Refuse(node.source(),
                       "the key \"defaults\" must be a table ([defaults]), not " + std::string(TypeName(node)));
            }
            // Default paths are joined to the folder here, once. An import that inherits one
            // copies the finished text, and TakeFields then joins only paths the import sets
            // itself.
            TakeFields(*table, "[defaults]", folder, defaults);
        } else if (key.str() == "import") {
            imports = node.as_array();
            if (imports == nullptr || !imports->is_array_of_tables()) {
                Refuse(node.source(), "the key \"import\" must be a list of [[import]] tables");
            }
        } else {
            Refuse(key.source(),
                   "unknown key " + KeyText(key) + " (a batch file holds [[import]] tables and one [defaults] table)");
        }
    }
    if (imports == nullptr || imports->empty()) {
        Refuse(root.source(), "no [[import]] table: the batch lists no import");
    }
    if (imports->size() > MaxBatchImports) {
        // Indexes count from 0, so with a bound of 4096 this element is the 4097th import, the
        // first one too many, and the message gives its line.
        Refuse((*imports)[MaxBatchImports].source(), "more than " + std::to_string(MaxBatchImports) +
                                                         " [[import]] tables: a batch holds at most " +
                                                         std::to_string(MaxBatchImports) + " imports");
    }
    std::vector<BatchEntry> entries;
    for (const toml::node& node : *imports) {
        // The pointer cannot be null: the loop above accepted the array only if every element is a
        // table.
        const toml::table& table = *node.as_table();
        // Starts as a copy of the defaults, along with the line its table begins on. If [defaults]
        // sets size1 to "255" and the import sets only offset1, the import still runs with "255".
        BatchEntry entry{defaults, table.source().begin.line};
        TakeFields(table, "[[import]]", folder, entry.Fields);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

std::variant<std::vector<BatchEntry>, std::string> ParseBatchText(std::string_view text,
                                                                  const std::filesystem::path& folder) {
    // Has to come before toml::parse, whose recursion this check bounds.
    if (const auto line = FirstLineTooDeep(text, MaxBatchNesting)) {
        return "line " + std::to_string(*line) + ": tables, arrays and dotted keys nested more than " +
               std::to_string(MaxBatchNesting) + " levels deep";
    }
    try {
        const toml::table root = toml::parse(text);
        return Entries(root, folder);
    } catch (const toml::parse_error& error) {
        return "line " + std::to_string(error.source().begin.line) + ": " + std::string(error.description());
    } catch (const Malformed& malformed) {
        return malformed.Message;
    }
}

namespace {

// Says "or more" because the caller may have stopped counting: ReadBatchText passes at most one
// byte past the bound, ReadBatchFile the full file size.
[[nodiscard]] std::string TooLong(const std::string& shown, std::uintmax_t bytes) {
    return shown + ": " + std::to_string(bytes) + " bytes or more, where a batch file holds at most " +
           std::to_string(MaxBatchFileBytes) + " bytes (16 MiB)";
}

// Reads the batch from `in` (named `shown` in messages), one byte past the
// bound at most, and parses it with paths relative to `folder`.
[[nodiscard]] std::variant<std::vector<BatchEntry>, std::string> ReadBatchText(std::istream& in,
                                                                               const std::string& shown,
                                                                               const std::filesystem::path& folder) {
    std::string text;
    std::array<char, 1 << 16> chunk{};
    // The extra byte tells a text of exactly the bound from a longer one. After 256 full chunks of
    // 65536 bytes the text holds 16777216, so the next read asks for a single byte: getting it
    // means too long, getting none sets the end-of-file flag.
    while (in && text.size() <= MaxBatchFileBytes) {
        const auto wanted =
            static_cast<std::streamsize>(std::min<std::uintmax_t>(chunk.size(), MaxBatchFileBytes + 1 - text.size()));
        in.read(chunk.data(), wanted);
        // The last read usually comes up short and fails the stream, yet gcount still tells how
        // many bytes arrived, and they must be kept.
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Must precede the end-of-file test: a text over the bound stops the loop before the end is
    // seen and would otherwise be reported as unreadable.
    if (text.size() > MaxBatchFileBytes) {
        return TooLong(shown, text.size());
    }
    // Also catches a file that did not open: its stream starts out failed, the loop never runs and
    // the end-of-file flag stays unset.
    if (in.bad() || !in.eof()) {
        return shown + ": cannot be read";
    }
    auto parsed = ParseBatchText(text, folder);
    if (auto* message = std::get_if<std::string>(&parsed)) {
        return shown + ", " + *message;
    }
    return parsed;
}

}  // namespace

std::variant<std::vector<BatchEntry>, std::string> ReadBatchFile(const std::filesystem::path& path) {
    const std::string shown = DescribeOtherFile("--batch", path).Shown;
    std::error_code error;
    // Turns away folders, pipes and devices before opening, since a pipe could block and a device
    // might have no end or no meaningful size.
    if (!std::filesystem::is_regular_file(path, error)) {
        return shown + ": cannot be read (" + (error ? error.message() : "not a regular file") + ")";
    }
    // The size is looked at first, so that a huge file is refused unread;
    // the read stops past the bound too, in case the file grew meanwhile.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return shown + ": cannot be read (" + error.message() + ")";
    }
    if (size > MaxBatchFileBytes) {
        return TooLong(shown, size);
    }
    // Binary mode keeps the bytes as stored, so the count matches file_size. For a bare file name
    // parent_path is empty, and relative paths stay as written.
    std::ifstream in(path, std::ios::binary);
    return ReadBatchText(in, shown, path.parent_path());
}

std::variant<std::vector<BatchEntry>, std::string> ReadBatchStream(std::istream& in) {
    return ReadBatchText(in, "standard input", {});
}

}  // namespace pellux::cli
