#pragma once
// The main window of the workstation.

#include <QMainWindow>

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);

protected:
    // The form's creation event.
    void FormCreate();
};

// The main window of the running program, while it exists.
extern TfrmMain *frmMain;
