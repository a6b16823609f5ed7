// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "RecordRules.h"
#include "Seam.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The records of this machine: for each level, the highest speed and the lowest error
// percentage, each with the name its holder gave.

// The levels, by name, as a test's sentence count chooses them.
inline const QStringList& RecordLevels() {
    static const QStringList levels = {QStringLiteral("Easy"), QStringLiteral("Medium"),
                                       QStringLiteral("Hard")};
    return levels;
}

// One value of a level as read: the value, or why there is none ("Failed to get data for
// 'Record'"); neither when the value counts as no record.
template <class T> struct RecordValue {
    std::optional<T> value;
    QString problem;
};

// A level's records as the store holds them. A level without its key has none of them, and
// no problem either; nor has a pair whose rate no test can beat (negative, not a number).
struct LevelRecords {
    bool found = false;
    RecordValue<int32_t> speed;
    RecordValue<long double> rate;
    RecordValue<QString> speedHolder;
    RecordValue<QString> rateHolder;
};

// The levels asked for, read together: a copy storing meanwhile is seen whole or not at all.
// When the store cannot be read (busy past the wait, damaged, not a store), levels holds the
// levels read before that, and unavailable says why, naming the store.
struct RecordsRead {
    QList<LevelRecords> levels;
    // The cause alone: each place that shows it leads it in with its own words.
    QString unavailable;
    // No usable answer came at all (as opposed to a store that answered it cannot be read).
    bool unanswered = false;
};

// The lead of the messages that say the records cannot be had at all.
inline constexpr char16_t kRecordsUnavailableLead[] = u"I record non sono disponibili: ";
// The reading's failure as shown where the records are read; empty when they were.
inline QString ReadingProblem(const RecordsRead& read) {
    return read.unanswered ? QString::fromUtf16(kRecordsUnavailableLead) + read.unavailable
                           : read.unavailable;
}

// What a finished test offers to its level's records: each pair that beat the records loaded
// before the test, with the name its holder gave, and the test's figures in any case.
struct RecordOffer {
    bool speed = false;
    int32_t speedValue = 0;
    QString speedHolder;
    bool rate = false;
    long double rateValue = 0;
    QString rateHolder;
};
struct RecordsStored {
    bool speed = false;
    bool rate = false;
};

// The offer as the store's rules take it: the holders' names in Windows-1252, a character
// without a byte there becoming '?'.
OfferFigures FiguresOf(const RecordOffer& offer);
// A level's records from its key's values as stored, each read as the registry reads it.
LevelRecords RecordsOf(const LevelValues& values);

// Where the records are kept. The program reads and offers through this; a store elsewhere (a
// separate writer, a server) is another implementation of it.
class RecordsStore {
public:
    virtual ~RecordsStore() = default;
    virtual RecordsRead ReadLevels(const QStringList& levels) = 0;
    // Raises an Exception naming the level's place when this user may not store its records.
    // Looks at the rights only and stores nothing, so it can run before the holders are asked
    // their names.
    virtual void CheckWritable(const QString& level) = 0;
    // Stores each offered pair only when it still beats what the store holds now (another copy
    // may have stored a better one meanwhile); the level always ends with all four values, a
    // missing one filled from the test's own figures with an empty holder. Raises an Exception
    // with the reason when nothing could be stored.
    virtual RecordsStored Offer(const QString& level, const RecordOffer& offer) = 0;
    // Deletes the records of every level. Empty when they are gone (or there were none), else
    // why they are still there.
    virtual QString DeleteAll() = 0;
};

template <> std::unique_ptr<RecordsStore> Seam<RecordsStore>::makeDefault();

inline RecordsStore& Records() {
    return Seam<RecordsStore>::get();
}
