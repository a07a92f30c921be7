// The documents of the data object: new sales, returns and write-offs, their rows, saving,
// deleting, the sums and the payment mark.

#include "MidasData.h"

#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "data/MidasDataInternals.h"
#include "data/SaleSums.h"
#include "platform/Exception.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFormat.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/remote/SocketConnection.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <utility>

using midas::firstValue;
using midas::isNull;

QString DocStateMessage(TDocState State)
{
    switch (State) {
    case TDocState::Paid: return rsDocAlreadyPaid;
    case TDocState::Gone: return rsDocDeleted;
    case TDocState::Changed: return rsDocChanged;
    case TDocState::Open: break;
    }
    return {};
}

void TMidasData::AddSale(TDocKind Kind)
{
    FPokup = 0;
    // The document is of the server's day: the day's list and the start-up purge go by the server's
    // date, and a till whose clock is behind would make documents that neither shows nor keeps.
    const QDate serverDate = ServerDate();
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
        // The new document is the one with the key the server gave it, which it holds now; another
        // till of the same seller may have added a document of its own meanwhile, so the highest id
        // need not be ours. Only from a server that names no keys is the list read again for it.
        const QVariant idsl = cdstSales->InsertedKeys().isEmpty() ? QVariant() : cdstSales->InsertedKeys().last();
        if (idsl.isNull()) {
            cdstSales->Refresh();
            cdstSales->Last();
        } else if (!cdstSales->Locate(QStringLiteral("idsl"), idsl)) {
            cdstSales->Last();
        }
    }
    NewRow();
}

TBatchStatement TMidasData::DeleteByIdsl(const QString &TableName)
{
    cdstExec->SetCommandText(Format(QStringLiteral("delete * from %s where idsl =:idsl"), {TableName}));
    cdstExec->Params()[0].SetAsInteger(GetIdsl());
    return cdstExec->CommandStatement();
}

// The server's clock runs as this till's does, apart by what the last reading found: read again
// when that is older than a few minutes, not for every new document.
QDate TMidasData::ServerDate()
{
    constexpr qint64 FreshMs = 10 * 60 * 1000;
    if (!FServerClockRead.isValid() || FServerClockRead.hasExpired(FreshMs)) {
        const QDateTime server = GetServerTime();
        FServerClockAhead = QDateTime::currentDateTime().msecsTo(server);
        FServerClockRead.start();
    }
    return QDateTime::currentDateTime().addMSecs(FServerClockAhead).date();
}

void TMidasData::DeleteSale()
{
    const std::int32_t idsl = GetIdsl();
    // The rows and the document go in one step: a cut between them would leave an empty document.
    cdstExec->ExecuteBatch({DeleteByIdsl(QStringLiteral("SaleDetail")), DeleteByIdsl(QStringLiteral("Sales"))});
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
        // The server takes no row into a document that another till paid or deleted meanwhile, nor
        // a row of goods taken off sale since this till read its list, and it refused every row
        // with them: the other rows are sent again without them.
        const bool closedDocs = DropRowsOfClosedDocs();
        const QStringList offSale = DropRowsOfGoodsOffSale();
        if ((!closedDocs && offSale.isEmpty()) || cdstDetails->ApplyUpdates(0) > 0) {
            cdstDetails->CancelUpdates();
            throw EApplyUpdates(rsChangesNotSaved);
        }
        cdstDetails->Refresh();
        if (closedDocs)
            ShowMessageBox(QMessageBox::Warning, rsWarningCaption, rsClosedDocRowsDropped);
        if (!offSale.isEmpty())
            ShowMessageBox(QMessageBox::Warning, rsWarningCaption, rsOffSaleRowsDropped.arg(offSale.join(QStringLiteral(", "))));
        return;
    }
    // The rows saved are as the server holds them once each new one has the key the server gave it:
    // reading the whole day's rows again is needed only from a server that names no keys.
    const QVariantList &keys = cdstDetails->InsertedKeys();
    if (std::any_of(keys.begin(), keys.end(), [](const QVariant &key) { return !key.isValid(); }))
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

