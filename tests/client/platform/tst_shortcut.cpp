// The shortcut text form: key presses to texts, texts back to shortcuts, and the Qt forms of both.

#include "TestEnv.h"

#include "platform/ShortCut.h"

#include <QKeyEvent>

namespace {

// Every key with a name of its own in the text form, by its code.
const QList<std::pair<QString, int>> kNamedKeys = [] {
    // Fifteen fixed names come first. The loops below add the function keys, then the letters and
    // digits, whose codes are their own ASCII values. That makes 15 + 24 + 26 + 10 = 75 entries.
    QList<std::pair<QString, int>> keys{
        {"BkSp", 0x08}, {"Tab", 0x09}, {"Enter", 0x0D}, {"Esc", 0x1B}, {"Space", 0x20},
        {"PgUp", 0x21}, {"PgDn", 0x22}, {"End", 0x23}, {"Home", 0x24}, {"Left", 0x25},
        {"Up", 0x26}, {"Right", 0x27}, {"Down", 0x28}, {"Ins", 0x2D}, {"Del", 0x2E},
    };
    // Function keys run from 0x70 for F1 to 0x87 for F24, so n = 12 gives F12 at 0x7B.
    for (int n = 1; n <= 24; ++n)
        keys.append({QStringLiteral("F%1").arg(n), 0x6F + n});
    // Each letter is named by its upper-case character and uses that character as its code, so 'N'
    // is 0x4E.
    for (char c = 'A'; c <= 'Z'; ++c)
        keys.append({QString(QChar(c)), c});
    for (char c = '0'; c <= '9'; ++c)
        keys.append({QString(QChar(c)), c});
    return keys;
}();

// Builds the event a key press would deliver and returns what ShortCutOfKeyEvent makes of it. The
// text defaults to empty, so no row below depends on the event's text.
TShortCut pressed(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    const QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, text);
    return ShortCutOfKeyEvent(event);
}

} // namespace

