// Qt's own texts, as the seller sees them, are Russian: a text field's menu, the print preview, and
// the reasons Qt gives that our messages append (a picture's, in the About box's test). The Russian
// words are read from Qt's translation file itself, never written here.

#include "TestEnv.h"

#include "platform/dataset/DataPacket.h"
#include "platform/remote/SocketConnection.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTcpServer>

namespace {

// The program's own code, made to fail in each case's way.
std::function<void()> failing(const QString &failure, const QString &folder)
{
    if (failure == QLatin1String("missing file"))
        return [folder] { ReadDataPacket(folder + QStringLiteral("/HotKey.xml")); };
    if (failure == QLatin1String("file over a folder"))
        return [folder] { WriteDataPacket(folder, TDataPacket{}); };
    return [] {
        QTcpServer probe; // a port that was free a moment ago, and is closed now
        if (!probe.listen(QHostAddress::LocalHost))
            return;
        const quint16 port = probe.serverPort();
        probe.close();
        TSocketConnection connection;
        connection.SetHost(QStringLiteral("127.0.0.1:%1").arg(port));
        connection.Open();
    };
}

} // namespace

class TestQtTexts : public QObject
{
    Q_OBJECT
    testenv::SkinOn m_skin; // the seller's look, as the program shows it

private Q_SLOTS:
    void textFieldMenu_data()
    {
        QTest::addColumn<QString>("source");
        for (const char *item : {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"})
            QTest::newRow(item) << QString::fromLatin1(item);
    }
    void textFieldMenu()
    {
        QFETCH(QString, source);
        const QString russian = testenv::QtRussian("QLineEdit", source.toLatin1().constData());
        QVERIFY2(!russian.isEmpty(), "Qt's translation lacks the text");
        QLineEdit field(QStringLiteral("Хлеб ржаной"));
        field.selectAll();
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList items;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                items << action->text().section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(items.contains(russian), qPrintable(items.join(QStringLiteral(" | "))));
    }

    void printPreviewCaption()
    {
        const QString russian = testenv::QtRussian("QPrintPreviewDialog", "Print Preview");
        QVERIFY(!russian.isEmpty());
        QPrinter printer;
        QPrintPreviewDialog preview(&printer);
        QCOMPARE(preview.windowTitle(), russian);
    }

    // Our messages that end with Qt's reason end with it in Russian.
    void reasonsInOurMessages_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("shortcut file missing") << "missing file" << QByteArray("QIODevice") << QByteArray("No such file or directory");
        QTest::newRow("shortcut file written over a folder") << "file over a folder" << QByteArray("QSaveFile") << QByteArray("Filename refers to a directory");
        QTest::newRow("server port nobody listens on") << "nobody listens" << QByteArray("QNativeSocketEngine") << QByteArray("Connection refused");
    }
    void reasonsInOurMessages()
    {
        QFETCH(QString, failure);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, reason);
        const QString russian = testenv::QtRussian(context.constData(), reason.constData());
        QVERIFY2(!russian.isEmpty(), "Qt's translation lacks the reason");
        QTemporaryDir folder;
        const QString message = testenv::raisedMessage(failing(failure, folder.path()));
        QVERIFY2(message.endsWith(QStringLiteral(": ") + russian), qPrintable(message));
    }
};

RZ_TEST_MAIN(TestQtTexts)
#include "tst_qttexts.moc"