// Takes back the unsaved rows of goods that are no longer for sale (hidden or gone from the list
// since this till read it, which it reads again here); the codes of those goods.
QStringList TMidasData::DropRowsOfGoodsOffSale()
{
    const QVariantList typed = cdstDetails->LoggedValuesOf(QStringLiteral("idgoods"));
    if (typed.isEmpty())
        return {};
    cdstGoods->Refresh();
    QStringList codes;
    DisableControlsGuard controls(*cdstDetails);
    for (const QVariant &goods : typed) {
        if (isNull(goods) || !isNull(cdstGoods->Lookup(QStringLiteral("idgoods"), goods, QStringLiteral("idgoods"))))
            continue;
        if (cdstDetails->CancelUpdatesTo(QStringLiteral("idgoods"), goods) > 0)
            codes << goods.toString();
    }
    return codes;
}

TDocState TMidasData::CheckDocOpen()
{
    const std::int32_t idsl = GetIdsl();
    const TDocState state = ServerDocState(idsl);
    ShowDocAsItIs(idsl, state);
    return state;
}

// The document's state, its revision and whether its rows on the server are the rows shown here;
// read in one statement, so the revision is the one of the rows compared.
TDocState TMidasData::ServerDocRows(std::int32_t Idsl, qint64 &Revision)
{
    cdstSelect->Close();
    cdstSelect->SetCommandText(QStringLiteral(
        "select s.done, s.revision, j.idoper, j.idgoods, j.amount, j.price from Sales s left join Journal j on "
        "j.idsl = s.idsl where s.idsl =:idsl"));
    cdstSelect->Params()[0].SetAsInteger(Idsl);
    cdstSelect->Open();
    if (cdstSelect->IsEmpty())
        return TDocState::Gone;
    cdstSelect->First();
    const QVariant done = cdstSelect->Fields()[0]->Value();
    if (!isNull(done) && done.toBool())
        return TDocState::Paid;
    Revision = cdstSelect->Fields()[1]->Value().toLongLong();

    // A row as goods, quantity and price by its id; a value compares as the number it is.
    using Row = std::array<QVariant, 3>;
    const auto same = [](const QVariant &a, const QVariant &b) {
        return isNull(a) == isNull(b) && (isNull(a) || a.toDouble() == b.toDouble());
    };
    QHash<qint64, Row> server;
    for (; !cdstSelect->Eof(); cdstSelect->Next()) {
        const QVariant idoper = cdstSelect->Fields()[2]->Value();
        if (!isNull(idoper)) // a document without rows reads as one row without them
            server.insert(idoper.toLongLong(), {cdstSelect->Fields()[3]->Value(), cdstSelect->Fields()[4]->Value(),
                                                cdstSelect->Fields()[5]->Value()});
    }
    // The rows shown: those read from the server. A row typed and not saved is not on the server and
    // is not paid; after the save before a payment there is none but a new row left untouched.
    qsizetype shown = 0;
    const int inserting = cdstDetails->State() == dsInsert ? cdstDetails->CurrentRow() : -1;
    for (int row = 0; row < cdstDetails->VisibleRowCount(); ++row) {
        const QVariant idoper = cdstDetails->RecordValue(row, QStringLiteral("idoper"));
        if (row == inserting || isNull(idoper) || idoper.toLongLong() < 0)
            continue;
        ++shown;
        const auto it = server.constFind(idoper.toLongLong());
        if (it == server.cend() || !same((*it)[0], cdstDetails->RecordValue(row, QStringLiteral("idgoods")))
            || !same((*it)[1], cdstDetails->RecordValue(row, QStringLiteral("amount")))
            || !same((*it)[2], cdstDetails->RecordValue(row, QStringLiteral("price"))))
            return TDocState::Changed;
    }
    return shown == server.size() ? TDocState::Open : TDocState::Changed;
}

// After the server said the document is not open as shown: the rows typed into a paid or deleted
// document go back and the documents are read again; a changed document's rows are read again.
void TMidasData::ShowDocAsItIs(std::int32_t Idsl, TDocState State)
{
    if (State == TDocState::Open)
        return;
    {
        DisableControlsGuard controls(*cdstDetails);
        if (State != TDocState::Changed)
            cdstDetails->CancelUpdatesOf(QStringLiteral("idsl"), Idsl);
        if (cdstDetails->ChangeCount() == 0) // another document's rows not saved yet keep them as typed
            cdstDetails->Refresh();
    }
    if (State != TDocState::Changed)
        ApplyAndRefresh(*cdstSales);
}

