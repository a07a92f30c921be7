/*
 * Converts between TShortCut values, their text, Qt key sequences and key events. A TShortCut
 * holds a key code in its low byte, read with & 0xFF, with Shift, Ctrl and Alt flags ORed onto it.
 * Digits, letters, keypad digits and function keys map to Qt keys by arithmetic, the other codes
 * through kKeys, and Cyrillic letters through kCyrillicKeys by the key they lie on. ShortCutToText
 * and TextToShortCut share one name table built on first use. Key events and sequences reach a
 * code through VirtualKeyOfQtKey, then their flags through ShortCut; ShortCutToKeySequence goes
 * back through qtKeyOfCode.
 */
#include "ShortCut.h"

#include <QKeyEvent>

#include <array>

namespace {

// Codes below this get no name, so ShortCutToText returns empty text for them and TextToShortCut
// never yields them.
constexpr int kFirstNamedCode = 0x08;
// One slot per value of the low byte that holds the code; ShortCut rejects keys outside it.
constexpr int kCodeCount = 256;

struct KeyPair
{
    int code;
    int qtKey;
    // True when the Qt key means this code only with Qt::KeypadModifier, as keypad * does against
    // Shift+8.
    bool keypad;
};

// Codes of the keys that are neither digits, letters nor function keys. The first pair of a code
// gives the Qt key that stands for it in a key sequence and names it; the later pairs are further
// Qt keys that the same physical key reports.
constexpr KeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace, false}, {0x09, Qt::Key_Tab, false}, {0x0C, Qt::Key_Clear, false},
    {0x0D, Qt::Key_Return, false}, {0x10, Qt::Key_Shift, false}, {0x11, Qt::Key_Control, false},
    {0x12, Qt::Key_Alt, false}, {0x13, Qt::Key_Pause, false}, {0x14, Qt::Key_CapsLock, false},
    {0x1B, Qt::Key_Escape, false}, {0x20, Qt::Key_Space, false}, {0x21, Qt::Key_PageUp, false},
    {0x22, Qt::Key_PageDown, false}, {0x23, Qt::Key_End, false}, {0x24, Qt::Key_Home, false},
    {0x25, Qt::Key_Left, false}, {0x26, Qt::Key_Up, false}, {0x27, Qt::Key_Right, false},
    {0x28, Qt::Key_Down, false}, {0x29, Qt::Key_Select, false}, {0x2A, Qt::Key_Printer, false},
    {0x2B, Qt::Key_Execute, false}, {0x2C, Qt::Key_Print, false}, {0x2D, Qt::Key_Insert, false},
    {0x2E, Qt::Key_Delete, false}, {0x2F, Qt::Key_Help, false}, {0x5B, Qt::Key_Meta, false},
    {0x5D, Qt::Key_Menu, false}, {0x5F, Qt::Key_Sleep, false},
    {0x6A, Qt::Key_Asterisk, true}, {0x6B, Qt::Key_Plus, true}, {0x6C, Qt::Key_Comma, true},
    {0x6D, Qt::Key_Minus, true}, {0x6E, Qt::Key_Period, true}, {0x6F, Qt::Key_Slash, true},
    {0x90, Qt::Key_NumLock, false}, {0x91, Qt::Key_ScrollLock, false}, {0xA6, Qt::Key_Back, false},
    {0xA7, Qt::Key_Forward, false}, {0xA8, Qt::Key_Refresh, false}, {0xA9, Qt::Key_Stop, false},
    {0xAA, Qt::Key_Search, false}, {0xAB, Qt::Key_Favorites, false}, {0xAC, Qt::Key_HomePage, false},
    {0xAD, Qt::Key_VolumeMute, false}, {0xAE, Qt::Key_VolumeDown, false}, {0xAF, Qt::Key_VolumeUp, false},
    {0xB0, Qt::Key_MediaNext, false}, {0xB1, Qt::Key_MediaPrevious, false}, {0xB2, Qt::Key_MediaStop, false},
    {0xB3, Qt::Key_MediaTogglePlayPause, false}, {0xB4, Qt::Key_LaunchMail, false},
    {0xB5, Qt::Key_LaunchMedia, false}, {0xB6, Qt::Key_Launch0, false}, {0xB7, Qt::Key_Launch1, false},
    {0xBA, Qt::Key_Semicolon, false}, {0xBB, Qt::Key_Equal, false}, {0xBC, Qt::Key_Comma, false},
    {0xBD, Qt::Key_Minus, false}, {0xBE, Qt::Key_Period, false}, {0xBF, Qt::Key_Slash, false},
    {0xC0, Qt::Key_QuoteLeft, false}, {0xDB, Qt::Key_BracketLeft, false}, {0xDC, Qt::Key_Backslash, false},
    {0xDD, Qt::Key_BracketRight, false}, {0xDE, Qt::Key_Apostrophe, false}, {0xFA, Qt::Key_Play, false},
    {0xFB, Qt::Key_Zoom, false},
    // The same keys under other Qt names: keypad Enter, Shift+Tab, AltGr, the Windows keys (Qt has
    // no name for the right one, so both are the left one).
    {0x0D, Qt::Key_Enter, false}, {0x09, Qt::Key_Backtab, false}, {0x12, Qt::Key_AltGr, false},
    {0x5B, Qt::Key_Super_L, false}, {0x5B, Qt::Key_Super_R, false}, {0xB3, Qt::Key_MediaPlay, false},
    // What the main-row keys give with Shift on a US layout: the key, not the character, counts.
    {0x31, Qt::Key_Exclam, false}, {0x32, Qt::Key_At, false}, {0x33, Qt::Key_NumberSign, false},
    {0x34, Qt::Key_Dollar, false}, {0x35, Qt::Key_Percent, false}, {0x36, Qt::Key_AsciiCircum, false},
    {0x37, Qt::Key_Ampersand, false}, {0x38, Qt::Key_Asterisk, false}, {0x39, Qt::Key_ParenLeft, false},
    {0x30, Qt::Key_ParenRight, false}, {0xBA, Qt::Key_Colon, false}, {0xBB, Qt::Key_Plus, false},
    {0xBC, Qt::Key_Less, false}, {0xBD, Qt::Key_Underscore, false}, {0xBE, Qt::Key_Greater, false},
    {0xBF, Qt::Key_Question, false}, {0xC0, Qt::Key_AsciiTilde, false}, {0xDB, Qt::Key_BraceLeft, false},
    {0xDC, Qt::Key_Bar, false}, {0xDD, Qt::Key_BraceRight, false}, {0xDE, Qt::Key_QuoteDbl, false},
};

