// The documents of the data object: new sales, returns and write-offs, their rows, saving,
// deleting, the sums and the payment mark.

#include "MidasData.h"

#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "data/MidasDataInternals.h"
#include "platform/Exception.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFormat.h"
#include "platform/dataset/ClientDataSet.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

using midas::firstValue;
using midas::isNull;

void TMidasData::AddSale(TDocKind Kind)
{
    FPokup = 0;
    // The document is of the server's day: the day's list and the start-up purge go by the server's
    // date, and a till whose clock is behind would make documents that neither shows nor keeps.
    const QDate serverDate = GetServerTime().date();
    {
        DisableControlsGuard controls(*cdstSales);
        cdstSales->Append();
        cdstSales->FieldByName(QStringLiteral("idsl"))->Clear();
        const QDateTime now = QDateTime::currentDateTime();
        cdstSales->FieldByName(QStringLiteral("saletime"))
            ->SetAsDateTime(QDateTime(QDate(ZeroDateYear, ZeroDateMonth, ZeroDateDay), now.time()));
        cdstSales->FieldByName(QStringLiteral("saledata"))->SetAsDateTime(QDateTime(serverDate, QTime(0, 0)));
        cdstSales->FieldByName(QStringLiteral("idkind"))->SetAsInteger(Kind);
        cdstSales->FieldByName(QStringLiteral("idprsn"))->SetAsInteger(FPersonId);
        cdstSales->FieldByName(QStringLiteral("idpokup"))->SetAsInteger(FPokup);
        cdstSales->FieldByName(QStringLiteral("done"))->SetAsBoolean(false);
        cdstSales->Post();
        if (cdstSales->ApplyUpdates(0) > 0)
            throw EApplyUpdates(rsNewSaleNotCreated);
        // The new document is the one with the key the server gave it: another till of the same
        // seller may add a document of its own before the refresh, so the highest id need not be ours.
        const QVariant idsl = cdstSales->InsertedKeys().isEmpty() ? QVariant() : cdstSales->InsertedKeys().last();
        cdstSales->Refresh();
        if (idsl.isNull() || !cdstSales->Locate(QStringLiteral("idsl"), idsl))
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
    const std::int32_t idsl = GetIdsl();
    DeleteByIdsl(QStringLiteral("SaleDetail"));
    DeleteByIdsl(QStringLiteral("Sales"));
    // Rows typed into the document and not saved go with it: a later save would put them on the
    // server under a document that is no more.
    if (cdstDetails->Active()) {
        DisableControlsGuard controls(*cdstDetails);
        cdstDetails->CancelUpdatesOf(QStringLiteral("idsl"), idsl);
    }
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
        // The server takes no row into a document that another till paid or deleted meanwhile, and
        // it refused every row with them: the rows of the open documents are sent again without.
        if (!DropRowsOfClosedDocs() || cdstDetails->ApplyUpdates(0) > 0) {
            cdstDetails->CancelUpdates();
            throw EApplyUpdates(rsChangesNotSaved);
        }
        cdstDetails->Refresh();
        ShowMessageBox(QMessageBox::Warning, rsWarningCaption, rsClosedDocRowsDropped);
        return;
    }
    cdstDetails->Refresh();
}

TDocState TMidasData::ServerDocState(std::int32_t Idsl)
{
    cdstSelect->Close();
    cdstSelect->SetCommandText(QStringLiteral("select done from Sales where idsl =:idsl"));
    cdstSelect->Params()[0].SetAsInteger(Idsl);
    cdstSelect->Open();
    if (cdstSelect->IsEmpty())
        return TDocState::Gone;
    const QVariant done = firstValue(*cdstSelect);
    return !isNull(done) && done.toBool() ? TDocState::Paid : TDocState::Open;
}

