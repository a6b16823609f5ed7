// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Seam.h"
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Message boxes and the input box, with the captions and buttons the program always uses.
class Dialogs {
public:
    enum Answer { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
    virtual ~Dialogs() = default;
    // Plain message: caption "Velotip", one OK, no icon, centred on the screen.
    virtual void ShowMessage(const QString& text) = 0;
    // Standard error box: caption "Velotip", error icon, one OK.
    virtual void ShowErrorBox(const QString& text) = 0;
    // Yes/No question without icon, Yes the default; answers IDYES or IDNO.
    virtual int MessageBoxYesNo(const QString& text, const QString& caption) = 0;
    // Input box with OK/Cancel and at most 255 characters; the initial text when cancelled.
    virtual QString InputBox(const QString& caption, const QString& prompt,
                             const QString& initial) = 0;
    // The system's Save As question with a suggested path and a file type filter ("File CSV
    // (*.csv)"); the chosen path, empty when cancelled.
    virtual QString SaveFileName(const QString& caption, const QString& suggested,
                                 const QString& filter) = 0;
};

template <> std::unique_ptr<Dialogs> Seam<Dialogs>::makeDefault();

inline void ShowMessage(const QString& text) {
    Seam<Dialogs>::get().ShowMessage(text);
}
