#pragma once
// The property storage of a top-level window: its placement (Left, Top, Width, Height, WindowState,
// PixelsPerInch) and any number of integer properties of its children, kept between runs in the
// user's native settings under the application title, one group per window class. On Windows that
// is the registry key "Software\<title>\<class>" of the current user; on Linux the file
// "<config folder>/<title>.conf", apart from the program's own settings under "Brovendal".
//
// The caller loads before the window is first shown and saves when it closes or is destroyed.

#include <QString>
#include <functional>
#include <vector>

class QSettings;
class QWidget;

class TPropStorage
{
public:
    // Whether a property is a size that follows a change of the screen's pixels per inch.
    enum class Scaling { None, WithDpi };

    // The window must outlive every Load and Save; `section` is the window's class name ("TfrmMain").
    TPropStorage(QWidget *window, const QString &section);
    TPropStorage(const TPropStorage &) = delete;
    TPropStorage &operator=(const TPropStorage &) = delete;

    // A further integer property stored under `name` ("pgcntrlMain.tbshtSales.grdSales.<P>.Width"):
    // Save reads it through `read`, Load hands the stored value to `write`.
    void AddProperty(const QString &name, std::function<int()> read, std::function<void(int)> write,
                     Scaling scaling);

    // Applies what was stored. A value that is missing or does not convert to a number leaves its
    // property as it is; the window lands on a screen that exists, and a stored maximised window is
    // maximised again over its stored normal geometry.
    void Load();
    // Stores the window's normal geometry, its state (normal or maximised), the current pixels per
    // inch and the further properties.
    void Save() const;

    // Where the values live: the settings file, or the registry path on Windows.
    QString FileName() const;

    // The stored names of the window's own properties. Left, Top, Width and Height are the window's
    // normal geometry without its frame (QWidget::normalGeometry); WindowState is 0 normal, 2
    // maximised; sizes stored at other pixels per inch are scaled on loading, positions are not.
    static const QString Left, Top, Width, Height, WindowState, PixelsPerInch;

private:
    struct Property
    {
        QString name;
        std::function<int()> read;
        std::function<void(int)> write;
        Scaling scaling;
    };

    double loadGeometry(const QSettings &settings);
    void loadWindowState(const QSettings &settings);

    QWidget *m_window;
    QString m_section;
    std::vector<Property> m_properties;
};
