// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "LevelRecords.h"
#include "WriterProtocol.h"
#include <QString>
#include <QStringList>

// The machine-wide records, kept by velotip-records: the program runs it for every read,
// store and deletion, and never opens the store itself.
class WriterRecordsStore : public RecordsStore {
public:
    // The writer beside the program's executable; options go before each request (a test's
    // writer without privileges takes its store and owner there).
    explicit WriterRecordsStore(QString writer = DefaultWriter(), QStringList options = {});
    static QString DefaultWriter();
    // How long the writer may take for one request, its own wait on a busy store included.
    static constexpr int kAnswerWaitMs = 10000;
    void SetAnswerWait(int ms) { answerWaitMs_ = ms; }

    RecordsRead ReadLevels(const QStringList& levels) override;
    void CheckWritable(const QString& level) override;
    RecordsStored Offer(const QString& level, const RecordOffer& offer) override;
    QString DeleteAll() override;

private:
    // The writer's reply, or an Exception in Italian saying why there is none.
    WriterReply Ask(const WriterRequest& request, bool writing);
    QString writer_;
    QStringList options_;
    int answerWaitMs_ = kAnswerWaitMs;
};

// What a failure reply means for the user, in the interface's language.
QString WriterFailureMessage(const WriterReply& reply, bool writing);

// The lead of the messages that say the records cannot be had at all.
inline constexpr char16_t kRecordsUnavailableLead[] = u"I record non sono disponibili: ";