// The letters of the Russian and Ukrainian layouts by the key they lie on, so that Ctrl+N is
// Ctrl+N whichever layout is active when the seller presses it.
constexpr std::pair<char16_t, int> kCyrillicKeys[] = {
    {u'Й', 'Q'}, {u'Ц', 'W'}, {u'У', 'E'}, {u'К', 'R'}, {u'Е', 'T'}, {u'Н', 'Y'}, {u'Г', 'U'},
    {u'Ш', 'I'}, {u'Щ', 'O'}, {u'З', 'P'}, {u'Х', 0xDB}, {u'Ъ', 0xDD}, {u'Ф', 'A'}, {u'Ы', 'S'},
    {u'В', 'D'}, {u'А', 'F'}, {u'П', 'G'}, {u'Р', 'H'}, {u'О', 'J'}, {u'Л', 'K'}, {u'Д', 'L'},
    {u'Ж', 0xBA}, {u'Э', 0xDE}, {u'Я', 'Z'}, {u'Ч', 'X'}, {u'С', 'C'}, {u'М', 'V'}, {u'И', 'B'},
    {u'Т', 'N'}, {u'Ь', 'M'}, {u'Б', 0xBC}, {u'Ю', 0xBE}, {u'Ё', 0xC0}, {u'І', 'S'}, {u'Ї', 0xDD},
    {u'Є', 0xDE}, {u'Ґ', 0xDC},
};

// Each range takes the codes of its group as consecutive, counted from the group's first named
// code.
bool isDigitCode(int code) { return code >= '0' && code <= '9'; }
bool isLetterCode(int code) { return code >= 'A' && code <= 'Z'; }
bool isKeypadDigitCode(int code) { return code >= vk::Numpad0 && code <= vk::Numpad0 + 9; }
bool isFunctionCode(int code) { return code >= vk::F1 && code <= vk::F24; }

