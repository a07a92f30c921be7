// The shop invoice: a paid document written into the day's invoice of its kind and buyer, moving
// the stock of its goods on the server.

#include "MidasData.h"

#include "core/ResStrings.h"
#include "data/MidasDataInternals.h"
#include "platform/TextFormat.h"
#include "platform/dataset/ClientDataSet.h"

using midas::firstValue;
using midas::isNull;

void TMidasData::WriteNaklad()
{
    const std::int32_t idnakl = GetIdnakl();
    if (idnakl == 0)
        throw EWriteNakladErr(rsNakladNotWritten);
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

// The stock move is made ready here and runs with the payment (Pay), in one step with the paid mark:
// a payment cut short moves nothing, and no row saved meanwhile at another till is left out of it.
void TMidasData::UpdateJournal(std::int32_t Idnakl)
{
    const QString sign = GetIdkind() == dkVozvrat ? QStringLiteral("+") : QStringLiteral("-");
    // Only rows not yet linked to an invoice move: a document whose payment an older version cut
    // short between the move and the mark moves each row's stock once when paid again. The time is
    // the server's when the step runs, the same the paid mark stores.
    cdstExec->SetCommandText(Format(
        QStringLiteral("update Journal j inner join Goods g on g.idgoods = j.idgoods set j.zak = g.zak, "
                       "j.idnakl=:idnakl, j.catnomer = g.catnomer, j.saletime=Now(), j.frest = (g.rest1 %s "
                       "j.amount), g.rest1 = (g.rest1 %s j.amount) where j.idsl =:idsl and IsNull(j.idnakl)"),
        {sign, sign}));
    TParams &params = cdstExec->Params();
    params[0].SetAsInteger(Idnakl);
    params[1].SetAsInteger(GetIdsl());
    FStockMove = TStockMove{GetIdsl(), cdstExec->CommandStatement()};
}

