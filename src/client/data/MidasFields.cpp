// The persistent fields of the data object's sets and the events that compute and check them.

#include "MidasData.h"

#include "core/ResStrings.h"
#include "data/FieldFactory.h"
#include "data/MidasDataInternals.h"
#include "data/SaleSums.h"
#include "platform/Currency.h"
#include "platform/dataset/ClientDataSet.h"

using midas::isNull;
using midas::longTime;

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
    // A quantity and a price are of a row's goods: a row without goods is never sold (the server
    // refuses it), so none goes into a row without goods, and a row that has them keeps its goods.
    const auto ofGoods = [](TField *Sender) {
        TClientDataSet *row = Sender->DataSet();
        if (row->FieldByName(QStringLiteral("idgoods"))->IsNull()
            && (!row->FieldByName(QStringLiteral("amount"))->IsNull() || !row->FieldByName(QStringLiteral("price"))->IsNull()))
            throw EDatabaseError(rsRowWithoutGoods);
    };
    d->FieldByName(idgoods)->OnValidate = [ofGoods](TField *Sender, QVariant &) { ofGoods(Sender); };
    // A quantity and a price are kept as the row shows them, and a row's sum stays within money.
    for (const QString &name : {QStringLiteral("amount"), QStringLiteral("price")})
        d->FieldByName(name)->OnValidate = [this, ofGoods](TField *Sender, QVariant &Value) {
            ofGoods(Sender);
            DetailsValidate(Sender, Value);
        };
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
        QString name = isNull(nik) ? rsNoBuyerName : nik.toString();
        name.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + name + QLatin1Char('\'');
    };
    const QString gap = QStringLiteral("     ");
    TField *idkind = DataSet->FieldByName(QStringLiteral("idkind"));
    QString text;
    switch (idkind->IsNull() ? 0 : idkind->AsInteger()) {
    case dkSale: text = hasBuyer ? t + gap + buyer() : t; break;
    case dkVozvrat: text = hasBuyer ? t + gap + rsVozvratFrom + buyer() : t + gap + rsVozvrat; break;
    case dkBrak: text = t + gap + rsBrak; break;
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
    const TField *price = DataSet->FieldByName(QStringLiteral("price"));
    const TField *amount = DataSet->FieldByName(QStringLiteral("amount"));
    TField *onsum = DataSet->FieldByName(QStringLiteral("onsum"));
    // The row's sum is what the buyer pays for it, in whole kopecks, of the price and quantity the
    // row shows; a sum beyond what money holds stays empty rather than show another amount.
    const std::optional<Currency> sum = ShownRowSum(*price, *amount, price->Value(), amount->Value());
    if (sum)
        onsum->SetAsFloat(sum->ToDouble());
    else
        onsum->Clear();
}

void TMidasData::DetailsNewRecord(TClientDataSet *DataSet)
{
    DataSet->FieldByName(QStringLiteral("idsl"))->SetAsInteger(GetIdsl());
    DataSet->FieldByName(QStringLiteral("idnakl"))->Clear();
    DataSet->FieldByName(QStringLiteral("idoper"))->SetAsInteger(FNextOperId);
    --FNextOperId;
}

// A quantity or price written into a row (typed into its cell, or a goods item's price) goes in as
// the row shows it: to the thousandth and to the kopeck, an exact half away from zero. One that
// would make the row's sum reach what money states is refused, and the cell keeps it for the
// seller to mend.
void TMidasData::DetailsValidate(TField *Sender, QVariant &Value)
{
    if (isNull(Value))
        return;
    Value = Sender->ShownValue(Value.toDouble());
    const TField *price = Sender->DataSet()->FieldByName(QStringLiteral("price"));
    const TField *amount = Sender->DataSet()->FieldByName(QStringLiteral("amount"));
    const QVariant p = Sender == price ? Value : price->Value();
    const QVariant a = Sender == amount ? Value : amount->Value();
    if (!isNull(p) && !isNull(a) && !ShownRowSum(*price, *amount, p, a))
        throw ESaleSum(rsRowValueTooLarge.arg(Sender->Text(Value, true), rsMoneyBound));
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

