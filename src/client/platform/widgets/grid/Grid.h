#pragma once
// The grid control: a data-aware table view with its footer under it. The control takes the focus
// for its view.

#include <QWidget>

class TcxGridDBTableView;

class TcxGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TcxGrid(QWidget *parent = nullptr);
    TcxGridDBTableView *View() const { return m_view; }
    // Lays out the footer after the view's options changed.
    void UpdateLayout();

private:
    TcxGridDBTableView *m_view;
    QWidget *m_footer;
};
