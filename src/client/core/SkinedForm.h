#pragma once
// The skinned base form of every dialog. Construct dialogs through CreateForm, so that
// AfterConstruction runs once the whole object exists: it runs the form's creation step (FormCreate)
// and switches the application to the skin. An exception that leaves FormCreate goes to the
// application's exception handler and the form is made all the same, as the class library's forms
// do with their creation event.

#include <QDialog>
#include <memory>

class TfrmSkined : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSkined(QWidget *parent = nullptr);

    virtual void AfterConstruction();

    // A dialog's frame at 96 dpi in the designer's terms: 4-pixel borders round a 26-pixel caption.
    static constexpr int FrameBorder = 4;
    static constexpr int FrameCaption = 26;

    // Outer size of a form in the designer's terms (frame and caption included) at 96 dpi.
    void SetFormSize(int width, int height);
    // Size of the client area at 96 dpi.
    void SetClientSize(int width, int height);

protected:
    // The form's creation event; derived dialogs set themselves up here.
    virtual void FormCreate() {}
};

template <class Form, class... Args>
std::unique_ptr<Form> CreateForm(Args &&...args)
{
    auto form = std::make_unique<Form>(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

// Start-up and shut-down of the module: the process-wide skin controller.
void SkinedFormStartup();
void SkinedFormShutdown();
