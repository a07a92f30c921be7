// The shortcut store against real files in the test's temporary profile and real QActions.

#include "MainActions.h"
#include "TestEnv.h"

#include "platform/ActionList.h"
#include "platform/Exception.h"
#include "platform/ShortCut.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataPacket.h"
#include "windows/HotKey.h"
#include "windows/Main.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

QString folder() { return testenv::Home() + QStringLiteral("/.config/Brovendal/Rarazado/"); }
QString hotKeyFile() { return folder() + QStringLiteral("HotKey.xml"); }
QString copyFile() { return folder() + QStringLiteral("HotKey.xml.bak"); }

void writeHotKeyFile(const QByteArray &content)
{
    QVERIFY(QDir().mkpath(folder()));
    QFile file(hotKeyFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not read)");
}
QByteArray readHotKeyFile() { return readFile(hotKeyFile()); }

// A data packet as another program might have written it: the given fields and rows.
QByteArray packet(const QByteArray &fields, const QByteArray &rows)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields
           + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>\n";
}

const QByteArray kWellFormedFields = "<FIELD attrname=\"actname\" fieldtype=\"string\" WIDTH=\"255\"/>"
                                     "<FIELD attrname=\"shortcut\" fieldtype=\"string\" WIDTH=\"255\"/>";

using testenv::MainActions;
using testenv::shortCutText;

// The saved rows as name -> shortcut text, in the file's order of names.
QList<std::pair<QString, QString>> savedRows(const TDataPacket &saved)
{
    qsizetype name = -1, shortCut = -1;
    for (qsizetype i = 0; i < saved.Fields.size(); ++i) {
        if (saved.Fields[i].Name.compare(QLatin1String("actname"), Qt::CaseInsensitive) == 0)
            name = i;
        if (saved.Fields[i].Name.compare(QLatin1String("shortcut"), Qt::CaseInsensitive) == 0)
            shortCut = i;
    }
    QList<std::pair<QString, QString>> rows;
    if (name < 0 || shortCut < 0)
        return rows;
    for (const QVariantList &row : saved.Rows)
        rows.append({row[name].toString(), row[shortCut].toString()});
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A new store filled from the actions; nullptr when none was made.
std::shared_ptr<IHotKey> loadedStore(MainActions &main)
{
    auto store = NewHotKey();
    if (store)
        store->LoadActions(&main.list);
    return store;
}

QString shortCutCell(IHotKey &store, const QString &actname)
{
    TClientDataSet *acts = store.GetDataSource()->DataSet();
    return acts->Locate(QStringLiteral("actname"), actname) ? acts->FieldByName(QStringLiteral("shortcut"))->AsString()
                                                            : QStringLiteral("(no row)");
}

// Puts a text into an action's shortcut cell, as the editor grid does through the data source.
void typeShortCut(IHotKey &store, const QString &actname, const QString &text)
{
    TClientDataSet *acts = store.GetDataSource()->DataSet();
    QVERIFY(acts->Locate(QStringLiteral("actname"), actname));
    acts->Edit();
    acts->FieldByName(QStringLiteral("shortcut"))->SetAsString(text);
    acts->Post();
}

using testenv::raisedMessage;

} // namespace

class TestHotKey : public QObject
{
    Q_OBJECT
    testenv::SkinOn m_skin; // the seller's look, as the program shows it

private Q_SLOTS:
    void init() { QDir(testenv::Home() + QStringLiteral("/.config/Brovendal")).removeRecursively(); }

    void actionTableLayout()
    {
        const auto store = NewHotKey();
        QVERIFY(store);
        const TClientDataSet *acts = store->GetDataSource()->DataSet();
        QCOMPARE(acts->Name(), QStringLiteral("cdstActs"));
        QCOMPARE(acts->FieldCount(), 4);
        const struct { const char *name; TFieldType type; int size; int width; } fields[] = {
            {"ID", ftInteger, 0, 10}, {"actname", ftString, 255, 255},
            {"actcap", ftString, 255, 255}, {"shortcut", ftString, 255, 255},
        };
        for (int i = 0; i < 4; ++i) {
            const TField *f = acts->Fields()[size_t(i)];
            QCOMPARE(f->FieldName(), QLatin1String(fields[i].name));
            QCOMPARE(f->Name(), QStringLiteral("cdstActs") + QLatin1String(fields[i].name));
            QCOMPARE(f->DataType(), fields[i].type);
            if (fields[i].size)
                QCOMPARE(f->Size(), fields[i].size);
            QCOMPARE(f->DisplayWidth(), fields[i].width);
        }
        QCOMPARE(acts->IndexName(), QStringLiteral("indxID"));
    }