class TestShortCut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds a Qt key and its modifiers as ints, and the text the press must give. Keys
    // that Qt reports under another code (Backtab, Exclam, letters of other layouts) are expected
    // under the key's own name, with Shift kept.
    void keyPressToText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << "Ctrl+N";
        QTest::newRow("all three with F12") << int(Qt::Key_F12)
                                            << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)
                                            << "Shift+Ctrl+Alt+F12";
        QTest::newRow("Del") << int(Qt::Key_Delete) << 0 << "Del";
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << "Enter";
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "Enter";
        QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5";
        // A modifier pressed alone is expected both as prefix and as key, whether or not the event
        // reports it held.
        QTest::newRow("lone Ctrl") << int(Qt::Key_Control) << int(Qt::ControlModifier) << "Ctrl+Ctrl";
        // Platforms differ in whether a modifier going down reports itself as held.
        QTest::newRow("lone Shift, not reported held") << int(Qt::Key_Shift) << 0 << "Shift+Shift";
        QTest::newRow("lone Alt") << int(Qt::Key_Alt) << int(Qt::AltModifier) << "Alt+Alt";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "Esc";
        QTest::newRow("Shift+Tab comes as Backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "Shift+Tab";
        QTest::newRow("Shift+1 comes as !") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << "Shift+1";
        // Non-Latin letters are expected under the Latin key at the same place, as each row's name
        // gives it.
        QTest::newRow("Russian layout: the N key") << 0x0422 << int(Qt::ControlModifier) << "Ctrl+N";
        QTest::newRow("Ukrainian layout: the S key") << 0x0406 << int(Qt::AltModifier) << "Alt+S";
        QTest::newRow("Ukrainian layout: the Ґ key") << 0x0490 << int(Qt::ControlModifier) << "Ctrl+\\";
        QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << int(Qt::KeypadModifier) << "Num+*";
        QTest::newRow("main-row - keeps its own name") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << "Ctrl+-";
        QTest::newRow("keypad Home (no Num Lock) is Home") << int(Qt::Key_Home) << int(Qt::KeypadModifier) << "Home";
        QTest::newRow("other keys: Qt's name") << int(Qt::Key_Pause) << 0 << "Pause";
        // A press without a code gives an empty text, even with Ctrl held.
        QTest::newRow("a key without a code") << int(Qt::Key_unknown) << int(Qt::ControlModifier) << "";
    }
    void keyPressToText()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QCOMPARE(ShortCutToText(pressed(key, Qt::KeyboardModifiers(modifiers))), text);
    }

    // Each row holds a text and the code it must read as, or 0 where the text must be refused.
    // Prefixes are read case-blind, in any order and repeated, with ^ standing for Ctrl.
    void textToShortCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shortCut");
        QTest::newRow("lower case") << "ctrl+n" << int(scCtrl | 'N');
        QTest::newRow("caret for Ctrl") << "^N" << int(scCtrl | 'N');
        QTest::newRow("prefixes in any order") << "alt+SHIFT+Ctrl+del" << int(scShift | scCtrl | scAlt | 0x2E);
        // A repeated prefix sets its flag once, so the result equals plain Ctrl+F2, F2 being 0x71.
        QTest::newRow("a prefix twice") << "Ctrl+^Ctrl+F2" << int(scCtrl | 0x71);
        QTest::newRow("a digit is the main-row key") << "5" << int('5');
        QTest::newRow("modifier as the key") << "Ctrl+Ctrl" << int(scCtrl | 0x11);
        QTest::newRow("Qt's name of another key") << "shift+pause" << int(scShift | 0x13);
        // Num+ with an operator is expected to give the bare code, with no flag added for the
        // keypad.
        QTest::newRow("keypad operator") << "Num+*" << 0x6A;
        QTest::newRow("prefixes only") << "Ctrl+Alt+" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("unknown key") << "Ctrl+Foo" << 0;
        // Leading blanks are not stripped, so this text is refused rather than read as Ctrl+N.
        QTest::newRow("blanks are not trimmed here") << " Ctrl+N" << 0;
        QTest::newRow("a Cyrillic letter names no key") << "Ctrl+Т" << 0;
        QTest::newRow("keypad digit by Qt's name") << "Num+5" << 0;
        // The second plus is taken as a separator, not as a key, so the text names no key.
        QTest::newRow("plus without a key") << "Ctrl++" << 0;
    }
    void textToShortCut()
    {
        QFETCH(QString, text);
        QFETCH(int, shortCut);
        QCOMPARE(int(TextToShortCut(text)), shortCut);
    }

    // For each fixed name, reading it as given and in lower case gives its code. Writing that code
    // gives the name back as given.
    void namedKeysReadBackToTheirCodes()
    {
        for (const auto &[name, code] : kNamedKeys) {
            QCOMPARE(int(TextToShortCut(name)), code);
            QCOMPARE(int(TextToShortCut(name.toLower())), code);
            QCOMPARE(ShortCutToText(TShortCut(code)), name);
        }
    }

    // text -> key -> text for every key that has a name, under every combination of modifiers.
    void roundTripOverEveryNamedKey()
    {
        // Counts the codes that have a text, so that the final check can tell that every named key
        // under all eight flag sets took part.
        int named = 0;
        // Codes 8 to 255 cover every named key; 8 is BkSp, the lowest one. Codes without a text
        // are skipped.
        for (int code = 8; code < 256; ++code) {
            // The eight values are every combination of the bits 0x2000, 0x4000 and 0x8000,
            // including none; for example, 0xE000 is all three.
            for (const TShortCut flags : {0, 0x2000, 0x4000, 0x8000, 0x6000, 0xA000, 0xC000, 0xE000}) {
                const QString text = ShortCutToText(TShortCut(code | flags));
                if (text.isEmpty())
                    continue;
                ++named;
                // A written text must read back to a nonzero code that writes the same text again,
                // also when the text was upper-cased first.
                const TShortCut back = TextToShortCut(text);
                QVERIFY2(back != scNone, qPrintable(text));
                QCOMPARE(ShortCutToText(back), text);
                QCOMPARE(ShortCutToText(TextToShortCut(text.toUpper())), text);
            }
        }
        // All of the fixed names and more came round.
        QVERIFY(named >= 8 * kNamedKeys.size());
    }

    // Codes 0x60 to 0x69 are the keypad digits, going by the test's name. Reading their text back
    // is expected to give the main-row digit, so Ctrl with 0x65 comes back as Ctrl with '5'
    // (0x35).
    void keypadDigitsReadBackAsMainRowDigits()
    {
        for (int d = 0; d <= 9; ++d) {
            const TShortCut keypad = TShortCut(scCtrl | (0x60 + d));
            QCOMPARE(int(TextToShortCut(ShortCutToText(keypad))), int(scCtrl | ('0' + d)));
        }
    }

    // Each row pairs a text with the QKeySequence it stands for, checked both ways: text to code
    // to sequence, and sequence to code to text. The empty text pairs with the empty sequence.
    void keySequences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("sequence");
        QTest::newRow("Ctrl+N") << "Ctrl+N" << QKeySequence(Qt::CTRL | Qt::Key_N);
        QTest::newRow("F9") << "F9" << QKeySequence(Qt::Key_F9);
        QTest::newRow("Shift+Ctrl+Alt+Del") << "Shift+Ctrl+Alt+Del"
                                            << QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_Delete);
        QTest::newRow("Enter") << "Enter" << QKeySequence(Qt::Key_Return);
        QTest::newRow("BkSp") << "BkSp" << QKeySequence(Qt::Key_Backspace);
        // The keypad slash carries KeypadModifier in the sequence and Num+ in the text.
        QTest::newRow("keypad /") << "Alt+Num+/" << QKeySequence(QKeyCombination(Qt::AltModifier | Qt::KeypadModifier, Qt::Key_Slash));
        QTest::newRow("none") << "" << QKeySequence();
    }
    void keySequences()
    {
        QFETCH(QString, text);
        QFETCH(QKeySequence, sequence);
        QCOMPARE(ShortCutToKeySequence(TextToShortCut(text)), sequence);
        QCOMPARE(ShortCutToText(KeySequenceToShortCut(sequence)), text);
    }

    // Every named code survives the way through an action's key sequence.
    void keySequenceRoundTrip()
    {
        // Each named code is taken with scShift and scAlt set. It must come back unchanged, flags
        // included, from its key sequence.
        for (int code = 8; code < 256; ++code) {
            const TShortCut shortCut = TShortCut(scShift | scAlt | code);
            if (ShortCutToText(shortCut).isEmpty())
                continue;
            const QKeySequence sequence = ShortCutToKeySequence(shortCut);
            QVERIFY2(!sequence.isEmpty(), qPrintable(ShortCutToText(shortCut)));
            QCOMPARE(int(KeySequenceToShortCut(sequence)), int(shortCut));
        }
    }

    // ShortCut drops the keypad modifier from 'N' but keeps Ctrl. The codes 0x100 and -1 are
    // refused as 0, and scNone writes as an empty text.
    void shortCutOfAKeyCode()
    {
        QCOMPARE(int(ShortCut('N', Qt::ControlModifier | Qt::KeypadModifier)), int(scCtrl | 'N'));
        QCOMPARE(int(ShortCut(0x100, Qt::ControlModifier)), 0);
        QCOMPARE(int(ShortCut(-1, Qt::NoModifier)), 0);
        QCOMPARE(ShortCutToText(scNone), QString());
        QCOMPARE(ShortCutToText(TShortCut(scCtrl | 0x07)), QString()); // below the named codes
    }
};

RZ_TEST_MAIN(TestShortCut)
#include "tst_shortcut.moc"
