// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The Test window as a screen reader meets it.
#include "Access.h"
#include "AccessText.h"
#include "Announcer.h"
#include "Unit2.h"

// What a screen reader says of each control: the box is named by the label above it, every
// statistic by its caption, each record with its holder. Names are made from the labels
// when asked, so they follow every change without work on the keystroke path.
void Tlabv::SetUpAccess() {
    Label1->setBuddy(txtWrite);
    NameAfterCaption(cVel, vres);
    NameAfterCaption(Label3, WrChr);
    NameAfterCaption(Label4, atEr);
    // The place is read as words, "1 di 5", not as the brackets and slash it shows.
    cFr->setBuddy(nFilez);
    SetAccessibleNameSource(
        nFilez,
        [this] {
            return Spoken(cFr) + QLatin1Char(' ') + ProgressSpoken(ShownSentence, SentenceCount());
        },
        [this] { return ProgressSpoken(ShownSentence, SentenceCount()); });
    const auto record = [](QLabel* caption, QLabel* value, QLabel* holder) {
        caption->setBuddy(value);
        value->setBuddy(holder);
        SetAccessibleNameSource(value, [=] {
            return Spoken(caption) + QLatin1Char(' ') + Spoken(value) + QStringLiteral(", nome: ") +
                   Spoken(holder);
        });
        SetAccessibleNameSource(
            holder, [=] { return Caption(caption) + QStringLiteral(", nome: ") + Spoken(holder); });
    };
    record(recoc, reco, nomeVc);
    record(erMin, Label2, nomeec);
    labView->setAccessibleDescription(QStringLiteral("Testo da copiare"));
    Speech = new Announcer(this);
}