    void noFileNoShortcutsAndTheFirstSaveWritesEveryAction()
    {
        QVERIFY(!QFileInfo::exists(folder()));
        MainActions main;
        const auto store = NewHotKey();
        QVERIFY(store);
        QVERIFY(QFileInfo(folder()).isDir()); // made with the store, ready for the first save
        store->LoadActions(&main.list);

        // The table lists the actions in list order, with their captions and no shortcut.
        TClientDataSet *acts = store->GetDataSource()->DataSet();
        QCOMPARE(acts->RecordCount(), 4);
        acts->First();
        int id = 0;
        for (const QAction *action : main.list) {
            QCOMPARE(acts->FieldByName(QStringLiteral("ID"))->AsInteger(), id++);
            QCOMPARE(acts->FieldByName(QStringLiteral("actname"))->AsString(), action->objectName());
            QCOMPARE(acts->FieldByName(QStringLiteral("actcap"))->AsString(), action->text());
            QCOMPARE(acts->FieldByName(QStringLiteral("shortcut"))->AsString(), QString());
            acts->Next();
        }

        store->ApplyShortCuts();
        for (const QAction *action : main.list) {
            QVERIFY(action->shortcut().isEmpty());
            QCOMPARE(action->toolTip(), action->text());
            QCOMPARE(action->statusTip(), action->text());
        }

        typeShortCut(*store, QStringLiteral("actPay"), QStringLiteral("F9"));
        store->SaveShortCuts();
        const TDataPacket saved = ReadDataPacket(hotKeyFile());
        QCOMPARE(saved.Fields.size(), 2);
        QCOMPARE(saved.Fields[0].Name, QStringLiteral("actname"));
        QCOMPARE(saved.Fields[1].Name, QStringLiteral("shortcut"));
        for (const TPacketField &f : saved.Fields) {
            QCOMPARE(f.Type, ftString);
            QCOMPARE(f.Size, 255);
        }
        const QList<std::pair<QString, QString>> expected{
            {"actFind", ""}, {"actNewRow", ""}, {"actNewSale", ""}, {"actPay", "F9"}};
        QCOMPARE(savedRows(saved), expected);
        // Rows only: a file that the store's own engine reads back without a change log.
        QVERIFY(!readHotKeyFile().contains("RowState"));
    }