// Takes back the unsaved rows of the documents that are no longer open on the server; true when
// there were any.
bool TMidasData::DropRowsOfClosedDocs()
{
    cdstSelect->Close();
    cdstSelect->SetCommandText(QStringLiteral("select idsl, done from Sales where (idprsn =:idprsn)"));
    cdstSelect->Params()[0].SetAsInteger(FPersonId);
    cdstSelect->Open();
    QSet<std::int32_t> open;
    for (cdstSelect->First(); !cdstSelect->Eof(); cdstSelect->Next()) {
        const QVariant done = cdstSelect->FieldByName(QStringLiteral("done"))->Value();
        if (isNull(done) || !done.toBool())
            open.insert(cdstSelect->FieldByName(QStringLiteral("idsl"))->AsInteger());
    }
    // The documents of the list, read where they are: the seller's current document stays current.
    QList<std::int32_t> documents;
    for (int row = 0; row < cdstSales->VisibleRowCount(); ++row) {
        const QVariant idsl = cdstSales->RecordValue(row, QStringLiteral("idsl"));
        if (!isNull(idsl) && !open.contains(idsl.toInt()))
            documents << idsl.toInt();
    }
    bool dropped = false;
    DisableControlsGuard controls(*cdstDetails);
    for (const std::int32_t document : std::as_const(documents))
        dropped = cdstDetails->CancelUpdatesOf(QStringLiteral("idsl"), document) > 0 || dropped;
    return dropped;
}

TDocState TMidasData::CheckDocOpen()
{
    const std::int32_t idsl = GetIdsl();
    const TDocState state = ServerDocState(idsl);
    if (state == TDocState::Open)
        return state;
    {
        DisableControlsGuard controls(*cdstDetails);
        cdstDetails->CancelUpdatesOf(QStringLiteral("idsl"), idsl);
        if (cdstDetails->ChangeCount() == 0) // another document's rows not saved yet keep them as typed
            cdstDetails->Refresh();
    }
    ApplyAndRefresh(*cdstSales);
    return state;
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
    // The rows' sums as the rows show them, added exactly: the buyer pays what the check adds up to.
    Currency sum;
    TField *onsum = cdstDetails->FieldByName(QStringLiteral("onsum"));
    while (!cdstDetails->Eof()) {
        sum = sum.Plus(Currency::KopecksFromDouble(VarToDouble(onsum->Value())));
        cdstDetails->Next();
    }
    return sum.ToDouble();
}

namespace {

// Sums of documents by id from rows that come document by document: a document's sum is looked up
// once for its rows, not once per row. A refusal waits until every row is read, so that the reply
// is read to its end and the connection stays in step.
class DocumentSums
{
public:
    // A row without price or quantity has no sum; one beyond what money holds is refused.
    void Add(std::int32_t idsl, std::optional<double> price, std::optional<double> amount)
    {
        if (!price || !amount || m_refusal)
            return;
        try {
            const std::optional<Currency> row = Currency::RowSum(*price, *amount);
            if (!row)
                Currency::RaiseOutOfRange(*price * *amount);
            if (!m_sum || idsl != m_current) {
                m_current = idsl;
                m_sum = &m_sums[idsl];
            }
            *m_sum = m_sum->Plus(*row);
        } catch (const Exception &) {
            m_refusal = std::current_exception();
        }
    }
    QHash<std::int32_t, Currency> Take()
    {
        if (m_refusal)
            std::rethrow_exception(m_refusal);
        return std::exchange(m_sums, {});
    }

private:
    QHash<std::int32_t, Currency> m_sums;
    std::int32_t m_current = 0;
    Currency *m_sum = nullptr;
    std::exception_ptr m_refusal;
};

std::optional<double> number(const TRowReader::Value &value)
{
    switch (value.kind) {
    case TRowReader::Float: return value.real;
    case TRowReader::Integer: return double(value.integer);
    default: return std::nullopt;
    }
}

std::optional<double> number(const QVariant &value)
{
    return isNull(value) ? std::nullopt : std::optional<double>(value.toDouble());
}

} // namespace

