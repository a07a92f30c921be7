#pragma once
// A client data set: rows held in memory, read from a provider of the application server (or a
// data packet file, or made empty in code), browsed with a cursor, edited one record at a time,
// changes logged until they are applied. Behaviours the rest of the program relies on:
// - Append/Insert finish a pending edit first (posted when modified, else cancelled), with the
//   edits its controls still hold written into it (UpdateRecord); values set in OnNewRecord leave
//   the record unmodified;
// - BeforeScroll/AfterScroll around every move of the cursor (First, Next, Locate, Append, Refresh,
//   the master's moves...); an exception in BeforeScroll stops it; opening runs AfterScroll only,
//   as there is no record to leave;
// - RecordCount and RecNo count the rows in the current range (master-detail); a record being
//   inserted is not counted and has no number;
// - the rows stay in the order of the current index at all times;
// - calculated fields are computed when a record is fetched and after a field of it changes;
// - the change log holds every posted change until ApplyUpdates merges it or CancelUpdates drops it.
// Controls follow the set through TDataSource, row by row (see TDataNotice); the detail sets linked
// to it settle their pending rows before it moves (CheckBrowseMode), and are on its new record
// before any control hears of a change.

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Params.h"
#include "platform/dataset/RemoteServer.h"
#include "platform/dataset/RowStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class TLookupCache;

class TClientDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *parent = nullptr);
    ~TClientDataSet() override;

    QString Name() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }

    // --- the server side
    const std::shared_ptr<IRemoteServer> &RemoteServer() const { return m_remote; }
    void SetRemoteServer(std::shared_ptr<IRemoteServer> server) { m_remote = std::move(server); }
    const QString &ProviderName() const { return m_providerName; }
    void SetProviderName(const QString &name) { m_providerName = name; }
    const QString &CommandText() const { return m_commandText; }
    void SetCommandText(const QString &sql); // makes Params from its ":name"s
    TParams &Params() { return m_params; }
    TParam &ParamByName(const QString &name) { return m_params.ParamByName(name); }

    // --- opening and closing
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    void CreateDataSet(); // opens empty in memory with the fields defined so far
    void EmptyDataSet();  // drops every row and the change log
    void SaveToFile(const QString &fileName);
    void LoadFromFile(const QString &fileName); // the set stays as it was when the file is bad

    int Execute();                                // runs CommandText; rows affected
    QVariant DataRequest(const QVariant &Data);
    // The statements through this set's provider as one step on the server (IRemoteServer).
    QList<qint64> ExecuteBatch(const QList<TBatchStatement> &Statements);
    // CommandText with the current parameter values, to be run later as part of a batch.
    TBatchStatement CommandStatement(std::optional<qint64> ExpectedRows = std::nullopt) const;
    // Reads the rows again; the cursor stays on the same record where it exists. A refresh that
    // finds the current record again, with the values its detail sets follow, does not leave it:
    // no BeforeScroll, and the details (a row being typed included) are left alone. Otherwise it
    // is a move as any other. AfterScroll runs in either case: the record's values are new.
    void Refresh();
    // Posts a pending edit, sends the log and merges what the server took: every record when the
    // error count stays within MaxErrors (-1: any), none when it goes beyond (the server rolled back).
    // An inserted record takes the key the server gave it, as a refresh would bring it.
    int ApplyUpdates(int MaxErrors); // returns the error count
    // The keys the server gave the records the last ApplyUpdates inserted, in the order they were
    // posted; Null for one it did not take or did not name a key for.
    const QVariantList &InsertedKeys() const { return m_insertedKeys; }
    void CancelUpdates();
    // Takes back the logged changes of the rows whose field has that value (also the value it had
    // when read), a pending edit of such a row included; the others stay logged (another row being
    // edited is posted first). Returns how many logged changes it took back.
    int CancelUpdatesOf(const QString &FieldName, const QVariant &Value);
    // The same for the rows whose field has that value now (as changed here), whatever it was read as.
    int CancelUpdatesTo(const QString &FieldName, const QVariant &Value);
    // The values the field has now in the rows with logged changes still shown, each once.
    QVariantList LoggedValuesOf(const QString &FieldName) const;
    int ChangeCount() const { return static_cast<int>(m_log.size()); }
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool on) { m_logChanges = on; }

    // --- editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a modified record, cancels an unmodified one
    // The controls write the edits they hold of the record being edited into it (an open cell
    // editor's value); Post and CheckBrowseMode do this first, so every post and every move takes
    // what was typed. What a control raises stops the post or the move.
    void UpdateRecord();
    bool Modified() const { return m_modified; }

    // --- the cursor
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int Distance);
    int RecNo() const; // 1-based in the current range; -1 while inserting, 0 when empty
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return RecordCount() == 0; }
    // KeyValues: one value, or a QVariantList for several ';'-separated fields.
    bool Locate(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options = 0);
    QVariant Lookup(const QString &KeyFields, const QVariant &KeyValues, const QString &ResultFields,
                    TLocateOptions Options = 0);
    // Where Locate would go, without going there: the 0-based position in the range, -1 for none.
    int IndexOf(const QString &KeyFields, const QVariant &KeyValues, TLocateOptions Options = 0) const;

    // --- fields (names compared without regard to case)
    TField *FieldByName(const QString &name) const;
    TField *FindField(const QString &name) const;
    const std::vector<TField *> &Fields() const { return m_fieldList; }
    int FieldCount() const { return static_cast<int>(m_fieldList.size()); }
    // Takes the field over and appends it; the set must be closed.
    TField *AddField(std::unique_ptr<TField> field);
    template <class F>
    F *AddField(std::unique_ptr<F> field) { return static_cast<F *>(AddField(std::unique_ptr<TField>(std::move(field)))); }

    // --- indexes
    const QString &IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &names);
    void AddIndex(const QString &Name, const QString &Fields, TIndexOptions Options = 0);
    const QString &IndexName() const { return m_indexName; }
    void SetIndexName(const QString &name);
    bool FindKey(const QVariantList &KeyValues);

    // --- master-detail: only the rows whose index fields equal MasterFields of the master's record
    TDataSource *MasterSource() const { return m_masterSource; }
    void SetMasterSource(TDataSource *source);
    const QString &MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString &names);

    // --- controls
    void DisableControls();
    void EnableControls(); // the last one refreshes the controls
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // --- what a grid needs: the rows it shows (the range plus a record being inserted), the
    // current one among them, and any cell without moving the cursor.
    int VisibleRowCount() const;
    int CurrentRow() const;
    QVariant RecordValue(int row, const TField *field) const;
    QVariant RecordValue(int row, const QString &fieldName) const { return RecordValue(row, FieldByName(fieldName)); }
    // The rows of the range (a record being inserted not among them) ordered by one field's value,
    // Null first, texts by CompareText: the positions in that order. Kept until the rows change, so
    // a list that shows the set in another order than its index builds it once.
    std::shared_ptr<const std::vector<int>> OrderOf(const TField *field, bool caseInsensitive) const;
    // Two rows of the range (positions) compared by one field as OrderOf orders them: negative,
    // zero or positive.
    int CompareRows(int a, int b, const TField *field, bool caseInsensitive) const;

    // --- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

    // Raise EDatabaseError naming the set when it is not open / is open.
    void CheckActive() const;
    void CheckInactive() const;

    // Memory held by the rows, the index and the range (for measurements).
    size_t RowMemoryBytes() const;
    size_t RawRowBytes() const { return m_store.RawBytes(); } // see RowStore::RawBytes
    // Memory held by everything the sets built: rows, orders, search maps, computed fields and
    // lookup caches, each counted once however many of the sets share it (for measurements).
    static size_t MemoryBytes(const std::vector<const TClientDataSet *> &sets);

