#pragma once
// A large button of the ribbon bound to an action: the action's picture (32 by 32) with its caption
// under it, on one line or broken onto two. It follows the action at once: caption, picture,
// enabled state, hint and shortcut; a click triggers the action. Disabled, it shows the faded
// picture and a grey caption.

#include <QAbstractButton>
#include <QPointer>

class QAction;
class TBarManager;

class TBarLargeButton : public QAbstractButton
{
    Q_OBJECT
public:
    // width: the button's width in pixels; 0 fits the button to its caption.
    TBarLargeButton(TBarManager *manager, QAction *action, int width, QWidget *parent = nullptr);

    QAction *Action() const { return m_action; }
    int ItemWidth() const { return m_width; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The caption's lines as the button shows them: broken once, where the longer line is
    // shortest, when one line is wider than the button or the break makes it much narrower; one
    // word stays on one line.
    QStringList CaptionLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followAction();
    void paintFace(QPainter &painter) const;
    static QStringList breakCaption(const QString &caption, const QFontMetrics &metrics, int room);

    TBarManager *m_manager;
    QPointer<QAction> m_action;
    int m_width;
};
