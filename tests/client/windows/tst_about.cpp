// The About box as a real dialog: its texts and layout, the height that follows "logo.jpg" next to
// the executable (here the test's own folder), keys that close it and links that open.

#include "TestEnv.h"

#include "core/SkinedForm.h"
#include "platform/Shell.h"
#include "platform/skin/Skin.h"
#include "platform/widgets/FormSupport.h"
#include "windows/About.h"
#include "windows/Main.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

// Exercises the About dialog as a real form made by CreateForm, with the skin switched on by the
// m_skin member before any test slot runs. Helpers write a two-band JPEG as logo.jpg beside the
// executable, and cleanup deletes it after each test, so every case starts without a logo unless
// it writes one. Height checks rebuild the outer height from the style's caption bar, the client
// height and twice the skin frame border. LinkRecorder swaps in its own shell-open handler for its
// lifetime and puts the earlier one back when destroyed, so link clicks are collected instead of
// opened. Key tests run the box modally and press the key from a zero-delay timer inside that
// loop.
QString logoFile() { return QCoreApplication::applicationDirPath() + QStringLiteral("/logo.jpg"); }

// Paints the top half one colour and the rest another; for an odd height the lower band gets the
// extra row (height 95: rows 0–46 and 47–94). Returns false when the JPEG cannot be saved, which
// callers turn into a failed check.
bool writeLogo(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0x2A, 0x5B, 0xA8));
    painter.fillRect(QRect(0, height / 2, width, height - height / 2), QColor(0xF0, 0xB4, 0x28));
    // Painting is ended before the image is saved, so the file holds the finished picture.
    painter.end();
    return picture.save(logoFile(), "JPG");
}

// The box's height as the rule counts it: caption bar, client area, and the frame's borders that
// the rule leaves out.
int outerHeight(const TfrmAbout &form)
{
    // The same style metric captionBar reads, so tests that add captionBar to client sizes compare
    // like with like.
    const int caption = form.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form);
    return caption + form.height() + 2 * TfrmSkined::FrameBorder;
}

int captionBar(const TfrmAbout &form) { return form.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form); }

// Collects the links handed to the desktop while it is alive.
class LinkRecorder
{
public:
    LinkRecorder()
    {
        // The handler it replaces is kept for the destructor; the lambda captures this, so only
        // clicks made while the recorder lives are collected.
        m_previous = SetShellOpenHandler([this](const QUrl &url) { opened << url.toString(); });
    }
    ~LinkRecorder() { SetShellOpenHandler(std::move(m_previous)); }
    // Copying is shut off: a copy would restore the same earlier handler a second time, and its
    // lambda would still point at the first object.
    LinkRecorder(const LinkRecorder &) = delete;
    LinkRecorder &operator=(const LinkRecorder &) = delete;

    QStringList opened;

private:
    ShellOpenHandler m_previous;
};

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT
    // The skin on before any dialog is made: in the program the seller box, the first dialog, has
    // switched it on before these open.
    testenv::SkinOn m_skin;

