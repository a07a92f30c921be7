#include "MidasData.h"

#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "data/FieldFactory.h"
#include "platform/Currency.h"
#include "data/Person.h"
#include "platform/Application.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFormat.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/remote/SocketConnection.h"
#include "platform/widgets/FormSupport.h"

#include <QLocale>
#include <QTimer>

QDateTime ServerTime(QDate(ZeroDateYear, ZeroDateMonth, ZeroDateDay), QTime(0, 0));

namespace {

const QString kIdkindInvalid = QStringLiteral("Значение idkind(%d) выходит за допустимые пределы");
const QString kChangesNotSaved = QStringLiteral("Изменения не сохранены");

// The search over the goods table; the two %s are the lower and the upper price.
const QString kFindSql = QStringLiteral(
    "select idgoods, [idgoods] & \"\" as ID, mark, ided, price, rest1 as rest from Goods where (not hidden) and "
    "([idgoods] & \"\" Like :ID) and (mark Like :mark) and (((price >=(%s - 0.01)) and (price<=(%s + 0.01))) or "
    "IsNull(price))");

bool isNull(const QVariant &v) { return IsNullValue(v); }

// The user's long time format without a time-zone part ("14:05:09"). Every document's text asks
// for it, so the format is worked out once per locale.
QString longTime(const QTime &time)
{
    static QString localeName, format;
    const QLocale locale;
    if (format.isEmpty() || locale.name() != localeName) {
        localeName = locale.name();
        format = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    }
    return time.toString(format);
}

// The first field of the first row of an open set; Null when the set has no row.
QVariant firstValue(TClientDataSet &dataSet)
{
    dataSet.First();
    return dataSet.IsEmpty() ? QVariant() : dataSet.Fields().front()->Value();
}

} // namespace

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

    FGoodsTimer = new QTimer(this);
    FGoodsTimer->setInterval(300000);
    connect(FGoodsTimer, &QTimer::timeout, this, [this] { GoodsTimerTick(); });
    FSalesTimer = new QTimer(this);
    FSalesTimer->setInterval(200);
    connect(FSalesTimer, &QTimer::timeout, this, [this] { SalesTimerTick(); });
}

TMidasData::~TMidasData()
{
    delete FGoodsTimer;
    delete FSalesTimer;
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
    DataSet.SetName(Name);
    DataSet.SetRemoteServer(FConnection);
    DataSet.SetProviderName(Provider);
}

void TMidasData::openWithControlsDisabled(TClientDataSet &DataSet, bool moveToLast)
{
    DisableControlsGuard controls(DataSet);
    DataSet.Open();
    if (moveToLast)
        DataSet.Last();
}

void TMidasData::ConnectAndOpen()
{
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

    DeleteOldSales();
    EnsurePerson();

    linkToServer(*cdstPersn, QStringLiteral("cdstPersn"), QStringLiteral("provPerson"));
    cdstPersn->SetCommandText(QStringLiteral("select idprsn, Trim(name) as name from Person order by name"));
    cdstPersn->Open();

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
    cdstGoods->FieldByName(QStringLiteral("price"))->SetDisplayFormat(QStringLiteral("0.00"));

    linkToServer(*cdstEdizm, QStringLiteral("cdstEdizm"), QStringLiteral("provEdizm"));
    cdstEdizm->SetCommandText(
        QStringLiteral("select e.ed, g.idgoods from Edizm e inner join Goods g on e.ided = g.ided"));
    cdstEdizm->Open();

    dsFind->setObjectName(QStringLiteral("dsFind"));
    dsFind->SetDataSet(cdstFind.get());
    cdstFind->Close();
    linkToServer(*cdstFind, QStringLiteral("cdstFind"), QStringLiteral("provFind"));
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
    cdstSales->Params()[0].SetAsInteger(FPersonId);
    cdstSales->SetIndexFieldNames(QStringLiteral("idsl"));
    cdstSales->OnCalcFields = [this](TClientDataSet *d) { SalesCalcFields(d); };
    cdstSales->AfterScroll = [this](TClientDataSet *d) { SalesAfterScroll(d); };
    cdstSales->BeforeScroll = [this](TClientDataSet *d) { SalesBeforeScroll(d); };
    openWithControlsDisabled(*cdstSales, true);

    linkToServer(*cdstDetails, QStringLiteral("cdstDetails"), QStringLiteral("provDetails"));
    CreateDetailsFields();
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

    FIdnaklStore->ExecSet = cdstExec.get();
    FIdnaklStore->SelectSet = cdstSelect.get();
    FIdnaklStore->PersonId = FPersonId;

    if (cdstGoods->Active())
        FGoodsTimer->start();
}

