#pragma once

namespace pellux::win32 {

// The busy (hourglass) pointer over every window of this thread, the message
// boxes it opens meanwhile included, whatever lies beneath the pointer. Off
// again, every control shows its own pointer. The window has one thread, so
// this is the application's pointer.
void SetBusyPointer(bool busy);
[[nodiscard]] bool IsBusyPointerOn();

}  // namespace pellux::win32