private Q_SLOTS:
    void initTestCase()
    {
        EnsureFormFonts();
        SkinedFormStartup();
        TApplication::SetTitle(QStringLiteral("ZORVIK- Rarazado"));
        // Clears any logo left by an earlier run, so the first test sees the box without a
        // picture.
        QFile::remove(logoFile());
    }
    void cleanup() { QFile::remove(logoFile()); }
    void cleanupTestCase() { SkinedFormShutdown(); }

    void texts()
    {
        const auto form = CreateForm<TfrmAbout>();
        QCOMPARE(form->windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(form->lblInfo->text(), QStringLiteral("ZORVIK- Rarazado  1.2"));
        QCOMPARE(form->lblVerInfo->text(), QStringLiteral("Версия файла  1.2.1.10"));
        QCOMPARE(form->lbl1->text(), QStringLiteral("Сайт программы"));
        QCOMPARE(form->lblHttp->text(), QStringLiteral("www.rarazado.example"));
        QCOMPARE(form->lbl2->text(), QStringLiteral("E-mail"));
        QCOMPARE(form->lblEmail->text(), QStringLiteral("info@rarazado.example"));
        QVERIFY2(form->lblCprght->text().startsWith(QStringLiteral("Copyright © ")), qPrintable(form->lblCprght->text()));
        // The dialog must come up skinned, which depends on m_skin and SkinedFormStartup having
        // run first.
        QVERIFY(RootLookAndFeel::SkinApplied());
    }

    void layout_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry"); // width 0: sized to its text
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");
        // Each row gives the label's place inside pnl1, its size or a width of 0, and its font in
        // pixels; lblHttp and lblEmail are the only underlined ones, matching the two links.
        QTest::newRow("lblInfo") << "lblInfo" << QRect(7, 16, 293, 33) << "Verdana" << 13 << true << false;
        QTest::newRow("lblVerInfo") << "lblVerInfo" << QRect(49, 55, 193, 15) << "MS Sans Serif" << 11 << false << false;
        QTest::newRow("lbl1") << "lbl1" << QRect(49, 79, 0, 0) << "MS Sans Serif" << 11 << false << false;
        QTest::newRow("lblHttp") << "lblHttp" << QRect(152, 79, 0, 0) << "MS Sans Serif" << 12 << false << true;
        QTest::newRow("lbl2") << "lbl2" << QRect(49, 99, 86, 13) << "MS Sans Serif" << 11 << false << false;
        QTest::newRow("lblEmail") << "lblEmail" << QRect(152, 99, 0, 0) << "MS Sans Serif" << 12 << false << true;
        QTest::newRow("lblCprght") << "lblCprght" << QRect(5, 126, 296, 15) << "MS Sans Serif" << 11 << false << false;
    }
    void layout()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        QFETCH(bool, underline);
        const auto form = CreateForm<TfrmAbout>();
        const auto *label = form->findChild<QLabel *>(control);
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), form->pnl1);
        QCOMPARE(label->pos(), geometry.topLeft());
        if (geometry.width() > 0) {
            QCOMPARE(label->size(), geometry.size());
        } else {
            // Sized to the text, which it shows whole and which stays inside the box.
            QCOMPARE(label->size(), label->sizeHint());
            // The label's right edge is mapped from panel to form coordinates; e.g. a label at x
            // 152 must end before x 307.
            QVERIFY(form->pnl1->mapTo(form.get(), label->geometry().topRight()).x() < form->width());
        }
        QCOMPARE(label->font().family(), family);
        QCOMPARE(label->font().pixelSize(), pixels);
        QCOMPARE(label->font().bold(), bold);
        QCOMPARE(label->font().underline(), underline);
    }

    void heightFollowsThePicture_data()
    {
        QTest::addColumn<int>("pictureHeight"); // 0: no logo.jpg
        QTest::addColumn<int>("shownHeight");
        // A 0 height means no file is written; any picture taller than 95 is shown at 95, as the
        // last row shows for 200.
        QTest::newRow("no picture") << 0 << 0;
        QTest::newRow("60 pixels") << 60 << 60;
        QTest::newRow("exactly 95") << 95 << 95;
        QTest::newRow("200 pixels, squeezed") << 200 << 95;
    }
    void heightFollowsThePicture()
    {
        QFETCH(int, pictureHeight);
        QFETCH(int, shownHeight);
        if (pictureHeight > 0)
            QVERIFY(writeLogo(120, pictureHeight));
        const auto form = CreateForm<TfrmAbout>();
        // The client grows by the shown height plus 10 when there is a picture: a 60-pixel logo
        // gives 153 + 70 = 223 under the caption, and no logo leaves it at 153.
        const int extra = pictureHeight > 0 ? shownHeight + 10 : 0;
        QCOMPARE(outerHeight(*form), captionBar(*form) + 153 + extra);
        QCOMPARE(form->width(), 307);
        QCOMPARE(form->minimumSize(), form->maximumSize()); // not sizeable
        // The text panel stays 153 tall at the bottom across the full width, so the picture's
        // extra height lands above it.
        QCOMPARE(form->pnl1->geometry(), QRect(0, form->height() - 153, 307, 153));
        if (pictureHeight > 0) {
            QCOMPARE(form->imgLogo->geometry(), QRect(6, 5, 120, shownHeight));
            // The pixmap keeps the file's own height (200 in the squeezed row) while the control
            // is only 95 tall.
            QCOMPARE(form->imgLogo->pixmap().height(), pictureHeight); // stretched into the control
        } else {
            QVERIFY(form->imgLogo->pixmap().isNull());
        }
    }

    void aWidePictureIsCutAtTheRight()
    {
        QVERIFY(writeLogo(500, 40));
        const auto form = CreateForm<TfrmAbout>();
        QCOMPARE(form->width(), 307);
        // The control keeps the picture's full 500-pixel width while the form stays 307 wide, so
        // the picture is cut at the right.
        QCOMPARE(form->imgLogo->geometry(), QRect(6, 5, 500, 40));
    }

    void aBrokenPictureIsReportedAndTheBoxKeepsItsDesignSize()
    {
        QFile broken(logoFile());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Content that cannot be read as a picture, written under the logo's name.
        broken.write("\xFF\xD8\xFF\xE0 this is not a picture");
        broken.close();
        testenv::BoxRecorder boxes;
        const auto form = CreateForm<TfrmAbout>();
        // Exactly one critical message must appear, naming the file's full path.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(boxes.boxes[0].text.contains(logoFile()), qPrintable(boxes.boxes[0].text));
        // Qt's reason, in Russian as the rest of the message.
        const QString reason = testenv::QtRussian("QImageReader", "Unable to read image data");
        // An empty translation would make the endsWith check below pass on ": " alone, so its
        // presence is checked first.
        QVERIFY(!reason.isEmpty());
        QVERIFY2(boxes.boxes[0].text.endsWith(QStringLiteral(": ") + reason), qPrintable(boxes.boxes[0].text));
        // The failed picture adds no height: the box keeps its design size and its texts.
        QCOMPARE(form->size(), QSize(307, 169));
        QCOMPARE(form->lblInfo->text(), QStringLiteral("ZORVIK- Rarazado  1.2"));
        QCOMPARE(form->lblHttp->text(), QStringLiteral("www.rarazado.example"));
        QVERIFY(form->imgLogo->pixmap().isNull());
    }

    void anyKeyClosesIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("target"); // where the key arrives: the form or one of its labels
        // An empty target sends the key to the form itself; the last two rows send it to a link
        // label and to the panel.
        QTest::newRow("a letter") << int(Qt::Key_A) << 0 << "";
        QTest::newRow("lone Shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "";
        QTest::newRow("lone Ctrl") << int(Qt::Key_Control) << int(Qt::ControlModifier) << "";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "";
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << "";
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << "";
        QTest::newRow("F1 at a link") << int(Qt::Key_F1) << 0 << "lblHttp";
        QTest::newRow("Space at the panel") << int(Qt::Key_Space) << 0 << "pnl1";
    }
    void anyKeyClosesIt()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, target);
        const auto form = CreateForm<TfrmAbout>();
        QWidget *receiver = target.isEmpty() ? form.get() : form->findChild<QWidget *>(target);
        QVERIFY(receiver);
        bool closedByKey = false;
        // The timer fires only once exec has started its modal loop, so the key arrives while the
        // box is really modal.
        QTimer::singleShot(0, form.get(), [&] {
            QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            // The box's visibility is read right after keyClick returns, so only a close caused by
            // that key counts.
            closedByKey = !form->isVisible();
            if (!closedByKey)
                form->done(99); // do not hang the test
        });
        form->exec();
        QVERIFY(closedByKey);
    }

    void linksOpenThroughTheDesktop()
    {
        // The recorder is made before the form, so its handler is in place for every click in this
        // test.
        LinkRecorder links;
        const auto form = CreateForm<TfrmAbout>();
        QVERIFY(testenv::showActive(form.get()));
        QCOMPARE(form->lblHttp->cursor().shape(), Qt::PointingHandCursor);
        testenv::click(form->lblHttp);
        testenv::click(form->lblEmail);
        testenv::click(form->lbl1); // not a link
        QCOMPARE(links.opened,
                 QStringList({QStringLiteral("https://www.rarazado.example"), QStringLiteral("mailto:info@rarazado.example")}));
        // Opening links must not close the box.
        QVERIFY(form->isVisible());
    }

    void centredOnTheMainWindow()
    {
        TfrmMain main;
        main.setGeometry(40, 30, 800, 600);
        main.show();
        // The main window is published only while the box is made and shown, and cleared before
        // main goes out of scope so no stale pointer stays behind.
        frmMain = &main;
        const auto form = CreateForm<TfrmAbout>();
        form->show();
        frmMain = nullptr;
        const int frameWidth = 2 * TfrmSkined::FrameBorder;
        const int frameHeight = frameWidth + TfrmSkined::FrameCaption;
        // pos() is the outer top-left, so half of the client size plus the skin frame gives the
        // centre on screen.
        const QPoint centre = form->pos() + QPoint((form->width() + frameWidth) / 2, (form->height() + frameHeight) / 2);
        // Two pixels of slack cover rounding when the sizes are halved.
        QVERIFY2((centre - main.frameGeometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
    }

    // RARAZADO_DIALOG_SHOTS=DIR: pictures of the box without and with a logo (run under Xvfb).
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("RARAZADO_DIALOG_SHOTS");
        if (folder.isEmpty())
            QSKIP("RARAZADO_DIALOG_SHOTS is not set");
        QVERIFY(QDir().mkpath(folder));
        // The run without a logo comes first because the file written by the second pass is
        // removed only by cleanup after the test.
        for (const int logoHeight : {0, 60}) {
            if (logoHeight > 0)
                QVERIFY(writeLogo(296, logoHeight));
            const auto form = CreateForm<TfrmAbout>();
            QVERIFY(testenv::showActive(form.get()));
            // A short wait lets the shown box paint before it is grabbed.
            QTest::qWait(50);
            const QString file = QDir(folder).filePath(logoHeight ? QStringLiteral("about-logo.png") : QStringLiteral("about.png"));
            QVERIFY2(form->grab().save(file, "PNG"), qPrintable(file));
        }
    }
};

RZ_TEST_MAIN(TestAbout)
#include "tst_about.moc"
