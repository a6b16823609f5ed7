// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "FakeStoreWait.h"
#include "Hive.h"
#include "Registry.h"
#include "RegistryRecordsStore.h"
#include "StoreFile.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace reg;

namespace {

// The level key that most tests read, write and plant values under; the doubled backslashes in the
// literal give single backslash separators, the form every path passed to TRegistry uses here.
const QString kEasy = QStringLiteral("Software\\Brellinwork\\Velotip\\Easy");

// Whether the key is there for this user, an unusable store counting as none.
bool keyExists(TRegistry& registry, const QString& key) {
    try {
        // Only EStoreUnavailable is turned into false; any other exception from KeyFound still
        // reaches the caller and fails the test.
        return registry.KeyFound(key);
    } catch (const EStoreUnavailable&) {
        return false;
    }
}

// Runs action and gives back the message of the ERegistryException it throws, or an empty string
// when it throws none, so a test can compare one expected text whether or not the call fails;
// other exception types are not caught.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return {};
}

// Runs body in a child process that, when started as root, becomes "nobody": root passes
// every permission check, so only another user shows what a user without rights gets.
QString runAsUnprivileged(const std::function<QString()>& body) {
    // The pipe is made before fork so the child can hand its result string back to the parent
    // through it.
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("!pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QByteArray out;
        // setgroups must come while still root, and setgid before setuid, because once the user id
        // is dropped the process may no longer change its groups; the last geteuid check proves
        // root is really gone. A result starting with '!' marks a setup failure, which
        // storeWithoutRights turns into a skip.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                               setuid(65534) != 0 || geteuid() == 0))
            out = "!cannot drop root";
        else
            out = body().toUtf8();
        // Everything is written in one call, and the exit status tells whether all of it went
        // through.
        const ssize_t written = write(fds[1], out.constData(), size_t(out.size()));
        // _exit skips the exit handlers and static destructors that the child inherited from the
        // parent through fork.
        _exit(written == out.size() ? 0 : 1);
    }
    // The parent closes its copy of the write end; otherwise read below would never see
    // end-of-file and would block after the child exits.
    close(fds[1]);
    QByteArray all;
    char buffer[512];
    // Reads until read returns 0 at end-of-file or a negative value on error, appending each
    // chunk.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // Reaps the child so it does not stay behind as a zombie; its exit status is not looked at.
    waitpid(pid, &status, 0);
    return QString::fromUtf8(all);
}

// --writer FILE BASE COUNT: writes BASE..BASE+COUNT-1 to Record, reading back after each write.
int runWriter(int argc, char** argv) {
    // Expects "--writer", the store file, the base and the count after the program name, so five
    // arguments; any other count ends with status 2.
    if (argc != 5)
        return 2;
    qputenv("VELOTIP_REGISTRY", argv[2]);
    const int base = std::atoi(argv[3]);
    const int count = std::atoi(argv[4]);
    // Accepts only values one of the two writer copies could have written; with count 150 that is
    // 1000..1149 or 2000..2149, the bases concurrentWriters passes, so any other value means a
    // read saw data nobody wrote.
    auto written = [count](int v) {
        return (v >= 1000 && v < 1000 + count) || (v >= 2000 && v < 2000 + count);
    };
    try {
        for (int i = 0; i < count; ++i) {
            // A new TRegistry each pass, so every pass repeats the create, open, write and read
            // steps while the other process does the same.
            TRegistry registry;
            registry.SetRootKey(HKEY_LOCAL_MACHINE);
            registry.CreateKey(kEasy);
            registry.OpenKey(kEasy, true);
            registry.WriteInteger(QStringLiteral("Record"), base + i);
            // Each copy writes the same two names every time, so the key must end with exactly two
            // values; concurrentWriters checks that.
            registry.WriteString(QStringLiteral("Vname"), QString::number(base));
            const int seen = registry.ReadInteger(QStringLiteral("Record"));
            if (!written(seen)) {
                // Any text on stderr fails concurrentWriters, which requires both copies' error
                // output to be empty.
                std::fprintf(stderr, "read %d, which nobody wrote\n", seen);
                return 1;
            }
        }
    } catch (const Exception& e) {
        // Any registry exception's message goes to stderr and the copy exits with status 1.
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

// Another process's hold on the store, through a connection of its own: "BEGIN IMMEDIATE"
// keeps the write lock, "BEGIN EXCLUSIVE" keeps readers out as well.
struct LockHolder {
    LockHolder(const QString& file, const char* begin) {
        // Opened read-write without the create flag, so the store file must exist already;
        // busyStore fills it before making a holder.
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // rc keeps the outcome of the BEGIN statement, which busyStore requires to be SQLITE_OK
        // before it measures anything.
        rc = sqlite3_exec(db, begin, nullptr, nullptr, nullptr);
    }
    ~LockHolder() { sqlite3_close_v2(db); } // rolls back
    sqlite3* db = nullptr;
    // Starts as an error code, so a holder whose BEGIN never ran does not look like it holds the
    // lock.
    int rc = SQLITE_ERROR;
};

} // namespace

// Qt Test runs each private slot as a test, calling init before and cleanup after each one; every
// _data slot supplies rows to the slot of the same name without the suffix.
class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void byteForms_data();
    void byteForms();
    void reads_data();
    void reads();
    void noCurrentKey();
    void namesIgnoreCase();
    void paths();
    void readingCreatesNothing();
    void deleteTree_data();
    void deleteTree();
    void storeWithoutRights_data();
    void storeWithoutRights();
    void concurrentWriters();
    void storeStates_data();
    void storeStates();
    void busyStore_data();
    void busyStore();
    void groupSharedStore_data();
    void groupSharedStore();

private:
    // Held by pointer so init can make a fresh temporary folder for every test and cleanup can
    // delete it at a chosen moment.
    std::unique_ptr<QTemporaryDir> dir_;
    // The store path sits in a "store" subfolder that init does not create; readingCreatesNothing
    // relies on that folder being absent.
    QString file_;
};

