#pragma once
// A bar edit item of the ribbon: a caption left of an in-place editor, with a hint. The editor is a
// text editor, a currency editor or a combo box (a list to pick from; a value given in code shows
// even when the list lacks it).
//
// Two values, as the component keeps them: EditValue is the item's stored value; CurEditValue is
// what the editor shows while the seller types. The seller's typing is stored when he presses
// Enter or leaves the editor, a pick from the combo's list at once; OnCurChange is raised on every
// change the seller makes, each keystroke included, never when the value is set in code.
//
// The caption and the editor use the bar manager's font; the caption takes the group's colour.
//
// Values: Null or a text for the text editor and the combo; Null or a number (double) for the
// currency editor. The text editor's CurEditValue is its text, empty text included.

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class TBarManager;
class TcxCurrencyEdit;

class TBarEditItem : public QWidget
{
    Q_OBJECT
public:
    enum TEditorKind { ekText, ekCurrency, ekComboBox };

    // width: the editor's width in pixels; the caption adds to it.
    TBarEditItem(TBarManager *manager, TEditorKind kind, const QString &caption, int width,
                 QWidget *parent = nullptr);

    TEditorKind EditorKind() const { return m_kind; }
    // Gives the item an editor of that kind; nothing changes when it has one already. The stored
    // value stays and shows in the new editor.
    void SetEditorKind(TEditorKind kind);
    QWidget *Editor() const { return m_editor; }

    QString Caption() const { return m_caption; }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &hint) { setToolTip(hint); }
    int ItemWidth() const { return m_width; }

    // The currency editor's display format (",0.00;-,0.00").
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format);
    // The combo box's list.
    QStringList Items() const { return m_items; }
    void SetItems(const QStringList &items);
    // False: the seller can neither focus nor change the editor; its value still shows.
    bool CanSelect() const { return m_canSelect; }
    void SetCanSelect(bool canSelect);

    QVariant EditValue() const { return m_value; }
    // Stores the value and shows it. An editor that already shows the value is left alone, so a
    // value copied from the screen while the seller types does not disturb his typing. A currency
    // value that is not a number raises EConvertError.
    void SetEditValue(const QVariant &value);
    QVariant CurEditValue() const;

    std::function<void(TBarEditItem *sender)> OnCurChange;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeEditor();
    QLineEdit *makeTextEditor();
    TcxCurrencyEdit *makeCurrencyEditor();
    QComboBox *makeComboBox();
    QLineEdit *lineEdit() const;
    void showValue();
    void applyCanSelect();
    void placeEditor();
    int captionWidth() const;
    void curChange();
    void postTyped();

    TBarManager *m_manager;
    TEditorKind m_kind;
    QString m_caption;
    int m_width;
    QPointer<QWidget> m_editor;
    Qt::FocusPolicy m_editorFocus = Qt::StrongFocus;
    QString m_displayFormat;
    QStringList m_items;
    bool m_canSelect = true;
    QVariant m_value;
    bool m_showing = false; // the editor changes because of code, not the seller
};
