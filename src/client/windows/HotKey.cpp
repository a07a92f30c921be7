/*
 * Keeps two client data sets that meet by action name: the action table, which the grid sees
 * through the data source, and the file table, which holds the rows read from HotKey.xml in the
 * per-user folder. Init must run first; NewHotKey runs it. LoadActions fills the action table from
 * the list and overlays the saved shortcuts, and ApplyShortCuts writes the rows back onto the
 * actions. SaveShortCuts rebuilds the file table from the action table and writes it. The
 * m_unreadFile flag carries a failed load over to the next save, so the unread file is copied
 * before it is overwritten.
 */
#include "HotKey.h"

#include "WindowTexts.h"
#include "core/SpecialFolder.h"
#include "data/FieldFactory.h"
#include "platform/ActionList.h"
#include "platform/Exception.h"
#include "platform/ShortCut.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kID = QStringLiteral("ID");
const QString kActname = QStringLiteral("actname");
const QString kActcap = QStringLiteral("actcap");
const QString kShortcut = QStringLiteral("shortcut");
const QString kIndxActname = QStringLiteral("indxActname");
const QString kIndxID = QStringLiteral("indxID");
const QString kFileName = QStringLiteral("HotKey.xml");
const QString kCopySuffix = QStringLiteral(".bak");
constexpr int kTextSize = 255;

} // namespace

THotKey::THotKey()
    : FActs(std::make_unique<TClientDataSet>()), FFileTable(std::make_unique<TClientDataSet>()),
      FDataSource(std::make_unique<TDataSource>())
{
    FActs->SetName(QStringLiteral("cdstActs"));
    FDataSource->SetDataSet(FActs.get());
}

THotKey::~THotKey()
{
    FFileTable.reset();
    FActs.reset();
    FDataSource.reset();
}

void THotKey::Init()
{
    // The folder comes first, because LoadFileTable reaches the file through GetFileName, which
    // joins FFolder and the file name.
    GetAppDataFolder(FFolder);
    CreateActsTable();
    LoadFileTable();
}

void THotKey::CreateActsTable()
{
    AddIntegerField(FActs.get(), kID);
    AddStringField(FActs.get(), kActname, kTextSize, kTextSize);
    AddStringField(FActs.get(), kActcap, kTextSize, kTextSize);
    AddStringField(FActs.get(), kShortcut, kTextSize, kTextSize);
    FActs->CreateDataSet();
    FActs->AddIndex(kIndxActname, kActname, ixCaseInsensitive);
    FActs->AddIndex(kIndxID, kID, ixCaseInsensitive);
    // The ID index keeps the rows in the order of the action list until ApplyShortCuts switches to
    // the name index.
    FActs->SetIndexName(kIndxID);
}

void THotKey::LoadFileTable()
{
    // A missing, unreadable or foreign file counts as none: the store starts without saved rows.
    if (!LoadSavedFile()) {
        // A file that loaded but lacks actname or shortcut leaves the table open, so it is closed
        // before the two fields are defined afresh.
        if (FFileTable->Active())
            FFileTable->Close();
        AddStringField(FFileTable.get(), kActname, kTextSize, kTextSize);
        AddStringField(FFileTable.get(), kShortcut, kTextSize, kTextSize);
        FFileTable->CreateDataSet();
    }
    FFileTable->SetLogChanges(false);
    // MergeSaved looks rows up by name through this index, with letter case ignored.
    FFileTable->AddIndex(kIndxActname, kActname, ixCaseInsensitive);
    FFileTable->SetIndexName(kIndxActname);
}

bool THotKey::LoadSavedFile()
{
    if (!QFileInfo(GetFileName()).isFile())
        return false;
    // The flag is set before the load, so a file that throws and a file that loads without the two
    // fields both count as unread. A missing file returns earlier and leaves the flag false,
    // because there is nothing to keep.
    m_unreadFile = true;
    try {
        FFileTable->LoadFromFile(GetFileName());
    } catch (const Exception &) {
        return false;
    }
    m_unreadFile = !FFileTable->FindField(kActname) || !FFileTable->FindField(kShortcut);
    return !m_unreadFile;
}

QString THotKey::GetFileName() const
{
    const QString name = FFolder + kFileName;
    // Made as soon as a store looks for its file, so that the first save finds the folder; a
    // folder that cannot be made shows as the save's failure.
    if (!QFileInfo::exists(name) && !QFileInfo(FFolder).isDir())
        QDir().mkpath(FFolder);
    return name;
}