private:
    friend class TField;
    friend class TDataSource;

    struct IndexDef
    {
        QString name;
        QString fields;
        TIndexOptions options = 0;
    };
    struct KeyPart
    {
        int column;
        bool caseInsensitive;
    };
    struct LogEntry
    {
        TDeltaRecord::Kind kind;
        quint32 row;
        QVariantList old; // data values as read (modify, delete)
    };

    QString displayName() const;
    QVariant FieldValue(const TField *field) const;
    void SetFieldValue(TField *field, const QVariant &value);

    // opening and loading (DataSetLoading.cpp)
    void openWith(const QList<TPacketField> &columns, TRowReader &rows);
    void bindFields(const QList<TPacketField> &columns, std::vector<int> &columnOfField);
    RowStore loadRows(RowStore store, TRowReader &rows, int width, const std::vector<int> &columnOfField) const;
    void resetToClosed();
    TRemoteResult fetch();
    void afterOpening();
    bool linkedValuesKept(const RowStore &store, quint32 row) const;
    TDataPacket packet() const;

    // the change log (DataSetChangeLog.cpp)
    void logChange(TDeltaRecord::Kind kind, quint32 row, const QVariantList &old);
    QVariantList rowValues(quint32 row) const;
    void restoreRow(quint32 row, const QVariantList &values);
    void writeRow(quint32 row);
    int undoLogged(const std::function<bool(const LogEntry &)> &pick);
    // Where a stored field's values are kept: its column in the store, and its place among the
    // values a log entry keeps. Raises for a field that is not stored.
    std::pair<int, qsizetype> storedPlace(const QString &FieldName) const;
    int cancelUpdates(const QString &FieldName, const QVariant &Value, bool asReadToo);
    void settleInDoubt();
    // The stored field that is the provider's key: its index among the fields and among the stored
    // values of a row; -1 for both when there is none.
    std::pair<int, int> keyField() const;
    // Writes the key the server gave an inserted row into it; its stored values then.
    QVariantList takeKey(quint32 row, const QVariant &key);
    // After keys were written: the rows where the index wants them, and the controls told.
    void keysTaken();

    // order and range (DataSetOrder.cpp)
    void changeIndex(const QString &fieldNames, const QString &indexName);
    std::vector<KeyPart> resolveKeys(const QString &fields, bool caseInsensitive) const;
    void applyIndex();
    void sortOrder();
    bool rowLess(quint32 a, quint32 b) const;
    size_t placeRow(quint32 row);
    void unplaceCurrent(quint32 row);
    void rebuildRange();
    QVariantList masterKey() const;
    void MasterChanged();
    const std::vector<quint32> &view() const { return m_ranged ? m_range : m_order; }
    int positionOf(quint32 row) const;
    void dataChanged(); // forgets what depends on the rows

    // calculated and lookup fields (DataSetCalcFields.cpp)
    void computeCalc(std::vector<QVariant> &buffer, int recNo) const;
    QVariant lookupValue(const TField *field, const std::vector<QVariant> &buffer) const;
    // A lookup field with a cache reads its result from the rows of the lookup set that the cache
    // holds: the column of the result in them.
    struct LookupBinding
    {
        std::shared_ptr<const TLookupCache> cache;
        int column = -1;
    };
    void buildLookupCaches();
    // The cache of these rows by `keyFields`, shared by every lookup field and set that asks while
    // the rows stay as they are; `resultColumn` is where it holds `resultField`.
    std::shared_ptr<const TLookupCache> lookupCache(const QString &keyFields, const QString &resultField,
                                                    int &resultColumn) const;
    void recalc();
    QVariant viewValue(int position, const TField *field) const;

    // searching (DataSetSearch.cpp)
    int locateRow(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) const;
    std::vector<const TField *> keyFieldList(const QString &names) const;
    SearchKey rowKey(int position, const std::vector<const TField *> &fields, bool caseInsensitive) const;

    // the cursor and editing (ClientDataSet.cpp)
    void fetchCurrent();
    template <class Move>
    void scroll(Move move);
    void moveTo(int position); // a move to a found row
    void setPosition(int position);
    void startInsert(bool append);
    void setState(TDataSetState state);
    void fire(const TDataSetNotifyEvent &event);
    // Tells the controls of a posted, cancelled or deleted record where its row went: `before` is
    // its place among the shown rows before the change, `after` now (-1: no longer shown).
    void notifyRowMoved(int before, int after);

    // telling the controls
    void notify(TDataNotice notice, int row = -1, TField *field = nullptr);
    void notifyReset(bool stateChanged = false); // the details first, then the controls
    QList<QPointer<TClientDataSet>> linkedDetails() const;
    void notifyDetails();
    void settleDetails();

    std::shared_ptr<IRemoteServer> m_remote;
    QString m_providerName;
    QString m_commandText;
    TParams m_params;

    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<TField *> m_fieldList;
    std::vector<int> m_column; // per field: its column in m_store, -1 for calculated and lookup
    RowStore m_store;
    std::vector<quint32> m_order; // live rows in index order
    std::vector<quint32> m_range; // the rows of the master's record, in index order
    bool m_ranged = false;
    QVariantList m_rangeKey;

    TDataSetState m_state = dsInactive;
    int m_position = -1; // in view()
    bool m_bof = true, m_eof = true;
    std::vector<QVariant> m_active; // every field of the current record
    quint32 m_editRow = 0;
    int m_insertPosition = 0; // where a record being inserted shows in view()
    bool m_modified = false;
    bool m_inNewRecord = false;
    int m_calcRecNo = 0;

    bool m_logChanges = true;
    std::vector<LogEntry> m_log;
    QVariantList m_insertedKeys;
    // An apply whose answer never came: the server may have kept it, or not. It goes again, exactly
    // and under its token, before the next one, and the log is then brought to what the server holds.
    struct InDoubtApply
    {
        QString token;
        int maxErrors = 0;
        QList<TDeltaRecord> delta;
        std::vector<quint32> rows;       // per record: its row
        std::vector<QVariantList> sent;  // per record: the row's values as sent
    };
    std::optional<InDoubtApply> m_inDoubt;

    QList<IndexDef> m_indexDefs;
    QString m_indexName;
    QString m_indexFieldNames;
    std::vector<KeyPart> m_keys;

    QPointer<TDataSource> m_masterSource;
    QString m_masterFields;

    mutable QHash<QString, QHash<SearchKey, int>> m_locateMaps; // searched fields -> key -> first position
    mutable QHash<quint32, std::vector<QVariant>> m_calcCache; // row -> computed fields
    mutable QHash<QString, std::shared_ptr<const std::vector<int>>> m_orderings; // see OrderOf
    QHash<const TField *, LookupBinding> m_lookupCaches;
    // Lookup caches other sets made from these rows (by key fields), kept until the rows change: a
    // set that opens over an unchanged lookup set takes them as they are.
    mutable QHash<QString, std::shared_ptr<const TLookupCache>> m_lookupTables;
    QHash<const TField *, std::vector<const TField *>> m_lookupKeys; // each lookup field's key fields

    int m_disableCount = 0;
    TDataSetState m_stateWhenDisabled = dsInactive;
    QList<QPointer<TDataSource>> m_sources;
};

// Keeps the controls of a data set from following it for the guard's lifetime.
class DisableControlsGuard
{
public:
    explicit DisableControlsGuard(TClientDataSet &dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }
    ~DisableControlsGuard() { m_dataSet.EnableControls(); }
    DisableControlsGuard(const DisableControlsGuard &) = delete;
    DisableControlsGuard &operator=(const DisableControlsGuard &) = delete;

private:
    TClientDataSet &m_dataSet;
};
