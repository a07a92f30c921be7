// The command bus: delivery order, final status, error boxes, re-entrancy, attach/detach and the
// connection gate.

#include "TestEnv.h"

#include "core/DataInterface.h"
#include "core/Listener.h"
#include "core/Mediator.h"
#include "core/Utilities.h"
#include "platform/Exception.h"

#include <stdexcept>

namespace {

// What a listener does with a command it handles.
enum class Outcome { Succeed, ThrowBase, ThrowOther, Ignore };

// Records each command code it is shown and, for each command it handles, its name in a log shared
// with the other listeners, so a test can read both per-listener delivery and the overall order.
class RecordingListener : public TCustomListener
{
public:
    RecordingListener(QString name, QStringList &log) : m_name(std::move(name)), m_log(log) {}

    // Ignore returns before RunCommand, so the command is seen, its code recorded, but not
    // handled; the other outcomes decide how handle ends.
    Outcome outcome = Outcome::Succeed;
    std::function<void()> duringHandler; // extra work inside the handler (re-entrant sends...)
    QList<int> codes;
    QList<TVarDynArray> args;

    // Commands carrying arguments go through RunCommandArgs, which hands the arguments to the
    // handler, recorded here in args; the rest go through RunCommand. The tests expect these
    // wrappers to turn the library's Exception into a failure with an error box, while a
    // std::runtime_error passes through.
    void Notify(const ICommandPtr &Command) override
    {
        codes << Command->GetCode();
        if (outcome == Outcome::Ignore)
            return;
        if (auto withArgs = std::dynamic_pointer_cast<ICommandVarArr>(Command)) {
            RunCommandArgs(Command, withArgs->GetArgs(), [this](const TVarDynArray &a) {
                args << a;
                handle();
            });
        } else {
            RunCommand(Command, [this] { handle(); });
        }
    }

private:
    // Logs before running duringHandler, so anything sent re-entrantly inside it logs after this
    // listener's own entry.
    void handle()
    {
        m_log << m_name;
        if (duringHandler)
            duringHandler();
        if (outcome == Outcome::ThrowBase)
            throw Exception(m_name + QStringLiteral(" failed"));
        if (outcome == Outcome::ThrowOther)
            throw std::runtime_error("not a class-library exception");
    }

    QString m_name;
    QStringList &m_log;
};

// A data object whose only working part is the connection check.
class FakeTerminalData : public ITerminalData
{
public:
    // connected is what IsConnected answers; connectionChecks counts its calls, which the gate
    // tests compare with how often a send should have asked.
    bool connected = true;
    int connectionChecks = 0;

    bool IsConnected() override
    {
        ++connectionChecks;
        return connected;
    }
    // Every other member returns an empty or neutral value; the bus tests expect only IsConnected
    // to be called.
    TDataSource *GetSalesSource() override { return nullptr; }
    TDataSource *GetDetailsSource() override { return nullptr; }
    TDataSource *GetFindSource() override { return nullptr; }
    void GetPokupList(TTwoDimStrArray &) override {}
    void GetTraderList(TTwoDimStrArray &) override {}
    double GetSaleSum() override { return 0; }
    double GetCashSum() override { return 0; }
    double GetGoodsPrice(const QVariant &) override { return 0; }
    std::int32_t GetPersonId() override { return 0; }
    QString GetPersonName() override { return {}; }
    void GetPersonList(TTwoDimStrArray &) override {}
    std::int32_t GetFoundGoodsId() override { return 0; }
    bool CheckDetails() override { return true; }
    void NewSale() override {}
    void DeleteSale() override {}
    void NewRow() override {}
    void DelRow() override {}
    void SaveDetails() override {}
    void SetPokup(std::int32_t) override {}
    void NewVozvrat() override {}
    void NewBrak() override {}
    void Pay() override {}
    void WriteNaklad() override {}
    void ClearFind() override {}
    void Reserved() override {}
    void Find(const QVariant &, const QVariant &, const QVariant &) override {}
    void SetFindOrder(const QString &) override {}
    TDocState CheckDocOpen() override { return TDocState::Open; }
    TDocState CheckDocRows() override { return TDocState::Open; }
};

} // namespace

