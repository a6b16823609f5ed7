// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "WriterRecordsStore.h"
#include "Deployment.h"
#include "StoreErrors.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <sys/prctl.h>

namespace {

// Builds the clause after "perché" for an Unsafe failure. The subject picks the object, with any
// other subject reported as "il file"; the cause picks what is wrong, with any other cause
// reported as the wrong type. For example, subject "lock" with cause "mode" gives "il suo file di
// blocco ha permessi troppo larghi".
QString UnsafeCause(const WriterReply& reply) {
    const QString what = reply.subject == "folder"    ? QStringLiteral("la sua cartella")
                         : reply.subject == "journal" ? QStringLiteral("il suo giornale")
                         : reply.subject == "lock"    ? QStringLiteral("il suo file di blocco")
                                                      : QStringLiteral("il file");
    const std::string& c = reply.cause;
    if (c == "symlink")
        return what + QStringLiteral(" è un collegamento simbolico");
    if (c == "owner")
        return what + QStringLiteral(" non appartiene all'utente %1")
                          .arg(QString::fromUtf8(Deployment::RecordsUser));
    if (c == "group")
        return what + QStringLiteral(" non è del gruppo %1")
                          .arg(QString::fromUtf8(Deployment::RecordsGroup));
    if (c == "mode")
        return what + QStringLiteral(" ha permessi troppo larghi");
    if (c == "links")
        return what + QStringLiteral(" ha altri nomi (collegamenti fisici)");
    return what + QStringLiteral(" non è del tipo giusto");
}

// The server's own words, as plain text on one line.
QString ServerSaid(const std::string& detail) {
    // simplified() trims the text and turns each run of whitespace, newlines included, into one
    // space, so a multi-line message stays on one line.
    QString said = QString::fromUtf8(detail.data(), qsizetype(detail.size())).simplified();
    // Control and format characters left after simplifying become spaces, so none reaches the
    // message shown.
    for (QChar& c : said)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    // An empty result gives nothing, so a template's %2 disappears instead of showing "()".
    return said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said);
}

QString ServerMessage(const WriterReply& reply) {
    // Without a server name, the messages read "il server dei record configurato".
    const QString server =
        reply.server.empty()
            ? QStringLiteral("configurato")
            : QString::fromUtf8(reply.server.data(), qsizetype(reply.server.size())).simplified();
    const QString said = ServerSaid(reply.detail);
    const std::string& c = reply.cause;
    // The library and connection-string causes name no server and carry none of the server's
    // words: the fault lies on this machine.
    if (c == "library")
        return QStringLiteral("I record sono su un server PostgreSQL, ma manca la libreria "
                              "libpq (pacchetto libpq5): l'amministratore la installa.");
    if (c == "connection-string")
        return QStringLiteral("La stringa di connessione al server dei record in records.conf "
                              "non è leggibile: l'amministratore la corregge (una password con "
                              "spazi o apici va scritta tra apici, come password='...').");
    if (c == "unreachable")
        return QStringLiteral("Il server dei record %1 non è raggiungibile%2.").arg(server, said);
    if (c == "timeout")
        return QStringLiteral("Il server dei record %1 non ha risposto entro 3 secondi.")
            .arg(server);
    if (c == "auth")
        return QStringLiteral("Il server dei record %1 non ha accettato l'accesso di Velotip: "
                              "nome utente o password sbagliati%2.")
            .arg(server, said);
    if (c == "database")
        return QStringLiteral("Il server dei record %1 non ha il database indicato in "
                              "records.conf (dbname): l'amministratore corregge il nome%2.")
            .arg(server, said);
    if (c == "certificate")
        return QStringLiteral("Il certificato del server dei record %1 non è valido o non è "
                              "del server giusto%2.")
            .arg(server, said);
    if (c == "denied")
        return QStringLiteral("Il server dei record %1 non lo permette%2.").arg(server, said);
    if (c == "schema")
        return QStringLiteral("Sul server dei record %1 mancano le tabelle di Velotip: "
                              "l'amministratore le crea con velotip-records.sql%2.")
            .arg(server, said);
    if (c == "conflict")
        return QStringLiteral("Il server dei record %1 era impegnato da altre scritture e la "
                              "scrittura non è riuscita nemmeno riprovando%2.")
            .arg(server, said);
    if (c == "lost")
        return QStringLiteral("La connessione al server dei record %1 si è interrotta%2.")
            .arg(server, said);
    if (c == "full")
        return QStringLiteral("Il server dei record %1 non ha più spazio%2.").arg(server, said);
    // Any other cause gets the general sentence, with the server's name and words.
    return QStringLiteral("Il server dei record %1 ha dato un errore%2.").arg(server, said);
}

} // namespace

