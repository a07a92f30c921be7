/*
 * Helpers that make QDialogs behave like the class library's forms. SetUpFormDialog sets the
 * window flags, fixes the size, centres the dialog, and installs FormDialogKeys. That filter
 * swallows Enter and Escape reaching the dialog and turns a close into done(mrCancel).
 * SetKeyPreview installs an application-wide KeyPreview filter parented to the form, so it goes
 * away with the form. Centring adds the fixed kFrame to the client size.
 */
#include "FormSupport.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

// The frame a dialog gets at 96 dpi: 4-pixel borders and a caption bar of 26 pixels.
const QSize kFrame(8, 34);

class FormDialogKeys : public QObject
{
public:
    explicit FormDialogKeys(QDialog *form) : QObject(form), m_form(form) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only events delivered to the dialog itself count, including keys that a child left
        // unaccepted and passed up.
        if (watched != m_form)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Eating these keys keeps QDialog's own handling of them, the default button and
            // reject, from ever running.
            return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        // The close box ends exec with mrCancel. The event is consumed so QDialog's own close
        // handling does not run; a hidden dialog's close passes through.
        if (event->type() == QEvent::Close && m_form->isVisible()) {
            m_form->done(mrCancel);
            event->accept();
            return true;
        }
        return false;
    }

private:
    QDialog *m_form;
};

// Watches the whole application, since a key goes to whichever control of the form has the focus.
class KeyPreview : public QObject
{
public:
    KeyPreview(QWidget *form, std::function<bool(QKeyEvent *)> handler)
        : QObject(form), m_form(form), m_handler(std::move(handler))
    {
        // Filters every event of the application, because the focused control, not the form,
        // receives the key.
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses sent to widgets are looked at; all other events pass untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Keys aimed at widgets outside this form go on without reaching the handler.
        if (widget != m_form && !m_form->isAncestorOf(widget))
            return false;
        return m_handler(static_cast<QKeyEvent *>(event));
    }

private:
    QWidget *m_form;
    std::function<bool(QKeyEvent *)> m_handler;
};

} // namespace

QFont FormFont(const QString &family, int pixelHeight, bool bold)
{
    QFont font(family);
    // Sized in pixels, not points, as the forms give character height.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void SetUpFormDialog(QDialog *form, bool sizeable)
{
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Fixed at the present size, so the size must be set before this call.
    if (!sizeable)
        form->setFixedSize(form->size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        CenterFormOn(form, screen->geometry());
    form->installEventFilter(new FormDialogKeys(form));
}

void CenterFormOn(QWidget *form, const QRect &area)
{
    // Example: a 400×300 form has a 408×334 outer size; on a 1920×1080 screen at the origin it
    // moves to (756, 373).
    const QSize outer = form->size() + kFrame;
    form->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void CenterFormOnMainForm(QWidget *form, const QWidget *mainForm)
{
    // Centres on the main window's frame while it is shown, otherwise on the primary screen.
    if (mainForm && mainForm->isVisible())
        CenterFormOn(form, mainForm->frameGeometry());
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        CenterFormOn(form, screen->geometry());
}

void SetKeyPreview(QWidget *form, std::function<bool(QKeyEvent *)> handler)
{
    // The filter is parented to the form, which owns and deletes it; nothing is returned to remove
    // it earlier.
    new KeyPreview(form, std::move(handler));
}