void TestRegistry::init() {
    // A new temporary folder per test, so no test sees a store left by another.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    file_ = dir_->filePath(QStringLiteral("store/registry.sqlite3"));
    // Points the registry environment variable at the fresh path for the code under test.
    qputenv("VELOTIP_REGISTRY", file_.toLocal8Bit());
}

void TestRegistry::cleanup() {
    // Give back the rights a test took away, so the folder can be removed.
    QFile::setPermissions(dir_->filePath(QStringLiteral("store")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Deleting the folder only after its rights are given back, so removal can reach the files
    // inside.
    dir_.reset();
    // Unset after each test; init sets it again for the next.
    qunsetenv("VELOTIP_REGISTRY");
}

// Each row writes one value through TRegistry, reads it back, and checks the exact type and bytes
// the store then holds.
void TestRegistry::byteForms_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("readBack");

    // 312 is 0x138, stored as a little-endian 4-byte dword: 38 01 00 00.
    QTest::newRow("speed 312") << "Record" << QVariant(312) << uint(REG_DWORD) << hex("38010000")
                               << QVariant(312);
    // -5 in two's complement is 0xFFFFFFFB, so the little-endian bytes are fb ff ff ff.
    QTest::newRow("speed -5") << "Record" << QVariant(-5) << uint(REG_DWORD) << hex("fbffffff")
                              << QVariant(-5);
    // A real is kept as an 8-byte binary value: 2.5 as an IEEE double is 0x4004000000000000,
    // little-endian 00 00 00 00 00 00 04 40.
    QTest::newRow("rate 2.5") << "RateError" << QVariant(2.5) << uint(REG_BINARY)
                              << hex("0000000000000440") << QVariant(2.5);
    QTest::newRow("rate 0") << "RateError" << QVariant(0.0) << uint(REG_BINARY)
                            << hex("0000000000000000") << QVariant(0.0);
    // An empty string is stored as a lone terminating NUL of type REG_SZ.
    QTest::newRow("empty name") << "Vname" << QVariant(QString()) << uint(REG_SZ) << hex("00")
                                << QVariant(QString());
    // Text is stored in Windows-1252 with a final NUL: ò becomes 0xF2 and € becomes 0x80, six
    // letters plus ò, space, € and NUL giving 10 bytes.
    QTest::newRow("accented name")
        << "Ename" << QVariant(QStringLiteral("Niccolò €")) << uint(REG_SZ)
        << QByteArray("Niccol\xf2 \x80\0", 10) << QVariant(QStringLiteral("Niccolò €"));
    // A character Windows-1252 lacks is stored as '?', so the read gives back the changed text,
    // not the written one.
    QTest::newRow("outside Windows-1252")
        << "Vname" << QVariant(QStringLiteral("Łukasz")) << uint(REG_SZ)
        << QByteArray("?ukasz\0", 7) << QVariant(QStringLiteral("?ukasz"));
}

// The type column picks the writer and reader pair: REG_DWORD uses the integer calls, REG_BINARY
// the real ones, anything else the string ones.
void TestRegistry::byteForms() {
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(uint, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, readBack);

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.CreateKey(kEasy);
    QVERIFY(registry.OpenKey(kEasy, true));
    QVariant read;
    switch (type) {
    case REG_DWORD:
        registry.WriteInteger(name, value.toInt());
        read = registry.ReadInteger(name);
        break;
    case REG_BINARY:
        registry.WriteFloat(name, value.toDouble());
        read = double(registry.ReadFloat(name));
        break;
    default:
        registry.WriteString(name, value.toString());
        read = registry.ReadString(name);
    }
    QCOMPARE(read, readBack);

    // Reads the store directly, not through TRegistry, to check that the key holds this single
    // value with the expected name, type and bytes.
    const auto values = storedValues(file_, kEasy);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values[0].name, name);
    QCOMPARE(values[0].type, type);
    QCOMPARE(values[0].data, bytes);
}

