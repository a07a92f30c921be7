#include "HotKeyFrame.h"

#include "platform/ShortCut.h"
#include "platform/UpdateGuard.h"
#include "platform/widgets/grid/GridEditors.h"
#include "platform/widgets/grid/Grid.h"
#include "platform/widgets/grid/GridView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

TfrHotKey::TfrHotKey(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frHotKey"));
    resize(400, 297);

    grdHotKey = new TcxGrid(this);
    grdHotKey->setObjectName(QStringLiteral("grdHotKey"));
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(grdHotKey);

    grvwHotKey = grdHotKey->View();
    grvwHotKey->setObjectName(QStringLiteral("grvwHotKey"));
    // Rows can be neither added nor deleted, only their shortcuts edited; nothing sorts the rows.
    grvwHotKey->OptionsData.Appending = false;
    grvwHotKey->OptionsData.Inserting = false;
    grvwHotKey->OptionsData.Deleting = false;
    grvwHotKey->OptionsData.Editing = true;
    grvwHotKey->OptionsCustomize.ColumnSorting = false;
    grvwHotKey->OptionsView.ColumnAutoWidth = true;
    grvwHotKey->OptionsView.GroupByBox = false;
    grvwHotKey->OnEditKeyDown = [this](TcxGridDBTableView *Sender, TcxGridDBColumn *Item, QWidget *Edit, int &Key,
                                       Qt::KeyboardModifiers Shift) {
        grvwHotKeyEditKeyDown(Sender, Item, Edit, Key, Shift);
    };
    grvwHotKey->OnInitEdit = [this](TcxGridDBTableView *, TcxGridDBColumn *, QWidget *Edit) { grvwHotKeyInitEdit(Edit); };

    const UpdateGuard update(*grvwHotKey);
    colActname = grvwHotKey->CreateColumn();
    colActname->Caption = QStringLiteral("команда");
    colActname->FieldName = QStringLiteral("actcap");
    colActname->HeaderAlignment = Qt::AlignCenter;
    colActname->MinWidth = 30;
    colActname->Width = 50;
    colActname->Options.Editing = false;
    colActname->Options.Focusing = false;

    colShortCut = grvwHotKey->CreateColumn();
    colShortCut->Caption = QStringLiteral("сочетание клавиш");
    colShortCut->FieldName = QStringLiteral("shortcut");
    colShortCut->HeaderAlignment = Qt::AlignCenter;
    colShortCut->Width = 30;

    for (TcxGridDBColumn *column : {colActname, colShortCut}) {
        column->Options.Sorting = false;
        column->Options.Filtering = false;
        column->Options.FilteringPopup = false;
    }
}

void TfrHotKey::grvwHotKeyEditKeyDown(TcxGridDBTableView *Sender, TcxGridDBColumn *, QWidget *Edit, int &Key,
                                      Qt::KeyboardModifiers Shift)
{
    // Backspace edits the text as usual. A key we know no code for (é, ß on their layouts) is a
    // key above it all the same: it gives the empty text of a key without a name.
    const int code = VirtualKeyOfQtKey(Key, Shift);
    if (code != 0 && code <= vk::Back)
        return;
    // Each key-down rewrites the whole value: a lone Ctrl shows "Ctrl+Ctrl" until the key comes.
    const QKeyEvent press(QEvent::KeyPress, Key, Shift);
    auto *editor = qobject_cast<QLineEdit *>(Edit);
    if (editor)
        editor->setText(ShortCutToText(ShortCutOfKeyEvent(press)));
    Sender->PostEditValue();
    // The posted value comes back into the editor all selected; the caret goes behind the text, so
    // that Backspace takes one character off, not all of them.
    if (editor)
        editor->end(false);
    Key = 0;
}

// Characters reach a line edit through an input method as well as through key presses (a dead
// key composed with the next one), and the Menu key opens the edit menu before its key press
// arrives: in the shortcut cell every key is a shortcut, so neither may get through.
void TfrHotKey::grvwHotKeyInitEdit(QWidget *Edit)
{
    Edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit->installEventFilter(this);
}

bool TfrHotKey::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grvwHotKey->InplaceEditor()) {
        if (event->type() == QEvent::InputMethod)
            return true;
        if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
