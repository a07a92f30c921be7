#include "PropStorage.h"

#include "Application.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>

const QString TPropStorage::Left = QStringLiteral("<P>.Left");
const QString TPropStorage::Top = QStringLiteral("<P>.Top");
const QString TPropStorage::Width = QStringLiteral("<P>.Width");
const QString TPropStorage::Height = QStringLiteral("<P>.Height");
const QString TPropStorage::WindowState = QStringLiteral("<P>.WindowState");
const QString TPropStorage::PixelsPerInch = QStringLiteral("<P>.PixelsPerInch");

namespace {

// The class library's order of window states; a minimised window is stored as normal.
enum StoredState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The title names the store; before the program has set one, the executable's name does.
QString storeName()
{
    const QString title = TApplication::Title();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

std::unique_ptr<QSettings> openStore(const QString &section)
{
#ifdef Q_OS_WIN
    // Straight under "Software": an organisation without an application would add "OrganizationDefaults".
    auto settings = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + storeName(),
                                                QSettings::NativeFormat);
#else
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, storeName());
#endif
    settings->beginGroup(section);
    return settings;
}

// The store belongs to the user, who may have edited it: a value that is not a whole number counts
// as absent.
std::optional<int> readInt(const QSettings &settings, const QString &key)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> readPositive(const QSettings &settings, const QString &key)
{
    const std::optional<int> value = readInt(settings, key);
    return value && *value > 0 ? value : std::nullopt;
}

int dotsPerInch(const QScreen *screen) { return qRound(screen->logicalDotsPerInchY()); }

QRect normalGeometryOf(const QWidget *window)
{
    const QRect normal = window->normalGeometry();
    return normal.isValid() ? normal : window->geometry();
}

// The screen whose free area holds the point; the primary screen when none does.
QScreen *screenHolding(const QPoint &point)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(point))
            return screen;
    return QGuiApplication::primaryScreen();
}

// The frame around the client area: known once the window has been shown. Before that it is guessed
// from the frame and caption the style draws for a window of its own (an MDI sub-window), as Qt's
// geometry restore guesses the caption; the native window is not made early to ask, since the
// platform takes its normal geometry from the first one it is given.
QMargins frameOf(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QStyle *style = window->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    return {border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border, border, border};
}

// The client rectangle moved, and shrunk where it must, so that it lies inside `area` with its
// frame: the caption stays within the seller's reach.
QRect fitInto(QRect client, const QMargins &frame, const QRect &area)
{
    const QRect room = area.marginsRemoved(frame);
    client.setSize(client.size().boundedTo(room.size()));
    client.moveLeft(qBound(room.left(), client.left(), room.right() - client.width() + 1));
    client.moveTop(qBound(room.top(), client.top(), room.bottom() - client.height() + 1));
    return client;
}

} // namespace

TPropStorage::TPropStorage(QWidget *window, const QString &section) : m_window(window), m_section(section) {}

void TPropStorage::AddProperty(const QString &name, std::function<int()> read, std::function<void(int)> write,
                               Scaling scaling)
{
    m_properties.push_back({name, std::move(read), std::move(write), scaling});
}

void TPropStorage::Load()
{
    const std::unique_ptr<QSettings> settings = openStore(m_section);
    const double scale = loadGeometry(*settings);
    loadWindowState(*settings);
    for (const Property &property : m_properties) {
        if (const std::optional<int> value = readInt(*settings, property.name))
            property.write(property.scaling == Scaling::WithDpi ? qRound(*value * scale) : *value);
    }
}

// Returns the factor by which stored sizes grow: the current pixels per inch of the window's screen
// against the stored ones, so that sizes keep up with the fonts.
double TPropStorage::loadGeometry(const QSettings &settings)
{
    const std::optional<int> left = readInt(settings, Left);
    const std::optional<int> top = readInt(settings, Top);
    const std::optional<int> width = readPositive(settings, Width);
    const std::optional<int> height = readPositive(settings, Height);
    const std::optional<int> storedDpi = readPositive(settings, PixelsPerInch);

    QRect rect = normalGeometryOf(m_window);
    rect.moveTo(left.value_or(rect.left()), top.value_or(rect.top()));
    const bool placed = left || top;
    QScreen *screen = placed ? screenHolding(QRect(rect.topLeft(), QSize(width.value_or(rect.width()),
                                                                         height.value_or(rect.height())))
                                                 .center())
                             : m_window->screen();
    const double scale = storedDpi ? double(dotsPerInch(screen)) / *storedDpi : 1.0;
    if (width)
        rect.setWidth(qRound(*width * scale));
    if (height)
        rect.setHeight(qRound(*height * scale));

    const QRect fitted = fitInto(rect, frameOf(m_window), screen->availableGeometry());
    if (placed)
        m_window->setGeometry(fitted);
    else if (width || height)
        m_window->resize(fitted.size()); // the system still chooses where the window goes
    return scale;
}

void TPropStorage::loadWindowState(const QSettings &settings)
{
    const std::optional<int> state = readInt(settings, WindowState);
    if (!state || *state < wsNormal || *state > wsMaximized)
        return;
    // A window stored minimised comes back normal: the seller must see it.
    const Qt::WindowStates others = m_window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    m_window->setWindowState(*state == wsMaximized ? others | Qt::WindowMaximized : others);
}

void TPropStorage::Save() const
{
    const std::unique_ptr<QSettings> settings = openStore(m_section);
    const QRect normal = normalGeometryOf(m_window);
    settings->setValue(Left, normal.left());
    settings->setValue(Top, normal.top());
    settings->setValue(Width, normal.width());
    settings->setValue(Height, normal.height());
    settings->setValue(WindowState, m_window->isMaximized() ? wsMaximized : wsNormal);
    settings->setValue(PixelsPerInch, dotsPerInch(m_window->screen()));
    for (const Property &property : m_properties)
        settings->setValue(property.name, property.read());
}

QString TPropStorage::FileName() const { return openStore(m_section)->fileName(); }
