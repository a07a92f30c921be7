// The window property storage with real top-level widgets on two screens, the second one with more
// pixels per inch: what one window saves, the next one gets back; stored values that would put the
// window out of sight or do not convert are mended.

#include "TestEnv.h"

#include "platform/PropStorage.h"

#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

const QString kTitle = QStringLiteral("ZORVIK- Rarazado");
const QString kGridWidth = QStringLiteral("pgcntrlMain.tbshtSales.grdSales.<P>.Width");

// The store as the user's settings hold it: under the application title, one group per window class.
std::unique_ptr<QSettings> store()
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kTitle);
    settings->beginGroup(QStringLiteral("TfrmMain"));
    return settings;
}

// The offscreen platform's screens: "main" (primary) and "side" to its right.
const char kScreens[] = R"({"screens": [
    {"name": "main", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96},
    {"name": "side", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 120, "logicalBaseDpi": 120}]})";

QScreen *screenNamed(const QString &name)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const auto it = std::find_if(screens.begin(), screens.end(), [&](QScreen *s) { return s->name() == name; });
    return it == screens.end() ? nullptr : *it;
}

QRect available(const QString &screen = QStringLiteral("main")) { return screenNamed(screen)->availableGeometry(); }

// A top-level window with its storage and one further property, the width of a grid.
struct Window
{
    QWidget widget;
    int gridWidth = 0;
    bool gridWidthWritten = false;
    TPropStorage storage{&widget, QStringLiteral("TfrmMain")};

    Window()
    {
        storage.AddProperty(
            kGridWidth, [this] { return gridWidth; },
            [this](int value) {
                gridWidth = value;
                gridWidthWritten = true;
            },
            TPropStorage::Scaling::WithDpi);
    }
};

} // namespace

class TestPropStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TApplication::SetTitle(kTitle);
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(screenNamed(QStringLiteral("main")) && screenNamed(QStringLiteral("side")));
        QCOMPARE(qRound(screenNamed(QStringLiteral("side"))->logicalDotsPerInchY()), 120);
    }
    void init() { store()->remove(QString()); }

    void placementAndPropertiesComeBack()
    {
        const QRect placed(available(QStringLiteral("side")).topLeft() + QPoint(40, 50), QSize(420, 260));
        {
            Window first;
            first.widget.setGeometry(placed);
            first.gridWidth = 177;
            first.widget.show(); // saved while shown, as a running window is
            QVERIFY(QTest::qWaitForWindowExposed(&first.widget));
            first.storage.Save();
        }
        // Under the title, apart from the program's own settings ("Brovendal/<executable>.conf").
        const QString home = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        QCOMPARE(Window().storage.FileName(), home + QStringLiteral("/ZORVIK- Rarazado.conf"));
        QCOMPARE(store()->value(TPropStorage::Width).toInt(), 420);
        QCOMPARE(store()->value(TPropStorage::WindowState).toInt(), 0);

        Window second;
        second.storage.Load();
        second.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second.widget));
        QCOMPARE(second.widget.geometry(), placed);
        QCOMPARE(second.widget.screen()->name(), QStringLiteral("side"));
        QVERIFY(!second.widget.isMaximized());
        QCOMPARE(second.gridWidth, 177);
    }

    void maximisedWindowKeepsItsNormalGeometry()
    {
        const QRect normal(available().topLeft() + QPoint(30, 40), QSize(400, 250));
        {
            Window first;
            first.widget.setGeometry(normal);
            first.widget.showMaximized();
            QTRY_VERIFY(first.widget.isMaximized());
            QTRY_VERIFY(first.widget.width() > normal.width());
            first.storage.Save();
        }
        QCOMPARE(store()->value(TPropStorage::WindowState).toInt(), 2);
        QCOMPARE(store()->value(TPropStorage::Width).toInt(), normal.width());

        Window second;
        second.storage.Load();
        second.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second.widget));
        QVERIFY(second.widget.isMaximized());
        QCOMPARE(second.widget.normalGeometry(), normal);
        second.widget.showNormal();
        QTRY_COMPARE(second.widget.geometry(), normal);
    }

    // Stored values that a window cannot take as they are. Each row: the stored values, the screen
    // the window must land on, its size there (none: not checked), whether it stands at the stored
    // Left and Top (where these convert; else where it was before loading), and the grid width handed
    // over (-1: none). Whatever the row, the window and its caption end inside the screen's free area.
    void storedValuesAreMended_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<int>("gridWidth");
        const QRect main = available();
        const QRect side = available(QStringLiteral("side"));
        auto at = [](int left, int top, const QVariantMap &more = {}) {
            QVariantMap values{{TPropStorage::Left, left}, {TPropStorage::Top, top}, {TPropStorage::Width, 400},
                               {TPropStorage::Height, 300}, {TPropStorage::PixelsPerInch, 96}, {kGridWidth, 150}};
            values.insert(more);
            return values;
        };
        QTest::newRow("left of and above every screen") << at(-5000, -5000) << "main" << QSize(400, 300) << false << 150;
        QTest::newRow("right of both screens")
            << at(side.right() + 2000, 100) << "main" << QSize(400, 300) << false << 150;
        QTest::newRow("below the second screen")
            << at(side.left() + 100, side.bottom() + 10) << "main" << QSize(400, 300) << false << 150;
        QTest::newRow("caption above the screen") << at(main.left() + 10, main.top()) << "main" << QSize(400, 300) << false << 150;
        QTest::newRow("larger than the screen")
            << at(main.left(), main.top(), {{TPropStorage::Width, main.width() * 3}, {TPropStorage::Height, main.height() * 3}})
            << "main" << QSize() << false << 150;
        QTest::newRow("stored at 96 pixels per inch, shown at 120")
            << at(side.left() + 100, side.top() + 100) << "side" << QSize(500, 375) << true << 188;
        QTest::newRow("values that do not convert")
            << QVariantMap{{TPropStorage::Left, "links"}, {TPropStorage::Top, ""}, {TPropStorage::Width, "12.5"},
                           {TPropStorage::Height, -300}, {TPropStorage::WindowState, 7},
                           {TPropStorage::PixelsPerInch, "x"}, {kGridWidth, "breit"}}
            << "main" << QSize(320, 200) << true << -1;
    }
    void storedValuesAreMended()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QFETCH(bool, stays);
        QFETCH(int, gridWidth);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            store()->setValue(it.key(), it.value());

        const QRect before(available().topLeft() + QPoint(20, 30), QSize(320, 200));
        Window window;
        window.widget.setGeometry(before);
        window.storage.Load();
        window.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.widget));

        QVERIFY(!window.widget.isMaximized());
        QCOMPARE(window.gridWidthWritten ? window.gridWidth : -1, gridWidth);
        if (size.isValid())
            QCOMPARE(window.widget.size(), size);
        bool hasLeft = false, hasTop = false;
        const QPoint storedAt(stored.value(TPropStorage::Left).toInt(&hasLeft), stored.value(TPropStorage::Top).toInt(&hasTop));
        const QPoint unmoved(hasLeft ? storedAt.x() : before.x(), hasTop ? storedAt.y() : before.y());
        QCOMPARE(window.widget.geometry().topLeft() == unmoved, stays);
        QCOMPARE(window.widget.screen()->name(), screen);
        // The frame's borders are only guessed before the window is first shown; the caption is not.
        const QRect area = available(screen);
        QVERIFY2(area.contains(window.widget.geometry()), qPrintable(QDebug::toString(window.widget.geometry())));
        QVERIFY(window.widget.frameGeometry().top() >= area.top());
    }
};

// Like RZ_TEST_MAIN, on two offscreen screens.
int main(int argc, char **argv)
{
    testenv::PrepareProcess();
    const QString screens = testenv::Home() + QStringLiteral("/screens.json");
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly) || file.write(kScreens) < 0)
        return 2;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    TApplication app(argc, argv);
    TestPropStorage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_propstorage.moc"
