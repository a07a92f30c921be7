// The data object: connecting and opening, the lists and look-ups the windows read, the connection
// check and the timers, and the module's start-up. Its documents, the shop invoice, the goods
// search and its data sets' fields have units of their own (Midas*.cpp).

#include "MidasData.h"

#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "data/MidasDataInternals.h"
#include "data/Person.h"
#include "platform/Application.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFormat.h"
#include "platform/TypingPause.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/remote/SocketConnection.h"
#include "platform/widgets/FormSupport.h"

#include <QLocale>
#include <QTimer>

using midas::firstValue;
using midas::isNull;
using midas::longTime;

// Every document's text asks for the time format, so it is worked out once per locale.
QString midas::longTime(const QTime &time)
{
    // Function-local statics keep the format and the locale it came from; the format is rebuilt
    // only when it is empty or the default locale's name differs. Removing every 't' drops the
    // time-zone part of Qt's long format, and trimmed takes away the space left: "HH:mm:ss t"
    // becomes "HH:mm:ss".
    static QString localeName, format;
    const QLocale locale;
    if (format.isEmpty() || locale.name() != localeName) {
        localeName = locale.name();
        format = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    }
    return time.toString(format);
}

QVariant midas::firstValue(TClientDataSet &dataSet)
{
    // Moves the cursor to the first row; an empty set gives a null QVariant, otherwise the value
    // of the set's first field.
    dataSet.First();
    return dataSet.IsEmpty() ? QVariant() : dataSet.Fields().front()->Value();
}

TMidasData::TMidasData()
{
    cdstTrader = std::make_unique<TClientDataSet>();
    cdstSelect = std::make_unique<TClientDataSet>();
    cdstPersn = std::make_unique<TClientDataSet>();
    cdstPokup = std::make_unique<TClientDataSet>();
    cdstExec = std::make_unique<TClientDataSet>();
    cdstGoods = std::make_unique<TClientDataSet>();
    cdstEdizm = std::make_unique<TClientDataSet>();
    cdstSales = std::make_unique<TClientDataSet>();
    cdstDetails = std::make_unique<TClientDataSet>();
    cdstFind = std::make_unique<TClientDataSet>();
    dsSales = std::make_unique<TDataSource>();
    dsDetails = std::make_unique<TDataSource>();
    dsFind = std::make_unique<TDataSource>();
    FConnection = std::make_shared<TSocketConnection>();
    FIdnaklStore = std::make_unique<TIdnaklStore>();

    typing::Watch();
    FGoodsTimer = new QTimer(this);
    FGoodsTimer->setObjectName(QStringLiteral("FGoodsTimer"));
    // 300000 ms: the goods list is refreshed every five minutes once ConnectAndOpen starts the
    // timer.
    FGoodsTimer->setInterval(300000);
    connect(FGoodsTimer, &QTimer::timeout, this, [this] { GoodsTimerTick(); });
    FSalesTimer = new QTimer(this);
    FSalesTimer->setObjectName(QStringLiteral("FSalesTimer"));
    // SalesTimerTick stops this timer at its first tick, so each start gives one save and refresh
    // of the sales set 200 ms later, and a start while it runs moves that moment on.
    FSalesTimer->setInterval(200);
    connect(FSalesTimer, &QTimer::timeout, this, [this] { SalesTimerTick(); });
}

TMidasData::~TMidasData()
{
    // The timers go first, while every set a tick could touch still exists.
    delete FGoodsTimer;
    delete FSalesTimer;
    // The store holds bare pointers into the select and exec sets, so it is released before them.
    // The details set goes before the sales set it follows as master, and the connection, which
    // every set holds as its remote server, goes last.
    FIdnaklStore.reset();
    cdstTrader.reset();
    cdstSelect.reset();
    cdstPersn.reset();
    cdstPokup.reset();
    cdstExec.reset();
    cdstGoods.reset();
    cdstEdizm.reset();
    cdstDetails.reset();
    cdstSales.reset();
    cdstFind.reset();
    dsSales.reset();
    dsDetails.reset();
    dsFind.reset();
    FConnection.reset();
}

// --- connecting and opening ---------------------------------------------------------------------

void TMidasData::linkToServer(TClientDataSet &DataSet, const QString &Name, const QString &Provider)
{
    // Names the set, gives it the shared connection and sets the provider it asks the server
    // through; DataSetByName finds sets by this name.
    DataSet.SetName(Name);
    DataSet.SetRemoteServer(FConnection);
    DataSet.SetProviderName(Provider);
}

