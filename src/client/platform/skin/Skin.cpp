/*
 * Switches the application between Qt's own look and the Office2007Blue skin, all from one shared
 * state. Building or destroying a TdxSkinController, and each RootLookAndFeel setter, change that
 * state and then call update(). update() works out whether the skin is wanted and acts only when
 * that differs from what is applied: it swaps the palette, installs or removes the dialog dresser,
 * and re-dresses the open dialogs. The dresser is an event filter on the application that gives
 * each dialog polished later the style sheet. EnsureFormFonts stands apart and does its work once
 * per process.
 */
#include "Skin.h"

#include "platform/Application.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QDir>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The one record behind every call here. `applied` says what the application shows now, and
// `plainPalette` keeps the palette from before the skin so it can be put back.
struct LookAndFeel
{
    bool native = true;
    QString skinName;
    bool applied = false;
    int controllers = 0; // live skin controllers
    QPalette plainPalette;
    // Held through QPointer, so it reads null once the filter object is deleted.
    QPointer<QObject> dresser;
} state;

const char *const kOffice2007Blue = "Office2007Blue";
// A dynamic property that marks the windows this code dressed; only those lose their sheet when
// the skin goes.
const char *const kDressedProperty = "rzSkinSheet";

QPalette office2007BluePalette()
{
    // Starts from the style's standard palette, so roles not set below keep the style's colours.
    QPalette p = QApplication::style()->standardPalette();
    // Each role gets its disabled colour too: a colour set for every group at once would draw a
    // disabled control exactly like an enabled one.
    const auto set = [&p](QPalette::ColorRole role, const QColor &normal, const QColor &disabled) {
        p.setColor(QPalette::Active, role, normal);
        p.setColor(QPalette::Inactive, role, normal);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor blueText(0x15, 0x42, 0x8B);
    const QColor greyText(0x8D, 0x8D, 0x8D);
    set(QPalette::Window, QColor(0xD5, 0xE4, 0xF2), QColor(0xD5, 0xE4, 0xF2));
    set(QPalette::WindowText, blueText, greyText);
    set(QPalette::Base, Qt::white, QColor(0xEE, 0xF3, 0xFA));
    set(QPalette::AlternateBase, QColor(0xEA, 0xF1, 0xFA), QColor(0xEE, 0xF3, 0xFA));
    set(QPalette::Button, QColor(0xDB, 0xE8, 0xF7), QColor(0xE4, 0xEC, 0xF7));
    set(QPalette::ButtonText, blueText, greyText);
    set(QPalette::Highlight, QColor(0xFF, 0xD8, 0x6B), QColor(0xE4, 0xEC, 0xF7));
    set(QPalette::HighlightedText, Qt::black, greyText);
    set(QPalette::Text, Qt::black, greyText);
    return p;
}

const char *const kOffice2007BlueSheet = R"(
QDialog { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #E3EDF9, stop:1 #C7DAF1); }
QPushButton {
  border: 1px solid #8DB2E3; border-radius: 3px; padding: 3px 10px; color: #15428B;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F5F9FF, stop:0.5 #DCE8F8, stop:1 #C6DAF4);
}
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFF9DA, stop:1 #FFD86B); border-color: #DBCE99; }
QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFC17A, stop:1 #FFA838); }
QPushButton:disabled { color: #8D8D8D; border-color: #B5C7DE; background: #E4ECF7; }
QLineEdit, QComboBox { border: 1px solid #A5BFE1; background: white; padding: 1px 3px; }
QLineEdit:disabled, QComboBox:disabled { background: #EEF3FA; color: #8D8D8D; }
QLabel { color: #15428B; background: transparent; }
QCheckBox { color: #15428B; }
QTabWidget::pane { border: 1px solid #8DB2E3; }
QTabBar::tab { background: #DBE8F7; border: 1px solid #8DB2E3; padding: 3px 10px; color: #15428B; }
QTabBar::tab:selected { background: #FFFFFF; }
)";

// Gives a window the skin's style sheet, or takes it back. A dialog's own sheet is never touched.
void dressWindow(QWidget *window, bool skinned)
{
    const QString sheet = QString::fromLatin1(kOffice2007BlueSheet);
    // Undressing clears the sheet only when the mark is there, so a sheet set elsewhere survives
    // the skin being switched off.
    if (skinned && window->styleSheet().isEmpty()) {
        window->setProperty(kDressedProperty, true);
        window->setStyleSheet(sheet);
    } else if (!skinned && window->property(kDressedProperty).toBool()) {
        window->setProperty(kDressedProperty, QVariant());
        window->setStyleSheet(QString());
    }
}

bool isDialogWindow(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Only top-level dialogs count; a dialog placed inside another widget as a child is not
    // dressed.
    return widget && widget->isWindow() && qobject_cast<QDialog *>(widget);
}

// Dresses every dialog as it is polished, before it is first laid out and shown.
class DialogDresser : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning false lets every event go on to its receiver; the filter only adds the sheet.
        if (event->type() == QEvent::Polish && isDialogWindow(watched))
            dressWindow(static_cast<QWidget *>(watched), true);
        return false;
    }
};

void update()
{
    // Example: one live controller, native style off and a name of exactly "Office2007Blue" give
    // true. Any other name (the comparison is case-sensitive) or zero controllers give false.
    const bool wanted = state.controllers > 0 && !state.native
                        && state.skinName == QLatin1String(kOffice2007Blue);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // With no QApplication, nothing is done and `applied` stays as it was, so a later call tries
    // again. A call that leaves the wanted state unchanged also returns here.
    if (!app || wanted == state.applied)
        return;
    // Only the record is reset; the palette and the filter stay as they are.
    if (TApplication::Exiting()) {
        state.applied = false; // nothing is shown any more, and Qt is going
        return;
    }
    if (wanted) {
        // The current palette is saved before the skin's palette replaces it; this saved palette
        // is the one restored when the skin goes.
        state.plainPalette = QApplication::palette();
        QApplication::setPalette(office2007BluePalette());
        state.dresser = new DialogDresser(app);
        app->installEventFilter(state.dresser);
    } else {
        // Deleting the filter object also removes it from the application, so later dialogs are
        // not dressed.
        delete state.dresser.data();
        QApplication::setPalette(state.plainPalette);
    }
    // Dialogs already open are dressed or undressed at once; dialogs made later are handled by the
    // dresser.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (isDialogWindow(window))
            dressWindow(window, wanted);
    state.applied = wanted;
}

} // namespace

TdxSkinController::TdxSkinController()
{
    // The skin lives while this count is above zero. With two controllers, destroying one leaves
    // the count at 1, and update() changes nothing.
    ++state.controllers;
    update();
}

TdxSkinController::~TdxSkinController()
{
    --state.controllers;
    update();
}

namespace RootLookAndFeel {
void SetNativeStyle(bool native)
{
    // Each setter stores its value and leaves the decision to update(), so setting the same value
    // twice changes nothing more.
    state.native = native;
    update();
}
bool NativeStyle() { return state.native; }
void SetSkinName(const QString &name)
{
    state.skinName = name;
    update();
}
QString SkinName() { return state.skinName; }
bool SkinApplied() { return state.applied; }
}

void EnsureFormFonts()
{
    // The flag is set before the work is done, so every later call returns at once, even when the
    // first call found no files.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList families = QFontDatabase::families();
    const auto has = [&](const char *family) {
        return families.contains(QLatin1String(family), Qt::CaseInsensitive);
    };
    // When fontconfig already has both families, nothing is loaded.
    if (has("Tahoma") && has("MS Sans Serif"))
        return;
    // Debian's fonts-wine keeps its faces outside fontconfig's folders. Its bold Tahoma is drawn
    // light and wide; Qt's emboldened regular face is much closer to the real bold.
    const QDir wineFonts(QStringLiteral("/usr/share/wine/fonts"));
    for (const char *file : {"tahoma.ttf", "ms_sans_serif.ttf"}) {
        const QString path = wineFonts.filePath(QLatin1String(file));
        // A file that is not there is skipped, and the result of addApplicationFont is not
        // checked.
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
}
