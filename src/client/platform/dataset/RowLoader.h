#pragma once
// Loading the rows of a result into a data set's row store. One loader reads every source value by
// value through a TRowReader: a server's reply where it arrived, or rows held as variants (a data
// packet file, an in-memory server) through TVariantRows.

#include "platform/dataset/RemoteServer.h"
#include "platform/dataset/RowStore.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <vector>

class TField;

// Where one field's values come from and go.
struct TLoadTarget
{
    const TField *field;
    int column; // in the store
    int source; // in a row of the result
};

class TRowLoader
{
public:
    // setName names the data set in the messages of values that do not fit their field.
    TRowLoader(QString setName, std::vector<TLoadTarget> targets);

    // Fills `store`, whose room is reused, with every row the reader holds, part by part as the
    // parts arrive; each row has `width` values. Values of the field's own type go in as they are, others through the field's
    // conversion. Texts go in whole: what the server holds is kept as it is, so an apply finds
    // the record by the values it read.
    RowStore Load(RowStore store, TRowReader &reader, int width) const;

private:
    void setConverted(RowStore &store, quint32 row, const TLoadTarget &target, const QVariant &value) const;

    QString m_setName;
    std::vector<TLoadTarget> m_targets;
};

// Rows held as variants, read as a reader reads a reply. A row shorter than the width asked for
// raises, naming the set and the row.
class TVariantRows final : public TRowReader
{
public:
    TVariantRows(const QList<QVariantList> &rows, QString setName);
    qsizetype NextPart() override; // all the rows at once
    void ReadRow(int width, Value *values) override;

private:
    const QList<QVariantList> &m_rows;
    QString m_setName;
    qsizetype m_row = -1;
    bool m_given = false;
};