// Each row plants raw data of any type and size under a name, then reads it with the integer, real
// or text reader to see the value or the error text.
void TestRegistry::reads_data() {
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("stored"); // a null array: no value at all
    QTest::addColumn<QString>("read");      // integer, real or text
    QTest::addColumn<QString>("name");      // the name passed to the read
    QTest::addColumn<QString>("expected");  // the value read, or the error's message

    // Tags, names and reader kinds are plain ASCII; the expected text is taken as UTF-8 because
    // one row expects non-ASCII characters.
    auto row = [](const char* tag, uint type, const QByteArray& stored, const char* read,
                  const char* name, const char* expected) {
        QTest::newRow(tag) << type << stored << QString::fromLatin1(read)
                           << QString::fromLatin1(name) << QString::fromUtf8(expected);
    };
    // A null array means nothing is planted; QByteArray("") in a later row is empty but not null,
    // so that value is planted with zero bytes.
    const QByteArray missing;
    // The integer reader: a value longer than 4 bytes gives "Failed to get data" whatever its
    // type, while one that fits but has the wrong type gives "Invalid data type", as the 3-byte
    // and 6-byte text rows show.
    row("Record as 3-byte text", REG_SZ, QByteArray("ab\0", 3), "integer", "Record",
        "Invalid data type for 'Record'");
    row("Record as 6-byte text", REG_SZ, QByteArray("abcde\0", 6), "integer", "Record",
        "Failed to get data for 'Record'");
    row("Record as 4-byte binary", REG_BINARY, hex("38010000"), "integer", "Record",
        "Invalid data type for 'Record'");
    row("Record as 8-byte dword", REG_DWORD, hex("3801000000000000"), "integer", "Record",
        "Failed to get data for 'Record'");
    row("Record missing", REG_NONE, missing, "integer", "Record",
        "Failed to get data for 'Record'");
    // A missing value's error repeats the name as the caller spelled it.
    row("record missing, name as passed", REG_NONE, missing, "integer", "rEcOrD",
        "Failed to get data for 'rEcOrD'");
    // The real reader wants exactly an 8-byte binary value: 4 bytes or a dword give the type
    // error, 10 bytes give the data error.
    row("RateError as 4-byte binary", REG_BINARY, hex("00002040"), "real", "RateError",
        "Invalid data type for 'RateError'");
    row("RateError as dword", REG_DWORD, hex("02000000"), "real", "RateError",
        "Invalid data type for 'RateError'");
    row("RateError as 10-byte binary", REG_BINARY, hex("00000000000004400000"), "real", "RateError",
        "Failed to get data for 'RateError'");
    row("RateError missing", REG_NONE, missing, "real", "RateError",
        "Failed to get data for 'RateError'");
    row("VName as dword", REG_DWORD, hex("01000000"), "text", "VName",
        "Invalid data type for 'VName'");
    // Unlike the integer and real readers, a missing text value reads as an empty string without
    // error.
    row("Vname missing", REG_NONE, missing, "text", "Vname", "");
    // A zero-byte value reads as empty text even though its type is REG_DWORD, while the 4-byte
    // dword above is refused.
    row("Vname of no bytes", REG_DWORD, QByteArray(""), "text", "Vname", "");
    // REG_EXPAND_SZ is returned as stored; the %HOME% reference is not expanded.
    row("Vname unexpanded", REG_EXPAND_SZ, QByteArray("%HOME%\0", 7), "text", "Vname", "%HOME%");
    // Text ends at the first NUL; the bytes after it are dropped.
    row("Vname up to its NUL", REG_SZ, QByteArray("ab\0cd\0", 6), "text", "Vname", "ab");
    row("Vname without NUL", REG_SZ, QByteArray("abc"), "text", "Vname", "abc");
    // Bytes are decoded from Windows-1252: 0x80 gives € and 0xE8 gives è.
    row("Vname Windows-1252", REG_SZ, QByteArray("\x80\xe8\0", 3), "text", "Vname", "€è");
    // A dword shorter than 4 bytes fills the low bytes of the result: 01 02 gives 0x0201, which is
    // 513.
    row("short dword fills low bytes", REG_DWORD, hex("0102"), "integer", "Record", "513");
}

void TestRegistry::reads() {
    QFETCH(uint, type);
    QFETCH(QByteArray, stored);
    QFETCH(QString, read);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // A second value is planted first so the key exists in every row; OpenKey without create then
    // succeeds even when the row's own value is missing.
    plant(file_, kEasy, QStringLiteral("Other"), REG_DWORD, hex("01000000"));
    if (!stored.isNull())
        plant(file_, kEasy, name, type, stored);

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(registry.OpenKey(kEasy, false));
    QString result;
    try {
        if (read == QLatin1String("integer"))
            result = QString::number(registry.ReadInteger(name));
        else if (read == QLatin1String("real"))
            result = QString::number(double(registry.ReadFloat(name)));
        else
            result = registry.ReadString(name);
    } catch (const ERegistryException& e) {
        result = e.Message();
    }
    QCOMPARE(result, expected);
}

void TestRegistry::noCurrentKey() {
    // 38 01 00 00 is 312, which the read after a successful open must return.
    plant(file_, kEasy, QStringLiteral("Record"), REG_DWORD, hex("38010000"));
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A refused open leaves no current key, so the reads and writes fail with their own text.
    QVERIFY(!registry.OpenKey(QStringLiteral("Software\\Absent"), false));
    QCOMPARE(errorOf([&] { registry.ReadInteger(QStringLiteral("Record")); }),
             QStringLiteral("Failed to get data for 'Record'"));
    QCOMPARE(errorOf([&] { registry.WriteFloat(QStringLiteral("RateError"), 1.0); }),
             QStringLiteral("Failed to set data for 'RateError'"));
    QCOMPARE(errorOf([&] { registry.WriteString(QStringLiteral("Vname"), {}); }),
             QStringLiteral("Failed to set data for 'Vname'"));
    // With no current key, reading text still returns empty instead of throwing, matching the
    // missing-value rule.
    QCOMPARE(registry.ReadString(QStringLiteral("Vname")), QString());

    // Changing the root closes the key that was open.
    QVERIFY(registry.OpenKey(kEasy, false));
    QCOMPARE(registry.ReadInteger(QStringLiteral("Record")), 312);
    // Setting the same root again still counts as a change of root and drops the open key.
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QCOMPARE(errorOf([&] { registry.ReadInteger(QStringLiteral("Record")); }),
             QStringLiteral("Failed to get data for 'Record'"));
}

