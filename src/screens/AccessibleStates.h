#pragma once

// Makes the window's items tell the accessibility bus when they are disabled. Qt Quick 6.4
// reports every item as enabled (and a disabled button as focusable), so a screen reader would
// offer "次の曲" while nothing plays; with this, an item whose `enabled` is false is reported
// disabled, not focusable, and a change of `enabled` is announced. Call before the window's
// items are first read over the bus; calling again does nothing.
//
// A screen reader speaks a value only as a bare number. An item that declares a `valueText`
// property (the dial's "01:01", a slider's "40%") is heard through that text, which it gives as
// its description, and offers no number (61 minutes, 0.4).
void installAccessibleStates();