void TMidasData::DeleteOldSales()
{
    cdstExec->SetCommandText(QStringLiteral("delete * from Sales where saledata<Date()"));
    try {
        cdstExec->Execute();
    } catch (...) {
        throw EDeleteOldSales(QStringLiteral("Устаревшие данные не удалены"));
    }
}

void TMidasData::EnsurePerson()
{
    cdstSelect->Close();
    cdstSelect->SetCommandText(QStringLiteral("select idprsn from Person"));
    try {
        cdstSelect->Open();
    } catch (const EOleException &) {
        ShowMessageBox(QMessageBox::Warning, rsConnectError, rsServerRequired);
        TApplication::Terminate();
        throw;
    }
    if (cdstSelect->IsEmpty()) {
        cdstExec->SetCommandText(Format(QStringLiteral("insert into Person(name) values('%s')"),
                                        {QStringLiteral("Продавец1")}));
        cdstExec->Execute();
    }
}

void TMidasData::SelectPerson()
{
    TTwoDimStrArray persons;
    GetPersonList(persons);
    QStringList names;
    for (const QStringList &row : persons)
        names << row.value(1);
    const std::unique_ptr<TfrmPerson> dialog = CreateForm<TfrmPerson>(names);
    if (dialog->exec() == mrOk) {
        // No seller chosen (an empty list) reads as an empty id, which fails the opening cleanly.
        const QStringList person = persons.value(dialog->GetPersonIndex());
        FPersonId = StrToInt(person.value(0));
        FPersonName = person.value(1);
    } else {
        TApplication::Terminate();
    }
}

// --- lists and look-ups -------------------------------------------------------------------------

void TMidasData::FillList(TClientDataSet &DataSet, const QString &IdField, const QString &NameField,
                          TTwoDimStrArray &List)
{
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
    if (isNull(IdGoods))
        return 0;
    const QVariant price = cdstGoods->Lookup(QStringLiteral("idgoods"), IdGoods, QStringLiteral("price"));
    return isNull(price) ? 0 : price.toDouble();
}

std::int32_t TMidasData::GetFoundGoodsId()
{
    if (!cdstFind->Active() || cdstFind->RecordCount() == 0)
        return 0;
    TField *id = cdstFind->FieldByName(QStringLiteral("idgoods"));
    return id->IsNull() ? 0 : id->AsInteger();
}

TClientDataSet *TMidasData::DataSetByName(const QString &name) const
{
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
    if (IsConnected())
        cdstGoods->Refresh();
    else
        SendCommand(cmdConnectionLost);
}

void TMidasData::SalesTimerTick()
{
    FSalesTimer->stop();
    if (IsConnected())
        ApplyAndRefresh(*cdstSales);
}

// --- documents ----------------------------------------------------------------------------------

void TMidasData::AddSale(std::uint8_t Kind)
{
    FPokup = 0;
    {
        DisableControlsGuard controls(*cdstSales);
        cdstSales->Append();
        cdstSales->FieldByName(QStringLiteral("idsl"))->Clear();
        const QDateTime now = QDateTime::currentDateTime();
        cdstSales->FieldByName(QStringLiteral("saletime"))
            ->SetAsDateTime(QDateTime(QDate(ZeroDateYear, ZeroDateMonth, ZeroDateDay), now.time()));
        cdstSales->FieldByName(QStringLiteral("saledata"))->SetAsDateTime(QDateTime(now.date(), QTime(0, 0)));
        cdstSales->FieldByName(QStringLiteral("idkind"))->SetAsInteger(Kind);
        cdstSales->FieldByName(QStringLiteral("idprsn"))->SetAsInteger(FPersonId);
        cdstSales->FieldByName(QStringLiteral("idpokup"))->SetAsInteger(FPokup);
        cdstSales->FieldByName(QStringLiteral("done"))->SetAsBoolean(false);
        cdstSales->Post();
        if (cdstSales->ApplyUpdates(0) > 0)
            throw EApplyUpdates(QStringLiteral("Новая запись не создана"));
        cdstSales->Refresh();
        cdstSales->Last();
    }
    NewRow();
}