// Key paths and value names match whatever their case, but the stored spelling is the one used by
// the write that first made them.
void TestRegistry::namesIgnoreCase() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.CreateKey(QStringLiteral("Software\\Brellinwork\\Velotip\\Easy"));
    QVERIFY(registry.OpenKey(QStringLiteral("SOFTWARE\\brellinwork\\VELOTIP\\easy"), true));
    registry.WriteString(QStringLiteral("Vname"), QStringLiteral("Anna"));
    QCOMPARE(registry.ReadString(QStringLiteral("VName")), QStringLiteral("Anna"));
    registry.WriteString(QStringLiteral("VNAME"), QStringLiteral("Bruno"));
    QCOMPARE(registry.ReadString(QStringLiteral("vname")), QStringLiteral("Bruno"));

    // One value and one key each, under the spelling of the write that created them.
    const auto values = storedValues(file_, kEasy);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values[0].name, QStringLiteral("Vname"));
    // The second write, spelled differently, replaced the data of the one existing value instead
    // of adding another.
    QCOMPARE(values[0].data, QByteArray("Bruno\0", 6));
    // Looks at the hive directly to check that the mixed-case create and open made one key, not
    // two.
    auto hive = openHive(file_);
    QVERIFY(hive);
    Hive::Key velotip = 0;
    QCOMPARE(hive->OpenKey(Hive::Root(), QStringLiteral("software\\brellinwork\\velotip"), velotip),
             ERROR_SUCCESS);
    uint32_t subKeys = 0, longest = 0;
    QCOMPARE(hive->QueryInfoKey(velotip, subKeys, longest), ERROR_SUCCESS);
    QCOMPARE(subKeys, 1u);
    QString keyName;
    // The buffer size given is the longest subkey name length from QueryInfoKey plus one.
    QCOMPARE(hive->EnumKey(velotip, 0, longest + 1, keyName), ERROR_SUCCESS);
    QCOMPARE(keyName, QStringLiteral("Easy"));
}

void TestRegistry::paths() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opening with create makes the key and leaves it as the current key.
    QVERIFY(registry.OpenKey(QStringLiteral("Software"), true));
    // Relative to the current key now; a leading backslash starts from the root.
    QVERIFY(registry.OpenKey(QStringLiteral("Brellinwork"), true));
    QVERIFY(keyExists(registry, QStringLiteral("\\Software\\Brellinwork")));
    // Relative to the current key, this names Software\Brellinwork\Software, which does not exist.
    QVERIFY(!keyExists(registry, QStringLiteral("Software")));
    // Created relative to the current key, so the full path is Software\Brellinwork\Velotip\Hard.
    QVERIFY(registry.CreateKey(QStringLiteral("Velotip\\Hard")));
    QVERIFY(keyExists(registry, QStringLiteral("Velotip\\Hard")));
    QVERIFY(!keyExists(registry, QStringLiteral("Software\\Brellinwork\\Velotip\\Hard")));
    QVERIFY(keyExists(registry, QStringLiteral("\\Software\\Brellinwork\\Velotip\\Hard")));
    // A failed open keeps the current key.
    QVERIFY(!registry.OpenKey(QStringLiteral("Absent"), false));
    QVERIFY(keyExists(registry, QStringLiteral("Velotip\\Hard")));
    // With no current key, paths start from the root again.
    registry.CloseKey();
    QVERIFY(keyExists(registry, QStringLiteral("Software\\Brellinwork\\Velotip\\Hard")));
}

void TestRegistry::readingCreatesNothing() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Before any write, checking, opening without create and deleting all report false.
    QVERIFY(!keyExists(registry, kEasy));
    QVERIFY(!registry.OpenKey(kEasy, false));
    QVERIFY(!registry.DeleteKey(kEasy));
    // Not even the store's folder was made by those calls.
    QVERIFY(!QFileInfo::exists(QFileInfo(file_).path()));

    // Opening with create is the first call that makes the folder, the file and every key on the
    // path.
    QVERIFY(registry.OpenKey(kEasy, true));
    QVERIFY(QFileInfo::exists(file_));
    QVERIFY(keyExists(registry, QStringLiteral("\\Software\\Brellinwork")));
}

// The rows reach the same Velotip key as a plain path from the root, as a lower-case path with a
// leading backslash while Software is current, and as a path relative to Software\Brellinwork.
void TestRegistry::deleteTree_data() {
    QTest::addColumn<QString>("openFirst"); // current key while deleting; empty: none
    QTest::addColumn<QString>("path");
    QTest::newRow("from the root") << QString() << "Software\\Brellinwork\\Velotip";
    QTest::newRow("leading backslash") << "Software"
                                       << "\\software\\brellinwork\\velotip";
    QTest::newRow("relative to the current key") << "Software\\Brellinwork"
                                                 << "Velotip";
}