void THotKey::LoadActions(TActionList *ActionList)
{
    FActionList = ActionList;
    try {
        if (!ActionList)
            throw Exception(rsActionListNotCreated);
        FillActs();
        MergeSaved();
    } catch (const std::exception &) {
        // Cancel drops a row that was appended but not posted when the failure came, so no
        // half-filled row stays in the table.
        FActs->Cancel();
        throw Exception(rsActionListNotCreated);
    }
}

void THotKey::FillActs()
{
    TField *id = FActs->FieldByName(kID);
    TField *name = FActs->FieldByName(kActname);
    TField *caption = FActs->FieldByName(kActcap);
    TField *shortCut = FActs->FieldByName(kShortcut);
    int index = 0;
    for (QAction *action : *FActionList) {
        FActs->Append();
        // IDs follow the list positions: the third action gets ID 2.
        id->SetAsInteger(index++);
        name->SetAsString(action->objectName());
        caption->SetAsString(action->text());
        shortCut->SetAsString(ShortCutToText(KeySequenceToShortCut(action->shortcut())));
        FActs->Post();
    }
}

void THotKey::MergeSaved()
{
    TField *name = FActs->FieldByName(kActname);
    TField *shortCut = FActs->FieldByName(kShortcut);
    const TField *saved = FFileTable->FieldByName(kShortcut);
    FActs->First();
    while (!FActs->Eof()) {
        // A match replaces the action's own shortcut even when the saved text is empty. For
        // example, actPay with its own F5 and a saved "" ends with no shortcut.
        if (FFileTable->FindKey({name->Value()})) {
            FActs->Edit();
            shortCut->SetValue(saved->Value());
            FActs->Post();
        }
        FActs->Next();
    }
}

void THotKey::ApplyShortCuts()
{
    // The name index stays set after this call, so the grid then shows the rows ordered by
    // actname.
    FActs->SetIndexName(kIndxActname);
    if (!FActionList)
        return;
    const TField *caption = FActs->FieldByName(kActcap);
    const TField *shortCut = FActs->FieldByName(kShortcut);
    for (QAction *action : *FActionList) {
        // An action without a row keeps the shortcut it already has.
        if (!FActs->FindKey({action->objectName()}))
            continue;
        action->setShortcut(ShortCutToKeySequence(TextToShortCut(shortCut->AsString().trimmed())));
        action->setToolTip(caption->AsString());
        action->setStatusTip(caption->AsString());
    }
}

void THotKey::SaveShortCuts()
{
    const TField *name = FActs->FieldByName(kActname);
    const TField *shortCut = FActs->FieldByName(kShortcut);
    TField *savedName = FFileTable->FieldByName(kActname);
    TField *savedShortCut = FFileTable->FieldByName(kShortcut);
    // The table is rebuilt from scratch. If a row fails, nothing is written, so the file on disk
    // keeps its old content.
    FFileTable->EmptyDataSet();
    FActs->First();
    while (!FActs->Eof()) {
        const QString text = shortCut->AsString();
        try {
            FFileTable->Append();
            savedName->SetValue(name->Value());
            savedShortCut->SetAsString(text.trimmed());
            FFileTable->Post();
        } catch (const Exception &) {
            FFileTable->Cancel();
            throw Exception(rsShortCutNotSaved(text));
        }
        FActs->Next();
    }
    const QString fileName = GetFileName();
    // If the copy fails, it raises before SaveToFile, and the flag stays set so that the next save
    // tries the copy again.
    if (m_unreadFile)
        KeepUnreadFile(fileName);
    FFileTable->SaveToFile(fileName);
    // Clearing the flag keeps later saves from replacing the .bak copy with the store's own file.
    m_unreadFile = false;
}

// The seller's rows in a file the store could not read are not lost without a trace: the file
// goes beside the new one before the first save writes over it.
void THotKey::KeepUnreadFile(const QString &fileName) const
{
    QFile unread(fileName);
    if (!unread.exists())
        return;
    const QString copyName = fileName + kCopySuffix;
    // QSaveFile replaces the .bak file only at commit, so a copy that fails partway leaves the
    // earlier copy in place.
    QSaveFile copy(copyName);
    if (!unread.open(QIODevice::ReadOnly))
        throw Exception(rsUnreadFileNotKept(copyName, unread.errorString()));
    const QByteArray content = unread.readAll();
    if (unread.error() != QFileDevice::NoError)
        throw Exception(rsUnreadFileNotKept(copyName, unread.errorString()));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.commit())
        throw Exception(rsUnreadFileNotKept(copyName, copy.errorString()));
}

TDataSource *THotKey::GetDataSource() { return FDataSource.get(); }

std::shared_ptr<IHotKey> NewHotKey()
{
    auto store = std::make_shared<THotKey>();
    try {
        store->Init();
    } catch (const Exception &) {
        return nullptr;
    }
    return store;
}
