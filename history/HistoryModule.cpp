// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The History window as a module that the program opens only when the window is asked for:
// the charts library is mapped then, not at start-up. The module keeps its own copies of the
// program's services; the dialogs are the program's own, handed over at each opening.
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "HistoryOpener.h"
#include "HistoryWindow.h"
#include <memory>

namespace {

class HostDialogs : public Dialogs {
public:
    explicit HostDialogs(Dialogs& host) : Host(host) {}
    void ShowMessage(const QString& text) override { Host.ShowMessage(text); }
    void ShowErrorBox(const QString& text) override { Host.ShowErrorBox(text); }
    int MessageBoxYesNo(const QString& text, const QString& caption) override {
        return Host.MessageBoxYesNo(text, caption);
    }
    QString InputBox(const QString& caption, const QString& prompt,
                     const QString& initial) override {
        return Host.InputBox(caption, prompt, initial);
    }
    QString SaveFileName(const QString& caption, const QString& suggested,
                         const QString& filter) override {
        return Host.SaveFileName(caption, suggested, filter);
    }

private:
    Dialogs& Host;
};

} // namespace

extern "C" Q_DECL_EXPORT void VELOTIP_HISTORY_ENTRY(QWidget* owner, Dialogs* dialogs) {
    ScopedSeam<Dialogs, HostDialogs> seam(*dialogs);
    Guarded([owner] {
        // Freed when its modal showing ends.
        auto window = std::make_unique<TfrmHistory>(owner);
        window->exec();
    });
}