// The Qt key (with the keypad flag) that stands for a code; Key_unknown when there is none.
QKeyCombination qtKeyOfCode(int code)
{
    // Qt's keys for digits and capital letters equal their ASCII codes, which these codes share.
    if (isDigitCode(code) || isLetterCode(code))
        return QKeyCombination(Qt::Key(code));
    // A keypad digit becomes the plain digit with the keypad flag, e.g. vk::Numpad0 + 7 gives
    // Key_7 with KeypadModifier.
    if (isKeypadDigitCode(code))
        return QKeyCombination(Qt::KeypadModifier, Qt::Key(Qt::Key_0 + code - vk::Numpad0));
    if (isFunctionCode(code))
        return QKeyCombination(Qt::Key(Qt::Key_F1 + code - vk::F1));
    // The first pair with the code wins, so the aliases at the end of kKeys never come out here.
    for (const KeyPair &pair : kKeys)
        if (pair.code == code)
            return QKeyCombination(pair.keypad ? Qt::KeypadModifier : Qt::NoModifier, Qt::Key(pair.qtKey));
    return QKeyCombination(Qt::Key_unknown);
}

QString nameOfCode(int code)
{
    // Short names for the common keys, taken before Qt's native text is asked.
    switch (code) {
    case vk::Back: return QStringLiteral("BkSp");
    case vk::Tab: return QStringLiteral("Tab");
    case vk::Return: return QStringLiteral("Enter");
    case vk::Escape: return QStringLiteral("Esc");
    case vk::Space: return QStringLiteral("Space");
    case vk::Prior: return QStringLiteral("PgUp");
    case vk::Next: return QStringLiteral("PgDn");
    case vk::End: return QStringLiteral("End");
    case vk::Home: return QStringLiteral("Home");
    case vk::Left: return QStringLiteral("Left");
    case vk::Up: return QStringLiteral("Up");
    case vk::Right: return QStringLiteral("Right");
    case vk::Down: return QStringLiteral("Down");
    case vk::Insert: return QStringLiteral("Ins");
    case vk::Delete: return QStringLiteral("Del");
    // The modifier keys carry the words of their prefixes (Qt would say "Control").
    case vk::Shift: return QStringLiteral("Shift");
    case vk::Control: return QStringLiteral("Ctrl");
    case vk::Menu: return QStringLiteral("Alt");
    default: break;
    }
    if (isDigitCode(code) || isLetterCode(code))
        return QString(QChar(code));
    // A keypad digit takes the bare digit as its name, like the main-row digit; TextToShortCut,
    // scanning upward, gives back only the lower of the two codes.
    if (isKeypadDigitCode(code))
        return QString(QChar('0' + code - vk::Numpad0));
    // Numbered from 1: vk::F1 + 11 is named F12.
    if (isFunctionCode(code))
        return QStringLiteral("F%1").arg(code - vk::F1 + 1);
    const QKeyCombination key = qtKeyOfCode(code);
    if (key.key() == Qt::Key_unknown)
        return QString();
    // The remaining keys take Qt's native text for their key, keypad flag included, so these names
    // follow the platform.
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

// Built once, on the first call, under C++'s thread-safe static initialisation; codes below
// kFirstNamedCode and codes with no Qt key stay empty.
const std::array<QString, kCodeCount> &keyNames()
{
    static const std::array<QString, kCodeCount> names = [] {
        std::array<QString, kCodeCount> all;
        for (int code = kFirstNamedCode; code < kCodeCount; ++code)
            all[static_cast<size_t>(code)] = nameOfCode(code);
        return all;
    }();
    return names;
}

// Takes one modifier prefix off the front of text; false when there is none.
bool takePrefix(QStringView &text, TShortCut &flags)
{
    // A caret is Ctrl's short form; prefixes match in any case.
    static const std::pair<QLatin1StringView, TShortCut> prefixes[] = {
        {QLatin1StringView("Shift+"), scShift}, {QLatin1StringView("^"), scCtrl},
        {QLatin1StringView("Ctrl+"), scCtrl}, {QLatin1StringView("Alt+"), scAlt},
    };
    for (const auto &[prefix, flag] : prefixes) {
        if (text.startsWith(prefix, Qt::CaseInsensitive)) {
            text = text.mid(prefix.size());
            flags |= flag;
            return true;
        }
    }
    return false;
}

int cyrillicKey(int qtKey)
{
    // Upper-casing lets either case of a letter match the table, e.g. 'т' becomes 'Т' and then the
    // N key's code.
    const char32_t upper = QChar::toUpper(static_cast<char32_t>(qtKey));
    for (const auto &[letter, code] : kCyrillicKeys)
        if (letter == upper)
            return code;
    return 0;
}

} // namespace

