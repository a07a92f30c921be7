#pragma once
// Command objects of the command bus: a one-byte code, a status and a message, and for some codes
// an array of variant arguments. A command lives only while it is being sent.

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>

class Exception;

// Argument list of a command. Implicitly shared: handing it to a command copies no element.
using TVarDynArray = QVariantList;

using TCommandStatus = std::uint8_t;
enum : TCommandStatus { csNotHandled = 0, csDone = 1, csFailed = 2 };

using TCommandCode = std::uint8_t;
enum : TCommandCode {
    cmdNone = 0,
    cmdNewSale = 1,
    cmdSaleSelected = 2,
    cmdDeleteSale = 3,
    cmdCloseQuery = 4,
    cmdNewRow = 5,
    cmdDelRow = 6,
    cmdNewVozvrat = 7,
    cmdPayVozvrat = 8,
    cmdVozvratSelected = 9,
    cmdNewBrak = 10,
    cmdBrakSelected = 11,
    cmdPayBrak = 12,
    cmdPaySale = 13,
    cmdDocClosed = 14,
    cmdDocOpen = 15,
    cmdTovrCheck = 16,
    cmdPref = 17,
    cmdNoConnection = 19,
    cmdTabChanged = 20,
    cmdFind = 21,
    cmdClearFind = 22,
    cmdFindOrder = 23,
    cmdMoveFoundToSale = 24,
    cmdFoundGoods = 25,
    cmdConnectionPref = 32,
    cmdEnterAmount = 34,
    cmdLiveFind = 35,
    cmdFindDelay = 36,
    cmdConnectionLost = 37,
};

class ICommand
{
public:
    virtual ~ICommand() = default;
    virtual void SetStatus(std::uint8_t Value) = 0;
    virtual std::uint8_t GetStatus() const = 0;
    virtual void SetCode(std::uint8_t Value) = 0;
    virtual std::uint8_t GetCode() const = 0;
    virtual void SetError(const Exception &E) = 0;
};

class ICommandVarArr : public virtual ICommand
{
public:
    virtual TVarDynArray GetArgs() const = 0;
    virtual void SetArgs(const TVarDynArray &Args) = 0;
};

using ICommandPtr = std::shared_ptr<ICommand>;

class TCustomCommand : public virtual ICommand
{
public:
    TCustomCommand() : TCustomCommand("TCustomCommand") {}
    TCustomCommand(const TCustomCommand &) = delete;
    TCustomCommand &operator=(const TCustomCommand &) = delete;

    void SetStatus(std::uint8_t Value) override;
    std::uint8_t GetStatus() const override { return Status; }
    void SetCode(std::uint8_t Value) override { Code = Value; }
    std::uint8_t GetCode() const override { return Code; }
    void SetError(const Exception &E) override;

protected:
    // The default message names the class actually created.
    explicit TCustomCommand(const char *className);

private:
    void ShowError();

    std::uint8_t Code = cmdNone;
    std::uint8_t Status = csNotHandled;
    QString ErrorText; // shown when the status becomes 2
};

class TCommandVarArr : public TCustomCommand, public ICommandVarArr
{
public:
    TCommandVarArr() : TCustomCommand("TCommandVarArr") {}
    TVarDynArray GetArgs() const override { return Args; }
    void SetArgs(const TVarDynArray &Value) override { Args = Value; }

private:
    TVarDynArray Args;
};

std::shared_ptr<ICommand> NewCommand();
std::shared_ptr<ICommandVarArr> NewCommandVarArr();
