/*
 * Draws a ribbon button bound to a QAction, with the picture centred at the top, the caption on
 * one or two lines beneath it, and a gradient face only while the button is hovered or pressed.
 * The constructor ties the button to its action through three routes: the action's changed signal,
 * the manager's Changed signal, and an event filter for dynamic property changes. All three lead
 * to followAction, which copies the caption, picture, enabled state and hint. sizeHint and
 * paintEvent both take their lines from CaptionLines, so the size and the drawing agree on where
 * the caption breaks. Because m_action is a QPointer, clicks and updates do nothing once the
 * action is destroyed.
 */
#include "BarLargeButton.h"

#include "BarManager.h"
#include "RibbonLook.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

TBarLargeButton::TBarLargeButton(TBarManager *manager, QAction *action, int width, QWidget *parent)
    : QAbstractButton(parent), m_manager(manager), m_action(action), m_width(width)
{
    // A click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Without hover tracking, entering or leaving the button would not repaint it, and paintFace's
    // underMouse test would show a stale face.
    setAttribute(Qt::WA_Hover);
    // The QPointer check lets a click on a button whose action has been deleted do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action->trigger();
    });
    connect(action, &QAction::changed, this, &TBarLargeButton::followAction);
    connect(manager, &TBarManager::Changed, this, &TBarLargeButton::followAction);
    // The image number is a dynamic property: its change reaches us only as an event.
    action->installEventFilter(this);
    // Syncs once at construction, so the button shows the action's state before any signal
    // arrives.
    followAction();
}

void TBarLargeButton::followAction()
{
    if (!m_action)
        return;
    const QString caption = m_action->iconText();
    // Compared before setText, so that geometry is recomputed only when the caption really
    // changes, not on every enable or hint change.
    const bool captionChanged = caption != text();
    setText(caption);
    setIcon(m_manager->LargeImageOf(m_action));
    setEnabled(m_action->isEnabled());
    setToolTip(m_manager->HintOf(m_action));
    if (captionChanged)
        updateGeometry(); // a fitted button grows or shrinks with its caption
    update();
}

bool TBarLargeButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_action && event->type() == QEvent::DynamicPropertyChange)
        followAction();
    // Returning false lets the action still receive its own property-change event.
    return false;
}

// room: the width a line may take; 0 for no limit.
QStringList TBarLargeButton::breakCaption(const QString &caption, const QFontMetrics &metrics, int room)
{
    const QString line = caption.trimmed();
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A caption with zero or one word stays as a single trimmed line; an empty caption gives one
    // empty line.
    if (words.size() < 2)
        return {line};
    QStringList best;
    int bestWidth = 0;
    // Tries each break between words and keeps the one whose longer line is narrowest; on ties the
    // earliest break wins. For "a bb ccc", it weighs "a" / "bb ccc" against "a bb" / "ccc".
    for (int i = 1; i < words.size(); ++i) {
        const QStringList lines{words.mid(0, i).join(QLatin1Char(' ')), words.mid(i).join(QLatin1Char(' '))};
        const int width = qMax(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));
        if (best.isEmpty() || width < bestWidth) {
            best = lines;
            bestWidth = width;
        }
    }
    // "О программе" reads better on one line; "Новая продажа" is half as wide on two.
    const int oneLine = metrics.horizontalAdvance(line);
    // One line is kept when it fits the room and breaking saves less than a quarter of the width.
    // With a one-line width of 100 and a best break of 80, 320 > 300 keeps one line; a break of 60
    // gives 240 ≤ 300 and returns two lines. A line wider than the room always breaks, and
    // paintEvent elides whatever still overflows.
    if ((room <= 0 || oneLine <= room) && bestWidth * 4 > oneLine * 3)
        return {line};
    return best;
}

// The room is the fixed width less the 2-pixel inset that paintEvent leaves on each side; a fitted
// button passes 0, so only the width ratio decides the break.
QStringList TBarLargeButton::CaptionLines() const
{
    // A fitted button grows to its caption; a fixed one leaves a small margin.
    return breakCaption(text(), fontMetrics(), m_width > 0 ? m_width - 4 : 0);
}

QSize TBarLargeButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QStringList lines = CaptionLines();
    int width = m_width;
    // A fitted button is as wide as the wider of the image and its widest caption line, plus
    // padding on both sides.
    if (width <= 0) {
        int widest = RibbonLook::ImageSize;
        for (const QString &line : lines)
            widest = qMax(widest, metrics.horizontalAdvance(line));
        width = widest + 2 * RibbonLook::LargeButtonPadding;
    }
    // The height always reserves two text lines, so buttons with one-line and two-line captions
    // stand equally tall. The 3 is the same gap below the image that paintEvent uses.
    const int height = RibbonLook::LargeButtonPadding + RibbonLook::ImageSize + 3
                       + 2 * metrics.height() + RibbonLook::LargeButtonPadding;
    return {width, height};
}

void TBarLargeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFace(painter);

    const int pad = RibbonLook::LargeButtonPadding;
    const QRect imageRect((width() - RibbonLook::ImageSize) / 2, pad, RibbonLook::ImageSize,
                          RibbonLook::ImageSize);
    icon().paint(&painter, imageRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

    const QFontMetrics metrics(font());
    painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : RibbonLook::DisabledText());
    // bottom() is the image's last row, so +1 moves to the row beneath it and +3 adds the gap
    // counted in sizeHint.
    int top = imageRect.bottom() + 1 + 3;
    for (const QString &line : CaptionLines()) {
        // Each line is inset 2 pixels on both sides and elided at the right if it is still too
        // wide.
        const QRect lineRect(2, top, width() - 4, metrics.height());
        painter.drawText(lineRect, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(line, Qt::ElideRight, lineRect.width()));
        top += metrics.height();
    }
}

// The hot face under the mouse and the pressed face, as the scheme draws a ribbon button.
void TBarLargeButton::paintFace(QPainter &painter) const
{
    const bool pressed = isDown();
    // A disabled or idle button paints no face, only its picture and caption.
    if (!isEnabled() || (!pressed && !underMouse()))
        return;
    // The half-pixel inset puts the one-pixel antialiased border on pixel centres, so it draws
    // sharp.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, pressed ? RibbonLook::PressedTop() : RibbonLook::HotTop());
    fill.setColorAt(1, pressed ? RibbonLook::PressedBottom() : RibbonLook::HotBottom());
    QPainterPath path;
    path.addRoundedRect(face, 3, 3);
    painter.fillPath(path, fill);
    painter.setPen(pressed ? RibbonLook::PressedBorder() : RibbonLook::HotBorder());
    painter.drawPath(path);
}
