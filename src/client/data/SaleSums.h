#pragma once
// The money of sale rows as the rows show it. A row's price and quantity count as the figures the
// row shows of them (kopecks, thousandths): a row takes no other values when they are written, and
// one that a till stored with more decimals before is left so and summed as it shows. Each row's
// sum is rounded once to kopecks and a total adds the rows' sums exactly. Money is stated below
// 10^13 (Currency::ExactLimit): a row or a total that reaches it is refused with a message that
// names it, and so is a row without a sum: the seller never reads a conversion error.

#include "platform/Currency.h"
#include "platform/Exception.h"

#include <QVariant>
#include <optional>

class TField;

// A sale row, or a total of them, whose sum cannot be stated.
RZ_DECLARE_EXCEPTION(ESaleSum, Exception);

// The sum of a row of these price and quantity, each taken as its field shows it, in whole kopecks
// (an exact half away from zero); none when either is missing or the sum reaches the bound.
std::optional<Currency> ShownRowSum(const TField &PriceField, const TField &AmountField, const QVariant &Price,
                                    const QVariant &Amount);
// The same of two present numbers, for rows read straight from a reply.
std::optional<Currency> ShownRowSum(const TField &PriceField, const TField &AmountField, double Price, double Amount);

// A + B, none when it is not below the bound; A and B are below it.
std::optional<Currency> AddedBelowBound(Currency A, Currency B);

// Total plus the sum of the document's row RowNo (1-based): its `onsum`, with its price and
// quantity for the message. Raises ESaleSum naming the row when it has no sum, and when the total
// reaches the bound.
Currency AddRowSum(Currency Total, int RowNo, const QVariant &Sum, const QVariant &Price, const QVariant &Amount);