void TMidasData::DeleteByIdsl(const QString &TableName)
{
    cdstExec->SetCommandText(Format(QStringLiteral("delete * from %s where idsl =:idsl"), {TableName}));
    cdstExec->Params()[0].SetAsInteger(GetIdsl());
    cdstExec->Execute();
}

void TMidasData::DeleteSale()
{
    DeleteByIdsl(QStringLiteral("SaleDetail"));
    DeleteByIdsl(QStringLiteral("Sales"));
    DisableControlsGuard controls(*cdstSales);
    cdstSales->SetLogChanges(false);
    struct RestoreLog
    {
        TClientDataSet &set;
        ~RestoreLog() { set.SetLogChanges(true); }
    } restore{*cdstSales};
    if (cdstSales->RecordCount() > 0)
        cdstSales->Delete();
}

void TMidasData::NewRow()
{
    if (!cdstSales->Active() || cdstSales->FieldByName(QStringLiteral("idsl"))->IsNull())
        return;
    TField *done = cdstSales->FieldByName(QStringLiteral("done"));
    if (!done->IsNull() && done->AsBoolean())
        return;
    if (cdstDetails->Active())
        cdstDetails->Append();
}

void TMidasData::DelRow()
{
    cdstDetails->CheckBrowseMode();
    if (cdstDetails->RecordCount() > 0)
        cdstDetails->Delete();
}

void TMidasData::SaveDetails()
{
    if (!cdstDetails->Active() || cdstDetails->ChangeCount() == 0)
        return;
    if (cdstDetails->ApplyUpdates(0) > 0) {
        cdstDetails->CancelUpdates();
        throw EApplyUpdates(kChangesNotSaved);
    }
    cdstDetails->Refresh();
}

bool TMidasData::CheckDetails()
{
    bool result = cdstDetails->RecordCount() > 0;
    if (result)
        result = !cdstDetails->Locate(QStringLiteral("amount"), 0, loCaseInsensitive);
    if (result)
        result = !cdstDetails->Locate(QStringLiteral("amount"), QVariant(), loCaseInsensitive);
    if (!result)
        SendCommand(cmdEnterAmount);
    return result;
}

double TMidasData::GetSaleSum()
{
    DisableControlsGuard controls(*cdstDetails);
    cdstDetails->First();
    double sum = 0;
    TField *onsum = cdstDetails->FieldByName(QStringLiteral("onsum"));
    while (!cdstDetails->Eof()) {
        sum += onsum->AsFloat();
        cdstDetails->Next();
    }
    return sum;
}

double TMidasData::SelectSum(const QString &Sql)
{
    cdstSelect->Close();
    cdstSelect->SetCommandText(Sql);
    cdstSelect->Params()[0].SetAsInteger(FPersonId);
    cdstSelect->Open();
    const QVariant sum = firstValue(*cdstSelect);
    return isNull(sum) ? 0 : sum.toDouble();
}

double TMidasData::GetCashSum()
{
    const double returns = SelectSum(QStringLiteral(
        "select Sum(j.price * j.amount) as vozvrtsum from Sales s inner join Journal j on s.idsl = j.idsl where "
        "(s.saledata=Date()) and (s.idpokup = 0) and s.done and (s.idkind = 6) and (s.idprsn =:idprsn)"));
    const double sales = SelectSum(QStringLiteral(
        "select Sum(j.price * j.amount) as totsum from Sales s inner join Journal j on s.idsl = j.idsl where "
        "(s.saledata=Date()) and (s.idpokup = 0) and s.done and (s.idkind = 2) and (s.idprsn =:idprsn)"));
    return sales - returns;
}

void TMidasData::Pay()
{
    cdstExec->SetCommandText(
        QStringLiteral("update Sales set done = true, saletime =:saletime, idpokup =:idpokup  where idsl =:idsl"));
    TParams &params = cdstExec->Params();
    params[0].SetAsDateTime(ServerTime);
    params[1].SetAsInteger(FPokup);
    params[2].SetAsInteger(GetIdsl());
    cdstExec->Execute();
    if (!FSalesTimer->isActive())
        FSalesTimer->start();
}