    void savedFileAppliedAsTheSellerWroteIt()
    {
        // Field names in other cases, a field the store does not know, blanks and lower case in the
        // texts, a text that names no key, and a row for a command that no longer exists.
        writeHotKeyFile(packet("<FIELD attrname=\"ActName\" fieldtype=\"string\" WIDTH=\"255\"/>"
                               "<FIELD attrname=\"comment\" fieldtype=\"string\" WIDTH=\"40\"/>"
                               "<FIELD attrname=\"ShortCut\" fieldtype=\"string\" WIDTH=\"255\"/>",
                               "<ROW ActName=\"ACTNEWSALE\" comment=\"x\" ShortCut=\"  F2 \"/>"
                               "<ROW ActName=\"actpay\" ShortCut=\"ctrl+n\"/>"
                               "<ROW ActName=\"actNewRow\" ShortCut=\"\"/>"
                               "<ROW ActName=\"actFind\" ShortCut=\"Ctrl+Foo\"/>"
                               "<ROW ActName=\"actGone\" ShortCut=\"F5\"/>"));
        MainActions main;
        main.actNewRow->setShortcut(QKeySequence(Qt::Key_F3));
        main.actFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
        const auto store = loadedStore(main);
        QVERIFY(store);

        // The table shows the saved texts as they are.
        QCOMPARE(shortCutCell(*store, QStringLiteral("actNewSale")), QStringLiteral("  F2 "));

        store->ApplyShortCuts();
        QCOMPARE(main.actNewSale->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(main.actPay->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QVERIFY(main.actNewRow->shortcut().isEmpty()); // an empty saved text removes F3
        QVERIFY(main.actFind->shortcut().isEmpty());   // so does one that names no key

        store->SaveShortCuts();
        const TDataPacket saved = ReadDataPacket(hotKeyFile());
        const QList<std::pair<QString, QString>> expected{
            {"actFind", "Ctrl+Foo"}, {"actNewRow", ""}, {"actNewSale", "F2"}, {"actPay", "ctrl+n"}};
        QCOMPARE(savedRows(saved), expected); // trimmed, under the actions' own names, actGone gone
        QVERIFY(!QFileInfo::exists(copyFile())); // a file that was read is not copied
        QCOMPARE(saved.Fields.size(), 3);     // the unknown field stays, empty
        for (const QVariantList &row : saved.Rows)
            QVERIFY(!row[1].isValid());
    }

    void editsThroughTheDataSourceReachTheActions()
    {
        MainActions main;
        main.actFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
        const auto store = loadedStore(main);
        QVERIFY(store);
        QCOMPARE(shortCutCell(*store, QStringLiteral("actFind")), QStringLiteral("Ctrl+F"));

        typeShortCut(*store, QStringLiteral("actPay"), QStringLiteral(" alt+shift+p "));
        typeShortCut(*store, QStringLiteral("actFind"), QString());
        store->ApplyShortCuts();
        QCOMPARE(shortCutText(main.actPay), QStringLiteral("Shift+Alt+P"));
        QVERIFY(main.actFind->shortcut().isEmpty());
        QCOMPARE(store->GetDataSource()->DataSet()->IndexName(), QStringLiteral("indxActname"));

        // A second store reads what the first one saved.
        store->SaveShortCuts();
        MainActions again;
        const auto next = loadedStore(again);
        QVERIFY(next);
        next->ApplyShortCuts();
        QCOMPARE(shortCutText(again.actPay), QStringLiteral("Shift+Alt+P"));
        QVERIFY(again.actFind->shortcut().isEmpty());
    }

    void fileThatCountsAsNone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x00\xff<DATAPACKET\x01 garbage", 22);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("other XML") << QByteArray("<?xml version=\"1.0\"?><settings><a b=\"c\"/></settings>");
        QTest::newRow("cut short") << packet(kWellFormedFields, "<ROW actname=\"actPay\" shortcut=\"F9\"/>").left(150);
        QTest::newRow("no shortcut field")
            << packet("<FIELD attrname=\"actname\" fieldtype=\"string\" WIDTH=\"255\"/>"
                      "<FIELD attrname=\"hotkey\" fieldtype=\"string\" WIDTH=\"255\"/>",
                      "<ROW actname=\"actPay\" hotkey=\"F9\"/>");
        QTest::newRow("no actname field")
            << packet("<FIELD attrname=\"name\" fieldtype=\"string\" WIDTH=\"255\"/>"
                      "<FIELD attrname=\"shortcut\" fieldtype=\"string\" WIDTH=\"255\"/>",
                      "<ROW name=\"actPay\" shortcut=\"F9\"/>");
    }
    void fileThatCountsAsNone()
    {
        QFETCH(QByteArray, content);
        writeHotKeyFile(content);
        MainActions main;
        main.actPay->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
        const auto store = loadedStore(main);
        QVERIFY(store);
        store->ApplyShortCuts();
        // Every action keeps the shortcut it had.
        QCOMPARE(shortCutText(main.actPay), QStringLiteral("Ctrl+P"));
        QVERIFY(main.actNewSale->shortcut().isEmpty());

        store->SaveShortCuts();
        const TDataPacket saved = ReadDataPacket(hotKeyFile());
        QCOMPARE(saved.Fields.size(), 2);
        QCOMPARE(saved.Fields[0].Name, QStringLiteral("actname"));
        QCOMPARE(saved.Fields[1].Name, QStringLiteral("shortcut"));
        const QList<std::pair<QString, QString>> expected{
            {"actFind", ""}, {"actNewRow", ""}, {"actNewSale", ""}, {"actPay", "Ctrl+P"}};
        QCOMPARE(savedRows(saved), expected);
    }

