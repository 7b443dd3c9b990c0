#pragma once

namespace pellux {

// The window's caption, and the application's name as its message boxes carry
// it; the two differ so that a message never reads like a second window.
inline constexpr char WindowCaption[] = "Pellux";
inline constexpr char ApplicationTitle[] = "Pellux Sound Importer";

}  // namespace pellux
