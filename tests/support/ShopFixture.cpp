#include "ShopFixture.h"

#include "core/Utilities.h"
#include "data/MidasData.h"
#include "data/Person.h"
#include "server/Clock.h"
#include "server/Database.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace testenv {

ShopFixture::ShopFixture() = default;
ShopFixture::~ShopFixture() = default;

bool ShopFixture::start(const QStringList &extraArgs)
{
    m_server = std::make_unique<ServerProcess>(databasePath(), extraArgs);
    if (!m_server->start())
        return false;
    SetServerName(QStringLiteral("127.0.0.1:%1").arg(m_server->port()));
    return true;
}

bool ShopFixture::restart(const QStringList &extraArgs)
{
    const quint16 port = m_server->port();
    m_server = std::make_unique<ServerProcess>(databasePath(), extraArgs);
    return m_server->start(port);
}

namespace {
QList<QVariantList> run(const QString &path, const QString &sql, const QVariantList &params)
{
    dalsrv::ServerClock clock;
    dalsrv::Database db(path, clock);
    dalsrv::Statement statement(db, sql);
    statement.bindAll(params);
    QList<QVariantList> result;
    while (statement.step()) {
        QVariantList row;
        for (int i = 0; i < statement.columnCount(); ++i)
            row << statement.column(i);
        result << row;
    }
    return result;
}
}

void ShopFixture::exec(const QString &sql, const QVariantList &params) { run(databasePath(), sql, params); }

QVariant ShopFixture::scalar(const QString &sql, const QVariantList &params)
{
    const QList<QVariantList> r = run(databasePath(), sql, params);
    return r.isEmpty() ? QVariant() : r.first().value(0);
}

QList<QVariantList> ShopFixture::rows(const QString &sql, const QVariantList &params)
{
    return run(databasePath(), sql, params);
}

void ShopFixture::seedSmallShop()
{
    exec(QStringLiteral("INSERT INTO Person(idprsn, name) VALUES (1, 'Анна'), (2, 'Борис')"));
    exec(QStringLiteral("INSERT INTO Edizm(ided, ed) VALUES (1, 'шт'), (2, 'кг')"));
    exec(QStringLiteral(
        "INSERT INTO Goods(idgoods, mark, ided, price, hidden, rest1, zak, catnomer) VALUES "
        "(1, 'Хлеб', 1, 30.0, 0, 100, 20.0, 'C-1'), (2, 'Молоко', 1, 55.5, 0, 50, 40.0, 'C-2'), "
        "(3, 'Сахар', 2, 80.0, 0, 20, 60.0, 'C-3'), (4, 'Соль', 2, 10.0, -1, 5, 5.0, 'C-4')"));
    exec(QStringLiteral("INSERT INTO Rekvizit(idr, name, nik, special) VALUES "
                        "(3, 'ООО Поставщик', 'Поставщик', 1), (5, 'Смирнов Иван', 'Смирнов', 3), "
                        "(6, 'О''Нил Патрик', 'О''Нил', 3)"));
}

QTimer *AnswerNextDialog(const std::function<void(QDialog *)> &answer, QObject *context)
{
    auto *poll = new QTimer(context ? context : qApp);
    // Armed from inside another dialog's answer, the next dialog is one that dialog leads to, never
    // the dialog itself while it is still up. A dialog is answered once it is the active window, as
    // a person can only type into that one: before, keys would go to the window behind it.
    const QPointer<QWidget> current = QApplication::activeModalWidget();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, current, tries = 0]() mutable {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        const bool found = dialog && dialog->isVisible() && dialog->isActiveWindow() && dialog != current;
        if (found || ++tries > 500) { // about 10 s: give up, the test fails on what follows
            poll->stop();
            poll->deleteLater();
        }
        if (found)
            answer(dialog);
    });
    poll->start(20);
    return poll;
}

void AcceptSellerDialogAtOnce()
{
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<TfrmPerson *>(QApplication::activeModalWidget()))
            dialog->accept();
        else
            AcceptSellerDialogAtOnce();
    });
}

std::shared_ptr<TMidasData> OpenDataObject(int personIndex)
{
    // A creation that fails before the dialog must not leave the poller to answer a later test's dialog.
    const QPointer<QTimer> poll = AnswerNextDialog([personIndex](QDialog *dialog) {
        auto *person = qobject_cast<TfrmPerson *>(dialog);
        if (person && personIndex >= 0) {
            person->cmbxPerson->setCurrentIndex(personIndex);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    auto data = std::dynamic_pointer_cast<TMidasData>(NewTerminalData());
    delete poll.data();
    return data;
}

}
