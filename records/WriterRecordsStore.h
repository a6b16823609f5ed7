// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Exceptions.h"
#include "LevelRecords.h"
#include "Seam.h"
#include "WriterProtocol.h"
#include <QString>
#include <QStringList>
#include <memory>

// The machine-wide records, kept by velotip-records: the program runs it for every read,
// store and deletion, and never opens the store itself.
// No usable answer from the writer: its message is the cause after the lead.
class ERecordsUnanswered : public Exception {
public:
    explicit ERecordsUnanswered(const QString& cause)
        : Exception(QString::fromUtf16(kRecordsUnavailableLead) + cause), cause_(cause) {}
    const QString& Cause() const { return cause_; }

private:
    QString cause_;
};

class WriterRecordsStore : public RecordsStore {
public:
    // The writer beside the program's executable; options go before each request (a test's
    // writer without privileges takes its store and owner there).
    explicit WriterRecordsStore(QString writer = DefaultWriter(), QStringList options = {});
    // The user's own copy of the records in file (a portable copy): the writer runs with the
    // user's rights alone, its set-user-id bit not honoured, so it takes the file from the
    // user. A copy this user may not write holds no records for them, and refuses a store as
    // a key that cannot be created.
    static std::unique_ptr<WriterRecordsStore> OwnCopy(const QString& file,
                                                       QString writer = DefaultWriter());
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
    WriterReply Ask(const WriterRequest& request);
    // Raises the reply's failure in the interface's language; a refusal of the user's own
    // copy names the level's key.
    void RaiseFailure(const WriterReply& reply, bool writing, const QString& level = {});
    QString writer_;
    QStringList options_;
    QString file_;     // the store the messages name
    bool own_ = false; // the user's own copy
    int answerWaitMs_ = kAnswerWaitMs;
};

// How long the writer of the user's own copy waits for a store that another process keeps
// locked, before it gives up with "busy". A seam: a test of a busy store need not wait it.
class StoreBusyWait {
public:
    virtual ~StoreBusyWait() = default;
    virtual int WaitMs() = 0;
};
template <> std::unique_ptr<StoreBusyWait> Seam<StoreBusyWait>::makeDefault();

// What a failure reply means for the user, in the interface's language; file names the store.
QString MachineStoreFile();
QString WriterFailureMessage(const WriterReply& reply, bool writing,
                             const QString& file = MachineStoreFile());

// The key of a level ("Easy") below the machine's root key, as a refusal names it.
QString LevelKey(const QString& level);
