/*
 * Shows a report's prepared pages in Qt's modal print preview dialog. The printer prints full page
 * with the paper of the first prepared page. The dialog's paintRequested signal renders every page
 * through RenderPreparedPages whenever the preview or a print needs them. An added action asks for
 * a file name and saves the report as PDF, and a failed save is shown in a message box.
 */
#include "ReportPreview.h"

#include "platform/MessageBoxes.h"
#include "platform/report/Report.h"
#include "platform/report/ReportMessages.h"
#include "platform/report/ReportRender.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

namespace {

void saveAsPdf(const TfrxReport &report, QWidget *parent)
{
    // The file name offered is the report's name with ".pdf", in the home directory.
    const QString fileName =
        QFileDialog::getSaveFileName(parent, rptmsg::SaveAsPdf(), QDir::home().filePath(report.Name() + QStringLiteral(".pdf")),
                                     rptmsg::PdfFilter());
    // An empty name means the user cancelled the file dialog.
    if (fileName.isEmpty())
        return;
    try {
        report.SaveToPdf(fileName);
    } catch (const Exception &e) {
        ShowMessageBox(QMessageBox::Critical, rptmsg::ErrorCaption(), e.Message());
    }
}

void addSaveAsPdf(QPrintPreviewDialog &dialog, const TfrxReport &report)
{
    auto *action = new QAction(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton), rptmsg::SaveAsPdf(), &dialog);
    action->setObjectName(QStringLiteral("actSaveAsPdf"));
    // The action belongs to the dialog, so the references captured here are used only while
    // ShowReportPreview's dialog exists.
    QObject::connect(action, &QAction::triggered, &dialog, [&report, &dialog] { saveAsPdf(report, &dialog); });
    if (auto *toolBar = dialog.findChild<QToolBar *>()) {
        toolBar->addSeparator();
        toolBar->addAction(action);
    }
    // Added to the dialog as well, so the action exists even when no toolbar is found.
    dialog.addAction(action);
}

}

void ShowReportPreview(const TfrxReport &report)
{
    const TfrxPreparedPages &pages = report.PreparedPages();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true); // the pages are laid out from the paper's corner
    printer.setDocName(report.Name());
    // With no pages, the printer keeps its default layout.
    if (pages.Count() > 0)
        printer.setPageLayout(PreparedPageLayout(pages.Page(0)));

    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(rptmsg::PreviewCaption());
    // Each request paints all pages again onto the printer the dialog passes in.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&pages](QPrinter *target) {
        QPainter painter(target);
        RenderPreparedPages(painter, *target, pages);
    });
    addSaveAsPdf(dialog, report);
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomFactor(1.0);
    // Maximising is the window manager's work; without one the dialog would open at its small
    // default size with no page in sight, so it is given the screen's free area as well.
    const QWidget *parent = dialog.parentWidget();
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.setGeometry(screen->availableGeometry());
    dialog.setWindowState(Qt::WindowMaximized);
    dialog.exec();
}