void TMidasData::ApplyAndRefresh(TClientDataSet &DataSet)
{
    DisableControlsGuard controls(DataSet);
    if (DataSet.ChangeCount() > 0 && DataSet.ApplyUpdates(0) > 0)
        throw EApplyUpdates(kChangesNotSaved);
    DataSet.Refresh();
}

void TMidasData::Reopen(TClientDataSet &DataSet)
{
    DisableControlsGuard controls(DataSet);
    if (DataSet.Active())
        DataSet.Close();
    try {
        DataSet.Open();
    } catch (const Exception &e) {
        throw EReOpenException(e.Message());
    }
}

void TMidasData::PostDetails()
{
    if (cdstDetails->Active())
        cdstDetails->CheckBrowseMode();
}

std::int32_t TMidasData::GetIdsl() const
{
    TField *idsl = cdstSales->FindField(QStringLiteral("idsl"));
    if (!cdstSales->Active() || !idsl || cdstSales->IsEmpty() || idsl->IsNull())
        return -1;
    return idsl->AsInteger();
}

std::int32_t TMidasData::GetIdkind() const
{
    TField *field = cdstSales->FieldByName(QStringLiteral("idkind"));
    const int kind = field->IsNull() ? 0 : field->AsInteger();
    if (kind < 1 || kind > 7)
        throw EIdkindInvalid(Format(kIdkindInvalid, {kind}));
    return kind;
}

// --- shop invoice -------------------------------------------------------------------------------

void TMidasData::WriteNaklad()
{
    const std::int32_t idnakl = GetIdnakl();
    if (idnakl == 0)
        throw EWriteNakladErr(QStringLiteral("Данные о продаже не записаны в накладную магазина"));
    UpdateJournal(idnakl);
}

std::int32_t TMidasData::GetIdnakl()
{
    TNakladKey key;
    key.Data = QDate::currentDate();
    key.Idkind = GetIdkind();
    key.Pokup = FPokup;
    return FIdnaklStore->GetIdnakl(key);
}

QDateTime TMidasData::GetServerTime()
{
    cdstSelect->Close();
    cdstSelect->SetCommandText(QStringLiteral("select servertime from SrvrTime"));
    cdstSelect->Open();
    const QVariant time = firstValue(*cdstSelect);
    if (isNull(time))
        return QDateTime(QDate(ZeroDateYear, ZeroDateMonth, ZeroDateDay), QTime(0, 0));
    return time.toDateTime();
}

void TMidasData::UpdateJournal(std::int32_t Idnakl)
{
    ServerTime = GetServerTime();
    const QString sign = GetIdkind() == 6 ? QStringLiteral("+") : QStringLiteral("-");
    // Only rows not yet linked to an invoice move: a payment retried after a failure further on
    // moves each row's stock once.
    cdstExec->SetCommandText(Format(
        QStringLiteral("update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, "
                       "j.idnakl=:idnakl, j.catnomer = g.catnomer, j.saletime=:saletime, j.frest = (g.rest1 %s "
                       "j.amount), g.rest1 = (g.rest1 %s j.amount) where j.idsl =:idsl and IsNull(j.idnakl)"),
        {sign, sign}));
    TParams &params = cdstExec->Params();
    params[0].SetAsInteger(Idnakl);
    params[1].SetAsDateTime(ServerTime);
    params[2].SetAsInteger(GetIdsl());
    cdstExec->Execute();
}

// --- goods search -------------------------------------------------------------------------------

namespace {

// A currency value in full, with a point and no trailing zeros ("12.5", "-0.0001"): exact, where a
// double would round.
QString currencyText(Currency value)
{
    const qint64 raw = value.Raw();
    const quint64 magnitude = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    QString text = QString::number(magnitude / Currency::Scale);
    if (const quint64 fraction = magnitude % Currency::Scale) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return raw < 0 ? QLatin1Char('-') + text : text;
}

bool isIntegral(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Char16:
    case QMetaType::Char32:
        return true;
    default:
        return false;
    }
}

} // namespace