// Builds a tree under Velotip with three level keys, a two-key chain under Easy and a value on
// Velotip itself, plus a sibling Other whose value must survive the delete.
void TestRegistry::deleteTree() {
    QFETCH(QString, openFirst);
    QFETCH(QString, path);
    const QString velotip = QStringLiteral("Software\\Brellinwork\\Velotip");
    for (const char* level : {"Easy", "Medium", "Hard"}) {
        const QString key = velotip + QLatin1Char('\\') + QLatin1String(level);
        plant(file_, key, QStringLiteral("Record"), REG_DWORD, hex("38010000"));
        plant(file_, key, QStringLiteral("Vname"), REG_SZ, QByteArray("x\0", 2));
    }
    plant(file_, velotip + QStringLiteral("\\Easy\\Deeper\\Deepest"), QStringLiteral("x"), REG_SZ,
          QByteArray(1, '\0'));
    plant(file_, velotip, QStringLiteral("Own"), REG_SZ, QByteArray(1, '\0'));
    // 07 00 00 00 is the dword 7, read back after the delete to show the sibling is untouched.
    plant(file_, QStringLiteral("Software\\Brellinwork\\Other"), QStringLiteral("Keep"), REG_DWORD,
          hex("07000000"));

    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!openFirst.isEmpty())
        QVERIFY(registry.OpenKey(openFirst, false));
    // The whole subtree goes, not only an empty key.
    QVERIFY(registry.DeleteKey(path));
    // The current key is the one opened before, and still usable.
    // A path that leads to Other only from the current key.
    if (!openFirst.isEmpty())
        QVERIFY(keyExists(
            registry, QStringLiteral("Software\\Brellinwork\\Other").mid(openFirst.size() + 1)));
    // The check just above strips the current key and its backslash from Other's full path: with
    // "Software\\Brellinwork" (20 characters) mid(21) leaves "Other", with "Software" it leaves
    // "Brellinwork\\Other". After CloseKey the paths below start from the root again.
    registry.CloseKey();

    QVERIFY(!keyExists(registry, velotip));
    QVERIFY(!keyExists(registry, velotip + QStringLiteral("\\Easy")));
    QVERIFY(keyExists(registry, QStringLiteral("Software\\Brellinwork")));
    QVERIFY(registry.OpenKey(QStringLiteral("Software\\Brellinwork\\Other"), false));
    QCOMPARE(registry.ReadInteger(QStringLiteral("Keep")), 7);
    registry.CloseKey();
    // Nothing of the tree is left behind, not even values of deleted keys.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(file_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Counts rows in the store's keys and vals tables in one query, giving one result row with two
    // columns.
    sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM keys), (SELECT count(*) FROM vals)", -1,
                       &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const int keys = sqlite3_column_int(st, 0), vals = sqlite3_column_int(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QCOMPARE(keys, 4); // root, Software, Brellinwork, Other
    // Only the sibling's value remains.
    QCOMPARE(vals, 1);

    // Gone already, and never there: false.
    QVERIFY(!registry.DeleteKey(velotip));
    QVERIFY(!registry.DeleteKey(QStringLiteral("Software\\Nobody")));
}

// Modes are octal; each row sets the store folder's mode and, when the file exists, the file's
// mode before a different user tries every kind of access.
void TestRegistry::storeWithoutRights_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // 0: no file
    QTest::addColumn<QString>("file"); // below the folder
    QTest::addColumn<QString>("expected");

    // Without full access the key is not there for this user, not unreadable, and the store
    // refuses the key before anything is created, readable file or not.
    const QString refused = QStringLiteral(
        "exists 0, read 0, found 0, open 0, open/create 0, delete 0, check: Failed to create key "
        "Software\\Brellinwork\\Velotip\\Easy, create: Failed to create key "
        "Software\\Brellinwork\\Velotip\\Easy");
    // The same child, given the rights, proves the refusals come from the rights alone.
    QTest::newRow("rights to both (control)")
        << 0777 << 0666 << "registry.sqlite3"
        << "exists 1, read 1, found 1, open 1, open/create 1, delete 1, check: ok, create: ok";
    // 0444: the file can be read but not written.
    QTest::newRow("read-only file") << 0777 << 0444 << "registry.sqlite3" << refused;
    // 0555: the folder can be entered and listed but nothing can be created or renamed in it.
    QTest::newRow("read-only folder") << 0555 << 0666 << "registry.sqlite3" << refused;
    // 0200: the file can be written by its owner but read by no one.
    QTest::newRow("unreadable file") << 0777 << 0200 << "registry.sqlite3" << refused;
    QTest::newRow("no file, read-only folder") << 0555 << 0 << "registry.sqlite3" << refused;
    // The file would sit in a subfolder that does not exist, under a folder nobody else can write
    // to.
    QTest::newRow("no folder, read-only parent") << 0555 << 0 << "sub/registry.sqlite3" << refused;
}

