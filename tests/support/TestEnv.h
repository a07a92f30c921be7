#pragma once
// Every test process runs under its own temporary HOME and XDG folders (never the real profile),
// on the offscreen platform, and can answer message boxes.

#include "platform/Application.h"
#include "platform/MessageBoxes.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

class TdxSkinController;

namespace testenv {

// Points HOME and the XDG folders at a fresh temporary folder. Call before QApplication exists.
void PrepareProcess();
QString Home();

// Sets an environment variable for the guard's lifetime, then restores (or unsets) it.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QByteArray &value);
    ~EnvGuard();
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// Makes a locale the default (QLocale()) for the guard's lifetime, then restores the one before.
class LocaleGuard
{
public:
    explicit LocaleGuard(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_before); }
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

private:
    QLocale m_before;
};

// Locales whose decimal separator is a point (C, en_US) and a comma (ru_RU, uk_UA), for tables of
// typed numbers.
inline constexpr const char *DecimalLocales[] = {"C", "en_US", "ru_RU", "uk_UA"};

// The look the seller has from the program's first dialog on: the form faces loaded, a skin
// controller alive and the application-wide look-and-feel switched to the dialogs' skin, as that
// dialog switches it. Window tests hold one for as long as their windows live.
class SkinOn
{
public:
    SkinOn();
    ~SkinOn();
    SkinOn(const SkinOn &) = delete;
    SkinOn &operator=(const SkinOn &) = delete;

private:
    std::unique_ptr<TdxSkinController> m_controller;
};

// What Qt's Russian translation (the program's) says for a text of Qt's; empty when it has no word
// for it. Tests read the words Qt shows from here, never write them themselves.
QString QtRussian(const char *context, const char *source);

// Shows a window and waits until it is the active window, so that focus and keys behave as for the
// user.
bool showActive(QWidget *window);

// Types any text, Cyrillic letters included, one key press per character.
void typeInto(QWidget *widget, const QString &text);

// A click as a person makes it: the press, the events it sets off processed, then the release. A
// widget that takes the focus from the pressed one in between makes the click come to nothing, as
// for the person. pos defaults to the widget's centre.
void click(QWidget *widget, const QPoint &pos = QPoint(), Qt::MouseButton button = Qt::LeftButton);

// Records every message box and answers it with a fixed button while it is alive.
class BoxRecorder
{
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    QList<MessageBoxRequest> boxes;
    QMessageBox::StandardButton answer;

private:
    MessageBoxHandler m_previous;
};

// The message of the Exception that run raises; "(nothing raised)" when it returns.
QString raisedMessage(const std::function<void()> &run);

// Runs the body of a test case: an exception it lets out fails that case with its message, and
// the other cases still run.
template <class Body>
void RunCase(Body &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        QTest::qFail(qPrintable(QStringLiteral("uncaught exception: %1").arg(QString::fromUtf8(e.what()))), __FILE__, __LINE__);
    }
}

// QTest::qExec, ending with a failure instead of an abort when an exception leaves a test function
// (Qt Test lets it through): the test object and the temporary folders are then cleaned up.
int Exec(QObject *testObject, int argc, char **argv);

}

// Like QTEST_MAIN, with the temporary profile prepared first.
#define RZ_TEST_MAIN(TestObject)                                  \
    int main(int argc, char **argv)                               \
    {                                                             \
        testenv::PrepareProcess();                                \
        TApplication app(argc, argv);                             \
        TestObject tc;                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                \
        return testenv::Exec(&tc, argc, argv);                    \
    }
