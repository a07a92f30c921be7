#pragma once
// The shop-invoice cache: one invoice row per day, seller, document kind and pair of counterparties.
// Invoice ids found on the server are remembered for the run, so the search runs once per key.

#include <QDate>
#include <QList>
#include <cstdint>

class TClientDataSet;

struct TNakladKey
{
    std::int32_t Pokup = 0;  // buyer of the document, 0 for none
    std::int32_t Idkind = 0; // 2 sale, 6 return, 7 write-off
    QDate Data;              // the workstation's date of today
};

class TStoreItem
{
public:
    void SetKey(const TNakladKey &Key) { this->Key = Key; }
    TNakladKey Key;
    std::int32_t Idnakl = 0;
};

class TStore
{
public:
    void AddItem(std::int32_t Idnakl, const TNakladKey &Key);
    int Count() const { return int(m_items.size()); }
    const TStoreItem &Items(int index) const { return m_items.at(index); }

private:
    QList<TStoreItem> m_items;
};

class TIdnaklStore
{
public:
    TClientDataSet *SelectSet = nullptr; // not owned
    TClientDataSet *ExecSet = nullptr;   // not owned
    std::int32_t PersonId = 0;
    TStore Store;

    // Cache, else search, else insert and search; 0 when no invoice was obtained.
    std::int32_t GetIdnakl(const TNakladKey &Key);
    std::int32_t FindNaklad(const TNakladKey &Key);
    void InsertNaklad(const TNakladKey &Key);
    std::int32_t CreateNaklad(const TNakladKey &Key);

    static bool SameKey(const TNakladKey &A, const TNakladKey &B);
    // The party the goods come from and the one they go to.
    static std::int32_t GetOtkogo(const TNakladKey &Key);
    static std::int32_t GetKomu(const TNakladKey &Key);

private:
    void bindKey(TClientDataSet &dataSet, const TNakladKey &Key) const;
};
