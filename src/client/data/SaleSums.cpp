/*
 * Turns a row's price and quantity into its sum in kopecks, using the values as the fields show
 * them. It also adds such sums to a total that must stay within Currency::ExactLimit, returning
 * none or raising ESaleSum where a sum cannot be stated.
 */
#include "SaleSums.h"

#include "core/ResStrings.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

bool isMissing(const QVariant &value) { return IsNullValue(value); }

} // namespace

std::optional<Currency> ShownRowSum(const TField &PriceField, const TField &AmountField, const QVariant &Price,
                                    const QVariant &Amount)
{
    if (isMissing(Price) || isMissing(Amount))
        return std::nullopt;
    return ShownRowSum(PriceField, AmountField, Price.toDouble(), Amount.toDouble());
}

std::optional<Currency> ShownRowSum(const TField &PriceField, const TField &AmountField, double Price, double Amount)
{
    // Both values are first taken as their fields show them, so the product is of the displayed
    // figures, and RowSum rounds it once.
    return Currency::RowSum(PriceField.ShownValue(Price), AmountField.ShownValue(Amount));
}

std::optional<Currency> AddedBelowBound(Currency A, Currency B)
{
    const Currency sum = A + B; // two amounts below the bound never wrap
    if (sum.Raw() >= Currency::ExactLimit || sum.Raw() <= -Currency::ExactLimit)
        return std::nullopt;
    return sum;
}

Currency AddRowSum(Currency Total, int RowNo, const QVariant &Sum, const QVariant &Price, const QVariant &Amount)
{
    if (isMissing(Sum)) {
        // A missing onsum with price and quantity both present means the row's sum reached the
        // bound, because DetailsCalcFields clears onsum in that case.
        if (isMissing(Price) || isMissing(Amount))
            throw ESaleSum(rsRowWithoutSum.arg(RowNo));
        throw ESaleSum(rsRowSumTooLarge.arg(RowNo).arg(rsMoneyBound));
    }
    const std::optional<Currency> added = AddedBelowBound(Total, Currency::KopecksFromDouble(Sum.toDouble()));
    if (!added)
        throw ESaleSum(rsSaleSumTooLarge.arg(rsMoneyBound));
    return *added;
}