// The paid cash sales and returns of the day whose ids lie from First to Last, each document's rows
// as the rows of a check add up: each row's sum rounded to kopecks, the sums added exactly. The rows
// are read straight from the reply, never into a data set: a day may hold many thousands of them.
QHash<std::int32_t, Currency> TMidasData::SelectSum(std::int32_t First, std::int32_t Last)
{
    const QString sql = QStringLiteral(
        "select j.idsl, j.price, j.amount from Sales s inner join Journal j on s.idsl = j.idsl where "
        "(s.saledata=Date()) and (s.idpokup = 0) and s.done and ((s.idkind = 2) or (s.idkind = 6)) and "
        "(s.idprsn =:idprsn) and (s.idsl >=:first) and (s.idsl <=:last)");
    TRemoteResult result = cdstSelect->RemoteServer()->Open(cdstSelect->ProviderName(), sql, {FPersonId, First, Last});
    DocumentSums sums;
    if (!result.Reader) {
        for (const QVariantList &row : std::as_const(result.Rows))
            sums.Add(row.value(0).toInt(), number(row.value(1)), number(row.value(2)));
        return sums.Take();
    }
    TRowReader::Value values[3];
    for (qsizetype count = result.Reader->NextPart(); count > 0; count = result.Reader->NextPart()) {
        for (qsizetype r = 0; r < count; ++r) {
            result.Reader->ReadRow(3, values);
            sums.Add(std::int32_t(values[0].integer), number(values[1]), number(values[2]));
        }
    }
    return sums.Take();
}

namespace {

// The paid cash sales and returns of the day as the sales list shows them, with the documents this
// till has just paid, which the list shows open until its refresh.
QList<DayCash::Document> cashDocuments(const TClientDataSet &sales, const DayCash &cash)
{
    QList<DayCash::Document> documents;
    if (!sales.Active())
        return documents;
    const TField *idsl = sales.FieldByName(QStringLiteral("idsl")), *done = sales.FieldByName(QStringLiteral("done")),
                 *idpokup = sales.FieldByName(QStringLiteral("idpokup")),
                 *idkind = sales.FieldByName(QStringLiteral("idkind"));
    for (int row = 0, rows = sales.VisibleRowCount(); row < rows; ++row) {
        const QVariant id = sales.RecordValue(row, idsl);
        if (isNull(id))
            continue; // not on the server yet
        const QVariant paid = sales.RecordValue(row, done), buyer = sales.RecordValue(row, idpokup);
        const int kind = sales.RecordValue(row, idkind).toInt();
        const bool paidInCash = !isNull(paid) && paid.toBool() && !isNull(buyer) && buyer.toInt() == 0
                                && (kind == dkSale || kind == dkVozvrat);
        if (paidInCash || cash.PaidHere(id.toInt()))
            documents.append({id.toInt(), kind == dkVozvrat});
    }
    return documents;
}

} // namespace

// The documents are those of the sales list: a payment at another till of the seller counts from
// the refresh that shows it. Only documents not seen before are read from the server.
double TMidasData::GetCashSum()
{
    FDayCash.ForSeller(FPersonId);
    const QList<DayCash::Document> documents = cashDocuments(*cdstSales, FDayCash);
    if (const QList<std::int32_t> unknown = FDayCash.Unknown(documents); !unknown.isEmpty()) {
        const auto [first, last] = std::minmax_element(unknown.cbegin(), unknown.cend());
        FDayCash.Learn(SelectSum(*first, *last), unknown);
    }
    return FDayCash.Total(documents).ToDouble();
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
    FDayCash.Paid(GetIdsl());
    if (!FSalesTimer->isActive())
        FSalesTimer->start();
}

void TMidasData::ApplyAndRefresh(TClientDataSet &DataSet)
{
    DisableControlsGuard controls(DataSet);
    if (DataSet.ChangeCount() > 0 && DataSet.ApplyUpdates(0) > 0)
        throw EApplyUpdates(rsChangesNotSaved);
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
        throw EIdkindInvalid(Format(rsIdkindInvalid, {kind}));
    return kind;
}

