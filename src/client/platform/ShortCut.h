#pragma once
// The class library's keyboard shortcuts. A shortcut is one 16-bit value: a key code in the low
// byte, numbered as the Windows virtual keys are (8 Backspace, 13 Enter, 'A'..'Z', 96..105 the
// keypad digits, 112..135 F1..F24...), and the Shift, Ctrl and Alt flags in the high bits. The
// numbering fixes an order on the keys: reading a text back takes the first key, from code 8
// upward, whose name matches. Qt keys are mapped onto these codes, layout-independently where it
// matters (the shifted digits, the Russian and Ukrainian letters of the same key).
//
// Text form: "Shift+", "Ctrl+", "Alt+" in that order, then the key's name: "BkSp", "Tab", "Enter",
// "Esc", "Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down", "Ins", "Del",
// "F1".."F24", letters and digits (keypad digits as digits), the modifier keys as "Shift", "Ctrl"
// and "Alt", every other key by Qt's native name of it ("Pause", "Num+*", ";"...).

#include <QKeySequence>
#include <QString>
#include <QtGlobal>

class QKeyEvent;

using TShortCut = quint16;
enum : TShortCut { scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };

// The key codes the program names itself.
namespace vk {
enum : int {
    Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12, Escape = 0x1B,
    Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
    Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E, Numpad0 = 0x60, F1 = 0x70, F24 = 0x87,
};
}

// Key (a code from 0 to 255) with the Shift, Ctrl and Alt of the modifiers; 0 for a larger code.
TShortCut ShortCut(int Key, Qt::KeyboardModifiers Shift);
// Empty for scNone and for a key without a name, modifiers included.
QString ShortCutToText(TShortCut ShortCut);
// Prefixes off the front in any order and number, without regard to case ("^" for Ctrl), then the
// first key from code 8 upward whose name equals the rest. Anything else: scNone. No blanks trimmed.
TShortCut TextToShortCut(const QString &Text);

// The key code of a Qt key (with the keypad flag of its modifiers); 0 when it has none.
int VirtualKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
// A key press as the shortcut it makes: a modifier key pressed alone carries its own flag too.
TShortCut ShortCutOfKeyEvent(const QKeyEvent &event);

// The shortcut of an action and back. scNone and keys Qt cannot name give an empty sequence; an
// empty sequence, or one whose first key has no code, gives scNone.
QKeySequence ShortCutToKeySequence(TShortCut ShortCut);
TShortCut KeySequenceToShortCut(const QKeySequence &sequence);