void TMidasData::openWithControlsDisabled(TClientDataSet &DataSet, bool moveToLast)
{
    // The guard keeps the linked controls from updating during the open and the move to the last
    // row.
    DisableControlsGuard controls(DataSet);
    DataSet.Open();
    if (moveToLast)
        DataSet.Last();
}

void TMidasData::ConnectAndOpen()
{
    // The order matters: first the connection, then the select and exec sets the start-up queries
    // use, then the seller, then the sets filtered by the seller, and the details set only after
    // the sales set it follows.
    FConnection->SetHost(GetServerName());
    FConnection->SetName(QStringLiteral("scktconnKalv"));
    FConnection->SetPort(211);
    FConnection->SetServerName(QStringLiteral("dalsrv.DalSrvr"));
    FConnection->SetSupportCallbacks(false);
    FConnection->SetConnected(true);

    cdstSelect->Params().Clear();
    linkToServer(*cdstSelect, QStringLiteral("cdstSelect"), QStringLiteral("provSelect"));
    cdstExec->Params().Clear();
    linkToServer(*cdstExec, QStringLiteral("cdstExec"), QStringLiteral("provExecute"));
    cdstExec->SetCommandText(QString());
    cdstExec->Close();

    // Both run on the select and exec sets linked just above; either can throw and end the
    // opening.
    DeleteOldSales();
    EnsurePerson();

    linkToServer(*cdstPersn, QStringLiteral("cdstPersn"), QStringLiteral("provPerson"));
    cdstPersn->SetCommandText(QStringLiteral("select idprsn, Trim(name) as name from Person order by name"));
    cdstPersn->Open();

    // Reads the person list opened just above; the FPersonId it sets is bound into the sales query
    // and the invoice store further down.
    SelectPerson();

    linkToServer(*cdstTrader, QStringLiteral("cdstTrader"), QStringLiteral("provTrader"));
    cdstTrader->SetCommandText(
        QStringLiteral("select idr, Trim(name) as name from Rekvizit where (special = 1) order by name"));
    cdstTrader->Open();

    linkToServer(*cdstPokup, QStringLiteral("cdstPokup"), QStringLiteral("provPokup"));
    cdstPokup->SetCommandText(QStringLiteral("select idr, nik from Rekvizit where (special = 3) order by nik"));
    cdstPokup->Open();

    linkToServer(*cdstGoods, QStringLiteral("cdstGoods"), QStringLiteral("provGoods"));
    cdstGoods->SetCommandText(QStringLiteral(
        "select idgoods, mark, ided, price, [idgoods] & \"\" as ID from Goods where not hidden order by idgoods"));
    cdstGoods->Open();
    // Set after Open, when the set has the fields read from the server.
    cdstGoods->FieldByName(QStringLiteral("price"))->SetDisplayFormat(QStringLiteral("0.00"));

    linkToServer(*cdstEdizm, QStringLiteral("cdstEdizm"), QStringLiteral("provEdizm"));
    cdstEdizm->SetCommandText(
        QStringLiteral("select e.ed, g.idgoods from Edizm e inner join Goods g on e.ided = g.ided"));
    cdstEdizm->Open();

    dsFind->setObjectName(QStringLiteral("dsFind"));
    dsFind->SetDataSet(cdstFind.get());
    cdstFind->Close();
    linkToServer(*cdstFind, QStringLiteral("cdstFind"), QStringLiteral("provFind"));
    // The find set gets persistent fields while it is closed and an empty command text, so it is
    // not opened here; its index keeps the found rows ordered by mark.
    CreateFindFields();
    cdstFind->SetCommandText(QString());
    cdstFind->FieldByName(QStringLiteral("price"))->SetDisplayFormat(QStringLiteral("0.00"));
    cdstFind->FieldByName(QStringLiteral("rest"))->SetDisplayFormat(QStringLiteral("0.##"));
    cdstFind->SetIndexFieldNames(QStringLiteral("mark"));

    dsSales->setObjectName(QStringLiteral("dsSales"));
    dsSales->SetDataSet(cdstSales.get());
    dsDetails->setObjectName(QStringLiteral("dsDetails"));
    dsDetails->SetDataSet(cdstDetails.get());

    linkToServer(*cdstSales, QStringLiteral("cdstSales"), QStringLiteral("provSales"));
    CreateSalesFields();
    cdstSales->SetCommandText(QStringLiteral(
        "select idsl, idprsn, idpokup, saledata, saletime, idkind, done from Sales where (saledata=Date()) and "
        "(idprsn=:idprsn)"));
    // The only parameter is :idprsn, so the sales list holds today's documents of the chosen
    // seller.
    cdstSales->Params()[0].SetAsInteger(FPersonId);
    cdstSales->SetIndexFieldNames(QStringLiteral("idsl"));
    // The handlers are set before the open, so the open and the move to the last row already go
    // through them.
    cdstSales->OnCalcFields = [this](TClientDataSet *d) { SalesCalcFields(d); };
    cdstSales->AfterScroll = [this](TClientDataSet *d) { SalesAfterScroll(d); };
    cdstSales->BeforeScroll = [this](TClientDataSet *d) { SalesBeforeScroll(d); };
    openWithControlsDisabled(*cdstSales, true);

    linkToServer(*cdstDetails, QStringLiteral("cdstDetails"), QStringLiteral("provDetails"));
    CreateDetailsFields();
    // The query reads the journal rows of every sale; the master link on idsl, matched by an index
    // on the same field, limits the set to the rows of the current sales row.
    cdstDetails->SetCommandText(QStringLiteral(
        "select j.idoper, j.idsl, j.idgoods, j.idnakl, j.amount, j.price from Journal as j inner join Sales as s on "
        "s.idsl = j.idsl"));
    cdstDetails->SetIndexFieldNames(QStringLiteral("idsl"));
    cdstDetails->SetMasterSource(dsSales.get());
    cdstDetails->SetMasterFields(QStringLiteral("idsl"));
    cdstDetails->OnCalcFields = [this](TClientDataSet *d) { DetailsCalcFields(d); };
    cdstDetails->OnNewRecord = [this](TClientDataSet *d) { DetailsNewRecord(d); };
    cdstDetails->BeforePost = [this](TClientDataSet *d) { DetailsBeforePost(d); };
    openWithControlsDisabled(*cdstDetails, false);

    // The store gets non-owning pointers to the select and exec sets and the seller chosen above.
    FIdnaklStore->ExecSet = cdstExec.get();
    FIdnaklStore->SelectSet = cdstSelect.get();
    FIdnaklStore->PersonId = FPersonId;

    // The refresh timer runs only when the goods set opened.
    if (cdstGoods->Active())
        FGoodsTimer->start();
}