QString PriceToSql(const QVariant &Price)
{
    const QMetaType type = Price.metaType();
    if (type == QMetaType::fromType<Currency>())
        return currencyText(Price.value<Currency>());
    if (isIntegral(type))
        return type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong
                   ? QString::number(Price.toULongLong())
                   : QString::number(Price.toLongLong());
    if (type.id() == QMetaType::Double || type.id() == QMetaType::Float) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        QString text = locale.toString(Price.toDouble(), 'g', 15);
        const int comma = text.indexOf(QLatin1Char(','));
        if (comma >= 0)
            text[comma] = QLatin1Char('.');
        return text;
    }
    return QStringLiteral("-1000000");
}

void TMidasData::ResetFindParams()
{
    cdstFind->ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("%%"));
    cdstFind->ParamByName(QStringLiteral("mark")).SetAsString(QStringLiteral("%%"));
}

void TMidasData::Find(const QVariant &Id, const QVariant &Mark, const QVariant &Price)
{
    const auto givenText = [](const QVariant &v) { return !isNull(v) && v.toString() != QString(); };
    const bool given = givenText(Id) || givenText(Mark) || !isNull(Price);
    if (given) {
        if (isNull(Price)) {
            cdstFind->SetCommandText(Format(kFindSql, {QStringLiteral("0"), QStringLiteral("10000000")}));
        } else {
            const QString s = PriceToSql(Price);
            cdstFind->SetCommandText(Format(kFindSql, {s, s}));
        }
        ResetFindParams();
        if (!isNull(Id))
            cdstFind->ParamByName(QStringLiteral("ID")).SetAsString(Id.toString() + QLatin1Char('%'));
        if (!isNull(Mark))
            cdstFind->ParamByName(QStringLiteral("mark"))
                .SetAsString(QLatin1Char('%') + Mark.toString() + QLatin1Char('%'));
    } else {
        cdstFind->SetCommandText(Format(kFindSql, {QStringLiteral("-1000000"), QStringLiteral("-1000000")}));
        cdstFind->ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("Foo"));
        cdstFind->ParamByName(QStringLiteral("mark")).SetAsString(QStringLiteral("Foo"));
    }
    Reopen(*cdstFind);
    if (cdstFind->RecordCount() > 0)
        SendCommand(cmdFoundGoods);
}

void TMidasData::ClearFind() { cdstFind->Close(); }

void TMidasData::SetFindOrder(const QString &FieldName) { cdstFind->SetIndexFieldNames(FieldName); }

// --- persistent fields and data-set events ------------------------------------------------------

void TMidasData::CreateSalesFields()
{
    TClientDataSet *s = cdstSales.get();
    AddIntegerField(s, QStringLiteral("idsl"));
    AddIntegerField(s, QStringLiteral("idprsn"));
    AddIntegerField(s, QStringLiteral("idpokup"));
    AddDateTimeField(s, QStringLiteral("saledata"));
    AddDateTimeField(s, QStringLiteral("saletime"));
    AddCalcStringField(s, QStringLiteral("data"), 255, 255);
    AddIntegerField(s, QStringLiteral("idkind"));
    AddBooleanField(s, QStringLiteral("done"));
}

void TMidasData::CreateDetailsFields()
{
    TClientDataSet *d = cdstDetails.get();
    const QString idgoods = QStringLiteral("idgoods");
    AddIntegerField(d, QStringLiteral("idoper"));
    AddIntegerField(d, QStringLiteral("idsl"));
    AddIntegerField(d, idgoods);
    AddIntegerField(d, QStringLiteral("idnakl"));
    AddCalcStringField(d, QStringLiteral("recnum"), 10, 10);
    AddLookupField(d, cdstGoods.get(), QStringLiteral("idmark"), idgoods, idgoods, QStringLiteral("ID"), 10, 10);
    AddLookupField(d, cdstGoods.get(), QStringLiteral("mark"), idgoods, idgoods, QStringLiteral("mark"), 255, 255);
    AddLookupField(d, cdstEdizm.get(), QStringLiteral("edizm"), idgoods, idgoods, QStringLiteral("ed"), 10, 10);
    AddAmountField(d, QStringLiteral("amount"));
    AddFloatField(d, QStringLiteral("price"));
    AddCalcFloatField(d, QStringLiteral("onsum"));
}

