/*
 * Keeps a form's actions in the order Add received them; each action's destroyed signal removes
 * it, and FindAction returns the first name match ignoring case.
 */
#include "ActionList.h"

#include <QAction>

TActionList::TActionList(QObject *parent) : QObject(parent) {}

void TActionList::Add(QAction *action)
{
    m_actions.append(action);
    connect(action, &QObject::destroyed, this, [this, action] { m_actions.removeAll(action); });
}

QAction *TActionList::FindAction(const QString &name) const
{
    for (QAction *action : m_actions)
        if (action->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return action;
    return nullptr;
}
