#pragma once
// The shortcut editor: a grid over the shortcut store's action table, one row per command of the
// main window, its caption and its shortcut. Only the shortcut cell can be focused and edited, and
// in its editor every key but Backspace becomes the shortcut it makes, written into the row at
// once; Backspace edits the text as usual. No key types a character there, nor opens a menu.
// The preferences dialog binds the view.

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
    // and in the row (empty for a key without a name), and is consumed (Key := 0).
    void grvwHotKeyEditKeyDown(TcxGridDBTableView *Sender, TcxGridDBColumn *Item, QWidget *Edit, int &Key,
                               Qt::KeyboardModifiers Shift);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void grvwHotKeyInitEdit(QWidget *Edit);
};
