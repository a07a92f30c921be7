#pragma once
// The class library's action list: the actions of a form in their design order, found by their
// component names. The list does not own its actions (their form does); an action that is
// destroyed leaves the list.

#include <QList>
#include <QObject>
#include <QString>

class QAction;

class TActionList : public QObject
{
    Q_OBJECT
public:
    explicit TActionList(QObject *parent = nullptr);

    void Add(QAction *action);
    int Count() const { return static_cast<int>(m_actions.size()); }
    QAction *Actions(int index) const { return m_actions.at(index); }
    // By component name (objectName), without regard to case; nullptr when there is none.
    QAction *FindAction(const QString &name) const;

    QList<QAction *>::const_iterator begin() const { return m_actions.cbegin(); }
    QList<QAction *>::const_iterator end() const { return m_actions.cend(); }

private:
    QList<QAction *> m_actions;
};
