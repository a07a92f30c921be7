#include "Command.h"

#include "core/ResStrings.h"
#include "platform/Exception.h"
#include "platform/MessageBoxes.h"

#include <QHash>

QString CommandCodeName(TCommandCode code)
{
    static const QHash<int, QString> names = {
        {cmdNone, QStringLiteral("cmdNone")},
        {cmdNewSale, QStringLiteral("cmdNewSale")},
        {cmdSaleSelected, QStringLiteral("cmdSaleSelected")},
        {cmdDeleteSale, QStringLiteral("cmdDeleteSale")},
        {cmdCloseQuery, QStringLiteral("cmdCloseQuery")},
        {cmdNewRow, QStringLiteral("cmdNewRow")},
        {cmdDelRow, QStringLiteral("cmdDelRow")},
        {cmdNewVozvrat, QStringLiteral("cmdNewVozvrat")},
        {cmdPayVozvrat, QStringLiteral("cmdPayVozvrat")},
        {cmdVozvratSelected, QStringLiteral("cmdVozvratSelected")},
        {cmdNewBrak, QStringLiteral("cmdNewBrak")},
        {cmdBrakSelected, QStringLiteral("cmdBrakSelected")},
        {cmdPayBrak, QStringLiteral("cmdPayBrak")},
        {cmdPaySale, QStringLiteral("cmdPaySale")},
        {cmdDocClosed, QStringLiteral("cmdDocClosed")},
        {cmdDocOpen, QStringLiteral("cmdDocOpen")},
        {cmdTovrCheck, QStringLiteral("cmdTovrCheck")},
        {cmdPref, QStringLiteral("cmdPref")},
        {cmdNoConnection, QStringLiteral("cmdNoConnection")},
        {cmdTabChanged, QStringLiteral("cmdTabChanged")},
        {cmdFind, QStringLiteral("cmdFind")},
        {cmdClearFind, QStringLiteral("cmdClearFind")},
        {cmdFindOrder, QStringLiteral("cmdFindOrder")},
        {cmdMoveFoundToSale, QStringLiteral("cmdMoveFoundToSale")},
        {cmdFoundGoods, QStringLiteral("cmdFoundGoods")},
        {cmdConnectionPref, QStringLiteral("cmdConnectionPref")},
        {cmdEnterAmount, QStringLiteral("cmdEnterAmount")},
        {cmdLiveFind, QStringLiteral("cmdLiveFind")},
        {cmdFindDelay, QStringLiteral("cmdFindDelay")},
        {cmdConnectionLost, QStringLiteral("cmdConnectionLost")},
    };
    return names.value(code);
}

TCustomCommand::TCustomCommand(const char *className)
    : ErrorText(QStringLiteral("Ошибка выполнения команды: ") + QLatin1String(className))
{
    SetStatus(csNotHandled);
    SetCode(cmdNone);
}

void TCustomCommand::SetStatus(std::uint8_t Value)
{
    Status = Value;
    if (Value == csFailed)
        ShowError();
}

void TCustomCommand::SetError(const Exception &E)
{
    ErrorText = E.Message();
    SetStatus(csFailed);
}

void TCustomCommand::ShowError()
{
    if (GetStatus() == csFailed)
        ShowMessageBox(QMessageBox::Critical, rsErrorCaption, ErrorText);
}

std::shared_ptr<ICommand> NewCommand() { return std::make_shared<TCustomCommand>(); }
std::shared_ptr<ICommandVarArr> NewCommandVarArr() { return std::make_shared<TCommandVarArr>(); }