    // A file that could not be read goes beside the new one, as HotKey.xml.bak, before the first
    // save writes over it; an older copy gives way to it, and later saves leave it alone.
    void unreadFileIsKeptBeside_data() { fileThatCountsAsNone_data(); }
    void unreadFileIsKeptBeside()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(folder()));
        QFile older(copyFile());
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older copy");
        older.close();
        writeHotKeyFile(content);
        MainActions main;
        const auto store = loadedStore(main);
        QVERIFY(store);
        QCOMPARE(readFile(copyFile()), QByteArray("an older copy")); // reading changes nothing

        typeShortCut(*store, QStringLiteral("actPay"), QStringLiteral("F9"));
        store->SaveShortCuts();
        QCOMPARE(readFile(copyFile()), content);
        QCOMPARE(ReadDataPacket(hotKeyFile()).Fields.size(), 2);

        typeShortCut(*store, QStringLiteral("actPay"), QStringLiteral("F10"));
        store->SaveShortCuts();
        MainActions again;
        const auto next = loadedStore(again);
        QVERIFY(next);
        next->SaveShortCuts();
        QCOMPARE(readFile(copyFile()), content);
        next->ApplyShortCuts();
        QCOMPARE(shortCutText(again.actPay), QStringLiteral("F10"));
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList({"HotKey.xml", "HotKey.xml.bak"}));
    }

    // Without its copy a file that could not be read is not written over.
    void anUnreadFileWithoutItsCopyStaysAsItWas()
    {
        QVERIFY(QDir().mkpath(copyFile() + QStringLiteral("/in the way"))); // a folder where the copy goes
        const QByteArray damaged = packet(kWellFormedFields, "<ROW actname=\"actPay\" shortcut=\"F9\"/>").left(150);
        writeHotKeyFile(damaged);
        MainActions main;
        const auto store = loadedStore(main);
        QVERIFY(store);
        const QString message = raisedMessage([&] { store->SaveShortCuts(); });
        QVERIFY2(message.startsWith(QStringLiteral("Копия непрочитанного файла сочетаний клавиш '") + copyFile()
                                    + QStringLiteral("' не сделана: ")),
                 qPrintable(message));
        QCOMPARE(readHotKeyFile(), damaged);
    }

    void noStoreWithoutAnAppDataFolder()
    {
        testenv::EnvGuard home("HOME", QByteArray());
        QVERIFY(!NewHotKey());
    }

    void aRowTheFileCannotTakeStopsTheSave()
    {
        // A file whose shortcut field holds numbers: loaded (it has both fields), but a text shortcut
        // does not go into it.
        const QByteArray original = packet("<FIELD attrname=\"actname\" fieldtype=\"string\" WIDTH=\"255\"/>"
                                           "<FIELD attrname=\"shortcut\" fieldtype=\"i4\"/>",
                                           "<ROW actname=\"actPay\" shortcut=\"7\"/>");
        writeHotKeyFile(original);
        MainActions main;
        const auto store = loadedStore(main);
        QVERIFY(store);
        store->ApplyShortCuts();
        QCOMPARE(shortCutText(main.actPay), QStringLiteral("7"));

        typeShortCut(*store, QStringLiteral("actNewSale"), QStringLiteral(" Ctrl+N "));
        QCOMPARE(raisedMessage([&] { store->SaveShortCuts(); }), QStringLiteral("Сочетание клавиш  Ctrl+N  не сохранено"));
        QCOMPARE(readHotKeyFile(), original);
    }

    void aFolderThatCannotBeMadeFailsTheSave()
    {
        // Something that is not a folder stands where the folder should be.
        QVERIFY(QDir().mkpath(testenv::Home() + QStringLiteral("/.config/Brovendal")));
        QFile blocker(testenv::Home() + QStringLiteral("/.config/Brovendal/Rarazado"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MainActions main;
        const auto store = loadedStore(main);
        QVERIFY(store);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, store->SaveShortCuts());
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }

    void actionListNotCreated()
    {
        const auto store = NewHotKey();
        QVERIFY(store);
        QCOMPARE(raisedMessage([&] { store->LoadActions(nullptr); }), QStringLiteral("Список команд не создан"));

        // A name longer than the table's field is cut to it, as string fields cut what they get.
        MainActions main;
        main.add(QString(300, QLatin1Char('x')), QStringLiteral("Длинная"));
        const auto other = NewHotKey();
        QVERIFY(other);
        QCOMPARE(raisedMessage([&] { other->LoadActions(&main.list); }), QStringLiteral("(nothing raised)"));
        TClientDataSet *acts = other->GetDataSource()->DataSet();
        acts->Last();
        QCOMPARE(acts->FieldByName(QStringLiteral("actname"))->AsString(), QString(255, QLatin1Char('x')));
    }

    // The demo profile's sample: the main window's actions get its shortcuts, every row names one
    // of them, no two share a shortcut, Del stays the editors' own, and the store writes the
    // sample back as it is.
    void demoProfileSample()
    {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(QFile::copy(QStringLiteral(RZ_DEMO_HOTKEYS), hotKeyFile()));
        TfrmMain main;
        main.StartTimer()->stop();
        const auto store = NewHotKey();
        QVERIFY(store);
        store->LoadActions(&main.actlstMain);
        store->ApplyShortCuts();
        QCOMPARE(shortCutText(main.actNewSale), QStringLiteral("F5"));
        QCOMPARE(shortCutText(main.actNewRow), QStringLiteral("F3"));
        QCOMPARE(shortCutText(main.actPay), QStringLiteral("F9"));
        QCOMPARE(shortCutText(main.actFind), QStringLiteral("Ctrl+F"));

        const TDataPacket sample = ReadDataPacket(QStringLiteral(RZ_DEMO_HOTKEYS));
        QCOMPARE(sample.Rows.size(), main.actlstMain.Count());
        QSet<QString> used;
        for (const QVariantList &row : sample.Rows) {
            const QAction *action = main.actlstMain.FindAction(row.value(0).toString());
            QVERIFY2(action, qPrintable(row.value(0).toString()));
            const QString text = row.value(1).toString();
            QCOMPARE(shortCutText(action), text);
            if (text.isEmpty())
                continue;
            QVERIFY2(!used.contains(text), qPrintable(text));
            used.insert(text);
            QVERIFY(!text.endsWith(QLatin1String("Del")));
        }

        const QByteArray before = readHotKeyFile();
        store->SaveShortCuts();
        QCOMPARE(readHotKeyFile(), before);
    }
};

RZ_TEST_MAIN(TestHotKey)
#include "tst_hotkey.moc"