// Registers Outcome with the meta-type system so QFETCH can read it from data rows.
Q_DECLARE_METATYPE(Outcome)

class TestCommandBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a fresh mediator; cleanup shuts it down and clears the current data object,
    // so no listener or fake outlives its test.
    void init() { MediatorStartup(); }
    void cleanup()
    {
        MediatorShutdown();
        SetCurrentTerminalData(nullptr);
    }

    // A fresh command carries no code and the not-handled status, and only NewCommandVarArr yields
    // the argument-carrying kind, with an empty list.
    void newCommandStartsEmpty()
    {
        const auto plain = NewCommand();
        QCOMPARE(plain->GetCode(), cmdNone);
        QCOMPARE(plain->GetStatus(), csNotHandled);
        QVERIFY(!std::dynamic_pointer_cast<ICommandVarArr>(plain));
        const auto withArgs = NewCommandVarArr();
        QCOMPARE(withArgs->GetStatus(), csNotHandled);
        QVERIFY(withArgs->GetArgs().isEmpty());
    }

    // The box text ends with the command's class name: TCustomCommand for a plain command,
    // TCommandVarArr for one with arguments.
    void statusTwoSetDirectlyShowsTheClassName_data()
    {
        QTest::addColumn<bool>("withArgs");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << false << QStringLiteral("Ошибка выполнения команды: TCustomCommand");
        QTest::newRow("with arguments") << true << QStringLiteral("Ошибка выполнения команды: TCommandVarArr");
    }
    void statusTwoSetDirectlyShowsTheClassName()
    {
        QFETCH(bool, withArgs);
        QFETCH(QString, text);
        // BoxRecorder captures message boxes instead of showing them, so the test can count and
        // read them.
        testenv::BoxRecorder boxes;
        const ICommandPtr command = withArgs ? ICommandPtr(NewCommandVarArr()) : NewCommand();
        command->SetStatus(csFailed);
        command->SetStatus(csFailed); // every setting of status 2 shows the box again
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[0].text, text);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    // Status 0 means no listener handled the command, 1 success, 2 failure. The last listener that
    // handles decides, a later ignoring one does not count, and each failure adds its own box in
    // delivery order.
    void finalStatusFollowsTheLastHandlingListener_data()
    {
        QTest::addColumn<Outcome>("first");
        QTest::addColumn<Outcome>("second");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("boxTexts");
        QTest::newRow("nobody handles") << Outcome::Ignore << Outcome::Ignore << 0 << QStringList{};
        QTest::newRow("both succeed") << Outcome::Succeed << Outcome::Succeed << 1 << QStringList{};
        QTest::newRow("first fails, second succeeds")
            << Outcome::ThrowBase << Outcome::Succeed << 1 << QStringList{QStringLiteral("first failed")};
        QTest::newRow("first succeeds, second fails")
            << Outcome::Succeed << Outcome::ThrowBase << 2 << QStringList{QStringLiteral("second failed")};
        QTest::newRow("both fail, two boxes in order")
            << Outcome::ThrowBase << Outcome::ThrowBase << 2
            << QStringList{QStringLiteral("first failed"), QStringLiteral("second failed")};
        QTest::newRow("only the first handles and fails")
            << Outcome::ThrowBase << Outcome::Ignore << 2 << QStringList{QStringLiteral("first failed")};
    }
    // Both listeners are attached before the send, so delivery order is first then second.
    void finalStatusFollowsTheLastHandlingListener()
    {
        QFETCH(Outcome, first);
        QFETCH(Outcome, second);
        QFETCH(int, status);
        QFETCH(QStringList, boxTexts);
        QStringList log;
        RecordingListener a(QStringLiteral("first"), log), b(QStringLiteral("second"), log);
        a.outcome = first;
        b.outcome = second;
        GetMediator()->Attach(&a);
        GetMediator()->Attach(&b);
        testenv::BoxRecorder boxes;

        QCOMPARE(int(SendCommandStatus(cmdNewSale)), status);

        QStringList texts;
        for (const auto &box : boxes.boxes)
            texts << box.text;
        QCOMPARE(texts, boxTexts);
        // Delivery never stops early: both listeners saw the command, in attachment order.
        QCOMPARE(a.codes, QList<int>{cmdNewSale});
        QCOMPARE(b.codes, QList<int>{cmdNewSale});
    }

    // Only the library's Exception becomes a box: a foreign exception escapes SendCommand, no box
    // is shown and the second listener never receives the command.
    void foreignExceptionPassesThroughAndStopsDelivery()
    {
        QStringList log;
        RecordingListener a(QStringLiteral("first"), log), b(QStringLiteral("second"), log);
        a.outcome = Outcome::ThrowOther;
        GetMediator()->Attach(&a);
        GetMediator()->Attach(&b);
        testenv::BoxRecorder boxes;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SendCommand(cmdNewRow));
        QVERIFY(b.codes.isEmpty());
        QVERIFY(boxes.boxes.isEmpty());
    }

    // The nested send runs to completion inside a's handler. a is shown the nested command but
    // sends nothing more, since codes.size() is then 2; b receives the nested command, and only
    // afterwards does the outer one reach b.
    void reentrantSendCompletesBeforeTheOuterDeliveryGoesOn()
    {
        QStringList log;
        RecordingListener a(QStringLiteral("a"), log), b(QStringLiteral("b"), log);
        a.duringHandler = [&] {
            if (a.codes.size() == 1)
                SendCommand(cmdEnterAmount);
        };
        GetMediator()->Attach(&a);
        GetMediator()->Attach(&b);
        SendCommand(cmdPaySale);
        // a handles 13 and, inside, 34 goes to a and b before b gets 13.
        QCOMPARE(a.codes, (QList<int>{cmdPaySale, cmdEnterAmount}));
        QCOMPARE(b.codes, (QList<int>{cmdEnterAmount, cmdPaySale}));
        QCOMPARE(log, (QStringList{"a", "a", "b", "b"}));
    }

    // A listener attached mid-broadcast is not part of the current delivery. The attach happens
    // only on a's first command, so late receives exactly the second.
    void listenerAttachedDuringBroadcastWaitsForTheNextCommand()
    {
        QStringList log;
        RecordingListener a(QStringLiteral("a"), log), late(QStringLiteral("late"), log);
        a.duringHandler = [&] {
            if (a.codes.size() == 1)
                GetMediator()->Attach(&late);
        };
        GetMediator()->Attach(&a);
        SendCommand(cmdNewSale);
        QVERIFY(late.codes.isEmpty());
        SendCommand(cmdDelRow);
        QCOMPARE(late.codes, QList<int>{cmdDelRow});
    }

    // Attaching twice makes two entries and two deliveries; a single Detach removes every entry of
    // that listener, leaving b alone.
    void doubleAttachDeliversTwiceAndOneDetachRemovesBoth()
    {
        QStringList log;
        RecordingListener a(QStringLiteral("a"), log), b(QStringLiteral("b"), log);
        const auto mediator = GetMediator();
        mediator->Attach(&a);
        mediator->Attach(&b);
        mediator->Attach(&a);
        SendCommand(cmdNewSale);
        QCOMPARE(log, (QStringList{"a", "b", "a"}));
        mediator->Detach(&a);
        log.clear();
        SendCommand(cmdNewSale);
        QCOMPARE(log, QStringList{"b"});
    }

    // A null entry in the listener list is passed over without failing the send; status 1 shows a
    // still handled the command.
    void emptyEntriesAreSkipped()
    {
        QStringList log;
        RecordingListener a(QStringLiteral("a"), log);
        GetMediator()->Attach(nullptr);
        GetMediator()->Attach(&a);
        QCOMPARE(int(SendCommandStatus(cmdNewSale)), 1);
        QCOMPARE(log, QStringList{"a"});
    }

    // After shutdown GetMediator returns null and both send forms must cope: the status form
    // returns 0 and the argument form returns without error. cleanup then shuts down once more.
    void mediatorExistsOnlyBetweenStartupAndShutdown()
    {
        QVERIFY(GetMediator());
        MediatorShutdown();
        QVERIFY(!GetMediator());
        // A command sent when no mediator exists reaches nobody.
        QCOMPARE(int(SendCommandStatus(cmdNewSale)), 0);
        SendCommandArgs(cmdFind, {QString(), QString(), QVariant()});
    }

    // Without a data object nothing is checked and the command goes through. With one, every plain
    // send asks IsConnected once; when not connected, the command is replaced by
    // cmdConnectionLost, except cmdPref, which is delivered unchanged, and cmdConnectionLost
    // itself.
    void gate_data()
    {
        QTest::addColumn<bool>("haveData");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<int>("checks");
        QTest::newRow("no data object") << false << false << int(cmdNewSale) << int(cmdNewSale) << 0;
        QTest::newRow("connected") << true << true << int(cmdNewSale) << int(cmdNewSale) << 1;
        QTest::newRow("lost: replaced") << true << false << int(cmdNewSale) << int(cmdConnectionLost) << 1;
        QTest::newRow("lost: pay replaced") << true << false << int(cmdPaySale) << int(cmdConnectionLost) << 1;
        QTest::newRow("lost: preferences kept, still asked") << true << false << int(cmdPref) << int(cmdPref) << 1;
        QTest::newRow("lost: connection-lost stays") << true << false << int(cmdConnectionLost)
                                                     << int(cmdConnectionLost) << 1;
        QTest::newRow("connected: preferences asked too") << true << true << int(cmdPref) << int(cmdPref) << 1;
    }
    // Sends the same command once through SendCommand and once through SendCommandStatus; the
    // check count doubling shows each asks once.
    void gate()
    {
        QFETCH(bool, haveData);
        QFETCH(bool, connected);
        QFETCH(int, sent);
        QFETCH(int, delivered);
        QFETCH(int, checks);
        // Created even when not installed, so connectionChecks can still be read and must stay 0.
        auto data = std::make_shared<FakeTerminalData>();
        data->connected = connected;
        if (haveData)
            SetCurrentTerminalData(data);
        QStringList log;
        RecordingListener a(QStringLiteral("a"), log);
        GetMediator()->Attach(&a);

        // The int data column is narrowed back to the std::uint8_t code that SendCommand takes.
        SendCommand(std::uint8_t(sent));
        QCOMPARE(a.codes, QList<int>{delivered});
        QCOMPARE(data->connectionChecks, checks);
        // SendCommandStatus goes through the same gate.
        SendCommandStatus(std::uint8_t(sent));
        QCOMPARE(a.codes.last(), delivered);
        QCOMPARE(data->connectionChecks, 2 * checks);
    }

    // Even with a data object reporting no connection, an argument-carrying command is delivered
    // as sent, its arguments unchanged, and IsConnected is never called.
    void commandsWithArgumentsAreNeverGated()
    {
        auto data = std::make_shared<FakeTerminalData>();
        data->connected = false;
        SetCurrentTerminalData(data);
        QStringList log;
        RecordingListener a(QStringLiteral("a"), log);
        GetMediator()->Attach(&a);
        const TVarDynArray args{QStringLiteral("12"), QVariant(), 12.5};
        SendCommandArgs(cmdFind, args);
        QCOMPARE(a.codes, QList<int>{cmdFind});
        QCOMPARE(a.args, QList<TVarDynArray>{args});
        QCOMPARE(data->connectionChecks, 0);
    }
};

RZ_TEST_MAIN(TestCommandBus)
#include "tst_commandbus.moc"