void TestRegistry::storeWithoutRights() {
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, file);
    QFETCH(QString, expected);

    const QString folder = QFileInfo(file_).path();
    const QString path = folder + QLatin1Char('/') + file;
    // Set before the fork, so the child inherits the path in its environment.
    qputenv("VELOTIP_REGISTRY", path.toLocal8Bit());
    QVERIFY(QDir().mkpath(folder));
    // The owner makes the store with a value first, then lowers the file's mode, so the refused
    // user meets a real store.
    if (fileMode) {
        TRegistry setup;
        setup.SetRootKey(HKEY_LOCAL_MACHINE);
        QVERIFY(setup.OpenKey(kEasy, true));
        setup.WriteInteger(QStringLiteral("Record"), 312);
        QCOMPARE(::chmod(path.toLocal8Bit().constData(), mode_t(fileMode)), 0);
    }
    // Opens the temporary folder to other users so the child can reach the store folder through
    // it.
    QCOMPARE(::chmod(dir_->path().toLocal8Bit().constData(), 0755), 0);
    QCOMPARE(::chmod(folder.toLocal8Bit().constData(), mode_t(folderMode)), 0);

    // Every outcome is packed into one string so a single comparison covers all the calls made as
    // the other user.
    const QString seen = runAsUnprivileged([] {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        const bool exists = keyExists(registry, kEasy);
        QString read, found;
        try {
            read = QString::number(int(registry.BeginRead()));
            found = QString::number(int(registry.KeyFound(kEasy)));
            registry.Rollback();
        } catch (const EStoreUnavailable& e) {
            read = found = e.Message();
        }
        const bool open = registry.OpenKey(kEasy, false);
        registry.CloseKey();
        const bool openCreate = registry.OpenKey(kEasy, true);
        registry.CloseKey();
        const bool deleted = registry.DeleteKey(kEasy);
        QString checked = QStringLiteral("ok");
        try {
            CheckLevelKeyWritable(kEasy);
        } catch (const ERegistryException& e) {
            checked = e.Message();
        }
        QString created = QStringLiteral("ok");
        try {
            registry.CreateKey(kEasy);
        } catch (const ERegistryException& e) {
            created = e.Message();
        }
        return QStringLiteral("exists %1, read %2, found %3, open %4, open/create %5, delete %6, "
                              "check: %7, create: %8")
            .arg(int(exists))
            .arg(read, found)
            .arg(int(open))
            .arg(int(openCreate))
            .arg(int(deleted))
            .arg(checked, created);
    });
    // A '!' result means the pipe or the drop of root failed, so the test is skipped rather than
    // failed.
    if (seen.startsWith(QLatin1Char('!')))
        QSKIP(qPrintable(seen));
    QCOMPARE(seen, expected);

    // What the refused user could not delete is still there; nothing new was created.
    ::chmod(folder.toLocal8Bit().constData(), 0755);
    if (fileMode)
        ::chmod(path.toLocal8Bit().constData(), 0644);
    TRegistry owner;
    owner.SetRootKey(HKEY_LOCAL_MACHINE);
    // The control row ends in "ok": the child deleted the key and then created it again, so it
    // must exist; in the refused rows a planted key survives and a missing file is still missing.
    if (expected.endsWith(QLatin1String("ok")))
        QVERIFY(keyExists(owner, kEasy)); // deleted, then created again
    else if (fileMode)
        QVERIFY(keyExists(owner, kEasy));
    else
        QVERIFY(!QFileInfo::exists(path));
}

// Starts two copies of this test binary in writer mode (see main), each writing its own value
// range, to check that concurrent writes neither fail nor mix.
void TestRegistry::concurrentWriters() {
    // Both copies start on a store that does not exist yet, so they also race to create it.
    const int count = 150;
    // Only the folder is made; the file is left for the two copies to create.
    QDir().mkpath(QFileInfo(file_).path());
    QProcess first, second;
    const QStringList common = {QStringLiteral("--writer"), file_};
    first.start(QCoreApplication::applicationFilePath(),
                common + QStringList{QStringLiteral("1000"), QString::number(count)});
    second.start(QCoreApplication::applicationFilePath(),
                 common + QStringList{QStringLiteral("2000"), QString::number(count)});
    // Each copy gets up to two minutes to finish its 150 passes.
    QVERIFY(first.waitForFinished(120000));
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(QString::fromLocal8Bit(first.readAllStandardError()), QString());
    QCOMPARE(QString::fromLocal8Bit(second.readAllStandardError()), QString());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(file_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // integrity_check returns a single row holding "ok" when the database is sound.
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    const QString integrity =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    QCOMPARE(integrity, QStringLiteral("ok"));

    // The last write of either copy won; the key holds its two values once.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(registry.OpenKey(kEasy, false));
    const int record = registry.ReadInteger(QStringLiteral("Record"));
    // With count 150, the last values written are 1149 and 2149.
    QVERIFY2(record == 1000 + count - 1 || record == 2000 + count - 1,
             qPrintable(QString::number(record)));
    // Each copy wrote the same two value names, so any extra value would be a duplicate.
    QCOMPARE(storedValues(file_, kEasy).size(), 2);
}

// Rows give what the file holds beforehand, what KeyFound reports, and whether a write can start;
// %F stands for the store path and is replaced in storeStates.
void TestRegistry::storeStates_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("found");      // KeyFound's answer or message
    QTest::addColumn<QString>("write");      // BeginWrite(true)'s outcome

    const QString f = QStringLiteral("%F");
    QByteArray random(4096, '\0');
    // A fixed seed, so the random rows see the same 4096 bytes on every run.
    QRandomGenerator gen(9);
    for (char& c : random)
        c = char(gen.bounded(256));
    // A missing file and an empty file both count as a store without the key, and a write can
    // start on either.
    QTest::newRow("no file") << QByteArray() << "absent"
                             << "ok";
    QTest::newRow("empty file") << QByteArray("") << "absent"
                                << "ok";
    QTest::newRow("random bytes") << random
                                  << "Impossibile leggere l'archivio dei record %F: non è un archivio di record"
                                  << "Impossibile scrivere l'archivio dei record %F: non è un archivio di record";
    QTest::newRow("text file") << QByteArray("Record=312\nVname=Anna\n")
                               << "Impossibile leggere l'archivio dei record %F: non è un archivio di record"
                               << "Impossibile scrivere l'archivio dei record %F: non è un archivio di record";
    // A database of another program: no hive in it, and it is not made into one.
    QTest::newRow("other database")
        << QByteArray("sqlite:CREATE TABLE t (x)")
        << "Impossibile leggere l'archivio dei record %F: non è un archivio di record"
        << "Impossibile scrivere l'archivio dei record %F: non è un archivio di record";
    // "damaged" tells storeStates to build a real store and then overwrite most of it.
    QTest::newRow("damaged store")
        << QByteArray("damaged") << "Impossibile leggere l'archivio dei record %F: è danneggiato"
        << "Impossibile scrivere l'archivio dei record %F: è danneggiato";
}

