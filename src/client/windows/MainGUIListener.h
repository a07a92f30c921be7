#pragma once
// The window-side listener: the command bus's way into the main window. It locks the rows of a
// closed document and unlocks an open one, sets the pay button's caption after the document's
// kind, moves the focus in the sale rows, recalculates the sales footer, clears the search, moves
// found goods into the open sale, enables and disables actions, shows the preferences (restarting
// the program after a new server name), handles a start without a server and a lost connection,
// shows the page of the active ribbon tab, relays the live-search settings and prints the goods
// check. It is attached first, so for a code both listeners handle the window acts first.

#include "core/GUIListener.h"
#include "platform/widgets/grid/GridStyle.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QStackedWidget;
class TfrmMain;

class TGUIListener : public TCustomListener, public IGUIListener
{
public:
    TGUIListener();
    ~TGUIListener() override;
    TGUIListener(const TGUIListener &) = delete;
    TGUIListener &operator=(const TGUIListener &) = delete;

    void Notify(const ICommandPtr &Command) override;
    // Takes the main window; nullptr is taken as well, any other object raises EInvalidCast.
    void SetMainForm(QObject *Form) override;

    void SetActionEnabled(const QString &Name, bool Enabled);
    void DisableAll();
    void SetPayCaption(std::uint8_t Code);
    void ShowPreferences(int Page, bool ConnWarning);

private:
    void SaleSelected() { SetPayCaption(cmdSaleSelected); }
    void VozvratSelected() { SetPayCaption(cmdVozvratSelected); }
    void BrakSelected() { SetPayCaption(cmdBrakSelected); }
    void FocusNewRow();
    void FocusDetails();
    void FocusAmount();
    void RecalcSummary();
    void DocClosed();
    void DocOpen();
    void SetDocActions(bool Closed);
    void SetDetailsEditing(bool Closed);
    void SetClosedStyle(bool Closed);
    void PrintGoodsCheck();
    void ShowPref() { ShowPreferences(0, false); }
    void ShowConnectionPref() { ShowPreferences(1, true); }
    void HandleNoConnection();
    void SyncPage();
    void EnableClearFind() { SetActionEnabled(QStringLiteral("actClearFind"), true); }
    void EnableMoveFoundToSale() { SetActionEnabled(QStringLiteral("actMoveFoundToSale"), true); }
    void ClearFind();
    void AddFoundToSale(const TVarDynArray &Args);
    void ApplyLiveFind(const TVarDynArray &Args);
    void ApplyFindDelay(const TVarDynArray &Args);
    void ConnectionLost();
    void repaintRibbon();

    TfrmMain *FMainForm = nullptr;
    std::unique_ptr<TcxStyle> FClosedStyle;
    bool FConnLostShown = false;
};

std::shared_ptr<IGUIListener> NewGUIListener();

// The first page whose Tag equals Tag becomes the active page; none: nothing changes.
void ActivatePageByTag(int Tag, QStackedWidget *PageControl);

// Starts a new instance of the running program, detached: the restart after a new server name.
// Tests put their own starter in its place (an empty one restores the real start); returns the
// starter that was there before.
using TProgramStarter = std::function<void(const QString &Program)>;
TProgramStarter SetProgramStarter(TProgramStarter starter);
void StartProgram(const QString &Program);