TDocState TMidasData::CheckDocRows()
{
    FConfirmedRows.reset();
    const std::int32_t idsl = GetIdsl();
    qint64 revision = 0;
    const TDocState state = ServerDocRows(idsl, revision);
    if (state == TDocState::Open)
        FConfirmedRows = TConfirmedRows{idsl, revision};
    ShowDocAsItIs(idsl, state);
    return state;
}

bool TMidasData::CheckDetails()
{
    bool result = cdstDetails->RecordCount() > 0;
    if (result)
        result = !LocateZeroAmount();
    if (result)
        result = !cdstDetails->Locate(QStringLiteral("amount"), QVariant(), loCaseInsensitive);
    if (!result)
        SendCommand(cmdEnterAmount);
    return result;
}

// The first row whose quantity shows 0 becomes current: 0,0004 reads 0 on the row and is no
// quantity to pay for. A pending edit is posted first, as Locate does.
bool TMidasData::LocateZeroAmount()
{
    cdstDetails->CheckBrowseMode();
    const TField *amount = cdstDetails->FieldByName(QStringLiteral("amount"));
    for (int row = 0; row < cdstDetails->RecordCount(); ++row) {
        const QVariant value = cdstDetails->RecordValue(row, amount);
        if (!isNull(value) && amount->ShownValue(value.toDouble()) == 0) {
            cdstDetails->SetRecNo(row + 1);
            return true;
        }
    }
    return false;
}

double TMidasData::GetSaleSum()
{
    DisableControlsGuard controls(*cdstDetails);
    cdstDetails->First();
    // The rows' sums as the rows show them, added exactly: the buyer pays what the check adds up to.
    // A row without a sum, or a total money cannot state, is named to the seller.
    Currency sum;
    const TField *onsum = cdstDetails->FieldByName(QStringLiteral("onsum"));
    const TField *price = cdstDetails->FieldByName(QStringLiteral("price"));
    const TField *amount = cdstDetails->FieldByName(QStringLiteral("amount"));
    while (!cdstDetails->Eof()) {
        sum = AddRowSum(sum, cdstDetails->RecNo(), onsum->Value(), price->Value(), amount->Value());
        cdstDetails->Next();
    }
    return sum.ToDouble();
}

namespace {

// Sums of documents by id from rows that come document by document: a document's sum is looked up
// once for its rows, not once per row. Each row counts with the price and quantity it shows. A
// refusal waits until every row is read, so that the reply is read to its end and the connection
// stays in step.
class DocumentSums
{
public:
    DocumentSums(const TField &price, const TField &amount) : m_price(price), m_amount(amount) {}

    // A row without price or quantity has no sum; one beyond what money holds is refused.
    void Add(std::int32_t idsl, const QVariant &price, const QVariant &amount)
    {
        if (!isNull(price) && !isNull(amount))
            Add(idsl, price.toDouble(), amount.toDouble());
    }
    void Add(std::int32_t idsl, double price, double amount)
    {
        if (m_refused)
            return;
        if (!m_sum || idsl != m_current) {
            m_current = idsl;
            m_sum = &m_sums[idsl];
        }
        const std::optional<Currency> row = ShownRowSum(m_price, m_amount, price, amount);
        const std::optional<Currency> added = row ? AddedBelowBound(*m_sum, *row) : std::nullopt;
        if (added)
            *m_sum = *added;
        else
            m_refused = true;
    }
    QHash<std::int32_t, Currency> Take()
    {
        if (m_refused)
            throw ESaleSum(rsCashSumTooLarge.arg(rsMoneyBound));
        return std::exchange(m_sums, {});
    }

private:
    const TField &m_price, &m_amount;
    QHash<std::int32_t, Currency> m_sums;
    std::int32_t m_current = 0;
    Currency *m_sum = nullptr;
    bool m_refused = false;
};

// A number of the reply, or none.
std::optional<double> number(const TRowReader::Value &value)
{
    switch (value.kind) {
    case TRowReader::Float: return value.real;
    case TRowReader::Integer: return double(value.integer);
    default: return std::nullopt;
    }
}

} // namespace

