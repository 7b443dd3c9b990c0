#pragma once

#include "engine/fields/FieldDefaults.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace pellux::layout {

// The window as it was drawn, shared by every front end: the places are in
// twips (1/1440 inch), measured from the top left corner of the client area.
// At 96 dots per inch 15 twips make one pixel.
inline constexpr int TwipsPerPixel = 15;

// Pixels at 96 dots per inch, to the nearest pixel.
[[nodiscard]] constexpr int ToPixels(int twips) {
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

enum class ControlKind { TextBox, Button, Label };

struct ControlEntry {
    std::string_view name;
    ControlKind kind;
    std::string_view text;  // a text box's default text, a button's or label's caption
    Twips place;
};

inline constexpr int ClientWidthTwips = 7200;
inline constexpr int ClientHeightTwips = 2100;

// In tab-index order, which is also the order focus visits the controls that
// take it. Labels hold an index but never take the focus; Label1 to Label4
// reach under the text box to their right, which covers them.
inline constexpr std::array<ControlEntry, 17> Controls{{
    {"File1", ControlKind::TextBox, defaults::File1, {120, 240, 2415, 285}},
    {"Command1", ControlKind::Button, "Browse", {2640, 240, 735, 375}},
    {"Offset1", ControlKind::TextBox, defaults::Offset1, {840, 720, 1215, 285}},
    {"Label1", ControlKind::Label, "Offset 1:", {120, 720, 735, 375}},
    {"Label2", ControlKind::Label, "Size:", {2160, 720, 855, 255}},
    {"Size1", ControlKind::TextBox, defaults::Size1, {2640, 720, 735, 285}},
    {"File2", ControlKind::TextBox, defaults::File2, {3840, 240, 2415, 285}},
    {"Command2", ControlKind::Button, "Browse", {6360, 240, 735, 375}},
    {"Label3", ControlKind::Label, "Offset 2:", {3840, 720, 1215, 255}},
    {"Offset2", ControlKind::TextBox, defaults::Offset2, {4560, 720, 1215, 285}},
    {"Label4", ControlKind::Label, "Size:", {5880, 720, 855, 255}},
    {"Size2", ControlKind::TextBox, defaults::Size2, {6360, 720, 735, 285}},
    {"Command3", ControlKind::Button, "Import", {2040, 1560, 2535, 495}},
    {"ident1", ControlKind::TextBox, defaults::ident1, {840, 1080, 1215, 285}},
    {"Label7", ControlKind::Label, "Ident 1:", {120, 1080, 615, 255}},
    {"ident2", ControlKind::TextBox, defaults::ident2, {4560, 1080, 1215, 285}},
    {"Label8", ControlKind::Label, "Ident 2:", {3840, 1080, 615, 255}},
}};

// The index in Controls of the control called `name`; Controls.size() when
// there is none.
[[nodiscard]] constexpr std::size_t IndexOf(std::string_view name) {
    for (std::size_t i = 0; i < Controls.size(); ++i) {
        if (Controls[i].name == name) {
            return i;
        }
    }
    return Controls.size();
}

// The filter the source file's dialog offers: one type, described as "(*.*)",
// whose pattern admits every file, names without a dot included. The target
// file's dialog gets none and lists every file.
inline constexpr std::string_view SourceFilterDescription = "(*.*)";
inline constexpr std::string_view SourceFilterPattern = "*.*";

}  // namespace pellux::layout