void TestRegistry::storeStates() {
    QFETCH(QByteArray, content);
    QFETCH(QString, found);
    QFETCH(QString, write);
    QDir().mkpath(QFileInfo(file_).path());
    if (content.startsWith("sqlite:")) {
        sqlite3* db = nullptr;
        // sqlite3_open creates the file, and the statement adds an unrelated table.
        sqlite3_open(file_.toUtf8().constData(), &db);
        sqlite3_exec(db, content.mid(7).constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else if (content == "damaged") {
        // A real store whose key table is overwritten in the middle of the file.
        for (int i = 0; i < 40; ++i)
            plant(file_, kEasy + QString::number(i), QStringLiteral("Record"), REG_DWORD,
                  QByteArray(200, 'x'));
        QFile f(file_);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // 40 values of 200 bytes make the file larger than the offset below, so the overwrite has
        // bytes left to replace.
        const qint64 size = f.size();
        // Keeps the first 4096 + 100 bytes, header included, and overwrites the rest of the file
        // with 0x5a.
        f.seek(4096 + 100);
        f.write(QByteArray(int(size) - 4096 - 100, '\x5a'));
    } else if (!content.isNull()) {
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    found.replace(QLatin1String("%F"), file_);
    write.replace(QLatin1String("%F"), file_);
    // A copy of the file as set up, compared after the read to prove nothing changed it.
    const QByteArray before = content.isNull() ? QByteArray() : [&] {
        QFile f(file_);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    TRegistry reader;
    reader.SetRootKey(HKEY_LOCAL_MACHINE);
    QString seen;
    try {
        seen = reader.KeyFound(kEasy) ? QStringLiteral("present") : QStringLiteral("absent");
    } catch (const EStoreUnavailable& e) {
        seen = e.Message();
    }
    QCOMPARE(seen, found);
    // In every row the key counts as not there, whether the store lacks it or cannot be used.
    QVERIFY(!keyExists(reader, kEasy));
    // Reading left the file as it was, and made none.
    QCOMPARE(QFileInfo::exists(file_), !content.isNull());
    if (QFileInfo::exists(file_)) {
        QFile f(file_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    TRegistry writer;
    writer.SetRootKey(HKEY_LOCAL_MACHINE);
    QString wrote = QStringLiteral("ok");
    try {
        // The write is started and then rolled back, so only whether it can start is checked and
        // the file is left as it was.
        writer.BeginWrite(true);
        writer.Rollback();
    } catch (const EStoreUnavailable& e) {
        wrote = e.Message();
    }
    QCOMPARE(wrote, write);
}

// The holder's statement decides the lock: an IMMEDIATE lock still lets readers through, an
// EXCLUSIVE one blocks readers too, and the empty row takes none.
void TestRegistry::busyStore_data() {
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("read");  // outcome of a read
    QTest::addColumn<int>("readWait");  // ms waited for it
    QTest::addColumn<QString>("write"); // outcome of a write
    const QString busyRead = QStringLiteral(
        "Impossibile leggere l'archivio dei record %F: un altro programma lo tiene "
        "bloccato da più di 3 secondi");
    const QString busyWrite = QStringLiteral(
        "Impossibile scrivere l'archivio dei record %F: un altro programma lo tiene "
        "bloccato da più di 3 secondi");
    QTest::newRow("write lock") << "BEGIN IMMEDIATE"
                                << "312" << 0 << busyWrite;
    // With readers shut out, the read gives up after waiting the 3000 ms the message states.
    QTest::newRow("exclusive lock") << "BEGIN EXCLUSIVE" << busyRead << 3000 << busyWrite;
    QTest::newRow("free") << ""
                          << "312" << 0 << "ok";
}

void TestRegistry::busyStore() {
    QFETCH(QString, lock);
    QFETCH(QString, read);
    QFETCH(int, readWait);
    QFETCH(QString, write);
    read.replace(QLatin1String("%F"), file_);
    write.replace(QLatin1String("%F"), file_);
    // The store holds the level's records before any lock is taken, since the holder needs an
    // existing file.
    storeWhole(QStringLiteral("Easy"), 312, 2.5, QStringLiteral("Anna"), QStringLiteral("Bruno"));
    std::unique_ptr<LockHolder> holder;
    if (!lock.isEmpty()) {
        holder = std::make_unique<LockHolder>(file_, lock.toLatin1().constData());
        QCOMPARE(holder->rc, SQLITE_OK);
    }
    // Replaces waiting for the busy store; the fake's waited counter holds the milliseconds asked
    // for.
    ScopedSeam<StoreWait, FakeStoreWait> wait;

    TRegistry reader;
    reader.SetRootKey(HKEY_LOCAL_MACHINE);
    QString seen;
    try {
        reader.BeginRead();
        reader.OpenKey(kEasy, false);
        seen = QString::number(reader.ReadInteger(QStringLiteral("Record")));
        reader.Rollback();
    } catch (const EStoreUnavailable& e) {
        // Busy-store errors carry ERROR_BUSY along with their message.
        QCOMPARE(e.Code(), ERROR_BUSY);
        seen = e.Message();
    }
    QCOMPARE(seen, read);
    QCOMPARE(wait->waited, readWait);

    // Reset so the write's wait is counted alone.
    wait->waited = 0;
    QString wrote = QStringLiteral("ok");
    try {
        RecordOffer offer;
        // Only the speed record is offered; the rate value is set but not flagged, so the stored
        // rate must stay as it was.
        offer.speed = true;
        offer.speedValue = 999;
        offer.rateValue = 9;
        StoreLevelRecords(kEasy, offer);
    } catch (const EStoreUnavailable& e) {
        wrote = e.Message();
    }
    QCOMPARE(wrote, write);
    // Waited the whole stated time, once, before giving up.
    QCOMPARE(wait->waited, lock.isEmpty() ? 0 : kStoreBusyWaitMs);
    // Releases the lock before reading back, so the check below can read the store in the
    // exclusive row too.
    holder.reset();
    // On the free store the speed becomes 999 and its holder's name is left blank, which gives the
    // double space, while the rate and its holder stay; with any lock the line is unchanged.
    QCOMPARE(levelLine(QStringLiteral("Easy")), lock.isEmpty()
                                                    ? QStringLiteral("999 2.5  Bruno")
                                                    : QStringLiteral("312 2.5 Anna Bruno"));
}

// A setgid group folder makes the store group-writable whatever the umask's group bits, while the
// other users' bits follow the umask and never include write; a private folder simply follows the
// umask.
void TestRegistry::groupSharedStore_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("fileMode");
    QTest::newRow("group folder 2775, umask 022") << 02775 << 022 << 0664;
    QTest::newRow("group folder 2775, umask 077") << 02775 << 077 << 0660;
    QTest::newRow("group folder, world-writable umask") << 02775 << 0 << 0664;
    QTest::newRow("private folder 0755, umask 022") << 0755 << 022 << 0644;
}

void TestRegistry::groupSharedStore() {
    QFETCH(int, folderMode);
    QFETCH(int, umask);
    QFETCH(int, fileMode);
    const QString folder = QFileInfo(file_).path();
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(folder.toLocal8Bit().constData(), mode_t(folderMode)), 0);
    // The umask is saved so it can be restored once the write is done.
    const mode_t previous = ::umask(mode_t(umask));
    // The journal exists while a write is under way: look at it then.
    static int journalMode;
    static QString journal;
    journalMode = -1;
    journal = file_ + QStringLiteral("-journal");
    {
        // The watch sees each named write step; at "value written" the journal file exists, so its
        // mode is read then.
        ScopedSeam<WriteSteps, StepWatch> watch([](const char* step) {
            struct stat st {};
            if (std::strcmp(step, "value written") == 0 &&
                ::stat(journal.toLocal8Bit().constData(), &st) == 0)
                journalMode = int(st.st_mode & 07777);
        });
        // Written inside the scope, so the watch is in place only for this write.
        storeWhole(QStringLiteral("Easy"), 312, 2.5, QStringLiteral("Anna"),
                   QStringLiteral("Bruno"));
    }
    ::umask(previous);

    struct stat st {};
    QCOMPARE(::stat(file_.toLocal8Bit().constData(), &st), 0);
    // The 07777 mask keeps the permission bits together with the setuid, setgid and sticky bits.
    QCOMPARE(int(st.st_mode & 07777), fileMode);
    QCOMPARE(journalMode, fileMode);
    // Other users may never write the store, in any row.
    QVERIFY(!(st.st_mode & S_IWOTH));
}

// Checked before any Qt object exists: a "--writer" first argument makes this binary a writer copy
// for concurrentWriters; otherwise it runs the tests as usual.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--writer") == 0)
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