// The paid cash sales and returns of the day whose ids lie from First to Last, each document's rows
// as the rows of a check add up: each row's sum, of the price and quantity the row shows, rounded to
// kopecks, the sums added exactly. The rows
// are read straight from the reply, never into a data set: a day may hold many thousands of them.
QHash<std::int32_t, Currency> TMidasData::SelectSum(std::int32_t First, std::int32_t Last)
{
    const QString sql = QStringLiteral(
        "select j.idsl, j.price, j.amount from Sales s inner join Journal j on s.idsl = j.idsl where "
        "(s.saledata=Date()) and (s.idpokup = 0) and s.done and ((s.idkind = 2) or (s.idkind = 6)) and "
        "(s.idprsn =:idprsn) and (s.idsl >=:first) and (s.idsl <=:last)");
    TRemoteResult result = cdstSelect->RemoteServer()->Open(cdstSelect->ProviderName(), sql, {FPersonId, First, Last});
    DocumentSums sums(*cdstDetails->FieldByName(QStringLiteral("price")), *cdstDetails->FieldByName(QStringLiteral("amount")));
    if (!result.Reader) {
        for (const QVariantList &row : std::as_const(result.Rows))
            sums.Add(row.value(0).toInt(), row.value(1), row.value(2));
        return sums.Take();
    }
    TRowReader::Value values[3];
    for (qsizetype count = result.Reader->NextPart(); count > 0; count = result.Reader->NextPart()) {
        for (qsizetype r = 0; r < count; ++r) {
            result.Reader->ReadRow(3, values);
            const std::optional<double> price = number(values[1]), amount = number(values[2]);
            if (price && amount)
                sums.Add(std::int32_t(values[0].integer), *price, *amount);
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

// The stock move made ready by the invoice write and the paid mark go to the server as one step:
// both are kept or neither. The mark names the revision of the rows the seller confirmed, so a
// document whose rows another till changed since is not paid (nor its stock moved).
void TMidasData::Pay()
{
    const std::int32_t idsl = GetIdsl();
    if (!FConfirmedRows || FConfirmedRows->Idsl != idsl) {
        if (const TDocState state = CheckDocRows(); state != TDocState::Open)
            throw EDocNotOpen(DocStateMessage(state));
    }
    QList<TBatchStatement> step;
    if (FStockMove && FStockMove->Idsl == idsl)
        step << FStockMove->Statement;
    cdstExec->SetCommandText(QStringLiteral(
        "update Sales set done = true, saletime = Now(), idpokup =:idpokup  where idsl =:idsl and revision =:revision"));
    TParams &params = cdstExec->Params();
    params[0].SetAsInteger(FPokup);
    params[1].SetAsInteger(idsl);
    params[2].SetValue(FConfirmedRows->Revision);
    step << cdstExec->CommandStatement(1);
    FStockMove.reset();
    FConfirmedRows.reset(); // a payment tried again confirms its rows again
    try {
        cdstExec->ExecuteBatch(step);
    } catch (const EServerError &e) {
        // The server answered and kept nothing: when the document is what stopped it, the seller
        // reads why and sees it as it now is. A refusal of the mark for its revision is a change at
        // another till even where the rows came back to what they were.
        const std::exception_ptr failure = std::current_exception();
        const bool conflict = dynamic_cast<const EServerConflict *>(&e) != nullptr;
        TDocState state = TDocState::Open;
        try {
            qint64 revision = 0;
            state = ServerDocRows(idsl, revision);
        } catch (const Exception &) {
            std::rethrow_exception(failure); // the server gone since: its first answer stands
        }
        if (state == TDocState::Open && conflict)
            state = TDocState::Changed;
        if (state == TDocState::Open)
            std::rethrow_exception(failure);
        ShowDocAsItIs(idsl, state);
        throw EDocNotOpen(DocStateMessage(state));
    }
    FDayCash.Paid(idsl);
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