QString MachineStoreFile() {
    return QString::fromUtf8(Deployment::RegistryFile);
}

// Joins the key path and the level with a backslash. RaiseFailure uses it to name the key in the
// message for a denied own copy.
QString LevelKey(const QString& level) {
    return QString::fromLatin1(RecordsKeyPath) + QLatin1Char('\\') + level;
}

// Gives the text shown for a reply's failure, and the empty string for None. Storage failures
// reuse EStoreUnavailable's messages through registry error codes, with writing choosing between
// the reading and writing wording. The other failures get their own Italian sentence naming file.
QString WriterFailureMessage(const WriterReply& reply, bool writing, const QString& file) {
    const QString& store = file;
    switch (reply.failure) {
    case WriterFailure::None:
        return {};
    case WriterFailure::Busy:
        return EStoreUnavailable(store, reg::ERROR_BUSY, writing).Message();
    case WriterFailure::Damaged:
        return EStoreUnavailable(store, reg::ERROR_BADDB, writing).Message();
    case WriterFailure::NotAStore:
        return EStoreUnavailable(store, reg::ERROR_NOT_REGISTRY_FILE, writing).Message();
    case WriterFailure::DiskFull:
        return EStoreUnavailable(store, reg::ERROR_DISK_FULL, writing).Message();
    case WriterFailure::Denied:
        return QStringLiteral("Il sistema non permette a %1 di usare l'archivio dei record %2: "
                              "il programma non è installato con l'utente %3.")
            .arg(QString::fromLatin1(kWriterName), store,
                 QString::fromUtf8(Deployment::RecordsUser));
    case WriterFailure::NoResources:
        return QStringLiteral("%1 non ha potuto aprire l'archivio dei record %2: il sistema non "
                              "ha più descrittori di file o memoria liberi per questo utente.")
            .arg(QString::fromLatin1(kWriterName), store);
    case WriterFailure::Crowded:
        // The wait is shown in whole seconds by integer division, so 2500 ms would read as 2.
        return QStringLiteral("L'archivio dei record %1 non è stato usato: altre richieste di "
                              "questo utente lo tenevano occupato da più di %2 secondi.")
            .arg(store)
            .arg(kStoreBusyWaitMs / 1000);
    case WriterFailure::Missing:
        return QStringLiteral("L'archivio dei record %1 non esiste: l'amministratore lo crea "
                              "con \"%2 --init\" o reinstallando Velotip.")
            .arg(store, QString::fromLatin1(kWriterName));
    case WriterFailure::Unsafe:
        return QStringLiteral("L'archivio dei record %1 non viene usato perché %2: "
                              "l'amministratore lo sistema con \"%3 --init\".")
            .arg(store, UnsafeCause(reply), QString::fromLatin1(kWriterName));
    case WriterFailure::BadRequest:
        return QStringLiteral("%1 ha rifiutato la richiesta (%2).")
            .arg(QString::fromLatin1(kWriterName), QString::fromStdString(reply.cause));
    case WriterFailure::Failed:
        return EStoreUnavailable(store, reg::ERROR_REGISTRY_IO_FAILED, writing).Message();
    case WriterFailure::Config:
        return QStringLiteral("La configurazione dei record %1 non è valida (%2 %3): "
                              "l'amministratore la corregge.")
            .arg(QString::fromUtf8(Deployment::RecordsConfig),
                 QString::fromStdString(reply.subject), QString::fromStdString(reply.cause));
    case WriterFailure::Server:
        return ServerMessage(reply);
    }
    return {};
}

// file_ starts as the machine-wide store; OwnCopy replaces it with the user's file.
WriterRecordsStore::WriterRecordsStore(QString writer, QStringList options)
    : writer_(std::move(writer)), options_(std::move(options)), file_(MachineStoreFile()) {}

