#pragma once
// The in-place editors of a grid cell and the delegate that makes and paints them. The text
// editor edits the field's text; the lookup combo edits a key of the lookup field's list, found
// by typing (the text completes to the first item it begins) or chosen from the drop-down list; a
// text that names no item of the list is no value.

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariant>

class LookupListModel;
class QTableView;
class TField;
class TcxGridDBColumn;
class TcxGridDBTableView;

// The value an editor holds, whatever its kind.
class TcxCustomEdit
{
public:
    virtual ~TcxCustomEdit() = default;
    virtual QVariant EditValue() const = 0;
};

class TcxTextEdit : public QLineEdit, public TcxCustomEdit
{
    Q_OBJECT
public:
    TcxTextEdit(TField *field, Qt::Alignment alignment, QWidget *parent);
    // Null when empty, else the text.
    QVariant EditValue() const override;
};

class TcxLookupComboBox : public QLineEdit, public TcxCustomEdit
{
    Q_OBJECT
public:
    // `lookupField` is the bound lookup field: its lookup data set, key and result field give the
    // list, the key is the value and the result field is what is shown and typed.
    TcxLookupComboBox(TField *lookupField, const TcxGridDBColumn &column, QWidget *parent);
    ~TcxLookupComboBox() override;

    // The key of the item the text names; Null for no text. A text that names no item of the list
    // raises EConvertError with the column's words for it.
    QVariant EditValue() const override;
    void SetEditValue(const QVariant &key);
    bool DroppedDown() const;
    void DropDown();
    void CloseUp();
    LookupListModel *ListModel() const { return m_model; }

Q_SIGNALS:
    // The seller chose an item (from the list, or Enter on a found one).
    void ItemChosen();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void typed(const QString &text);
    void choose(int row);
    void showRow(int row);

    TField *m_keyField = nullptr;
    LookupListModel *m_model = nullptr;
    QTableView *m_list = nullptr; // the drop-down list
    QWidget *m_button = nullptr;
    void setFound(int row);

    int m_found = -1;    // the item the typed text found
    QVariant m_foundKey; // its key, and the key of the list's current item: found again when the list renews
    QVariant m_listKey;
    QString m_notInList; // the refusal of a text that names no item, "%1" the text
};

class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridDelegate(TcxGridDBTableView *view);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // The view handles the keys and the focus of its editors itself.
    bool eventFilter(QObject *, QEvent *) override { return false; }

private:
    TcxGridDBTableView *m_view;
};
