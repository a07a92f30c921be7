/*
 * Prepares each test process and holds small helpers the tests share. PrepareProcess makes one
 * temporary folder per process, points HOME and the XDG variables into it and picks the offscreen
 * platform unless one is set; the folder is removed at exit. EnvGuard, BoxRecorder and SkinOn
 * change a process-wide setting while they live, and Exec and raisedMessage turn exceptions into a
 * failure or a message.
 */
#include "TestEnv.h"

#include "platform/Exception.h"
#include "platform/skin/Skin.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace testenv {
namespace {
// Held by a raw pointer and deleted only by the atexit handler, so the folder outlives the test
// object and the application.
QTemporaryDir *g_home = nullptr;
}

void PrepareProcess()
{
    // QTemporaryDir replaces XXXXXX with a unique part, so test processes that run side by side
    // get separate folders.
    g_home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/rz-test-XXXXXX"));
    const QByteArray home = QFile::encodeName(g_home->path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_RUNTIME_DIR", home + "/.runtime");
    // XDG_RUNTIME_DIR has to exist and be readable only by its owner (0700), as the XDG base
    // directory rules ask; Qt warns about one that is not.
    QDir().mkpath(g_home->path() + QStringLiteral("/.runtime"));
    QFile::setPermissions(g_home->path() + QStringLiteral("/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A platform chosen outside the test, such as xcb for a visible run, is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::atexit([] { delete g_home; });
}

QString Home() { return g_home ? g_home->path() : QString(); }

EnvGuard::EnvGuard(const char *name, const QByteArray &value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

EnvGuard::~EnvGuard()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QString raisedMessage(const std::function<void()> &run)
{
    try {
        run();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

int Exec(QObject *testObject, int argc, char **argv)
{
    try {
        return QTest::qExec(testObject, argc, argv);
    } catch (const std::exception &e) {
        // The test ends with exit code 1 instead of std::terminate, so main's application and test
        // object are destroyed and the atexit handler removes the temporary folder.
        std::fprintf(stderr, "uncaught exception: %s\nthe remaining test functions did not run\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "uncaught exception\nthe remaining test functions did not run\n");
    }
    return 1;
}

SkinOn::SkinOn() : m_controller(std::make_unique<TdxSkinController>())
{
    EnsureFormFonts();
    RootLookAndFeel::SetNativeStyle(false);
    RootLookAndFeel::SetSkinName(QStringLiteral("Office2007Blue"));
}

SkinOn::~SkinOn() = default;

QString QtRussian(const char *context, const char *source)
{
    // Created once and owned by qApp; a failed load only warns, and the empty translator then
    // returns empty strings.
    static QTranslator *translation = [] {
        auto *t = new QTranslator(qApp);
        if (!t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qWarning("Qt's Russian translation is not installed");
        return t;
    }();
    return translation->translate(context, source);
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    // False when the window did not become active within qWaitForWindowActive's default timeout.
    return QTest::qWaitForWindowActive(window);
}

void typeInto(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void click(QWidget *widget, const QPoint &pos, Qt::MouseButton button)
{
    QTest::mousePress(widget, button, {}, pos);
    QCoreApplication::processEvents();
    QTest::mouseRelease(widget, button, {}, pos);
}

BoxRecorder::BoxRecorder(QMessageBox::StandardButton answer) : answer(answer)
{
    // The handler reads this->answer for each box, so a test may change the answer while the
    // recorder lives; the handler before it is restored on destruction.
    m_previous = SetMessageBoxHandler([this](const MessageBoxRequest &request) {
        boxes << request;
        return this->answer;
    });
}

BoxRecorder::~BoxRecorder() { SetMessageBoxHandler(std::move(m_previous)); }

}
