#pragma once
// The main window's commands as the shortcut store and the preferences see them: named actions in
// their list order, with no shortcuts of their own.

#include "platform/ActionList.h"
#include "platform/ShortCut.h"

#include <QAction>

namespace testenv {

struct MainActions
{
    MainActions()
    {
        actNewSale = add(QStringLiteral("actNewSale"), QStringLiteral("Новая продажа"));
        actNewRow = add(QStringLiteral("actNewRow"), QStringLiteral("Новая строка"));
        actPay = add(QStringLiteral("actPay"), QStringLiteral("Оплата"));
        actFind = add(QStringLiteral("actFind"), QStringLiteral("Поиск товара"));
    }
    QAction *add(const QString &name, const QString &caption)
    {
        auto *action = new QAction(caption, &owner);
        action->setObjectName(name);
        list.Add(action);
        return action;
    }

    QObject owner;
    TActionList list;
    QAction *actNewSale, *actNewRow, *actPay, *actFind;
};

inline QString shortCutText(const QAction *action) { return ShortCutToText(KeySequenceToShortCut(action->shortcut())); }

}