void TMidasData::DeleteOldSales()
{
    // Removes sales dated before the server's today; any failure becomes EDeleteOldSales, so the
    // opening stops.
    cdstExec->SetCommandText(QStringLiteral("delete * from Sales where saledata<Date()"));
    try {
        cdstExec->Execute();
    } catch (...) {
        throw EDeleteOldSales(rsOldSalesNotDeleted);
    }
}

void TMidasData::EnsurePerson()
{
    cdstSelect->Close();
    cdstSelect->SetCommandText(QStringLiteral("select idprsn from Person"));
    try {
        // Without a reachable server, the seller is told, the application is asked to end and the
        // exception goes on, so ConnectAndOpen stops here.
        cdstSelect->Open();
    } catch (const EOleException &) {
        ShowMessageBox(QMessageBox::Warning, rsConnectError, rsServerRequired);
        TApplication::Terminate();
        throw;
    }
    // An empty Person table gets a default seller, so the choice dialog that follows has a name to
    // offer.
    if (cdstSelect->IsEmpty()) {
        cdstExec->SetCommandText(Format(QStringLiteral("insert into Person(name) values('%s')"),
                                        {rsDefaultSeller}));
        cdstExec->Execute();
    }
}

void TMidasData::SelectPerson()
{
    TTwoDimStrArray persons;
    GetPersonList(persons);
    QStringList names;
    // The dialog shows only names; its index points back into persons, whose column 0 is the id.
    for (const QStringList &row : persons)
        names << row.value(1);
    const std::unique_ptr<TfrmPerson> dialog = CreateForm<TfrmPerson>(names);
    if (dialog->exec() == mrOk) {
        // No seller chosen (an empty list) reads as an empty id, which fails the opening cleanly.
        const QStringList person = persons.value(dialog->GetPersonIndex());
        FPersonId = StrToInt(person.value(0));
        FPersonName = person.value(1);
    } else {
        // A cancelled choice ends the application and leaves FPersonId as it was.
        TApplication::Terminate();
    }
}

// --- lists and look-ups -------------------------------------------------------------------------

void TMidasData::FillList(TClientDataSet &DataSet, const QString &IdField, const QString &NameField,
                          TTwoDimStrArray &List)
{
    // Rows are id and name pairs in the set's order, with a null value giving an empty string; the
    // walk leaves the set's cursor at its end.
    List.clear();
    TField *id = DataSet.FieldByName(IdField);
    TField *name = DataSet.FieldByName(NameField);
    DataSet.First();
    while (!DataSet.Eof()) {
        List.append({id->IsNull() ? QString() : id->AsString(), name->IsNull() ? QString() : name->AsString()});
        DataSet.Next();
    }
}