void TMidasData::CreateFindFields()
{
    TClientDataSet *f = cdstFind.get();
    const QString idgoods = QStringLiteral("idgoods");
    AddIntegerField(f, idgoods);
    AddWideStringField(f, QStringLiteral("mark"), 255, 255);
    AddLookupField(f, cdstEdizm.get(), QStringLiteral("edizm"), idgoods, idgoods, QStringLiteral("ed"), 10, 10);
    AddFloatField(f, QStringLiteral("rest"));
    AddFloatField(f, QStringLiteral("price"));
}

void TMidasData::SalesCalcFields(TClientDataSet *DataSet)
{
    TField *saledata = DataSet->FieldByName(QStringLiteral("saledata"));
    TField *saletime = DataSet->FieldByName(QStringLiteral("saletime"));
    if (saledata->IsNull() || saletime->IsNull())
        return;
    const QString t = longTime(saletime->AsDateTime().time());
    TField *idpokup = DataSet->FieldByName(QStringLiteral("idpokup"));
    const bool hasBuyer = !idpokup->IsNull() && idpokup->AsInteger() > 0;
    const auto buyer = [&] {
        const QVariant nik = cdstPokup->Lookup(QStringLiteral("idr"), idpokup->Value(), QStringLiteral("nik"));
        QString name = isNull(nik) ? QStringLiteral("имя не назначено") : nik.toString();
        name.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + name + QLatin1Char('\'');
    };
    const QString gap = QStringLiteral("     ");
    TField *idkind = DataSet->FieldByName(QStringLiteral("idkind"));
    QString text;
    switch (idkind->IsNull() ? 0 : idkind->AsInteger()) {
    case 2: text = hasBuyer ? t + gap + buyer() : t; break;
    case 6: text = hasBuyer ? t + gap + QStringLiteral("Возврат от ") + buyer() : t + gap + QStringLiteral("Возврат"); break;
    case 7: text = t + gap + QStringLiteral("Брак"); break;
    default: return;
    }
    DataSet->FieldByName(QStringLiteral("data"))->SetAsString(text);
}

void TMidasData::SalesAfterScroll(TClientDataSet *DataSet)
{
    FPokup = 0;
    TField *idpokup = DataSet->FieldByName(QStringLiteral("idpokup"));
    if (!idpokup->IsNull())
        FPokup = idpokup->AsInteger();
}

void TMidasData::SalesBeforeScroll(TClientDataSet *) { PostDetails(); }

void TMidasData::DetailsCalcFields(TClientDataSet *DataSet)
{
    const int recNo = DataSet->RecNo();
    DataSet->FieldByName(QStringLiteral("recnum"))->SetAsString(recNo > 0 ? QString::number(recNo) : QStringLiteral(">"));
    const QVariant price = DataSet->FieldByName(QStringLiteral("price"))->Value();
    const QVariant amount = DataSet->FieldByName(QStringLiteral("amount"))->Value();
    TField *onsum = DataSet->FieldByName(QStringLiteral("onsum"));
    if (isNull(price) || isNull(amount))
        onsum->Clear();
    else
        onsum->SetAsFloat(price.toDouble() * amount.toDouble());
}

void TMidasData::DetailsNewRecord(TClientDataSet *DataSet)
{
    DataSet->FieldByName(QStringLiteral("idsl"))->SetAsInteger(GetIdsl());
    DataSet->FieldByName(QStringLiteral("idnakl"))->Clear();
    DataSet->FieldByName(QStringLiteral("idoper"))->SetAsInteger(FNextOperId);
    --FNextOperId;
}

void TMidasData::DetailsBeforePost(TClientDataSet *DataSet)
{
    TField *amount = DataSet->FieldByName(QStringLiteral("amount"));
    if (amount->IsNull())
        amount->SetAsFloat(0);
    TField *price = DataSet->FieldByName(QStringLiteral("price"));
    if (price->IsNull())
        price->SetAsFloat(0);
}

// --- the module ---------------------------------------------------------------------------------

std::shared_ptr<ITerminalData> NewTerminalData()
{
    auto data = std::make_shared<TMidasData>();
    try {
        data->ConnectAndOpen();
    } catch (...) {
        return nullptr;
    }
    return data;
}

std::shared_ptr<ITerminalData> GetTerminalData() { return CurrentTerminalData(); }
void MidasDataStartup() { SetCurrentTerminalData(NewTerminalData()); }
void MidasDataShutdown() { SetCurrentTerminalData(nullptr); }
