// Per-user settings, special folders and the version block, under the test's temporary profile.

#include "TestEnv.h"

#include "core/SpecialFolder.h"
#include "core/Utilities.h"
#include "platform/Application.h"
#include "platform/Exception.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

QString settingsFile()
{
    return testenv::Home() + QStringLiteral("/.config/Brovendal/") + GetExeBaseName() + QStringLiteral(".conf");
}

// Creates the parent folder first because a fresh profile has none, and truncates so no earlier
// content can remain. A failing QVERIFY here returns only from this helper, not from the test that
// called it.
void writeSettingsFile(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before each test function, so every test starts without a settings file. The
    // defaults test depends on this when it checks that no file appears.
    void init() { QFile::remove(settingsFile()); }

    // The settings file name is built from this value, so the test binary's name with its folder
    // and extension removed must come back exactly.
    void baseNameIsTheFileNameWithoutExtension() { QCOMPARE(GetExeBaseName(), QStringLiteral("tst_settings")); }

    // Each row is a section, a key and the default to pass in. With no file, ReadSetting must
    // return the default unchanged, whether it is empty, "0" or "-1".
    void defaultsOnAFreshProfile_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("ident");
        QTest::addColumn<QString>("def");
        QTest::newRow("server name") << "Connect" << "ServerName" << "";
        QTest::newRow("currency") << "Currency" << "SelCurrncy" << "0";
        QTest::newRow("find delay") << "Find" << "FindDelay" << "500";
        QTest::newRow("live find") << "Find" << "LiveFind" << "-1";
    }
    void defaultsOnAFreshProfile()
    {
        QFETCH(QString, section);
        QFETCH(QString, ident);
        QFETCH(QString, def);
        QCOMPARE(ReadSetting(section, ident, def), def);
        QVERIFY(!QFile::exists(settingsFile())); // reading writes nothing
    }

    // Values go into two sections and the server name goes through its own setter. Each must read
    // back unchanged, which shows that sections keep their keys apart.
    void writtenValuesAreReadBackPerSection()
    {
        WriteSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QStringLiteral("0"));
        WriteSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"), QStringLiteral("1"));
        SetServerName(QStringLiteral("kassa-srv:2110"));
        QCOMPARE(ReadSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QStringLiteral("-1")), QStringLiteral("0"));
        QCOMPARE(ReadSetting(QStringLiteral("Currency"), QStringLiteral("SelCurrncy"), QStringLiteral("0")), QStringLiteral("1"));
        QCOMPARE(GetServerName(), QStringLiteral("kassa-srv:2110"));
        // Same name in another section is another value.
        QCOMPARE(ReadSetting(QStringLiteral("Connect"), QStringLiteral("LiveFind"), QStringLiteral("x")), QStringLiteral("x"));
        // Texts that an INI file would otherwise read as lists or numbers stay text.
        SetServerName(QStringLiteral("a, b; c=d"));
        // Commas, semicolons and an equals sign are characters that INI parsing could split into a
        // list or escape, yet the same text must come back.
        QCOMPARE(GetServerName(), QStringLiteral("a, b; c=d"));
    }

    // An unreadable file must give defaults on read and make any write throw, leaving its bytes in
    // place.
    void garbageFileGivesDefaultsAndRefusesToBeOverwritten()
    {
        static const char garbage[] = "\x00\xff\x01[[[garbage\n\x80\x81=\xfe";
        // Subtracting one drops only the terminating null the literal adds and keeps the embedded
        // leading zero byte. A plain char-pointer QByteArray constructor would stop at that first
        // byte.
        writeSettingsFile(QByteArray(garbage, sizeof garbage - 1));
        QCOMPARE(GetServerName(), QString());
        QCOMPARE(ReadSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("500")), QStringLiteral("500"));
        // Writing would replace what may still be recovered by hand: refused with the file's name.
        try {
            SetServerName(QStringLiteral("srv"));
            // This is reached only if the write did not throw.
            QFAIL("a damaged settings file was overwritten");
        } catch (const ERegistryException &e) {
            // The error must name the settings file's full path. QVERIFY2 prints the actual
            // message when the check fails.
            QVERIFY2(e.Message().contains(settingsFile()), qPrintable(e.Message()));
        }
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The original bytes must still be in the file after the refused write.
        QVERIFY(file.readAll().contains("garbage"));
    }

    void valueOfTheWrongKindIsAClearError()
    {
        // In QSettings INI syntax, "one, two" reads as a string list and "@ByteArray(...)" as a
        // byte array, so neither value is plain text.
        writeSettingsFile("[Connect]\nServerName=one, two\n[Find]\nFindDelay=@ByteArray(abc)\n");
        try {
            GetServerName();
            QFAIL("a list value was read as text");
        } catch (const ERegistryException &e) {
            // The error for a wrong kind of value must name the offending key.
            QVERIFY2(e.Message().contains(QStringLiteral("ServerName")), qPrintable(e.Message()));
        }
        QVERIFY_THROWS_EXCEPTION(ERegistryException,
                                 ReadSetting(QStringLiteral("Find"), QStringLiteral("FindDelay"), QStringLiteral("500")));
        // The rest of the file is still usable.
        WriteSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QStringLiteral("0"));
        // A bad value under one key does not block writing and reading another key in the same
        // section.
        QCOMPARE(ReadSetting(QStringLiteral("Find"), QStringLiteral("LiveFind"), QString()), QStringLiteral("0"));
    }

    // The application data path ends in a slash. Looking it up must not create it.
    void appDataFolderEndsWithTheProgramFolderAndIsNotCreated()
    {
        QString path;
        GetAppDataFolder(path);
        QCOMPARE(path, testenv::Home() + QStringLiteral("/.config/Brovendal/Rarazado/"));
        QVERIFY(!QFileInfo::exists(path));
    }

    void documentsFolderIsCreatedAndReused()
    {
        const QString expected = testenv::Home() + QStringLiteral("/Documents/Rarazado");
        // The folder is removed first so that the call below must create it.
        QDir(expected).removeRecursively();
        QString path;
        GetDocumentsFolder(path);
        QCOMPARE(path, expected);
        QVERIFY(QFileInfo(expected).isDir());
        QFile marker(expected + QStringLiteral("/keep"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // The second call must not empty or recreate the existing folder, which the marker file
        // proves by surviving.
        GetDocumentsFolder(path);
        QVERIFY(QFile::exists(expected + QStringLiteral("/keep")));
    }

    // A plain file standing where the documents folder should be makes creation fail. The file is
    // removed at the end so later tests can create the folder.
    void documentsFolderThatIsAFileCannotBeCreated()
    {
        const QString target = testenv::Home() + QStringLiteral("/Documents/Rarazado");
        QDir(target).removeRecursively();
        QDir().mkpath(testenv::Home() + QStringLiteral("/Documents"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString path;
        try {
            GetDocumentsFolder(path);
            QFAIL("no error for a documents folder that is a file");
        } catch (const EMyAppData &e) {
            // The message quotes the full path that could not be created.
            QCOMPARE(e.Message(), QStringLiteral("Директория '%1' не создана").arg(target));
        }
        QFile::remove(target);
    }

    void foldersWithoutAHomeAreNotFound()
    {
        // HOME is emptied through the guard, so no per-user folder can be resolved.
        testenv::EnvGuard home("HOME", QByteArray());
        // The path is preset to a non-empty value to prove that a failed lookup clears its output
        // rather than leaving it as it was.
        QString path = QStringLiteral("stale");
        GetSpecialFolderPath(CSIDL_PERSONAL, FOLDERID_Documents, path);
        QVERIFY(path.isEmpty());
        try {
            GetDocumentsFolder(path);
            QFAIL("documents found without a home");
        } catch (const EMyAppData &e) {
            QCOMPARE(e.Message(), QStringLiteral("Папка 'Мои документы' не найдена"));
        }
        try {
            GetAppDataFolder(path);
            QFAIL("application data found without a home");
        } catch (const EMyAppData &e) {
            QCOMPARE(e.Message(), QStringLiteral("Папка 'Application Data' не найдена"));
        }
    }

    // The rows show the order in which lookups are tried. A non-null folder identity is tried
    // first, so the user-dirs entry wins. A null identity skips straight to the number. A negative
    // number disables the numeric lookup. An unknown identity falls back to the number. With
    // neither, the result is empty.
    void folderLookupOrder_data()
    {
        QTest::addColumn<int>("csidl");
        QTest::addColumn<QUuid>("folderId");
        QTest::addColumn<QString>("relative");
        // XDG points the documents somewhere else than the fixed fallback under $HOME.
        QTest::newRow("known folder first") << CSIDL_PERSONAL << FOLDERID_Documents << "/xdg-docs/";
        QTest::newRow("zero identity: number only") << CSIDL_PERSONAL << QUuid() << "/Documents/";
        QTest::newRow("negative number: known folder only") << -1 << FOLDERID_Documents << "/xdg-docs/";
        QTest::newRow("unknown identity falls back to the number") << CSIDL_APPDATA << QUuid::createUuid() << "/.config/";
        QTest::newRow("neither") << -1 << QUuid() << "";
    }
    void folderLookupOrder()
    {
        QFETCH(int, csidl);
        QFETCH(QUuid, folderId);
        QFETCH(QString, relative);
        // The user-dirs file is emptied before the comparison. A failing QCOMPARE returns from the
        // function, so the entry must not be left behind for later rows and tests.
        writeUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/xdg-docs\"\n");
        QString path;
        GetSpecialFolderPath(csidl, folderId, path);
        writeUserDirs("");
        // For the first row the expected result is the test home followed by "/xdg-docs/". Numeric
        // results also end in a slash.
        QCOMPARE(path, relative.isEmpty() ? QString() : testenv::Home() + relative);
    }

    void versionBlockOfTheExecutable()
    {
        TFileVerInfo info;
        GetVersionInfo(info);
        QCOMPARE(info.ProductVersion, QStringLiteral("1.2"));
        QCOMPARE(info.FileVersion, QStringLiteral("1.2.1.10"));
        QVERIFY(!info.LegalCopyright.isEmpty());
        TApplication::SetTitle(QStringLiteral("ZORVIK- Rarazado"));
        // The caption is the title, two spaces and the product version read just above.
        QCOMPARE(GetAppCaption(), QStringLiteral("ZORVIK- Rarazado  1.2"));
    }

    // Only lines of the form StringFileInfo\<language>\<name>=<value> under the one language key
    // used in these rows are taken. Other languages and malformed lines are skipped, and absent
    // names keep their previous values.
    void versionEntriesMissingKeepTheirDefaults_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("defaultCopyright");
        QTest::newRow("empty") << QByteArray() << "0.1" << "0.0.0.0" << true;
        QTest::newRow("product only") << QByteArray("StringFileInfo\\040904E4\\ProductVersion=3.4\n") << "3.4" << "0.0.0.0" << true;
        QTest::newRow("other language ignored")
            << QByteArray("StringFileInfo\\041904E3\\ProductVersion=9\nStringFileInfo\\040904E4\\FileVersion=1.0.0.1\n")
            << "0.1" << "1.0.0.1" << true;
        QTest::newRow("garbage lines") << QByteArray("\x01\x02\nnot a line\n=\n") << "0.1" << "0.0.0.0" << true;
        QTest::newRow("copyright") << QByteArray("StringFileInfo\\040904E4\\LegalCopyright=(c) Shop\n") << "0.1" << "0.0.0.0" << false;
    }
    void versionEntriesMissingKeepTheirDefaults()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, product);
        QFETCH(QString, file);
        QFETCH(bool, defaultCopyright);
        // The three defaults are all different, so any field the parser overwrites shows up in the
        // comparisons.
        TFileVerInfo info{QStringLiteral("0.1"), QStringLiteral("0.0.0.0"), QStringLiteral("default")};
        ParseVersionBlock(block, info);
        QCOMPARE(info.ProductVersion, product);
        QCOMPARE(info.FileVersion, file);
        QCOMPARE(info.LegalCopyright == QStringLiteral("default"), defaultCopyright);
    }

private:
    // Writes the XDG user-dirs file in the test home's config folder. A failing QVERIFY leaves
    // only this helper.
    void writeUserDirs(const QByteArray &content)
    {
        QFile file(testenv::Home() + QStringLiteral("/.config/user-dirs.dirs"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
};

RZ_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
