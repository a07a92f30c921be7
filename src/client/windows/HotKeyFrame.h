#pragma once
// The shortcut editor: a grid over the shortcut store's action table, one row per command of the
// main window, its caption and its shortcut. Only the shortcut cell can be focused and edited, and
// in its editor every key above Backspace becomes the shortcut it makes, written into the row at
// once; Backspace and below edit the text as usual. The preferences dialog binds the view.

#include <QWidget>

class TcxGrid;
class TcxGridDBColumn;
class TcxGridDBTableView;

class TfrHotKey : public QWidget
{
    Q_OBJECT
public:
    explicit TfrHotKey(QWidget *parent = nullptr);

    TcxGrid *grdHotKey;
    TcxGridDBTableView *grvwHotKey;
    TcxGridDBColumn *colActname;
    TcxGridDBColumn *colShortCut;

    // The view's edit-key-down event: a key above Backspace becomes the shortcut text in the editor
    // and in the row, and is consumed (Key := 0).
    void grvwHotKeyEditKeyDown(TcxGridDBTableView *Sender, TcxGridDBColumn *Item, QWidget *Edit, int &Key,
                               Qt::KeyboardModifiers Shift);
};
