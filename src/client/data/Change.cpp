/*
 * Builds the change dialog in code: a caption label, a large blue amount label and an OK button
 * that closes the dialog with mrOk. splitAmount splits the amount into whole units and kopecks.
 * The unit and kopeck abbreviations come from the currency chosen in the settings.
 */
#include "Change.h"

#include "Currncy.h"
#include "SumToPropis.h"
#include "platform/TextFormat.h"
#include "platform/widgets/FormSupport.h"

#include <QLabel>
#include <QPushButton>

TfrmChange::TfrmChange(Currency Change)
{
    setObjectName(QStringLiteral("frmChange"));
    setWindowTitle(QStringLiteral("Сдача"));
    setFont(FormFont(QStringLiteral("Tahoma"), 11, true));
    // An outer 430 by 363 in designer terms leaves a 422 by 329 client area.
    SetFormSize(430, 363);
    SetUpFormDialog(this, true);

    lbChange = new QLabel(QStringLiteral("Сдача"), this);
    lbChange->setObjectName(QStringLiteral("lbChange"));
    lbChange->setGeometry(14, 45, 95, 57);
    lbChange->setFont(FormFont(QStringLiteral("Tahoma"), 21, true));
    lbChange->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lbChangeSuma = new QLabel(this);
    lbChangeSuma->setObjectName(QStringLiteral("lbChangeSuma"));
    lbChangeSuma->setGeometry(12, 115, 398, 57);
    lbChangeSuma->setFont(FormFont(QStringLiteral("Tahoma"), 27, true));
    lbChangeSuma->setAlignment(Qt::AlignCenter);
    // The skin's label colour must not override the blue of the amount.
    lbChangeSuma->setStyleSheet(QStringLiteral("color: #0000FF;"));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(71, 232, 280, 64);
    btnOK->setFont(FormFont(QStringLiteral("Tahoma"), 19, true));
    // done(mrOk) ends the dialog's exec with that result.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    btnOK->setFocus();

    // The same carried kopecks as the amount in words: 0,999 shows 1 and 00, never 100.
    const AmountParts parts = splitAmount(Change);
    // The sign goes on the whole part only, so minus 5.30 shows as -5 and 30 kopecks.
    const qint64 whole = parts.negative ? -qint64(parts.whole) : qint64(parts.whole);
    // A choice other than rouble or hryvnia gives empty abbreviations, so only the numbers show.
    const QString currAbbrev = NewCurrncy()->GetCurrAbbrev();
    const QString kopAbbrev = NewCurrncy()->GetKopAbbrev();
    // "%.2d" gives the kopecks at least two digits: 5 shows as 05.
    lbChangeSuma->setText(Format(QStringLiteral("%d %s    %.2d %s"),
                                 {whole, currAbbrev, parts.kopecks, kopAbbrev}));
}
