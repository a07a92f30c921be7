#include "About.h"

#include "Main.h"
#include "WindowTexts.h"
#include "core/ResStrings.h"
#include "core/Utilities.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Shell.h"
#include "platform/TextFormat.h"
#include "platform/widgets/FormSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>

namespace {

constexpr int kPanelHeight = 153;
constexpr int kLogoMaxHeight = 95;
constexpr int kLogoGap = 10; // the picture's top margin and the room below it
const QString kBlue = QStringLiteral("color: #0000FF;");

// A label that reports a click of the left button released over it.
class LinkLabel : public QLabel
{
public:
    LinkLabel(const std::function<void()> &onClick, QWidget *parent) : QLabel(parent), m_onClick(onClick)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

QLabel *placeLabel(QLabel *label, const QString &name, const QRect &geometry, const QString &text = {})
{
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setText(text);
    return label;
}

// Labels in the form's font get it set on themselves: under the skin's style sheet a label on a
// panel would otherwise fall back to the application's font.
QLabel *makeLabel(QWidget *parent, const QString &name, const QRect &geometry, const QString &text = {})
{
    QLabel *label = placeLabel(new QLabel(parent), name, geometry, text);
    label->setFont(parent->window()->font());
    return label;
}

// The picture as the class library loads it: a file that is there but does not decode is an error.
QImage loadPicture(const QString &fileName)
{
    QImageReader reader(fileName);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw EInvalidGraphic(rsPictureNotRead(fileName, reader.errorString()));
    return picture;
}

} // namespace

TfrmAbout::TfrmAbout()
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setFont(FormFont(QStringLiteral("MS Sans Serif"), 11));
    SetClientSize(307, 169);

    imgLogo = placeLabel(new QLabel(this), QStringLiteral("imgLogo"), {6, 5, 296, 9});
    imgLogo->setScaledContents(true);
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setMaximumHeight(kLogoMaxHeight);

    // The panel lies over the picture's room and shows the form's background through it.
    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);

    lblInfo = makeLabel(pnl1, QStringLiteral("lblInfo"), {7, 16, 293, 33}, QStringLiteral("Info"));
    lblInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblInfo->setWordWrap(true);
    lblInfo->setFont(FormFont(QStringLiteral("Verdana"), 13, true));
    lblInfo->setStyleSheet(kBlue);

    lblVerInfo = makeLabel(pnl1, QStringLiteral("lblVerInfo"), {49, 55, 193, 15});

    lbl1 = makeLabel(pnl1, QStringLiteral("lbl1"), {49, 79, 0, 0}, QStringLiteral("Сайт программы"));
    lbl1->adjustSize();

    QFont linkFont = FormFont(QStringLiteral("MS Sans Serif"), 12);
    linkFont.setUnderline(true);
    lblHttp = placeLabel(new LinkLabel([this] { lblHttpClick(); }, pnl1), QStringLiteral("lblHttp"), {152, 79, 3, 15});
    lblEmail = placeLabel(new LinkLabel([this] { lblEmailClick(); }, pnl1), QStringLiteral("lblEmail"), {152, 99, 3, 15});
    for (QLabel *link : {lblHttp, lblEmail}) {
        link->setFont(linkFont);
        link->setStyleSheet(kBlue);
    }

    lbl2 = makeLabel(pnl1, QStringLiteral("lbl2"), {49, 99, 86, 13}, QStringLiteral("E-mail"));
    lbl2->setAlignment(Qt::AlignRight | Qt::AlignTop);

    lblCprght = makeLabel(pnl1, QStringLiteral("lblCprght"), {5, 126, 296, 15});
    lblCprght->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblCprght->setWordWrap(true);
    lblCprght->setFont(FormFont(QStringLiteral("MS Sans Serif"), 11));
    lblCprght->setStyleSheet(kBlue);

    SetUpFormDialog(this, false);
    SetKeyPreview(this, [this](QKeyEvent *event) {
        FormKeyDown(event);
        return true;
    });
}

void TfrmAbout::FormCreate()
{
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);

    // Each line reads the version block anew.
    TFileVerInfo info;
    GetVersionInfo(info);
    lblInfo->setText(Format(rsAboutInfo, {TApplication::Title(), info.ProductVersion}));
    GetVersionInfo(info);
    lblVerInfo->setText(Format(rsFileVersion, {info.FileVersion}));
    lblHttp->setText(rsMakerSite);
    lblHttp->adjustSize();
    lblEmail->setText(rsMakerEmail);
    lblEmail->adjustSize();
    GetVersionInfo(info);
    lblCprght->setText(info.LegalCopyright);

    const QString logo = QCoreApplication::applicationDirPath() + QStringLiteral("/logo.jpg");
    if (!QFileInfo(logo).isFile()) {
        SetOuterHeight(caption + kPanelHeight, caption);
        return;
    }
    // The picture keeps its width (a wide one is cut at the right) and is squeezed into 95 pixels.
    const QImage picture = loadPicture(logo);
    const int shown = std::min(picture.height(), imgLogo->maximumHeight());
    imgLogo->setPixmap(QPixmap::fromImage(picture));
    imgLogo->resize(picture.width(), shown);
    SetOuterHeight(shown + kPanelHeight + caption + kLogoGap, caption);
}

// The height counts the caption bar but not the frame's borders, which the client area gives up.
// The panel stays aligned to the bottom.
void TfrmAbout::SetOuterHeight(int height, int captionHeight)
{
    setFixedHeight(height - captionHeight - 2 * FrameBorder);
    pnl1->move(0, this->height() - kPanelHeight);
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    TfrmSkined::showEvent(event);
    if (event->spontaneous())
        return;
    CenterFormOnMainForm(this, frmMain);
}

void TfrmAbout::FormKeyDown(QKeyEvent *) { close(); }

void TfrmAbout::lblHttpClick() { ShellOpen(QUrl(rsMakerSiteUrl)); }

void TfrmAbout::lblEmailClick() { ShellOpen(QUrl(QStringLiteral("mailto:") + rsMakerEmail)); }