TShortCut ShortCut(int Key, Qt::KeyboardModifiers Shift)
{
    // A code must fit the byte the shortcut keeps it in; anything else gives scNone.
    if (Key < 0 || Key >= kCodeCount)
        return scNone;
    // Any other modifier, such as Meta or the keypad flag, is dropped.
    TShortCut result = static_cast<TShortCut>(Key);
    if (Shift & Qt::ShiftModifier)
        result |= scShift;
    if (Shift & Qt::ControlModifier)
        result |= scCtrl;
    if (Shift & Qt::AltModifier)
        result |= scAlt;
    return result;
}

QString ShortCutToText(TShortCut ShortCut)
{
    // Masking keeps only the code; a code without a name gives empty text whatever flags are set.
    const QString &name = keyNames()[ShortCut & 0xFF];
    if (name.isEmpty())
        return QString();
    QString text;
    // Prefixes come in a fixed order, Shift, Ctrl, Alt: Ctrl with the N key gives "Ctrl+N".
    if (ShortCut & scShift)
        text += QLatin1StringView("Shift+");
    if (ShortCut & scCtrl)
        text += QLatin1StringView("Ctrl+");
    if (ShortCut & scAlt)
        text += QLatin1StringView("Alt+");
    return text + name;
}

TShortCut TextToShortCut(const QString &Text)
{
    QStringView rest(Text);
    TShortCut flags = scNone;
    // Prefixes are taken in any order and number; a repeated one only sets its flag again.
    while (takePrefix(rest, flags)) {
    }
    // Text of prefixes alone, or empty text, names no key.
    if (rest.isEmpty())
        return scNone;
    const auto &names = keyNames();
    // Scans codes upward and returns the first whose name matches in any case, so two codes
    // sharing a name read back as the lower one.
    for (int code = kFirstNamedCode; code < kCodeCount; ++code) {
        const QString &name = names[static_cast<size_t>(code)];
        if (!name.isEmpty() && rest.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<TShortCut>(code | flags);
    }
    return scNone;
}

int VirtualKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag makes the table search try the keypad's own pairs first; a keypad key with
    // no such pair, such as Key_Enter, is found among the others in the second pass.
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? vk::Numpad0 + qtKey - Qt::Key_0 : qtKey;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return vk::F1 + qtKey - Qt::Key_F1;
    // A keypad key first as the keypad's own (keypad * is not Shift+8), then as any other key.
    for (const bool wantKeypad : {keypad, false})
        for (const KeyPair &pair : kKeys)
            if (pair.qtKey == qtKey && pair.keypad == wantKeypad)
                return pair.code;
    // Last, a Cyrillic letter maps to the Latin key it shares; 0 when nothing matched, which
    // callers turn into scNone.
    return cyrillicKey(qtKey);
}

TShortCut ShortCutOfKeyEvent(const QKeyEvent &event)
{
    // Only the Qt key and the modifiers are read; the event's text is not.
    const int code = VirtualKeyOfQtKey(event.key(), event.modifiers());
    if (code == 0)
        return scNone;
    Qt::KeyboardModifiers modifiers = event.modifiers();
    // A modifier key counts as held while it goes down, whatever the platform reports.
    if (code == vk::Shift)
        modifiers |= Qt::ShiftModifier;
    else if (code == vk::Control)
        modifiers |= Qt::ControlModifier;
    else if (code == vk::Menu)
        modifiers |= Qt::AltModifier;
    // ShortCut keeps the event's Shift, Ctrl and Alt; the keypad flag has already chosen the code.
    return ShortCut(code, modifiers);
}

QKeySequence ShortCutToKeySequence(TShortCut ShortCut)
{
    // The keypad flag comes from the code, since the shortcut itself carries none.
    const QKeyCombination key = qtKeyOfCode(ShortCut & 0xFF);
    if (ShortCut == scNone || key.key() == Qt::Key_unknown)
        return QKeySequence();
    // Starting from the key's own modifiers keeps keypad * apart from Shift+8 in the sequence.
    Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (ShortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, key.key()));
}

TShortCut KeySequenceToShortCut(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return scNone;
    // Only the first combination of a multi-key sequence counts.
    const QKeyCombination first = sequence[0];
    const int code = VirtualKeyOfQtKey(first.key(), first.keyboardModifiers());
    // The same modifiers choose the code and, through ShortCut, the flags; a key with no code
    // gives scNone.
    return code == 0 ? TShortCut(scNone) : ShortCut(code, first.keyboardModifiers());
}