void TMidasData::GetPokupList(TTwoDimStrArray &List)
{
    FillList(*cdstPokup, QStringLiteral("idr"), QStringLiteral("nik"), List);
}

void TMidasData::GetTraderList(TTwoDimStrArray &List)
{
    FillList(*cdstTrader, QStringLiteral("idr"), QStringLiteral("name"), List);
}

void TMidasData::GetPersonList(TTwoDimStrArray &List)
{
    FillList(*cdstPersn, QStringLiteral("idprsn"), QStringLiteral("name"), List);
}

TDataSource *TMidasData::GetSalesSource() { return dsSales.get(); }
TDataSource *TMidasData::GetDetailsSource() { return dsDetails.get(); }
TDataSource *TMidasData::GetFindSource() { return dsFind.get(); }

double TMidasData::GetGoodsPrice(const QVariant &IdGoods)
{
    // 0 for a null id, for an id not in the goods set and for a null price.
    if (isNull(IdGoods))
        return 0;
    const QVariant price = cdstGoods->Lookup(QStringLiteral("idgoods"), IdGoods, QStringLiteral("price"));
    return isNull(price) ? 0 : price.toDouble();
}

std::int32_t TMidasData::GetFoundGoodsId()
{
    // 0 when the find set is closed or empty, or its current row has no id; otherwise the current
    // row's id.
    if (!cdstFind->Active() || cdstFind->RecordCount() == 0)
        return 0;
    TField *id = cdstFind->FieldByName(QStringLiteral("idgoods"));
    return id->IsNull() ? 0 : id->AsInteger();
}

TClientDataSet *TMidasData::DataSetByName(const QString &name) const
{
    // Searches the ten sets by the names linkToServer gave them; nullptr when none matches.
    for (TClientDataSet *set : {cdstTrader.get(), cdstSelect.get(), cdstPersn.get(), cdstPokup.get(), cdstExec.get(),
                                cdstGoods.get(), cdstEdizm.get(), cdstSales.get(), cdstDetails.get(), cdstFind.get()})
        if (set->Name() == name)
            return set;
    return nullptr;
}

// --- connection and timers ----------------------------------------------------------------------

bool TMidasData::IsConnected()
{
    try {
        // An empty data request to the person provider serves as the probe: any exception counts
        // as a lost connection.
        cdstPersn->DataRequest(QString());
        return true;
    } catch (...) {
        // The sets keep the connection as their remote server, so later checks go through it again.
        FConnection.reset();
        return false;
    }
}

void TMidasData::GoodsTimerTick()
{
    if (IsConnected()) {
        cdstGoods->Refresh();
        return;
    }
    // The report shows a message box, which takes the keyboard: while the seller types, the tick
    // is run again once he pauses (the server asked again then).
    if (!typing::Paused(kTypingPause)) {
        // FGoodsTickDue keeps to one pending retry, however many ticks come while the seller
        // types.
        if (!FGoodsTickDue) {
            FGoodsTickDue = true;
            QTimer::singleShot(kTypingPause, this, [this] {
                FGoodsTickDue = false;
                GoodsTimerTick();
            });
        }
        return;
    }
    // Reached only when the server did not answer and the seller has paused.
    SendCommand(cmdConnectionLost);
}

void TMidasData::SalesTimerTick()
{
    // Stopped first, so a tick runs once per start; nothing is saved while the server does not
    // answer.
    FSalesTimer->stop();
    if (IsConnected())
        ApplyAndRefresh(*cdstSales);
}

// --- the module ---------------------------------------------------------------------------------

std::shared_ptr<ITerminalData> NewTerminalData()
{
    // The failure text is cleared first, so a message from an earlier attempt does not stay.
    SetTerminalDataFailure(QString());
    auto data = std::make_shared<TMidasData>();
    try {
        data->ConnectAndOpen();
    } catch (const EServerError &e) {
        SetTerminalDataFailure(e.Message()); // the window side tells the seller what the server said
        return nullptr;
    } catch (...) {
        return nullptr;
    }
    return data;
}

std::shared_ptr<ITerminalData> GetTerminalData() { return CurrentTerminalData(); }
// The current data is null after a failed start; shutdown releases it.
void MidasDataStartup() { SetCurrentTerminalData(NewTerminalData()); }
void MidasDataShutdown() { SetCurrentTerminalData(nullptr); }
