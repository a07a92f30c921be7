#pragma once
// The seller's cash of the day kept per paid document. A paid document's rows can no longer change
// (the server refuses it) and the server never gives an id twice, so each document's sum is read
// from the server once; the total of the documents that the sales list shows is then added up from
// what is known, however often the footer asks.

#include "platform/Currency.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>

class DayCash
{
public:
    // A document the total counts: a paid cash sale or return.
    struct Document
    {
        std::int32_t idsl = 0;
        bool isReturn = false;
    };

    // Forgets everything when the seller is another one than the first asked for.
    void ForSeller(std::int32_t personId);
    // A document this till has just paid: it counts before the sales list shows it paid.
    void Paid(std::int32_t idsl) { m_paidHere.insert(idsl); }
    bool PaidHere(std::int32_t idsl) const { return m_paidHere.contains(idsl); }

    // The documents among `documents` whose sums are not known yet.
    QList<std::int32_t> Unknown(const QList<Document> &documents) const;
    // What the server holds: the sums of the paid cash documents it read (the rows rounded to
    // kopecks and added exactly); a document of `asked` that it did not read has none.
    void Learn(const QHash<std::int32_t, Currency> &sums, const QList<std::int32_t> &asked);
    // The sales less the returns among `documents`, every one known; each total added exactly and
    // refused (ESaleSum) when it reaches what money holds.
    Currency Total(const QList<Document> &documents) const;
    // Everything read is forgotten: the next total reads every document again.
    void Forget() { m_sums.clear(); }

private:
    std::optional<std::int32_t> m_personId;
    QHash<std::int32_t, Currency> m_sums;
    QSet<std::int32_t> m_paidHere;
};
