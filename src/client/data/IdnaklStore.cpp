/*
 * Finds or makes the day's invoice for a document key: GetIdnakl looks in the run's cache, then
 * searches the server through SelectSet, then inserts through ExecSet and searches again. Both
 * queries bind the source party, the target party, the kind and the seller id as their four
 * parameters, in the order the SQL names them.
 */
#include "IdnaklStore.h"

#include "core/DataInterface.h"
#include "platform/dataset/ClientDataSet.h"

void TStore::AddItem(std::int32_t Idnakl, const TNakladKey &Key)
{
    TStoreItem item;
    item.SetKey(Key);
    item.Idnakl = Idnakl;
    m_items.append(item);
}

bool TIdnaklStore::SameKey(const TNakladKey &A, const TNakladKey &B)
{
    // The date is part of the key, so an invoice cached on an earlier day is not reused.
    return A.Pokup == B.Pokup && A.Idkind == B.Idkind && A.Data == B.Data;
}

std::int32_t TIdnaklStore::GetOtkogo(const TNakladKey &Key)
{
    // Sale: from 1 to the buyer; return: from the buyer to 1; write-off: from 1 to 0; any other
    // kind gives 0 for both.
    switch (Key.Idkind) {
    case dkSale: return 1;
    case dkVozvrat: return Key.Pokup;
    case dkBrak: return 1;
    default: return 0;
    }
}

std::int32_t TIdnaklStore::GetKomu(const TNakladKey &Key)
{
    switch (Key.Idkind) {
    case dkSale: return Key.Pokup;
    case dkVozvrat: return 1;
    case dkBrak: return 0;
    default: return 0;
    }
}

std::int32_t TIdnaklStore::GetIdnakl(const TNakladKey &Key)
{
    // A linear search over the cache; only positive ids are cached, so a failed lookup is tried
    // again next time.
    for (int i = 0; i < Store.Count(); ++i)
        if (SameKey(Store.Items(i).Key, Key))
            return Store.Items(i).Idnakl;
    std::int32_t result = FindNaklad(Key);
    if (result > 0)
        Store.AddItem(result, Key);
    if (result == 0) {
        result = CreateNaklad(Key);
        if (result > 0)
            Store.AddItem(result, Key);
    }
    return result;
}

void TIdnaklStore::bindKey(TClientDataSet &dataSet, const TNakladKey &Key) const
{
    TParams &params = dataSet.Params();
    params[0].SetAsInteger(GetOtkogo(Key));
    params[1].SetAsInteger(GetKomu(Key));
    params[2].SetAsInteger(Key.Idkind);
    params[3].SetAsInteger(PersonId);
}

std::int32_t TIdnaklStore::FindNaklad(const TNakladKey &Key)
{
    // Closed before the text and parameters change, so the reopen runs the new query.
    SelectSet->SetActive(false);
    SelectSet->SetCommandText(QStringLiteral(
        "select idnakl from Naklad where (data=Date()) and (idow = 1) and (otkogo =:otkogo) and (komu =:komu) "
        "and (idk =:idk) and done and (idprsn =:idprsn)"));
    bindKey(*SelectSet, Key);
    SelectSet->SetActive(true);
    TField *idnakl = SelectSet->FieldByName(QStringLiteral("idnakl"));
    SelectSet->First();
    // 0 when no invoice matched or its id is null; otherwise the first row's id.
    return SelectSet->IsEmpty() || idnakl->IsNull() ? 0 : idnakl->AsInteger();
}

void TIdnaklStore::InsertNaklad(const TNakladKey &Key)
{
    ExecSet->SetCommandText(QStringLiteral(
        "insert into Naklad(data, idow, otkogo, komu, idk, done, idprsn) values(Date(), 1, :otkogo, :komu, :idk, -1, :idprsn)"));
    bindKey(*ExecSet, Key);
    ExecSet->Execute();
}

std::int32_t TIdnaklStore::CreateNaklad(const TNakladKey &Key)
{
    try {
        InsertNaklad(Key);
    } catch (const Exception &) {
        // The invoice's key is unique on the server: when another till of the seller made the day's
        // invoice between our search and this insert, the insert fails and that invoice is ours too.
        if (const std::int32_t winner = FindNaklad(Key); winner > 0)
            return winner;
        throw;
    }
    // The insert returns no id, so the new one is read back by the same search.
    return FindNaklad(Key);
}