std::unique_ptr<WriterRecordsStore> WriterRecordsStore::OwnCopy(const QString& file,
                                                                QString writer) {
    // These two options go before the arguments of every request, so each run names the user's own
    // file.
    auto store = std::make_unique<WriterRecordsStore>(
        std::move(writer),
        QStringList{QStringLiteral("--store=") + file, QStringLiteral("--own-copy")});
    store->file_ = file;
    store->own_ = true;
    return store;
}

// The writer is looked for beside the program's own executable.
QString WriterRecordsStore::DefaultWriter() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           QString::fromLatin1(kWriterName);
}

// Runs the writer once for each request. Every way of getting no usable answer throws
// ERecordsUnanswered with an Italian reason. Failures that the writer itself reports come back
// inside the reply, for RaiseFailure to handle.
WriterReply WriterRecordsStore::Ask(const WriterRequest& request) {
    const QString name = QString::fromLatin1(kWriterName);
    // fail always throws, so nothing after a call to it in the same branch runs.
    auto fail = [&](const QString& why) -> WriterReply { throw ERecordsUnanswered(why); };
    if (!QFileInfo(writer_).isExecutable())
        fail(QStringLiteral("manca il programma %1 che li legge e li scrive "
                            "(reinstallare Velotip).")
                 .arg(writer_));
    QStringList args = options_;
    // Only an own copy gets --wait-ms, taken from the StoreBusyWait seam, whose default is
    // kStoreBusyWaitMs.
    if (own_)
        args << QStringLiteral("--wait-ms=%1").arg(Seam<StoreBusyWait>::get().WaitMs());
    for (const std::string& arg : RequestArguments(request))
        args << QString::fromStdString(arg);
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output alone carries the reply; anything on standard error is discarded so it
    // cannot mix into it.
    process.setStandardErrorFile(QProcess::nullDevice());
    if (own_) {
        // The installed writer is set-user-id: run for the user's own file, it must have the
        // user's rights and no more, or it would refuse the file's name.
        process.setChildProcessModifier([] { ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0); });
    }
    // The arguments are the options, then any wait, then the protocol's arguments starting with
    // the version.
    process.start(writer_, args);
    if (!process.waitForStarted(answerWaitMs_))
        fail(QStringLiteral("il programma %1 non parte: %2").arg(writer_, process.errorString()));
    const QByteArray input = QByteArray::fromStdString(RequestInput(request));
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel lets the writer see the end of its input, including when no input
    // was sent.
    process.closeWriteChannel();
    if (!process.waitForFinished(answerWaitMs_)) {
        // After a timeout the writer is killed and given up to one second to end before the
        // failure is thrown. The wait is shown in seconds with fractions, so 2500 ms reads as 2.5.
        process.kill();
        process.waitForFinished(1000);
        fail(QStringLiteral("%1 non ha risposto entro %2 secondi.")
                 .arg(name)
                 .arg(answerWaitMs_ / 1000.0));
    }
    // The exit code is never examined: the reply text alone tells success from failure.
    const QByteArray out = process.readAllStandardOutput();
    // A crash or a kill counts as no answer, even when some output was written.
    if (process.exitStatus() != QProcess::NormalExit)
        fail(QStringLiteral("%1 si è interrotto senza rispondere.").arg(name));
    // What is wrong with the answer is the protocol's business, told in its own terms: the
    // user is told in Italian that the answer could not be used.
    std::string why;
    const std::optional<WriterReply> reply =
        ParseReply(request, std::string_view(out.constData(), size_t(out.size())), why);
    // The parser's reason is dropped; the user gets only the general sentence.
    if (!reply)
        fail(QStringLiteral("%1 ha dato una risposta non valida.").arg(name));
    return *reply;
}

// Turns a reply's failure into an exception, and returns quietly for None. A Denied own copy
// raises registry-style errors: a key-creation message when a level is given, otherwise
// EStoreUnavailable with access denied. Every other failure throws ERegistryException with
// WriterFailureMessage's text.
void WriterRecordsStore::RaiseFailure(const WriterReply& reply, bool writing,
                                      const QString& level) {
    if (reply.failure == WriterFailure::None)
        return;
    if (own_ && reply.failure == WriterFailure::Denied) {
        if (!level.isEmpty())
            throw ERegistryException(QStringLiteral("Failed to create key ") + LevelKey(level));
        throw EStoreUnavailable(file_, reg::ERROR_ACCESS_DENIED, writing);
    }
    throw ERegistryException(WriterFailureMessage(reply, writing, file_));
}

