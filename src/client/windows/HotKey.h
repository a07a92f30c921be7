#pragma once
// The shortcut store: the main window's actions with the shortcuts the seller chose, kept per user
// in "HotKey.xml" (an XML data packet with the fields actname and shortcut). Each user of it makes
// a new store, fills it once from the action list and drops it.

#include <QPointer>
#include <QString>
#include <memory>

class TActionList;
class TClientDataSet;
class TDataSource;

class IHotKey
{
public:
    virtual ~IHotKey() = default;
    // Fills the action table (ID, actname, actcap, shortcut) from the list in its order, then takes
    // the saved shortcuts of the file by action name. Any failure: Exception "Список команд не создан".
    virtual void LoadActions(TActionList *ActionList) = 0;
    // Gives every listed action the shortcut of its row (trimmed; empty or unreadable: none) and its
    // caption as hint (tool tip and status tip).
    virtual void ApplyShortCuts() = 0;
    // Rewrites the file from the action table. A row the file cannot take raises
    // "Сочетание клавиш <text> не сохранено" and the file stays as it was. A file that was there
    // but could not be read is first copied beside it as "HotKey.xml.bak" (one copy, replaced each
    // time); when the copy cannot be made, the save raises and the file stays as it was.
    virtual void SaveShortCuts() = 0;
    // The action table for an editor grid; owned by the store.
    virtual TDataSource *GetDataSource() = 0;
};

class THotKey : public IHotKey
{
public:
    THotKey();
    ~THotKey() override;
    THotKey(const THotKey &) = delete;
    THotKey &operator=(const THotKey &) = delete;

    // Finds the folder, makes the action table and loads the file. Raises EMyAppData without a
    // per-user data folder.
    void Init();

    void LoadActions(TActionList *ActionList) override;
    void ApplyShortCuts() override;
    void SaveShortCuts() override;
    TDataSource *GetDataSource() override;

private:
    void CreateActsTable();
    void LoadFileTable();
    bool LoadSavedFile();
    // The file's full name; creates the folder when neither the file nor the folder exists.
    QString GetFileName() const;
    void FillActs();
    void MergeSaved();
    void KeepUnreadFile(const QString &fileName) const;

    QPointer<TActionList> FActionList;
    std::unique_ptr<TClientDataSet> FActs;
    std::unique_ptr<TClientDataSet> FFileTable;
    std::unique_ptr<TDataSource> FDataSource;
    QString FFolder;
    bool m_unreadFile = false; // the file was there but could not be read, and nothing wrote over it yet
};

// A new, initialised store; nullptr when it cannot be made (nothing is shown then).
std::shared_ptr<IHotKey> NewHotKey();