// Returns failures instead of throwing them: the message goes into read.unavailable, and
// unanswered is set only when the writer gave no usable answer.
RecordsRead WriterRecordsStore::ReadLevels(const QStringList& levels) {
    RecordsRead read;
    WriterRequest request;
    request.op = WriterOp::Read;
    for (const QString& level : levels)
        request.levels.push_back(level.toStdString());
    try {
        WriterReply reply = Ask(request);
        // The user's own copy that this user may not use holds nothing for them.
        if (own_ && reply.failure == WriterFailure::Denied) {
            reply.failure = WriterFailure::None;
            // Every requested level then reads as absent.
            reply.levels.assign(request.levels.size(), std::nullopt);
        }
        RaiseFailure(reply, false);
        for (const auto& level : reply.levels)
            read.levels << (level ? RecordsOf(*level) : LevelRecords{});
    } catch (const ERecordsUnanswered& e) {
        read.unavailable = e.Cause();
        read.unanswered = true;
    } catch (const Exception& e) {
        read.unavailable = e.Message();
    }
    return read;
}

// Throws when the level cannot be written; returns nothing when it can.
void WriterRecordsStore::CheckWritable(const QString& level) {
    WriterRequest request;
    request.op = WriterOp::Check;
    request.levels = {level.toStdString()};
    RaiseFailure(Ask(request), true, level);
}

RecordsStored WriterRecordsStore::Offer(const QString& level, const RecordOffer& offer) {
    WriterRequest request;
    request.op = WriterOp::Offer;
    request.levels = {level.toStdString()};
    request.offer = FiguresOf(offer);
    const WriterReply reply = Ask(request);
    RaiseFailure(reply, true, level);
    // Whether the speed and the rate were stored, in that order.
    return {reply.speedStored, reply.rateStored};
}

// Returns the failure's message instead of throwing it; the empty string means everything was
// deleted.
QString WriterRecordsStore::DeleteAll() {
    WriterRequest request;
    request.op = WriterOp::DeleteAll;
    try {
        RaiseFailure(Ask(request), true);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

namespace {

class RealBusyWait : public StoreBusyWait {
public:
    int WaitMs() override { return kStoreBusyWaitMs; }
};

// A store named by VELOTIP_REGISTRY (a portable copy, the tests) is the user's own; the
// machine-wide one is the writer's. Both are kept by the writer, never opened here. The name
// is looked at for each request, as the user may point it elsewhere meanwhile.
class ChosenRecordsStore : public RecordsStore {
public:
    RecordsRead ReadLevels(const QStringList& levels) override {
        return chosen().ReadLevels(levels);
    }
    void CheckWritable(const QString& level) override { chosen().CheckWritable(level); }
    RecordsStored Offer(const QString& level, const RecordOffer& offer) override {
        return chosen().Offer(level, offer);
    }
    QString DeleteAll() override { return chosen().DeleteAll(); }

private:
    // Rebuilds the store whenever VELOTIP_REGISTRY differs from the last call, including when it
    // is cleared. An empty value gives a WriterRecordsStore built without arguments; any other
    // value gives an own copy of that file.
    RecordsStore& chosen() {
        const QString own = qEnvironmentVariable("VELOTIP_REGISTRY");
        if (!store_ || own != own_) {
            own_ = own;
            store_ = own.isEmpty() ? std::make_unique<WriterRecordsStore>()
                                   : WriterRecordsStore::OwnCopy(own);
        }
        return *store_;
    }
    // The variable's value that store_ was built for.
    QString own_;
    std::unique_ptr<WriterRecordsStore> store_;
};

} // namespace

// Without a replacement, the busy wait is the fixed kStoreBusyWaitMs.
template <> std::unique_ptr<StoreBusyWait> Seam<StoreBusyWait>::makeDefault() {
    return std::make_unique<RealBusyWait>();
}

// Without a replacement, every request goes through the store that ChosenRecordsStore picks.
template <> std::unique_ptr<RecordsStore> Seam<RecordsStore>::makeDefault() {
    return std::make_unique<ChosenRecordsStore>();
}
